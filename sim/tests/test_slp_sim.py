"""The SLP responder: which requests a device answers and with what, the replies that break
each rule a reader checks, and the responder as its own process on loopback."""

import json
import os
import unittest

from tests.helpers import EVENT_TIMEOUT_MS, SIM_DIR, SimulatorTestCase, pending, receive
from netsim import slpwire as s
from netsim.slpsim import SlpDevice

with open(os.path.join(SIM_DIR, "devices", "slp-devices.json"), encoding="utf-8") as f:
    EXAMPLE = json.load(f)

URL = "service:printer:x-4718-p-nd://"


def u16(raw):
    return int.from_bytes(raw, "big")


def reader_verdict(reply, xid):
    """The first reply check a reader makes that fails (numbered as the reader numbers
    them), 0 when the reply is accepted. Written from the framing, not from the responder."""
    length, tag_len = int.from_bytes(reply[2:5], "big"), u16(reply[12:14])
    if len(reply) - (length - tag_len - 14) <= 14:
        return 1
    checks = [reply[0] == 2, reply[1] == 7, length == len(reply), not reply[5] & 0x80,
              not reply[5] & 0x1F and reply[6] == 0, int.from_bytes(reply[7:10], "big") <= length,
              u16(reply[10:12]) == xid, tag_len == 2 and reply[14:16].lower() == b"en"]
    for number, ok in enumerate(checks, start=2):
        if not ok:
            return number
    body = reply[16:]
    if u16(body[0:2]) != 0:
        return 10
    n = u16(body[2:4])
    if not (length == 20 + n or (length == 21 + n and body[4 + n] == 0)):
        return 11
    return 0


def device(**changes):
    entry = {"name": "dev", "address": "10.1.2.3", "netmask": "255.255.255.0",
             "mac": "00:26:AB:01:02:03",
             "attributes": [{"tag": "x-4718-p-nd:mac", "from": "mac"},
                            {"tag": "printer-name", "value": "a,b"},
                            {"tag": "count", "values": [1, 2]},
                            {"tag": "ready", "value": True},
                            {"tag": "blob", "opaque": "0102"},
                            {"tag": "duplex"}]}
    entry.update(changes)
    return SlpDevice(entry)


def ask(dev, tags="", cast="unicast", **request):
    data = request.pop("data", None) or s.build_attr_request(0x4242, request.pop("url", URL), tags, **request)
    entry, sends = dev.handle(data, ("10.1.2.9", 427), "10.1.2.3", cast, now=10.0)
    return entry, (sends[0]["data"] if sends else None)


def attrs_of(reply):
    return s.parse_attr_reply(reply)[2]


