"""ARC4 against the published keystream vectors of RFC 6229 and the classic short vectors."""

import unittest

from tests import helpers  # noqa: F401  (puts the simulators on the path)
from netsim.arc4 import ARC4

# RFC 6229, section 2: keystream bytes at the given offsets, for the keys 0x0102...
RFC6229 = [
    ("0102030405", 0, "b2396305f03dc027ccc3524a0a1118a8"),
    ("0102030405", 16, "6982944f18fc82d589c403a47a0d0919"),
    ("0102030405", 240, "28cb1132c96ce286421dcaadb8b69eae"),
    ("0102030405", 4096, "ff25b58995996707e51fbdf08b34d875"),
    ("01020304050607", 0, "293f02d47f37c9b633f2af5285feb46b"),
    ("0102030405060708090a0b0c0d0e0f10", 0, "9ac7cc9a609d1ef7b2932899cde41b97"),
    ("0102030405060708090a0b0c0d0e0f10", 16, "5248c4959014126a6e8a84f11d1a9e1c"),
]


class ARC4Test(unittest.TestCase):
    def test_rfc6229_keystream(self):
        for key, offset, expected in RFC6229:
            with self.subTest(key=key, offset=offset):
                stream = ARC4(bytes.fromhex(key)).crypt(bytes(offset + 16))
                self.assertEqual(stream[offset:].hex(), expected)

    def test_classic_vectors_and_keystream_continues_across_calls(self):
        self.assertEqual(ARC4(b"Key").crypt(b"Plaintext").hex(), "bbf316e8d940af0ad3")
        cipher = ARC4(b"Secret")
        self.assertEqual((cipher.crypt(b"Attack ") + cipher.crypt(b"at dawn")).hex(),
                         "45a01f645fc35b383552544b9bf5")

    def test_empty_key_is_refused(self):
        with self.assertRaises(ValueError):
            ARC4(b"")


if __name__ == "__main__":
    unittest.main()
