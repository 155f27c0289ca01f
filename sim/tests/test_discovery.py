"""The self-tests' own command, python3 -m unittest from sim/ (README.md): it finds every
tests/test_*.py."""

import os
import unittest

from tests.helpers import SIM_DIR


def modules_of(suite):
    """The modules of every test in a suite, nested suites included."""
    found = set()
    for item in suite:
        if isinstance(item, unittest.TestSuite):
            found |= modules_of(item)
        else:
            found.add(type(item).__module__)
    return found


class DiscoveryTest(unittest.TestCase):
    def test_the_plain_command_finds_every_test_file(self):
        files = {"tests." + name[:-3] for name in os.listdir(os.path.join(SIM_DIR, "tests"))
                 if name.startswith("test_") and name.endswith(".py")}
        # What python3 -m unittest does in sim/: discovery from there, with the default pattern.
        found = unittest.defaultTestLoader.discover(SIM_DIR, top_level_dir=SIM_DIR)
        self.assertEqual(modules_of(found), files)


if __name__ == "__main__":
    unittest.main()
