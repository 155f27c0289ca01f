"""The SLPv2 responder: answers Attribute Requests (unicast, broadcast, multicast) for several
simulated devices with configured attribute lists, and answers wrongly on purpose when told."""

import argparse
import ipaddress
import time

from . import simcore
from . import slpwire as s
from .rnpcwire import format_mac, parse_mac, to_bytes
from .simcore import DescriptionError

DEFAULT_PORT = 427
DEFAULT_GROUP = "239.255.255.253"
MAC_TAG = "x-4718-p-nd:mac"
SUBNET_TAGS = ("x-4718-p-nd:ipmask", "x-4718-p-nd:ip:v4:mask")

KNOBS = {
    "delayMs", "silent", "silentFirst", "answerTo", "xid", "language", "truncate", "errorCode",
    "flags", "authCount", "noAuthCount", "lengthField", "version", "functionId", "nextExtOffset",
    "damage", "attrList", "foreign",
}
CASTS = ("unicast", "broadcast", "multicast")


def check_knobs(knobs, where):
    simcore.check_knob_names(knobs, KNOBS, where)
    answer = knobs.get("answerTo", "any")
    casts = [answer] if isinstance(answer, str) else answer
    if answer != "any" and any(c not in CASTS for c in casts):
        raise DescriptionError("%s: answerTo is any, or casts of %s" % (where, ", ".join(CASTS)))
    for item in knobs.get("damage", []):
        if not isinstance(item, dict) or "offset" not in item:
            raise DescriptionError("%s: damage is a list of {offset, xor}" % where)
    simcore.check_counts(knobs, ("delayMs", "silentFirst", "truncate", "lengthField", "nextExtOffset",
                                 "authCount", "errorCode", "flags", "version", "functionId"), where)
    xid = knobs.get("xid", 0)
    if xid != "wrong" and (isinstance(xid, bool) or not isinstance(xid, int)):
        raise DescriptionError("%s: xid is \"wrong\" or a number" % where)