class AnswerTest(unittest.TestCase):
    def test_attribute_list_forms(self):
        self.assertEqual(attrs_of(ask(device())[1]),
                         "(x-4718-p-nd:mac=0026AB010203),(printer-name=a\\2Cb),(count=1,2),"
                         "(ready=true),(blob=\\FF\\01\\02),duplex")

    def test_tags_select_attributes(self):
        for tags, expected in [("printer-name", "(printer-name=a\\2Cb)"),
                               ("PRINTER-*,ready", "(printer-name=a\\2Cb),(ready=true)"),
                               ("nothing", "")]:
            with self.subTest(tags=tags):
                self.assertEqual(attrs_of(ask(device(), tags)[1]), expected)
        entry, reply = ask(device(), "nothing", cast="multicast")
        self.assertEqual((entry["action"], reply), ("silent", None))

    def test_vendor_tags_filter_devices(self):
        for tags, answered in [
            ("{x-4718-p-nd:mac|00:26:AB:01:02:03},printer-name", True),
            ("{x-4718-p-nd:mac|0026ab010203}", True),
            ("{x-4718-p-nd:mac|00:26:AB:01:02:04}", False),
            ("{x-4718-p-nd:ipmask|10.1.0.0,255.255.0.0}", True),
            ("{x-4718-p-nd:ip:v4:mask|10.9.0.0,255.255.0.0}", False),
            ("{x-4718-p-nd:ipmask|10.9.0.0,255.255.0.0},{x-4718-p-nd:ipmask|10.1.2.0,255.255.255.0}", True),
            ("{x-4718-p-nd:other|anything}", True),  # a form the device does not know
        ]:
            with self.subTest(tags=tags):
                self.assertEqual(ask(device(), tags, cast="multicast")[1] is not None, answered)
        old = device(subnetTags=["x-4718-p-nd:ipmask"])  # knows only the old subnet form
        self.assertIsNotNone(ask(old, "{x-4718-p-nd:ip:v4:mask|10.9.0.0,255.255.0.0}", cast="multicast")[1])
        # The filter items select no attributes: the whole list is sent.
        self.assertIn("duplex", attrs_of(ask(device(), "{x-4718-p-nd:mac|0026AB010203}")[1]))

    def test_rfc_errors_answered_only_to_unicast(self):
        for request, error in [({"language": "de"}, s.LANGUAGE_NOT_SUPPORTED),
                               ({"scopes": "OTHER"}, s.SCOPE_NOT_SUPPORTED),
                               ({"spi": "key1"}, s.AUTHENTICATION_UNKNOWN),
                               ({"data": s.build_attr_request(0x4242, URL)[:-1]}, s.PARSE_ERROR)]:
            with self.subTest(request=request):
                entry, reply = ask(device(), **dict(request))
                header, code, _, _ = s.parse_attr_reply(reply)
                self.assertEqual((code, header.xid), (error, 0x4242))
                self.assertEqual(ask(device(), cast="multicast", **dict(request))[1], None)
        self.assertIsNotNone(ask(device(), language="EN")[1])

    def test_not_answered(self):
        req = s.build_attr_request(1, URL)
        for data, cast, reason in [
            (req[:10], "unicast", "10 bytes, shorter than the SLP header"),
            (b"\x01" + req[1:], "unicast", "SLP version 1"),
            (req[:1] + b"\x01" + req[2:], "unicast", "function 1 is not an Attribute Request"),
            (s.build_attr_request(1, URL, pr_list="10.1.2.7,10.1.2.3"), "multicast",
             "in the previous responder list"),
        ]:
            with self.subTest(reason=reason):
                entry, reply = ask(device(), data=data, cast=cast)
                self.assertEqual((reply, entry["reason"]), (None, reason))
        self.assertIsNotNone(ask(device(), data=s.build_attr_request(1, URL, pr_list="10.1.2.3"))[1])
        self.assertIsNone(ask(device(serviceTypes=["service:scanner"]))[1])

    def test_silence_knobs(self):
        dev = device(knobs={"silentFirst": 1})
        self.assertEqual([ask(dev)[1] is not None for _ in range(2)], [False, True])
        for answer_to, cast, answered in [("multicast", "unicast", False), (["unicast", "broadcast"], "broadcast", True),
                                          ("unicast", "multicast", False)]:
            with self.subTest(answer_to=answer_to, cast=cast):
                self.assertEqual(ask(device(knobs={"answerTo": answer_to}), cast=cast)[1] is not None, answered)


