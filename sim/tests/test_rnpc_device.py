"""How one simulated RNPC device answers: replies from its state, password checks, the lock
window, set requests, protection, the knobs that answer wrongly, and the record."""

import hashlib
import unittest

from tests import helpers  # noqa: F401  (puts the simulators on the path)
from netsim import rnpcwire as w
from netsim.rnpcdevice import Device

MAC = "0026AB001234"
FUNCTIONS = [
    {"name": "Probe", "deviceType": "00", "function": "0000", "packetType": "Q",
     "request": [{"name": "MACAddress", "type": "MACAddress"}],
     "reply": [{"name": "MACAddress", "type": "MACAddress", "state": "MACAddress"},
               {"name": "Model", "type": "NullString", "state": "ModelName"}]},
    {"name": "Status", "deviceType": "04", "function": "0001", "packetType": "Q",
     "request": [{"name": "Code", "type": "UShort"}, {"name": "Pad", "type": "Byte"}],
     "reply": [{"name": "Locked", "type": "Byte", "state": "Locked"},
               {"name": "PasswordSet", "type": "Byte", "state": "PasswordSet"},
               {"name": "Echo", "type": "UShort", "request": "Code"},
               {"name": "Tail", "type": "Byte", "value": 7}]},
    {"name": "Echo", "deviceType": "04", "function": "0002", "packetType": "Q",
     "request": [{"name": "Text", "type": "NullString"}],
     "reply": [{"name": "Text", "type": "NullString", "request": "Text"}]},
    {"name": "LockControl", "deviceType": "00", "function": "0100", "packetType": "IS",
     "action": "lock",
     "request": [{"name": "LockMode", "type": "Byte", "role": "lockMode", "state": "LockMode"},
                 {"name": "LockTimeout", "type": "UShort", "role": "lockTimeout"},
                 {"name": "Password", "type": "Password", "role": "password"}]},
    {"name": "SetName", "deviceType": "00", "function": "0005", "packetType": "S",
     "action": "set", "requiresUnlock": True,
     "request": [{"name": "NodeName", "type": "VarString", "state": "NodeName"},
                 {"name": "NewPassword", "type": "Password", "role": "newPassword"}]},
]


def make_device(**state):
    base = {"MACAddress": MAC, "ModelName": "MX", "NodeName": "node", "Password": "secret"}
    base.update(state)
    entry = {"name": "dev", "address": "127.0.0.2", "functions": FUNCTIONS, "state": base}
    return Device(entry, w.ProtocolSettings())


def request(ptype, dtype, func, payload=b"", devnum=0):
    return w.make_packet(ptype, dtype, devnum, bytes.fromhex(func), 0, payload)


def lock_payload(mode, seconds=0, password=b""):
    return bytes([mode]) + seconds.to_bytes(2, "big") + len(password).to_bytes(2, "big") + password


def ask(device, packet, cast="unicast", source=("127.0.0.1", 5000), now=100.0):
    """(record entry, reply datagram or None)."""
    entry, sends = device.handle(packet, source, "127.0.0.2", cast, now=now)
    return entry, (sends[0]["data"] if sends else None)


def result(reply):
    return w.parse_header(reply).result


class ReplyTest(unittest.TestCase):
    def test_reply_from_state(self):
        entry, reply = ask(make_device(), request("Q", 0, "0000", bytes(6)))
        self.assertEqual(reply.hex().upper(),
                         "4B4F5256417100000000" "0000" "0009" + MAC + "4D5800")
        self.assertEqual((entry["action"], entry["function"], entry["name"], entry["result"]),
                         ("answered", "00-0000-Q", "Probe", "0000"))

    def test_requests_the_device_refuses(self):
        device = make_device()
        entry, reply = ask(device, request("Q", 0x09, "0000"))
        self.assertEqual(reply.hex().upper(), "4B4F5256417109000000FFFF0000")
        entry, reply = ask(device, request("P", 0, "0000"))  # known function, other type
        self.assertEqual(result(reply), 0xFFFF)
        for packet, reason in [(b"KORVA", "shorter than the header"),
                               (b"XORVA" + request("Q", 0, "0000")[5:], "wrong magic")]:
            entry, reply = ask(device, packet)
            self.assertEqual((entry["action"], entry["reason"], reply), ("ignored", reason, None))
        device.results["unsupported"] = None
        self.assertIsNone(ask(device, request("Q", 0x09, "0000"))[1])

    def test_malformed_request(self):
        entry, reply = ask(make_device(), request("Q", 4, "0001", b"\x01"))
        self.assertEqual(result(reply), 0xF000)
        self.assertIn("Code", entry["reason"])

    def test_foreign_mac_is_not_answered_unless_told(self):
        device = make_device()
        other = request("Q", 0, "0000", bytes.fromhex("0026AB999999"))
        self.assertEqual(ask(device, other)[0]["action"], "ignored")
        self.assertIsNotNone(ask(device, request("Q", 0, "0000", bytes.fromhex(MAC)))[1])
        device.knobs["ignoreForeignMAC"] = False
        self.assertIsNotNone(ask(device, other)[1])


