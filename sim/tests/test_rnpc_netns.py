"""The RNPC simulator inside a network namespace that the test creates; skipped, with the
reason, where namespaces or veth interfaces cannot be made."""

import json
import os
import subprocess
import sys
import tempfile
import unittest

from tests.helpers import EVENT_TIMEOUT, SimProcess
from tests.test_rnpc_sim import EXAMPLE, MFP_MAC, PROBE_REQUEST

# A client run inside the namespace: sends a hex datagram to ADDRESS:PORT, prints COUNT replies,
# each awaited for at most TIMEOUT seconds.
NAMESPACE_CLIENT = """
import json, socket, sys
c = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
c.setsockopt(socket.SOL_SOCKET, socket.SO_BROADCAST, 1)
c.settimeout(float(sys.argv[5]))
c.sendto(bytes.fromhex(sys.argv[1]), (sys.argv[2], int(sys.argv[3])))
print(json.dumps([[a[0], d.hex()] for d, a in (c.recvfrom(2048) for _ in range(int(sys.argv[4])))]))
"""


class NamespaceTest(unittest.TestCase):
    """Devices on a veth interface inside a network namespace made by the test: a broadcast
    to the subnet reaches each of them, and a UNIX control socket reaches the simulator."""

    def setUp(self):
        self.ns = "simtest-%d" % os.getpid()
        made = subprocess.run(["ip", "netns", "add", self.ns], capture_output=True, text=True)
        if made.returncode != 0:
            self.skipTest("cannot create a network namespace: %s" % made.stderr.strip())
        self.addCleanup(subprocess.run, ["ip", "netns", "delete", self.ns], capture_output=True)
        for cmd in (["link", "set", "lo", "up"], ["link", "add", "v0", "type", "veth", "peer", "name", "v1"],
                    ["addr", "add", "10.201.0.2/24", "dev", "v0"], ["addr", "add", "10.201.0.3/24", "dev", "v0"],
                    ["link", "set", "v0", "up"], ["link", "set", "v1", "up"]):
            done = subprocess.run(["ip", "-n", self.ns] + cmd, capture_output=True, text=True)
            if done.returncode != 0:
                self.skipTest("cannot set up the namespace: %s" % done.stderr.strip())

    def test_subnet_broadcast_reaches_every_device(self):
        control = tempfile.TemporaryDirectory()
        self.addCleanup(control.cleanup)
        desc = dict(EXAMPLE, devices=EXAMPLE["devices"][:2])
        inside = ["ip", "netns", "exec", self.ns]
        with SimProcess("rnpc_sim.py", desc, "--address", "mfp=10.201.0.2", "--address", "printer=10.201.0.3",
                        "--control", "unix:" + os.path.join(control.name, "control"), prefix=inside) as sim:
            run = subprocess.run(inside + [sys.executable, "-c", NAMESPACE_CLIENT, PROBE_REQUEST.hex(),
                                           "10.201.0.255", str(sim.port), "2", str(EVENT_TIMEOUT)],
                                 capture_output=True, text=True, timeout=3 * EVENT_TIMEOUT)
            self.assertEqual(run.returncode, 0, run.stderr)
            replies = dict(json.loads(run.stdout))
            self.assertEqual(sorted(replies), ["10.201.0.2", "10.201.0.3"])
            self.assertEqual(replies["10.201.0.2"][28:40].upper(), MFP_MAC)
            self.assertEqual({(e["cast"], e["dst"]) for e in sim.records()}, {("broadcast", "10.201.0.255")})


if __name__ == "__main__":
    unittest.main()
