"""Tests of tools/demo-launcher.sh's BUILD: a relative folder is taken from the caller's
folder, and a folder it cannot use is refused on the terminal before anything is installed
or built. (Its runs of Selvane are tried by hand: they build and run the programs.)"""

import os
import subprocess
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
LAUNCHER = os.path.normpath(os.path.join(HERE, "..", "demo-launcher.sh"))


class DemoLauncherBuild(unittest.TestCase):
    def test_unusable_build_folders_are_refused_with_their_full_path(self):
        with tempfile.TemporaryDirectory() as caller:
            caller = os.path.realpath(caller)
            os.mkdir(os.path.join(caller, "plain"))
            cases = [
                ("missing/win64", "there is no folder %s/missing" % caller),
                ("plain", "%s/plain is not a configured build folder" % caller),
                (os.path.join(caller, "plain"), "%s/plain is not a configured build folder" % caller),
            ]
            for build, words in cases:
                with self.subTest(build=build):
                    done = subprocess.run(["sh", LAUNCHER], cwd=caller, capture_output=True, text=True,
                                          env=dict(os.environ, BUILD=build), timeout=60)
                    self.assertEqual(1, done.returncode, done.stdout + done.stderr)
                    self.assertIn("demo-launcher.sh: BUILD=%s: %s" % (build, words), done.stderr)
                    self.assertEqual("", done.stdout)


if __name__ == "__main__":
    unittest.main()