class LockTest(unittest.TestCase):
    def status(self, device, now=100.0):
        reply = ask(device, request("Q", 4, "0001", b"\0\0\0"), now=now)[1]
        return reply[14], reply[15]  # Locked, PasswordSet

    def test_password_check_by_cipher_type(self):
        for cipher, password, sent, expected in [
            (0, "secret", b"secret", 0), (0, "secret", b"wrong", 0x1000),
            (0, "secret", b"", 0x1000), (0, "", b"", 0),
            (1, "secret", b"c2VjcmV0", 0), (1, "secret", b"secret", 0x1000),
            (2, "secret", hashlib.md5(b"secret").hexdigest().encode(), 0),
            (2, "secret", b"secret", 0x1000),
            (0xFFFF, "", b"", 0),
        ]:
            with self.subTest(cipher=cipher, sent=sent):
                device = make_device(CipherType=cipher, Password=password)
                reply = ask(device, request("I", 0, "0100", lock_payload(0xF0, 10, sent)))[1]
                self.assertEqual(result(reply), expected)
                self.assertEqual(self.status(device)[0], 0 if expected == 0 else 1)

    def test_unlock_window_set_and_lock(self):
        device = make_device()
        self.assertEqual(self.status(device), (1, 1))
        set_name = request("S", 0, "0005", b"\x00\x03abc\x00\x00")
        self.assertEqual(result(ask(device, set_name)[1]), 0x2000)  # locked
        self.assertEqual(device.get("NodeName"), "node")
        unlock = request("I", 0, "0100", lock_payload(0xF0, 5, b"secret"))
        self.assertEqual(result(ask(device, unlock, now=100.0)[1]), 0)
        self.assertEqual(self.status(device, now=104.0), (0, 1))
        self.assertEqual(device.get("UnlockRemaining", now=104.0), 1)
        # Another host cannot take or end the window meanwhile.
        self.assertEqual(result(ask(device, unlock, source=("127.0.0.9", 1), now=101.0)[1]), 0x2000)
        self.assertEqual(result(ask(device, set_name, now=102.0)[1]), 0)
        self.assertEqual(device.get("NodeName"), "abc")
        self.assertEqual(device.get("Password"), "")  # the set request carried an empty one
        self.assertEqual(self.status(device, now=105.0)[0], 1)  # the window ran out

        device = make_device()
        ask(device, unlock, now=100.0)
        entry, reply = ask(device, request("S", 0, "0100", lock_payload(0x00)), now=101.0)
        self.assertEqual((result(reply), device.get("LockMode")), (0, 0))
        self.assertEqual(self.status(device, now=101.0)[0], 1)

    def test_factory_reset(self):
        device = make_device()
        ask(device, request("I", 0, "0100", lock_payload(0xF0, 0, b"secret")))
        ask(device, request("S", 0, "0005", b"\x00\x01x\x00\x02pw"))
        self.assertEqual((device.get("NodeName"), device.get("Password")), ("x", "pw"))
        self.assertEqual(result(ask(device, request("I", 0, "0100", lock_payload(0xFE)))[1]), 0)
        self.assertEqual((device.get("NodeName"), device.get("Password"), device.get("Locked")),
                         ("node", "secret", 1))

    def test_new_md5_password_is_kept_as_digest(self):
        device = make_device(CipherType=2, Password="")
        ask(device, request("I", 0, "0100", lock_payload(0xF0, 0, w.encode_password("", 2))))
        digest = w.encode_password("new", 2)
        ask(device, request("S", 0, "0005", b"\x00\x00" + len(digest).to_bytes(2, "big") + digest))
        ask(device, request("I", 0, "0100", lock_payload(0x00)))
        self.assertEqual(device.get("PasswordSet"), 1)
        for sent, expected in [(w.encode_password("old", 2), 0x1000), (w.encode_password("new", 2), 0)]:
            self.assertEqual(result(ask(device, request("I", 0, "0100", lock_payload(0xF0, 0, sent)))[1]),
                             expected)

    def test_busy(self):
        device = make_device()
        device.functions[(0, b"\x01\x00", ord("I"))].knobs["busy"] = True
        reply = ask(device, request("I", 0, "0100", lock_payload(0xF0, 5, b"secret")))[1]
        self.assertEqual(result(reply), 0x3000)