class SlpDevice(simcore.SimDevice):
    def __init__(self, entry, address=None):
        super().__init__(entry, address, check_knobs)
        self.mac = format_mac(parse_mac(entry.get("mac", "")))
        self.languages = self._texts(entry, "languages", ["en"])
        self.scopes = self._texts(entry, "scopes", ["DEFAULT"])
        self.service_types = self._texts(entry, "serviceTypes", [])
        self.subnet_tags = self._texts(entry, "subnetTags", list(SUBNET_TAGS))
        self.attributes = entry.get("attributes", [])
        if not isinstance(self.attributes, list):
            raise DescriptionError(self.where + ": attributes are a list")
        self.attr_texts()  # checks the list now
        self.described_attributes = list(self.attributes)
        self.seen = 0

    def _texts(self, entry, key, default):
        """A list of texts of the description, lower case: they are compared ignoring case."""
        value = entry.get(key, default)
        if not isinstance(value, list) or not all(isinstance(x, str) for x in value):
            raise DescriptionError("%s: %s is a list of texts" % (self.where, key))
        return [x.lower() for x in value]

    def restart(self):
        """Everything as described: attributes, knobs, the request count, no silence."""
        self.attributes = list(self.described_attributes)
        self.knobs = dict(self.described_knobs)
        self.seen = 0
        self.silent_until = 0.0

    # --- attributes ------------------------------------------------------------------------

    def _value_of(self, attr):
        source = attr.get("from")
        if source == "mac":
            return self.mac
        if source == "ip":
            return self.address
        if source == "mask":
            return self.netmask
        if source is not None:
            raise DescriptionError("device %s: attribute source %r is not mac, ip or mask"
                                   % (self.name, source))
        return None

    def attr_texts(self):
        """[(tag or None, text)] of the attribute list, in order."""
        out = []
        for attr in self.attributes:
            if not isinstance(attr, dict):
                raise DescriptionError("device %s: an attribute is an object" % self.name)
            if "raw" in attr:
                out.append((attr.get("tag"), str(attr["raw"])))
                continue
            tag = attr.get("tag")
            if not tag:
                raise DescriptionError("device %s: an attribute needs a tag" % self.name)
            if "opaque" in attr:
                values = [s.opaque(to_bytes(attr["opaque"]))]
            elif "values" in attr:
                values = [s.format_value(v) for v in attr["values"]]
            elif "value" in attr:
                values = [s.format_value(attr["value"])]
            elif "from" in attr:
                values = [s.format_value(self._value_of(attr))]
            else:
                out.append((tag, tag))  # a keyword attribute
                continue
            out.append((tag, "(%s=%s)" % (tag, ",".join(values))))
        return out

    # --- one request -----------------------------------------------------------------------

    def handle(self, data, source, dest, cast, now=None):
        now = time.monotonic() if now is None else now
        entry = {"t": round(time.time(), 6), "device": self.name, "src": simcore.endpoint(source),
                 "dst": dest, "cast": cast, "len": len(data), "hex": data.hex().upper()}
        knobs = self.knobs
        self.seen += 1
        try:
            header = s.parse_header(data)
        except s.SlpError as e:
            return self._done(entry, "ignored", str(e))
        entry["header"] = header.describe()
        if header.version != s.VERSION:
            return self._done(entry, "ignored", "SLP version %d" % header.version)
        if header.function != s.ATTR_RQST:
            return self._done(entry, "ignored", "function %d is not an Attribute Request"
                              % header.function)
        silence = self._silence(knobs, cast, now)
        if silence:
            return self._done(entry, "silent", silence)
        try:
            request = s.parse_attr_request(data)
        except s.SlpError as e:
            return self._error(entry, header, cast, s.PARSE_ERROR, str(e), knobs)
        entry["request"] = request.describe()
        if cast != "unicast" and self.address in [p.strip() for p in request.pr_list.split(",")]:
            return self._done(entry, "silent", "in the previous responder list")
        if header.language.lower() not in self.languages:
            return self._error(entry, header, cast, s.LANGUAGE_NOT_SUPPORTED,
                               "language %s" % header.language, knobs)
        if not {x.strip().lower() for x in request.scopes.split(",")} & set(self.scopes):
            return self._error(entry, header, cast, s.SCOPE_NOT_SUPPORTED,
                               "scopes %s" % request.scopes, knobs)
        if request.spi:
            return self._error(entry, header, cast, s.AUTHENTICATION_UNKNOWN,
                               "SPI %s" % request.spi, knobs)
        if self.service_types and not any(request.url.lower().startswith(t)
                                          for t in self.service_types):
            return self._done(entry, "silent", "service %s" % request.url)
        filtered = self._filter(request.tags)
        if filtered:
            return self._done(entry, "silent", filtered)
        patterns = [t for t in s.split_tags(request.tags) if not t.startswith("{")]
        texts = [text for tag, text in self.attr_texts()
                 if not patterns or (tag and any(s.tag_matches(p, tag) for p in patterns))]
        if not texts and cast != "unicast":
            return self._done(entry, "silent", "no attribute asked for")
        attr_list = knobs.get("attrList", ",".join(texts))
        return self._reply(entry, header, s.OK, attr_list, knobs)

    def _silence(self, knobs, cast, now):
        if now < self.silent_until or knobs.get("silent"):
            return "silent"
        if self.seen <= int(knobs.get("silentFirst", 0)):
            return "silent for the first %d requests" % int(knobs["silentFirst"])
        answer = knobs.get("answerTo", "any")
        if answer != "any" and cast not in ([answer] if isinstance(answer, str) else answer):
            return "does not answer %s requests" % cast
        return None

    def _filter(self, tags):
        """Why the vendor tags of the request exclude this device, or None. {mac|M} asks for
        one device; {subnet form|address,mask} items ask for devices in any of those subnets.
        Items of other forms are not understood and ignored."""
        subnets = []
        for item in s.split_tags(tags):
            if not (item.startswith("{") and item.endswith("}")):
                continue
            name, _, value = item[1:-1].partition("|")
            if name.lower() == MAC_TAG:
                if format_mac(parse_mac(value)) != self.mac:
                    return "asked for MAC address %s" % value
            elif name.lower() in self.subnet_tags:
                subnets.append(value)
        if not subnets:
            return None
        own = ipaddress.IPv4Address(self.address)
        for subnet in subnets:
            addr, _, mask = subnet.partition(",")
            try:
                net = ipaddress.IPv4Network("%s/%s" % (addr.strip(), mask.strip()), strict=False)
            except ValueError:
                continue
            if own in net:
                return None
        return "not in the subnets asked for"

    def _error(self, entry, header, cast, code, reason, knobs):
        if cast != "unicast":
            return self._done(entry, "silent", reason)
        entry["reason"] = reason
        return self._reply(entry, header, code, "", knobs)

    def _reply(self, entry, header, error, attr_list, knobs):
        error = int(knobs.get("errorCode", error))
        xid = knobs.get("xid", header.xid)
        if xid == "wrong":
            xid = header.xid + 1
        language = knobs.get("language", header.language)
        auth = None if knobs.get("noAuthCount") else int(knobs.get("authCount", 0))
        reply = bytearray(s.build_attr_reply(int(xid), attr_list, language, error, auth,
                                             int(knobs.get("flags", 0))))
        if "version" in knobs:
            reply[0] = int(knobs["version"]) & 0xFF
        if "functionId" in knobs:
            reply[1] = int(knobs["functionId"]) & 0xFF
        if "lengthField" in knobs:
            reply[2:5] = int(knobs["lengthField"]).to_bytes(3, "big")
        if "nextExtOffset" in knobs:
            reply[7:10] = int(knobs["nextExtOffset"]).to_bytes(3, "big")
        for item in knobs.get("damage", []):
            off = int(item["offset"])
            if 0 <= off < len(reply):
                reply[off] ^= int(item.get("xor", 0xFF)) & 0xFF
        if "truncate" in knobs:
            reply = reply[:int(knobs["truncate"])]
        entry["error"] = error
        entry["attrList"] = attr_list
        send = {"data": bytes(reply), "delay": float(knobs.get("delayMs", 0)) / 1000.0,
                "foreign": knobs.get("foreign")}
        entry["reply"] = bytes(reply).hex().upper()
        entry["action"] = "answered"
        return entry, [send]

    @staticmethod
    def _done(entry, action, reason):
        entry["action"] = action
        entry["reason"] = reason
        return entry, []


