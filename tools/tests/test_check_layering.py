"""Tests of tools/check-layering.py on a small tree of its own."""

import unittest

import treerig

layering = treerig.load("check_layering", "check-layering.py")

TABLE = """# Architecture

## Layering

| folder | may include | state |
|---|---|---|
| foundation/base | nothing | built |
| foundation/system | foundation/base | built |
| foundation/testsupport | foundation | built |
| foundation/*/tests | foundation | built |
| script | foundation | built |
| framework | script, foundation | built |
| fwcore | framework | built |
| snmp | framework, snmp/engine | built |
| snmp/engine | nothing | not built yet |
| checker | fwcore (FWApp*.h) | built |
| launcher | checker (CommonHelpers.h) | built |
| ecm | framework | not built yet |
| data/define/tests | framework, foundation/system/tests (RNTraceHelper.h) | built |

## Next
"""

# The tree every case starts from: it keeps to the table.
TREE = {
    "foundation/base/RNString.h": "",
    "foundation/base/RNLog.cpp": '#include "RNString.h"\n#include <atomic>\n#include "zlib.h"\n',
    "foundation/system/RNLogSender.h": '#include "RNString.h"\n',
    "foundation/system/tests/RNLogSenderTest.cpp": '#include "RNLogSender.h"\n#include "RNTraceHelper.h"\n',
    "foundation/system/tests/RNTraceHelper.h": "",
    "foundation/testsupport/RNTestCaught.h": "",
    "script/RNScript.h": '#include "RNLogSender.h"\n',
    "script/tests/RNScriptTest.cpp": '#include "RNScript.h"\n#include "RNTestCaught.h"\n',
    "framework/RNTarget.h": '#include "RNScript.h"\n',
    "fwcore/FWAppAPI.h": '#include "RNTarget.h"\n',
    "fwcore/RNFWApplication.h": '#include "RNString.h"\n',
    "snmp/module/RNMDSNMP.cpp": '#include "RNTarget.h"\n#include "Vorl.h"\n',
    "snmp/engine/Vorl.h": "",
    "checker/CommonHelpers.h": "",
    "checker/Tarvick.cpp": '#include "FWAppAPI.h"\n#include "CommonHelpers.h"\n',
    "launcher/Resource.h": "",
    "launcher/Selvane.cpp": '#include "CommonHelpers.h"\n#include "Resource.h"\n',
    "data/define/tests/RNDefineDataTest.cpp": '#include "RNTarget.h"\n#include "RNTraceHelper.h"\n',
}


def run(changes=None, table=TABLE):
    return treerig.run(layering.check, TREE, changes, table)


class CheckLayeringTest(unittest.TestCase):
    def test_tree_that_keeps_to_the_table_passes(self):
        problems, out = run()
        self.assertEqual(0, problems, out)
        self.assertIn("note: snmp/engine holds sources but is marked not built yet", out)

    def test_each_forbidden_include_fails_with_its_line(self):
        cases = [
            ("lowest facility pulls in a higher one", "foundation/base/RNLog.cpp",
             '#include <atomic>\n#include "RNLogSender.h"\n', "foundation/base/RNLog.cpp:2: #include \"RNLogSender.h\""),
            ("engine uses nothing of ours", "snmp/engine/Vorl.h", '#include "RNString.h"\n', "snmp/engine/Vorl.h:1:"),
            ("checker past the flat API", "checker/Tarvick.cpp", '#include "RNFWApplication.h"\n', "checker/Tarvick.cpp:1:"),
            ("checker into the foundation", "checker/Tarvick.cpp", '#include "RNString.h"\n', "checker/Tarvick.cpp:1:"),
            ("launcher past the common helpers", "launcher/Selvane.cpp", '#include "Tarvick.cpp"\n', "launcher/Selvane.cpp:1:"),
            ("upwards", "script/RNScript.h", '#include "RNTarget.h"\n', "script/RNScript.h:1:"),
            ("by a path", "foundation/base/RNLog.cpp", '#include "../system/RNLogSender.h"\n', "RNLog.cpp:1:"),
        ]
        for name, path, text, expected in cases:
            with self.subTest(name):
                problems, out = run({path: text})
                self.assertEqual(1, problems, out)
                self.assertIn(expected, out)

    def test_what_the_table_allows_passes(self):
        cases = [
            ("through a whole folder's row", "fwcore/RNFWApplication.h", '#include "RNScript.h"\n'),
            ("module uses its engine", "snmp/module/RNMDSNMP.cpp", '#include "Vorl.h"\n'),
            ("a folder not built yet", "ecm/RNECM.h", '#include "RNTarget.h"\n#include "RNString.h"\n'),
            ("a header beside the file wins over one of the same name elsewhere",
             "launcher/Selvane.cpp", '#include "Resource.h"\n'),
        ]
        for name, path, text in cases:
            with self.subTest(name):
                problems, out = run({path: text, "foundation/base/Resource.h": ""})
                self.assertEqual(0, problems, out)

    def test_tests_may_use_the_shared_support_but_not_another_folders_tests(self):
        self.assertEqual(0, run()[0])
        problems, out = run({"script/tests/RNScriptTest.cpp": '#include "RNTraceHelper.h"\n'})
        self.assertEqual(1, problems, out)

    def test_another_folders_test_helpers_only_where_the_row_names_them(self):
        self.assertEqual(0, run()[0])
        cases = [
            ("a helper the row does not list", '#include "RNOtherHelper.h"\n'),
            ("the row's own folder's tests", '#include "RNScriptHelper.h"\n'),
        ]
        for name, text in cases:
            with self.subTest(name):
                problems, out = run({"data/define/tests/RNDefineDataTest.cpp": text,
                                     "foundation/system/tests/RNOtherHelper.h": "",
                                     "script/tests/RNScriptHelper.h": ""})
                self.assertEqual(1, problems, out)
                self.assertIn("data/define/tests/RNDefineDataTest.cpp:1:", out)

    def test_data_is_checked(self):
        problems, out = run({"data/define/tests/RNDefineDataTest.cpp": '#include "Tarvick.cpp"\n'})
        self.assertEqual(1, problems, out)
        problems, out = run(table=TABLE.replace("| data/define/tests |", "| data/other |"))
        self.assertIn("data/define/tests/RNDefineDataTest.cpp: its folder has no row", out)

    def test_folder_without_a_row_and_a_built_row_without_sources_fail(self):
        problems, out = run({"modules/sock/RNMDSock.cpp": "\n"})
        self.assertEqual(1, problems, out)
        self.assertIn("modules/sock/RNMDSock.cpp: its folder has no row", out)
        problems, out = run({"launcher/Selvane.cpp": None, "launcher/Resource.h": None})
        self.assertEqual(1, problems, out)
        self.assertIn("launcher is marked built but holds no source", out)

    def test_broken_table_is_refused(self):
        with self.assertRaises(layering.TableError):
            run(table="# Architecture\n")
        with self.assertRaises(layering.TableError):
            run(table=TABLE.replace("script, foundation", "script; foundation!"))


if __name__ == "__main__":
    unittest.main()