class KnobTest(unittest.TestCase):
    PROBE = request("Q", 0, "0000", bytes(6))

    def test_wrong_answers(self):
        plain = ask(make_device(), self.PROBE)[1]
        for knobs, expected in [
            ({"result": "F001"}, plain[:10] + b"\xf0\x01" + plain[12:]),
            ({"replyFunction": "0002"}, plain[:8] + b"\x00\x02" + plain[10:]),
            ({"replyPacketType": "Q"}, plain[:5] + b"Q" + plain[6:]),
            ({"replyDeviceType": "05"}, plain[:6] + b"\x05" + plain[7:]),
            ({"replyDeviceNumber": "33"}, plain[:7] + b"\x33" + plain[8:]),
            ({"replyMagic": "XORVA"}, b"XORVA" + plain[5:]),
            ({"lengthField": 99}, plain[:12] + b"\x00\x63" + plain[14:]),
            ({"truncate": 10}, plain[:10]),
        ]:
            with self.subTest(knobs=knobs):
                device = make_device()
                device.knobs.update(knobs)
                self.assertEqual(ask(device, self.PROBE)[1], expected)

    def test_silence(self):
        device = make_device()
        probe = device.functions[(0, b"\0\0", ord("Q"))]
        probe.knobs["silentFirst"] = 2
        answers = [ask(device, self.PROBE)[1] is not None for _ in range(3)]
        self.assertEqual(answers, [False, False, True])
        for knobs, cast, answered in [({"answerTo": "broadcast"}, "unicast", False),
                                      ({"answerTo": "broadcast"}, "broadcast", True),
                                      ({"answerTo": "unicast"}, "broadcast", False),
                                      ({"silent": True}, "unicast", False)]:
            with self.subTest(knobs=knobs, cast=cast):
                device = make_device()
                device.knobs.update(knobs)
                entry, reply = ask(device, self.PROBE, cast=cast)
                self.assertEqual(reply is not None, answered)
                self.assertEqual(entry["action"], "answered" if answered else "silent")
        device = make_device()
        device.silent_until = 150.0
        self.assertIsNone(ask(device, self.PROBE, now=149.0)[1])
        self.assertIsNotNone(ask(device, self.PROBE, now=150.0)[1])

    def test_delay_and_foreign_travel_with_the_send(self):
        device = make_device()
        device.knobs.update({"delayMs": 250, "foreign": {"port": 0, "alsoReal": True}})
        _, sends = device.handle(self.PROBE, ("127.0.0.1", 1), "127.0.0.2", "unicast", now=0)
        self.assertEqual((sends[0]["delay"], sends[0]["foreign"]), (0.25, {"port": 0, "alsoReal": True}))


