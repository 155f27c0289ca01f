"""The noisy neighbour inside a network namespace that the test creates: it learns a client
from the request it captures and answers with every kind of junk, and floods at a set rate;
skipped where namespaces cannot be made."""

import json
import os
import subprocess
import sys
import tempfile
import unittest

from netsim import noisysim
from tests.helpers import EVENT_TIMEOUT, EVENT_TIMEOUT_MS, SimProcess

# A client inside the namespace: sends the hex request, then prints the sizes and sources of
# what comes back: the datagrams expected, each awaited for as long as what must come, and
# then any more that follow within the quiet time.
CLIENT = """
import json, socket, sys, time
c = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
c.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 1 << 22)
c.bind(("127.0.0.1", 0))
c.sendto(bytes.fromhex(sys.argv[1]), ("127.0.0.2", 46790))
print(c.getsockname()[1], flush=True)
got = []
expected, quiet, patience = int(sys.argv[2]), float(sys.argv[3]), float(sys.argv[4])
try:
    while True:
        c.settimeout(patience if len(got) < expected else quiet)
        d, a = c.recvfrom(70000)
        got.append([a[0], len(d), d[:16].hex()])
except socket.timeout:
    pass
print(json.dumps(got))
"""
REQUEST = bytes.fromhex("4B4F525641" "51" "04" "00" "0000" "0000" "0006" "0026AB010203")


class NeighbourTest(unittest.TestCase):
    def setUp(self):
        self.ns = "noisytest-%d" % os.getpid()
        made = subprocess.run(["ip", "netns", "add", self.ns], capture_output=True, text=True)
        if made.returncode != 0:
            self.skipTest("cannot create a network namespace: %s" % made.stderr.strip())
        self.addCleanup(subprocess.run, ["ip", "netns", "delete", self.ns], capture_output=True)
        subprocess.run(["ip", "-n", self.ns, "link", "set", "lo", "up"], check=True)
        self.inside = ["ip", "netns", "exec", self.ns]
        self.folder = tempfile.TemporaryDirectory()
        self.addCleanup(self.folder.cleanup)

    def neighbour(self):
        return SimProcess("noisy_neighbour.py", {}, "--address", "127.0.0.9", "--watch", "46790",
                          "--control", "unix:" + os.path.join(self.folder.name, "control"), prefix=self.inside)

    def test_answers_each_request_with_every_kind(self):
        with self.neighbour():
            run = subprocess.run(self.inside + [sys.executable, "-c", CLIENT, REQUEST.hex(),
                                                str(len(noisysim.KINDS)), "1.5", str(EVENT_TIMEOUT)],
                                 capture_output=True, text=True, timeout=3 * EVENT_TIMEOUT)
        self.assertEqual(run.returncode, 0, run.stderr)
        got = json.loads(run.stdout.splitlines()[1])
        self.assertEqual({g[0] for g in got}, {"127.0.0.9"})
        sizes = [g[1] for g in got]
        self.assertEqual(len(sizes), len(noisysim.KINDS))
        self.assertEqual(sizes[:3], [0, 600, 65000])
        # The truncated reply: the request's header as a reply, its MAC address and 3 bytes.
        self.assertEqual(got[3][1], 14 + 9)
        self.assertEqual(got[3][2][:28].upper(), "4B4F525641" "71" "04" "00" "0000" "0000" "0009")
        self.assertEqual(got[4][2][16:20], "0001")  # another function
        self.assertEqual(got[5][2][10:12], "72")  # another packet type

    def test_floods_a_learned_client_at_the_rate(self):
        with self.neighbour() as neighbour:
            # The answers to the request, then at least as much of the flood as is asked for below.
            client = subprocess.Popen(self.inside + [sys.executable, "-c", CLIENT, REQUEST.hex(),
                                                     str(len(noisysim.KINDS) + 2501), "1.0", str(EVENT_TIMEOUT)],
                                      stdout=subprocess.PIPE, text=True)
            client.stdout.readline()
            self.assertTrue(neighbour.control(cmd="waitLearned", count=1)["ok"])
            neighbour.control(cmd="set", kinds=[])
            self.assertTrue(neighbour.control(cmd="flood", count=3000, rate=10000, kinds=["junk600"])["ok"])
            done = neighbour.control(cmd="waitFlood", timeoutMs=EVENT_TIMEOUT_MS)
            out, _ = client.communicate(timeout=3 * EVENT_TIMEOUT)
        self.assertTrue(done["ok"], done)
        self.assertEqual(done["flooded"], 3000)
        got = json.loads(out.splitlines()[-1])
        flood = [g for g in got if g[1] == 600]
        # The answers to the request, then the flood; a socket buffer may drop a few.
        self.assertGreater(len(flood), 2500)


if __name__ == "__main__":
    unittest.main()
