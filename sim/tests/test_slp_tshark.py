"""The SLP responder's replies cross-checked with tshark's SLP dissector, from a capture on
loopback; skipped, with the reason, where tshark is missing or cannot capture."""

import json
import os
import select
import shutil
import subprocess
import tempfile
import unittest

from tests.helpers import EVENT_TIMEOUT, SIM_DIR, SimProcess, udp_client
from netsim import slpwire as s

TSHARK = shutil.which("tshark")
FIELDS = ["srvloc.version", "srvloc.function", "srvloc.pktlen", "srvloc.xid", "srvloc.langtag",
          "srvloc.attrreq.taglist", "srvloc.attrrply.attrlistlen", "srvloc.attrrply.attrlist",
          "_ws.malformed", "_ws.expert.severity"]

with open(os.path.join(SIM_DIR, "devices", "slp-devices.json"), encoding="utf-8") as f:
    EXAMPLE = json.load(f)


class SlpTsharkTest(unittest.TestCase):
    def setUp(self):
        if not TSHARK:
            self.skipTest("tshark is not installed")
        self.dir = tempfile.TemporaryDirectory()
        self.addCleanup(self.dir.cleanup)

    def start_capture(self, port, pcap, packets):
        """tshark capturing the given number of packets to pcap, ready once it says so."""
        cap = subprocess.Popen([TSHARK, "-i", "lo", "-f", "udp port %d" % port, "-w", pcap,
                                "-a", "packets:%d" % packets],
                               stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                               stderr=subprocess.PIPE, text=True)
        seen = ""
        while True:
            ready, _, _ = select.select([cap.stderr], [], [], EVENT_TIMEOUT)
            line = cap.stderr.readline() if ready else ""
            seen += line
            if "Capture started" in line:
                return cap
            if not line:
                cap.kill()
                cap.wait()
                cap.stderr.close()
                self.skipTest("tshark cannot capture on loopback here: %s" % seen.strip()[-200:])

    def end_capture(self, cap):
        try:
            cap.communicate(timeout=EVENT_TIMEOUT)
        except subprocess.TimeoutExpired:
            cap.kill()
            cap.communicate()
            self.fail("tshark did not see every packet")

    def decode(self, pcap, port):
        run = subprocess.run([TSHARK, "-r", pcap, "-d", "udp.port==%d,srvloc" % port, "-T", "fields",
                              "-E", "separator=/t", "-E", "occurrence=f"]
                             + sum((["-e", f] for f in FIELDS), []),
                             capture_output=True, text=True, timeout=EVENT_TIMEOUT)
        self.assertEqual(run.returncode, 0, run.stderr)
        out = run.stdout
        return [dict(zip(FIELDS, line.split("\t"))) for line in out.splitlines()]

    def test_replies_decode_as_slp(self):
        pcap = os.path.join(self.dir.name, "slp.pcapng")
        with SimProcess("slp_sim.py", EXAMPLE, "--port", "0") as sim:
            cap = self.start_capture(sim.port, pcap, 4)
            client = udp_client()
            try:
                sent = [(s.build_attr_request(0x0A01, "service:printer", "printer-*,x-4718-p-nd:mac"),
                         ("127.0.0.2", sim.port)),
                        (s.build_attr_request(0x0A02, "service:printer", "{x-4718-p-nd:mac|0026AB334455}"),
                         (sim.info["group"], sim.port))]
                replies = {}
                for request, dest in sent:
                    client.sendto(request, dest)
                    reply, _ = client.recvfrom(2048)
                    replies[s.parse_attr_reply(reply)[0].xid] = reply
            finally:
                client.close()
                self.end_capture(cap)
            rows = self.decode(pcap, sim.port)

        self.assertEqual(sorted((r["srvloc.function"], r["srvloc.xid"]) for r in rows),
                         [("6", "2561"), ("6", "2562"), ("7", "2561"), ("7", "2562")])  # XIDs 0x0A01, 0x0A02
        for row in rows:
            with self.subTest(row=row):
                self.assertEqual((row["srvloc.version"], row["srvloc.langtag"]), ("2", "en"))
                self.assertEqual(row["_ws.malformed"], "")
                if row["srvloc.function"] != "7":
                    continue
                reply = replies[int(row["srvloc.xid"])]
                attrs = s.parse_attr_reply(reply)[2]
                self.assertEqual(int(row["srvloc.pktlen"]), len(reply))
                self.assertEqual(int(row["srvloc.attrrply.attrlistlen"]), len(attrs))
                self.assertEqual(row["srvloc.attrrply.attrlist"].replace("\\\\", "\\"), attrs)


if __name__ == "__main__":
    unittest.main()