class ProtectionTest(unittest.TestCase):
    def test_scrambled_device(self):
        device = make_device(EncryptionMode=1, EncryptionType=1)
        mac = bytes.fromhex(MAC)
        table = w.DEFAULT_ROTATION_TABLE
        # A 3-byte request travels as 4 bytes with the length field 3.
        wire = w.scramble(b"\x01\x02\x09", mac, table, encrypt=True)
        entry, reply = ask(device, w.make_packet("Q", 4, 0, b"\0\1", 0, wire, length=3))
        self.assertEqual((entry["protection"], entry["fields"]), ("scramble", {"Code": 0x0102, "Pad": 9}))
        # The 5-byte reply too: one pad byte on the wire, the length field says 5.
        self.assertEqual((w.parse_header(reply).length, len(reply)), (5, 20))
        self.assertEqual(w.scramble(reply[14:], mac, table, encrypt=False), b"\x01\x01\x01\x02\x07\x00")
        # The probe function 00-0000 stays plain.
        entry, reply = ask(device, request("Q", 0, "0000", bytes(6)))
        self.assertEqual((entry["protection"], reply[14:20].hex().upper()), ("none", MAC))

    def test_arc4_device_number(self):
        device = make_device(DeviceNumber="85")
        key = w.DEFAULT_ARC4_KEY.encode()
        text = b"twenty bytes of text\0"
        entry, reply = ask(device, request("Q", 4, "0002", w.arc4_payload(text, key), devnum=0x85))
        self.assertEqual((entry["protection"], entry["fields"]["Text"]), ("arc4", "twenty bytes of text"))
        self.assertEqual(reply[7], 0x85)
        self.assertEqual(w.arc4_payload(reply[14:], key), text)
        # A requester that does not know the number yet sends and gets plain payloads.
        entry, reply = ask(device, request("Q", 4, "0002", text, devnum=0))
        self.assertEqual((entry["protection"], reply[14:]), ("none", text))

    def test_forced_protection_knob(self):
        device = make_device()
        device.knobs["protection"] = "scramble"
        entry, reply = ask(device, request("Q", 0, "0000", w.scramble(bytes(6), bytes.fromhex(MAC),
                                                                      w.DEFAULT_ROTATION_TABLE, True)))
        self.assertEqual(entry["protection"], "scramble")


class RecordTest(unittest.TestCase):
    def test_passwords_never_in_clear(self):
        device = make_device(Password="s3cr3t")
        entry, _ = ask(device, request("I", 0, "0100", lock_payload(0xF0, 5, b"s3cr3t")))
        self.assertNotIn(b"s3cr3t".hex().upper(), entry["hex"])
        self.assertTrue(entry["hex"].startswith(request("I", 0, "0100").hex().upper()[:24]))
        self.assertEqual(entry["fields"]["Password"], "***(6 bytes)")
        self.assertEqual(device.public_state()["Password"], "***")
        entry, _ = ask(device, request("S", 0, "0005", b"\x00\x01x\x00\x03new"))
        self.assertNotIn(b"new".hex().upper(), entry["hex"][28:])
        # A password field cut short: where it lies is unknown, so the whole payload is hidden.
        entry, _ = ask(device, request("I", 0, "0100", lock_payload(0xF0, 5, b"s3cr3t")[:-1]))
        self.assertIn("Password", entry["reason"])
        self.assertEqual(entry["hex"][28:], "*" * 2 * 10)


class DescriptionTest(unittest.TestCase):
    def test_bad_descriptions(self):
        good = {"name": "Q", "deviceType": "00", "function": "0000", "packetType": "Q"}
        for change in [{"deviceType": "0"}, {"deviceType": "XY"}, {"function": "00000"},
                       {"packetType": ""}, {"action": "reboot"}, {"knobs": {"dely": 1}},
                       {"knobs": {"answerTo": "multicast"}}, {"result": "12"},
                       {"knobs": {"delayMs": -1}}, {"knobs": {"truncate": "10"}},
                       {"reply": [{"name": "S", "type": "String"}]}]:
            with self.subTest(change=change):
                with self.assertRaises(w.DescriptionError):
                    Device({"name": "d", "address": "127.0.0.2", "functions": [dict(good, **change)]},
                           w.ProtocolSettings())
        for entry in [{"address": "127.0.0.2"}, {"name": "d"}, {"name": "d", "address": "nowhere"},
                      {"name": "d", "address": "127.0.0.2", "state": {"DeviceNumber": "zz"}},
                      {"name": "d", "address": "127.0.0.2", "state": []},
                      {"name": "d", "address": "127.0.0.2", "functions": [good, dict(good, name="again")]},
                      {"name": "d", "address": "127.0.0.2", "functions": [7]},
                      {"name": "d", "address": "127.0.0.2", "functions": ["missing-set"]}]:
            with self.subTest(entry=entry):
                with self.assertRaises(w.DescriptionError):
                    Device(entry, w.ProtocolSettings())


if __name__ == "__main__":
    unittest.main()
