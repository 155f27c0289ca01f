"""Tests of tools/check-test-names.py on a small tree of its own."""

import unittest

import treerig

names = treerig.load("check_test_names", "check-test-names.py")

DOC = """# Architecture

## Tests

Every `*Test.cpp` in `<folder>/tests/` is a test of its own (`RNStringTest.cpp`). The end-to-end
test links `checker/tests/roads/TarvickTest.cpp` and `checker/tests/roads/PeersTest.cpp`.

## Layering

`checker/tests/roads/ElsewhereTest.cpp` is named outside the section.
"""

# The tree every case starts from: it keeps to the conventions.
TREE = {
    "foundation/CMakeLists.txt": "rn_add_tests(LIBS rnfoundation DIRS base)\n",
    "foundation/base/tests/RNStringTest.cpp": "TEST(RNStringTest, Appends)\n{\n}\nTEST(RNStringTest, Compares)\n{\n}\n",
    "fwcore/CMakeLists.txt": "rn_add_tests(LIBS rnfwcoreapi)\n",
    "fwcore/tests/RNUSBHostTest.cpp": ("TEST(RNUSBHostTest, Decides)\n{\n}\n"
                                       "class RNUSBHostBusTest : public testing::Test\n{\n};\n"
                                       "TEST_F(RNUSBHostBusTest, Enumerates)\n{\n}\n"),
    "checker/CMakeLists.txt": "add_executable(TarvickTest tests/roads/TarvickTest.cpp tests/roads/PeersTest.cpp)\n",
    "checker/tests/roads/TarvickTest.cpp": "class TarvickTest : public testing::Test\n{\n};\nTEST_F(TarvickTest, Runs)\n{\n}\n",
    "checker/tests/roads/PeersTest.cpp": "TEST(PeersTest, Answer)\n{\n}\n",
    "build/native/_deps/ThirdPartyTest.cpp": "TEST(Other, Case)\n{\n}\n",
}


def run(changes=None, doc=DOC):
    return treerig.run(names.check, TREE, changes, doc)


class CheckTestNamesTest(unittest.TestCase):
    def test_tree_that_keeps_to_the_conventions_passes(self):
        problems, out = run()
        self.assertEqual(0, problems, out)

    def test_each_breach_fails_with_its_place(self):
        cases = [
            ("a suite named after the class, not the file", "foundation/base/tests/RNStringTest.cpp",
             "TEST(RNStringTest, Appends)\n{\n}\nTEST(RNString, Compares)\n{\n}\n",
             "foundation/base/tests/RNStringTest.cpp:4: TEST(RNString, ...)"),
            ("a fixture of another file", "fwcore/tests/RNUSBHostTest.cpp",
             "TEST(RNUSBHostTest, Decides)\n{\n}\nTEST_F(RNUSBHostBusTest, Enumerates)\n{\n}\n",
             "fwcore/tests/RNUSBHostTest.cpp:4: TEST_F(RNUSBHostBusTest, ...)"),
            ("a plain test under a fixture's name", "fwcore/tests/RNUSBHostTest.cpp",
             "TEST(RNUSBHostTest, Decides)\n{\n}\nclass RNUSBHostBusTest\n{\n};\nTEST(RNUSBHostBusTest, A)\n{\n}\n",
             "fwcore/tests/RNUSBHostTest.cpp:7: TEST(RNUSBHostBusTest, ...)"),
            ("only fixture suites", "checker/tests/roads/TarvickTest.cpp",
             "class Tarvick : public testing::Test\n{\n};\nTEST_F(Tarvick, Runs)\n{\n}\n",
             "checker/tests/roads/TarvickTest.cpp: holds no suite TarvickTest"),
            ("no test at all", "foundation/base/tests/RNStringTest.cpp", "// nothing yet\n",
             "foundation/base/tests/RNStringTest.cpp: holds no test"),
            ("outside tests/ and not in the section", "checker/tests/roads/ElsewhereTest.cpp",
             "TEST(ElsewhereTest, A)\n{\n}\n", "checker/tests/roads/ElsewhereTest.cpp: not in a folder tests/"),
            ("a test folder nothing registers", "kelvrex/tests/KelvrexTest.cpp", "TEST(KelvrexTest, A)\n{\n}\n",
             "kelvrex/tests/KelvrexTest.cpp: no CMakeLists.txt above kelvrex/tests calls rn_add_tests"),
            ("the section names a file that is gone", "checker/tests/roads/PeersTest.cpp", None,
             "docs/ARCHITECTURE.md names checker/tests/roads/PeersTest.cpp, which does not exist"),
        ]
        for name, path, text, expected in cases:
            with self.subTest(name):
                problems, out = run({path: text})
                self.assertEqual(1, problems, out)
                self.assertIn(expected, out)

    def test_a_registered_folder_above_and_repeated_suites_pass(self):
        problems, out = run({
            "kelvrex/CMakeLists.txt": "rn_add_tests(LIBS Kelvrex)\n",
            "kelvrex/tests/KelvrexTest.cpp": "TEST(KelvrexTest, A)\n{\n}\n  TEST(KelvrexTest, B)\n{\n}\n",
        })
        self.assertEqual(0, problems, out)

    def test_a_document_without_the_section_fails(self):
        problems, out = run(doc="# Architecture\n\n## Layering\n")
        self.assertEqual(1, problems, out)
        self.assertIn("no section '## Tests'", out)


if __name__ == "__main__":
    unittest.main()
