"""The RNPC simulator as its own process with the example devices: a plain UDP client on
loopback, unicast and broadcast, scripted through the control channel, and its record."""

import json
import os
import socket
import time
import unittest

from tests.helpers import EVENT_TIMEOUT_MS, SIM_DIR, SimProcess, SimulatorTestCase, pending, receive, udp_client
from netsim import rnpcwire as w

with open(os.path.join(SIM_DIR, "devices", "rnpc-devices.json"), encoding="utf-8") as f:
    EXAMPLE = json.load(f)

MFP, PRINTER, SCANNER = "127.0.0.2", "127.0.0.3", "127.0.0.4"
MFP_MAC = "0026AB010203"


def packet(text):
    return bytes.fromhex(text.replace(" ", ""))


# GetModelName (04-0000 Q) with an empty MAC address, built by hand from the header layout.
MODEL_REQUEST = packet("4B4F525641 51 04 00 0000 0000 0006 000000000000")
PROBE_REQUEST = packet("4B4F525641 51 00 00 0000 0000 0006 000000000000")


def lock_request(mode, seconds, password):
    return (packet("4B4F525641 49 00 00 0100 0000") + (11 + len(password)).to_bytes(2, "big")
            + bytes.fromhex(MFP_MAC) + bytes([mode]) + seconds.to_bytes(2, "big")
            + len(password).to_bytes(2, "big") + password)


class RnpcSimulatorTest(SimulatorTestCase):
    SCRIPT, DESCRIPTION = "rnpc_sim.py", EXAMPLE

    def exchange(self, data, address=MFP):
        self.client.sendto(data, (address, self.port))
        return self.client.recvfrom(2048)

    def test_unicast_reply_and_record(self):
        reply, source = self.exchange(MODEL_REQUEST)
        self.assertEqual(source, (MFP, self.port))
        model = b"KORVA MX-4200".ljust(32, b"\0")
        self.assertEqual(reply, packet("4B4F525641 71 04 00 0000 0000 0026") + bytes.fromhex(MFP_MAC) + model)
        entries = self.sim.records(device="mfp")
        self.assertEqual(len(entries), 1)
        e = entries[0]
        self.assertEqual((e["function"], e["action"], e["cast"], e["hex"], e["reply"]),
                         ("04-0000-Q", "answered", "unicast", MODEL_REQUEST.hex().upper(), reply.hex().upper()))
        self.assertEqual(e["src"], "127.0.0.1:%d" % self.client.getsockname()[1])
        with open(self.sim.record_path, encoding="utf-8") as f:
            lines = [json.loads(line) for line in f]
        self.assertIn(e, lines)

    def test_broadcast_reaches_every_device(self):
        self.client.sendto(PROBE_REQUEST, ("127.255.255.255", self.port))
        replies = dict((src[0], data) for data, src in receive(self.client, 3))
        self.assertEqual(sorted(replies), [MFP, PRINTER, SCANNER])
        self.assertEqual(replies[MFP][14:20].hex().upper(), MFP_MAC)
        self.assertEqual(replies[SCANNER][7], 0x85)  # its device number, for ARC4 later on
        self.assertEqual({e["cast"] for e in self.sim.records()}, {"broadcast"})

    def test_password_check_and_lock_window(self):
        status = packet("4B4F525641 51 00 00 0101 0000 0006") + bytes.fromhex(MFP_MAC)
        reply, _ = self.exchange(status)
        self.assertEqual(reply[20:22], b"\x00\x01")  # locked, password set
        reply, _ = self.exchange(lock_request(0xF0, 12, b"wrong"))
        self.assertEqual(w.parse_header(reply).result, 0x1000)
        reply, _ = self.exchange(lock_request(0xF0, 12, b"admin1"))
        self.assertEqual((reply[5:6], w.parse_header(reply).result), (b"i", 0))
        self.assertEqual(self.exchange(status)[0][20], 0xF0)
        self.exchange(lock_request(0x00, 0, b"admin1"))
        self.assertEqual(self.exchange(status)[0][20], 0x00)
        for e in self.sim.records(function="00-0100-I"):
            self.assertNotIn(b"admin1".hex().upper(), e["hex"])

    def test_scrambled_device_over_the_wire(self):
        mac = w.parse_mac("00:26:AB:0A:0B:0C")
        table = w.DEFAULT_ROTATION_TABLE
        request = MODEL_REQUEST[:14] + w.scramble(bytes(6), mac, table, encrypt=True)
        reply, _ = self.exchange(request, PRINTER)
        plain = w.scramble(reply[14:], mac, table, encrypt=False)
        self.assertEqual(plain[6:38].rstrip(b"\0"), b"KORVA LP-110")

    def test_scripted_knobs_and_state(self):
        sim = self.sim
        self.assertTrue(sim.control(cmd="state", device="mfp", set={"ModelName": "Other"})["ok"])
        self.assertEqual(self.exchange(MODEL_REQUEST)[0][20:25], b"Other")
        self.assertEqual(sim.control(cmd="get", device="mfp")["state"]["Password"], "***")

        sim.control(cmd="knobs", device="mfp", function="GetModelName", set={"silentFirst": 1})
        self.client.sendto(MODEL_REQUEST, (MFP, self.port))
        self.assertEqual(sim.control(cmd="wait", count=2, device="mfp", timeoutMs=EVENT_TIMEOUT_MS)["ok"], True)
        self.assertEqual(pending(self.client), [])
        self.assertEqual(sim.records(device="mfp")[-1]["action"], "silent")
        self.assertEqual(self.exchange(MODEL_REQUEST)[1], (MFP, self.port))

        sim.control(cmd="knobs", device="mfp", set={"foreign": True})
        _, source = self.exchange(MODEL_REQUEST)
        self.assertEqual(source[0], MFP)
        self.assertNotEqual(source[1], self.port)

        sim.control(cmd="knobs", device="mfp", replace=True, set={"delayMs": 300})
        start = time.monotonic()
        self.exchange(MODEL_REQUEST)
        self.assertGreaterEqual(time.monotonic() - start, 0.3)

        sim.control(cmd="knobs", device="mfp", replace=True, set={"silentMs": 60000})
        self.client.sendto(MODEL_REQUEST, (MFP, self.port))
        self.assertTrue(sim.control(cmd="wait", count=6, device="mfp", timeoutMs=EVENT_TIMEOUT_MS)["ok"])
        self.assertEqual(pending(self.client), [])

    def test_control_errors(self):
        for cmd in [{"cmd": "get", "device": "nobody"}, {"cmd": "bogus", "device": "mfp"},
                    {"cmd": "knobs", "device": "mfp", "set": {"dely": 1}},
                    {"cmd": "knobs", "device": "mfp", "function": "99-9999-Q", "set": {}},
                    {"cmd": "state", "device": "mfp", "set": {"PasswordSet": 0}},
                    {"cmd": "wait", "count": 99, "timeoutMs": 50}]:
            with self.subTest(cmd=cmd):
                self.assertFalse(self.sim.control(**cmd)["ok"])
        self.sim._control.sendall(b"not json\n")
        self.assertFalse(json.loads(self.sim._reader.readline())["ok"])

    def test_datagram_to_no_device_is_recorded(self):
        self.client.sendto(PROBE_REQUEST, ("127.0.0.1", self.port))
        self.assertTrue(self.sim.control(cmd="wait", count=1, timeoutMs=EVENT_TIMEOUT_MS)["ok"])
        self.assertEqual(self.sim.records()[0]["reason"], "no device at this address")


