"""simctl.py against the RNPC simulator: commands from standard input, their answers, the exit
code of a refused command."""

import json
import os
import subprocess
import sys
import tempfile
import unittest

from tests.helpers import EVENT_TIMEOUT, SIM_DIR, SimProcess

SIMCTL = os.path.join(SIM_DIR, "simctl.py")
DEVICES = {"devices": [{"name": "mfp", "address": "127.0.0.2", "state": {"ModelName": "KORVA MX-4200"}}]}


class SimctlTest(unittest.TestCase):
    def setUp(self):
        folder = tempfile.TemporaryDirectory()
        self.addCleanup(folder.cleanup)
        # A UNIX control socket, as the program's road tests reach it.
        self.sim = SimProcess("rnpc_sim.py", DEVICES, "--port", "0", "--control",
                              "unix:" + os.path.join(folder.name, "control"))
        self.addCleanup(self.sim.close)

    def simctl(self, *commands, address=None):
        lines = "".join(json.dumps(c) + "\n" for c in commands)
        return subprocess.run([sys.executable, SIMCTL, address or self.sim.info["control"]], input=lines,
                              capture_output=True, text=True, timeout=EVENT_TIMEOUT)

    def test_commands_are_sent_in_order_and_answered(self):
        done = self.simctl({"cmd": "state", "device": "mfp", "set": {"ModelName": "M\r\nX"}},
                           {"cmd": "get", "device": "mfp"})
        self.assertEqual(0, done.returncode, done.stderr)
        answers = [json.loads(line) for line in done.stdout.splitlines()]
        self.assertEqual([True, True], [a["ok"] for a in answers])
        self.assertEqual("M\r\nX", answers[1]["state"]["ModelName"])

    def test_a_refused_command_ends_the_list(self):
        done = self.simctl({"cmd": "state", "device": "none", "set": {}}, {"cmd": "reset", "device": "mfp"})
        self.assertEqual(1, done.returncode)
        self.assertEqual(1, len(done.stdout.splitlines()))
        self.assertEqual(2, self.simctl({"cmd": "ping"}, address="unix:/nonexistent/control").returncode)


if __name__ == "__main__":
    unittest.main()
