"""RNPC wire format against vectors worked out by hand: header, every field type, nested
repetitions, password encodings and the two payload protections."""

import unittest

from tests import helpers  # noqa: F401  (puts the simulators on the path)
from netsim import rnpcwire as w


def field(**entry):
    return w.FieldSpec(dict({"name": "F"}, **entry))


def encode(fields, values):
    buf = bytearray()
    w.encode_fields(fields, buf, 0, lambda f, item: values.get(f.name) if item is None
                    else item.get(f.name))
    return bytes(buf)


def decode(fields, payload):
    out, secrets = {}, []
    end = w.decode_fields(fields, bytes.fromhex(payload), 0, out, secrets)
    return out, end, secrets


class HeaderTest(unittest.TestCase):
    def test_packet_and_header(self):
        packet = w.make_packet("Q", 0x04, 0x05, b"\x01\xf0", 0, b"")
        self.assertEqual(packet.hex().upper(), "4B4F52564151040501F000000000")
        reply = w.make_packet("q", 0x04, 0x85, b"\x01\xf0", 0xF001, b"\xaa\xbb")
        h = w.parse_header(reply)
        self.assertEqual((h.magic, chr(h.packet_type), h.device_type, h.device_number,
                          h.function_text, h.result, h.length),
                         (b"KORVA", "q", 4, 0x85, "01F0", 0xF001, 2))
        self.assertIsNone(w.parse_header(packet[:10]))

    def test_mac_texts(self):
        for text, expected in [("00:26:ab:01:02:03", "0026AB010203"),
                               ("00-26-AB-01-02-03", "0026AB010203"),
                               ("0x0026ab010203", "0026AB010203"),
                               ("126ab010203", "0126AB010203"),   # odd: a leading 0
                               ("0026ab01zz", "0026AB010000"),    # stops at a non-hex digit
                               ("", "000000000000")]:
            with self.subTest(text=text):
                self.assertEqual(w.format_mac(w.parse_mac(text)), expected)


