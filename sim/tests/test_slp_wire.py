"""SLPv2 wire format against vectors worked out by hand from RFC 2608's layouts."""

import unittest

from tests import helpers  # noqa: F401  (puts the simulators on the path)
from netsim import slpwire as s


def hexbytes(text):
    return bytes.fromhex(text.replace(" ", ""))


# AttrRqst, XID 0x0102, "en", URL "service:x", scope DEFAULT, tag list "a", flags R:
# body = 0000 | 0009 service:x | 0007 DEFAULT | 0001 a | 0000 = 27 bytes, whole 43 = 0x2B.
ATTR_RQST = hexbytes("02 06 00002B 20 00 000000 0102 0002 656E"
                     "0000 0009 736572766963653A78 0007 44454641554C54 0001 61 0000")
# AttrRply to it with "(a=1)": body = 0000 | 0005 (a=1) | 00 = 10 bytes, whole 26 = 0x1A.
ATTR_RPLY = hexbytes("02 07 00001A 00 00 000000 0102 0002 656E 0000 0005 28613D3129 00")


class SlpWireTest(unittest.TestCase):
    def test_attr_request_both_ways(self):
        self.assertEqual(s.build_attr_request(0x0102, "service:x", "a"), ATTR_RQST)
        r = s.parse_attr_request(ATTR_RQST)
        self.assertEqual((r.header.version, r.header.function, r.header.length, r.header.flags,
                          r.header.xid, r.header.language), (2, 6, 43, 0x20, 0x0102, "en"))
        self.assertEqual((r.pr_list, r.url, r.scopes, r.tags, r.spi), ("", "service:x", "DEFAULT", "a", ""))

    def test_attr_reply_both_ways(self):
        self.assertEqual(s.build_attr_reply(0x0102, "(a=1)"), ATTR_RPLY)
        self.assertEqual(s.build_attr_reply(0x0102, "(a=1)", auth_count=None), ATTR_RPLY[:-1][:2]
                         + b"\x00\x00\x19" + ATTR_RPLY[5:-1])
        header, error, attrs, auth = s.parse_attr_reply(ATTR_RPLY)
        self.assertEqual((header.function, header.length, error, attrs, auth), (7, 26, 0, "(a=1)", 0))

    def test_damaged_requests(self):
        for data in [ATTR_RQST[:13], ATTR_RQST[:15], ATTR_RQST[:-1],
                     ATTR_RQST[:4] + b"\x2A" + ATTR_RQST[5:],                # length says 42
                     ATTR_RQST[:18] + b"\xff" + ATTR_RQST[19:]]:             # URL length too big
            with self.subTest(data=data.hex()):
                with self.assertRaises(s.SlpError):
                    s.parse_attr_request(data)

    def test_value_forms(self):
        self.assertEqual(s.escape("a,b(c)\\d!<=>~\x01\x7f é"), "a\\2Cb\\28c\\29\\5Cd\\21\\3C\\3D\\3E\\7E\\01\\7F é")
        self.assertEqual(s.opaque(b"\x01\x02"), "\\FF\\01\\02")
        self.assertEqual([s.format_value(v) for v in (True, False, 42, "x")], ["true", "false", "42", "x"])

    def test_tag_lists(self):
        self.assertEqual(s.split_tags("{x-4718-p-nd:ipmask|10.0.0.0,255.0.0.0},{x-4718-p-nd:mac|M},a, b"),
                         ["{x-4718-p-nd:ipmask|10.0.0.0,255.0.0.0}", "{x-4718-p-nd:mac|M}", "a", "b"])
        self.assertEqual(s.split_tags(""), [])
        for pattern, tag, matches in [("printer-*", "printer-name", True), ("PRINTER-NAME", "printer-name", True),
                                      ("*name", "printer-name", True), ("printer", "printer-name", False),
                                      ("a.b", "axb", False)]:
            with self.subTest(pattern=pattern, tag=tag):
                self.assertEqual(s.tag_matches(pattern, tag), matches)


if __name__ == "__main__":
    unittest.main()