class WrongReplyTest(unittest.TestCase):
    def test_each_knob_breaks_its_rule(self):
        normal = ask(device())[1]
        self.assertEqual(reader_verdict(normal, 0x4242), 0)
        for knobs, verdict in [
            ({"noAuthCount": True}, 0), ({"language": "EN"}, 0), ({"flags": 0x40}, 0),
            ({"truncate": 20}, 1), ({"version": 1}, 2), ({"functionId": 8}, 3),
            ({"lengthField": len(normal) - 1}, 4), ({"flags": 0x80}, 5), ({"flags": 0x01}, 6),
            ({"nextExtOffset": len(normal) + 1}, 7), ({"xid": "wrong"}, 8), ({"xid": 7}, 8),
            ({"language": "de"}, 9), ({"language": "en-US"}, 9),
            ({"damage": [{"offset": 13, "xor": 1}]}, 9), ({"errorCode": 10}, 10), ({"authCount": 1}, 11),
        ]:
            with self.subTest(knobs=knobs):
                self.assertEqual(reader_verdict(ask(device(knobs=knobs))[1], 0x4242), verdict)

    def test_attribute_list_override(self):
        self.assertEqual(attrs_of(ask(device(knobs={"attrList": "(a=1),"}))[1]), "(a=1),")

    def test_bad_descriptions(self):
        for changes in [{"knobs": {"xdi": 1}}, {"knobs": {"answerTo": "anycast"}}, {"knobs": {"xid": "x"}},
                        {"knobs": {"delayMs": "5"}}, {"languages": "en"}, {"attributes": {"tag": "a"}},
                        {"attributes": [{"value": 1}]}, {"attributes": [{"tag": "a", "from": "serial"}]},
                        {"attributes": [{"tag": "a", "opaque": "zz"}]}, {"address": "10.1.2"}]:
            with self.subTest(changes=changes):
                with self.assertRaises(ValueError):
                    device(**changes)


class SlpResponderTest(SimulatorTestCase):
    SCRIPT, DESCRIPTION, ARGS = "slp_sim.py", EXAMPLE, ("--port", "0")

    def test_unicast_reply_bytes(self):
        self.client.sendto(s.build_attr_request(0x0A0B, URL, "printer-make-and-model"), ("127.0.0.4", self.port))
        reply, source = self.client.recvfrom(2048)
        self.assertEqual(source, ("127.0.0.4", self.port))
        attrs = b"(printer-make-and-model=KORVA DS-70)"
        self.assertEqual(reply, bytes.fromhex("02 07 000039 0000 000000 0A0B 0002 656E 0000 0024".replace(" ", ""))
                         + attrs + b"\0")
        entry = self.sim.records(device="scanner")[0]
        self.assertEqual((entry["cast"], entry["request"]["tags"], entry["reply"]),
                         ("unicast", "printer-make-and-model", reply.hex().upper()))

    def test_multicast_with_mac_tag_reaches_one_device(self):
        request = s.build_attr_request(0x0101, URL, "{x-4718-p-nd:mac|00:26:AB:0A:0B:0C}")
        self.client.sendto(request, (self.sim.info["group"], self.port))
        reply, source = self.client.recvfrom(2048)
        self.assertEqual((source[0], reader_verdict(reply, 0x0101)), ("127.0.0.3", 0))
        self.assertTrue(self.sim.control(cmd="wait", count=3, timeoutMs=EVENT_TIMEOUT_MS)["ok"])
        self.assertEqual(pending(self.client), [])
        self.assertEqual(sorted(e["action"] for e in self.sim.records()), ["answered", "silent", "silent"])
        self.assertEqual({e["cast"] for e in self.sim.records()}, {"multicast"})

    def test_broadcast_with_subnet_tag_and_a_wrong_xid(self):
        self.sim.control(cmd="knobs", device="mfp", set={"xid": "wrong"})
        request = s.build_attr_request(0x0202, URL, "{x-4718-p-nd:ipmask|127.0.0.0,255.0.0.0}")
        self.client.sendto(request, ("127.255.255.255", self.port))
        verdicts = {src[0]: reader_verdict(data, 0x0202) for data, src in receive(self.client, 3)}
        self.assertEqual(verdicts, {"127.0.0.2": 8, "127.0.0.3": 0, "127.0.0.4": 0})

    def test_attributes_changed_through_the_control_channel(self):
        answer = self.sim.control(cmd="attributes", device="mfp", set=[{"tag": "status", "value": "idle"}])
        self.assertTrue(answer["ok"])
        self.assertFalse(self.sim.control(cmd="attributes", device="mfp", set=[{"value": 1}])["ok"])
        self.client.sendto(s.build_attr_request(3, URL), ("127.0.0.2", self.port))
        self.assertEqual(attrs_of(self.client.recvfrom(2048)[0]), "(status=idle)")


if __name__ == "__main__":
    unittest.main()
