"""Tests of cmake/wine-test.sh, the runner of the GoogleTest programs under Wine, on stand-in
programs: it must fail a program that printed no summary of passed tests, whatever its exit code,
and start once more only a program that failed without printing anything."""

import os
import subprocess
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
RUNNER = os.path.normpath(os.path.join(HERE, "..", "..", "cmake", "wine-test.sh"))

SUMMARY = "[==========] 3 tests from 1 test suite ran. (5 ms total)\r\n[  PASSED  ] 3 tests.\r\n"


class WineTestRunner(unittest.TestCase):
    def run_with(self, script):
        """The runner's exit code and output on a stand-in loader that runs a shell script."""
        with tempfile.NamedTemporaryFile("w", suffix=".sh", delete=False) as f:
            f.write(script)
        try:
            done = subprocess.run(["sh", RUNNER, "sh", f.name, "Program.exe", "--gtest_filter=A.*"],
                                  capture_output=True, text=True)
        finally:
            os.unlink(f.name)
        return done.returncode, done.stdout + done.stderr

    def test_cases(self):
        cases = [
            # what the program does, whether the run passes
            ("exit 0", False),  # the loader started nothing
            ("echo 'wine: could not load kernel32.dll'; exit 53", False),
            ("printf '[  PASSED  ] 0 tests.\\r\\n'; exit 0", False),  # a filter that matched nothing
            ("printf '%s'; exit 1" % SUMMARY, False),
            ("printf '[  FAILED  ] 1 test, listed below:\\r\\n'; exit 1", False),
            ("printf '%s'; exit 0" % SUMMARY, True),
            ("printf '[  PASSED  ] 1 test.\\n'", True),
        ]
        for script, passes in cases:
            with self.subTest(script=script):
                code, output = self.run_with(script)
                self.assertEqual(passes, code == 0, output)

    def test_exit_code_and_output_are_passed_on(self):
        code, output = self.run_with("echo \"args: $*\"; echo to-stderr >&2; exit 7")
        self.assertEqual(7, code)
        self.assertIn("args: Program.exe --gtest_filter=A.*", output)
        self.assertIn("to-stderr", output)

    def test_only_a_start_that_failed_without_a_word_is_tried_once_more(self):
        with tempfile.TemporaryDirectory() as work:
            count = os.path.join(work, "starts")
            starts = "echo x >>%s; " % count
            cases = [
                # the program's runs (the first, the others), whether the run passes, starts
                ("exit 1", "printf '%s'" % SUMMARY, True, 2),
                ("exit 1", "exit 1", False, 2),
                ("echo 'Running main()'; exit 1", "printf '%s'" % SUMMARY, False, 1),
            ]
            for first, later, passes, expected in cases:
                with self.subTest(first=first, later=later):
                    if os.path.exists(count):
                        os.unlink(count)
                    script = ('%s if [ "$(wc -l <%s)" = 1 ]; then %s; else %s; fi'
                              % (starts, count, first, later))
                    code, output = self.run_with(script)
                    self.assertEqual(passes, code == 0, output)
                    with open(count) as f:
                        self.assertEqual(expected, len(f.readlines()), output)
                    # A second start is said at the end of the output, where one looks first.
                    note = "wine-test.sh: started twice: the first start exited 1 at once without any output"
                    self.assertEqual(expected == 2, output.rstrip("\n").endswith(note), output)

    def test_a_silent_exit_says_the_program_did_not_run(self):
        code, output = self.run_with("exit 0")
        self.assertEqual(1, code)
        self.assertIn("did not run", output)


if __name__ == "__main__":
    unittest.main()