class SlpResponder(simcore.PeerServer):
    kind = "slp"

    def __init__(self, desc, port=DEFAULT_PORT, group=DEFAULT_GROUP, addresses=None,
                 record=None, control="tcp:127.0.0.1:0", broadcast=True,
                 multicast_interfaces=(), loop=None):
        if not isinstance(desc, dict) or not isinstance(desc.get("devices"), list):
            raise DescriptionError("a description is an object with a list of devices")
        addresses = addresses or {}
        devices = [SlpDevice(e, addresses.get(e.get("name"))) for e in desc["devices"]]
        super().__init__(devices, port, broadcast, record, control, group=group or None,
                         multicast_interfaces=multicast_interfaces, loop=loop)

    def command(self, cmd):
        name = cmd.get("cmd")
        if name == "devices":
            return {"ok": True, "devices": [{"name": d.name, "address": d.address, "mac": d.mac}
                                            for d in self.devices]}
        device = self.device(cmd.get("device"))
        try:
            if name == "get":
                return {"ok": True, "attributes": device.attributes, "knobs": device.knobs,
                        "attrList": ",".join(t for _, t in device.attr_texts())}
            if name == "attributes":
                old = device.attributes
                device.attributes = list(cmd.get("set", []))
                try:
                    device.attr_texts()
                except DescriptionError:
                    device.attributes = old
                    raise
                return {"ok": True}
            if name == "reset":
                device.restart()
                return {"ok": True}
            if name == "knobs":
                if "silentFirst" in simcore.update_knobs(device, [device], cmd, check_knobs):
                    device.seen = 0
                return {"ok": True}
        except DescriptionError as e:
            raise simcore.ControlError(str(e))
        raise simcore.ControlError("unknown command %r" % (name,))


def main(argv=None):
    p = argparse.ArgumentParser(description="SLPv2 attribute responder")
    simcore.add_common_arguments(p)
    p.add_argument("--port", type=int, default=DEFAULT_PORT, help="UDP port (default 427; 0: a free one)")
    p.add_argument("--group", default=DEFAULT_GROUP, help="multicast group ('' for none)")
    p.add_argument("--multicast-if", action="append", default=[], metavar="IP",
                   help="join the group on the interface of IP (default: of each device address)")
    args = p.parse_args(argv)
    return simcore.serve("slp responder", lambda desc, addresses: SlpResponder(
        desc, port=args.port, group=args.group, addresses=addresses, record=args.record,
        control=args.control, broadcast=not args.no_broadcast,
        multicast_interfaces=args.multicast_if), args)