class FieldTest(unittest.TestCase):
    # (field entry, value, wire hex, value as decoded)
    CASES = [
        ({"type": "Byte"}, 7, "07", 7),
        ({"type": "UShort"}, 0x1234, "1234", 0x1234),
        ({"type": "LEUShort"}, 0x1234, "3412", 0x1234),
        ({"type": "ULong"}, 0x01020304, "01020304", 0x01020304),
        ({"type": "ByteArray", "size": 8}, "414243", "4142430000000000", "4142430000000000"),
        ({"type": "NullByteArray"}, "0102", "010200", "0102"),
        ({"type": "VarByteArray"}, "0102", "00020102", "0102"),
        ({"type": "CipherKey"}, "0102", "00020102", "0102"),
        ({"type": "String", "size": 8}, "AB", "4142000000000000", "AB"),
        ({"type": "NullString"}, "abc", "61626300", "abc"),
        ({"type": "VarString"}, "abc", "0003616263", "abc"),
        ({"type": "VarString"}, "", "0000", ""),
        ({"type": "LengthString"}, "abc", "0005616263", "abc"),
        ({"type": "LengthString"}, "", "0002", ""),
        ({"type": "IPV4Address"}, "192.168.1.20", "C0A80114", "192.168.1.20"),
        ({"type": "MACAddress"}, "00-26-ab-01-02-03", "0026AB010203", "0026AB010203"),
        ({"type": "Password"}, "pw", "00027077", b"pw"),
        ({"type": "unknown", "size": 3}, None, "000000", None),
        ({"type": "ushort"}, 1, "0001", 1),  # type names ignore case
        ({"type": "MACAddress", "size": 8}, "00-26-ab-01-02-03", "0026AB0102030000", "0026AB010203"),
    ]

    def test_each_type_both_ways(self):
        for entry, value, wire, decoded in self.CASES:
            with self.subTest(entry=entry, value=value):
                f = [field(**entry)]
                self.assertEqual(encode(f, {"F": value}).hex().upper(), wire)
                out, end, _ = decode(f, wire)
                self.assertEqual(out["F"], decoded)
                self.assertEqual(end, len(wire) // 2)

    def test_string_decodes_up_to_zero_but_occupies_its_size(self):
        out, end, _ = decode([field(type="String", size=8), field(name="G", type="Byte")],
                             "4142004344454647" "09")
        self.assertEqual((out["F"], out["G"], end), ("AB", 9, 9))

    def test_null_string_without_zero_takes_the_rest(self):
        out, end, _ = decode([field(type="NullString")], "616263")
        self.assertEqual((out["F"], end), ("abc", 3))

    def test_offset_places_a_field_and_zero_offset_does_not(self):
        fields = [field(name="A", type="Byte"), field(name="B", type="UShort", offset=10),
                  field(name="C", type="Byte", offset=0)]
        wire = encode(fields, {"A": 1, "B": 0x0203, "C": 4})
        self.assertEqual(wire.hex(), "01" + "00" * 9 + "0203" + "04")
        self.assertEqual(decode(fields, wire.hex())[0], {"A": 1, "B": 0x0203, "C": 4})

    def test_wep_key_info(self):
        f = [field(type="WEPKeyInfo")]
        keys = {str(i): "%02X" % i * 5 for i in range(4)}
        wire = encode(f, {"F": keys})
        self.assertEqual(wire[:4].hex(), "000f0405")
        self.assertEqual(len(wire), 24)
        self.assertEqual(encode(f, {"F": ["0101010101", "0202020202", "0303030303"]})[:2].hex(), "0007")
        # The first key fixes the key length: 5 bytes of the second, 13-byte key are written.
        wire = encode(f, {"F": ["0101010101", "02" * 13]})
        self.assertEqual(wire.hex(), "0003" "0205" + "01" * 5 + "02" * 5)
        self.assertEqual(decode(f, wire.hex())[0]["F"], {"mask": 3, "keys": ["0101010101", "0202020202"]})

    def test_counted_repetition(self):
        f = [field(name="List", type="Byte", fields=[{"name": "X", "type": "UShort"},
                                                     {"name": "Y", "type": "UShort"}])]
        items = [{"X": 1, "Y": 2}, {"X": 3, "Y": 4}, {"X": 5, "Y": 6}]
        wire = encode(f, {"List": items})
        self.assertEqual(wire.hex(), "03" "00010002" "00030004" "00050006")
        self.assertEqual(decode(f, wire.hex())[0]["List"], {"count": 3, "items": items})

    def test_terminated_repetition(self):
        f = [field(name="List", type="Byte", terminate="ff", fields=[{"name": "X", "type": "Byte"}])]
        out, end, _ = decode(f, "010002FF")
        self.assertEqual((out["List"], end), ({"count": 1, "items": [{"X": 0}, {"X": 2}]}, 4))
        # The count says 1, the list holds what comes before the end mark.
        self.assertEqual(encode(f, {"List": [{"X": 0}, {"X": 2}]}).hex(), "020002ff")
        f2 = [field(name="List", type="Byte", terminate="FFFF", fields=[{"name": "X", "type": "Byte"}])]
        self.assertEqual(encode(f2, {"List": []}).hex(), "00ffff")

    def test_damaged_payloads_are_refused(self):
        for fields, payload in [
            ([field(type="UShort")], "12"),
            ([field(type="VarString")], "000561"),
            ([field(type="MACAddress")], "0026AB"),
            ([field(type="Byte", terminate="FF", fields=[{"name": "X", "type": "Byte"}])], "010203"),
            # Nested fields that read nothing, without an end mark: refused, not a loop.
            ([field(type="Byte", terminate="FF", fields=[{"name": "X", "type": "Unknown"}])], "0100"),
        ]:
            with self.subTest(payload=payload):
                with self.assertRaises(w.DecodeError):
                    decode(fields, payload)

    def test_password_spans_and_masking(self):
        fields = [field(name="M", type="Byte"), field(name="P", type="Password")]
        out, _, secrets = decode(fields, "F0" "0003" "616263")
        self.assertEqual(secrets, [(1, 5)])
        self.assertEqual(w.mask_fields(fields, out), {"M": 0xF0, "P": "***(3 bytes)"})

    def test_bad_descriptions(self):
        for entry in [{"type": "String"}, {"type": "ByteArray"}, {"type": "Word"},
                      {"type": "Byte", "size": -1}]:
            with self.subTest(entry=entry):
                with self.assertRaises(w.DescriptionError):
                    field(**entry)


class PasswordEncodingTest(unittest.TestCase):
    def test_by_cipher_type(self):
        for cipher, plain, expected in [(0, "pw", b"pw"), (7, "pw", b"pw"), (1, "pw", b"cHc="),
                                        (1, "", b""),
                                        (2, "", b"d41d8cd98f00b204e9800998ecf8427e"),
                                        (0xFFFF, "pw", b""), (-1, "pw", b"")]:
            with self.subTest(cipher=cipher, plain=plain):
                self.assertEqual(w.encode_password(plain, cipher), expected)


class ProtectionTest(unittest.TestCase):
    def test_choice(self):
        # (payload length, device number, mode, type, forceEncrypts, device type, function)
        for args, kind in [
            ((0, 0x85, 1, 1, True, 4, b"\0\1"), 0),
            ((4, 0x80, 0, 0, False, 4, b"\0\1"), 2),
            ((4, 0xFE, 0, 0, False, 0, b"\0\0"), 2),
            ((4, 0xFF, 0, 0, False, 4, b"\0\1"), 0),
            ((4, 0x7F, 0, 0, False, 4, b"\0\1"), 0),
            ((4, 0xFF, 1, 1, False, 4, b"\0\0"), 1),
            ((4, 0, 1, 0, True, 4, b"\0\1"), 0),
            ((4, 0, 0, 2, True, 4, b"\0\1"), 1),
            ((4, 0, 1, 1, False, 0, b"\0\0"), 0),
            ((4, 0, 1, 1, False, 0, b"\0\1"), 1),
            ((4, 0, 1, 2, False, 0, b"\0\1"), 0),
        ]:
            with self.subTest(args=args):
                self.assertEqual(w.protection_kind(*args), kind)

    def test_scramble_vector(self):
        # Key 0x1234 (MAC bytes 4-5), rotation table[0x1234 & 7] = table[4] = 7:
        # 4142 ^ 1234 = 5376, rotated left by 7: BB29; 4300 ^ 1234 = 5134 -> 9A28.
        mac = bytes.fromhex("0026AB001234")
        table = w.DEFAULT_ROTATION_TABLE
        self.assertEqual(table[4], 7)
        wire = w.scramble(b"ABC", mac, table, encrypt=True)
        self.assertEqual(wire.hex().upper(), "BB299A28")
        self.assertEqual(w.scramble(wire, mac, table, encrypt=False), b"ABC\0")
        # Only bytes 4 and 5 of the address key the scramble.
        self.assertEqual(w.scramble(b"ABC", bytes.fromhex("FFFFFFFF1234"), table, True), wire)
        self.assertNotEqual(w.scramble(b"ABC", bytes.fromhex("0026AB001235"), table, True), wire)

    def test_arc4_covers_all_but_the_last_14_bytes(self):
        key = w.DEFAULT_ARC4_KEY.encode("ascii")
        plain = bytes(range(20))
        wire = w.arc4_payload(plain, key)
        self.assertNotEqual(wire[:6], plain[:6])
        self.assertEqual(wire[6:], plain[6:])
        self.assertEqual(w.arc4_payload(plain, key), wire)  # a fresh keystream per packet
        self.assertEqual(w.arc4_payload(wire, key), plain)
        self.assertEqual(w.arc4_payload(plain[:14], key), plain[:14])

    def test_settings(self):
        self.assertEqual(w.ProtocolSettings().arc4_key, b"73920461858207314692057381649028")
        s = w.ProtocolSettings.from_description({"arc4Key": "1234", "rotationTable": [0] * 8})
        self.assertEqual((s.arc4_key, s.rotation_table), (b"1234", (0,) * 8))
        for bad in [{"rotationTable": [1, 2]}, {"rotationTable": [16] * 8}, {"arc4Key": ""}]:
            with self.subTest(bad=bad):
                with self.assertRaises(w.DescriptionError):
                    w.ProtocolSettings.from_description(bad)


if __name__ == "__main__":
    unittest.main()