class StartupTest(unittest.TestCase):
    def test_bad_description_exits_with_a_message(self):
        sim_args = ["rnpc_sim.py", {"devices": [{"name": "a", "address": "127.0.0.2",
                                                  "functions": [{"deviceType": "0", "packetType": "Q"}]}]}]
        with self.assertRaises(RuntimeError) as caught:
            SimProcess(*sim_args)
        self.assertIn("deviceType", str(caught.exception))

    def test_fixed_port_address_override_and_ready_file(self):
        probe = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        probe.bind(("127.0.0.1", 0))
        port = probe.getsockname()[1]
        probe.close()
        desc = {"devices": [dict(EXAMPLE["devices"][0], functions=EXAMPLE["functionSets"]["nic"])]}
        ready = os.path.join(os.path.dirname(os.path.abspath(__file__)), ".ready-%d.json" % os.getpid())
        try:
            with SimProcess("rnpc_sim.py", desc, "--port", str(port), "--address", "mfp=127.0.0.9",
                            "--ready-file", ready) as sim:
                self.assertEqual(sim.port, port)
                with open(ready, encoding="utf-8") as f:
                    self.assertEqual(json.load(f), sim.info)
                client = udp_client()
                client.sendto(PROBE_REQUEST, ("127.0.0.9", port))
                _, source = client.recvfrom(2048)
                self.assertEqual(source, ("127.0.0.9", port))
                client.close()
        finally:
            if os.path.exists(ready):
                os.unlink(ready)

    def test_exit_with_control_ends_with_its_connection(self):
        desc = {"devices": [dict(EXAMPLE["devices"][0], functions=EXAMPLE["functionSets"]["nic"])]}
        sim = SimProcess("rnpc_sim.py", desc, "--exit-with-control")
        try:
            self.assertTrue(sim.control(cmd="ping")["ok"])
            # The test that drives it goes away without a shutdown: so does the simulator.
            sim._reader.close()
            sim._control.close()
            self.assertEqual(sim.proc.wait(10), 0)
        finally:
            sim.close()


if __name__ == "__main__":
    unittest.main()
