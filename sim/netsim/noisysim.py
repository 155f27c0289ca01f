"""The noisy neighbour: a host on the devices' network that sends the client junk.

It captures every UDP datagram of the namespace (a packet socket on all interfaces), learns
the clients' source ports from the requests sent to the watched ports (RNPC, SLP, SNMP), and
answers each such request at once, from its own address, with the datagrams of the kinds it
is set to: empty, 600 and 65000 bytes of junk, an RNPC reply with the request's header and a
truncated payload, RNPC replies to another function and packet type, SLP and BER garbage. A
flood sends a number of datagrams at a set rate to the learned or given endpoints.
"""

import argparse
import ipaddress
import os
import random
import socket
import struct
import time

from . import simcore

ETH_P_ALL = 0x0003
PACKET_OUTGOING = 4
DEFAULT_PORTS = (46790, 427, 161)
KINDS = ("empty", "junk600", "junk65000", "rnpcTruncated", "rnpcOtherFunction", "rnpcOtherType",
         "slpGarbage", "berGarbage")
RNPC_MAGIC = b"KORVA"
RNPC_HEADER = 14


def rnpc_reply(request, function_delta=0, type_delta=0x20, payload=None):
    """A reply to the RNPC request: its header with the reply type, result 0 and the payload."""
    if len(request) < RNPC_HEADER or not request.startswith(RNPC_MAGIC):
        return None
    kind = (request[5] + type_delta) & 0xFF
    function = (struct.unpack(">H", request[8:10])[0] + function_delta) & 0xFFFF
    body = payload if payload is not None else request[RNPC_HEADER:]
    return RNPC_MAGIC + bytes([kind, request[6], request[7]]) + struct.pack(">HHH", function, 0, len(body)) + body


def junk(kind, request, rng):
    """The datagram of that kind for a request (None when the kind does not fit it)."""
    if kind == "empty":
        return b""
    if kind == "junk600":
        return bytes(rng.getrandbits(8) for _ in range(600))
    if kind == "junk65000":
        return b"\xa5" * 65000
    if kind == "rnpcTruncated":
        # The request's first six payload bytes (a MAC address field comes first) and a
        # few more: too short for any field that follows.
        return rnpc_reply(request, payload=request[RNPC_HEADER:RNPC_HEADER + 6] + b"\x01\x02\x03")
    if kind == "rnpcOtherFunction":
        return rnpc_reply(request, function_delta=1)
    if kind == "rnpcOtherType":
        return rnpc_reply(request, type_delta=0x21)
    if kind == "slpGarbage":
        # Version 2, an attribute reply, a length that lies and an XID of no request.
        return bytes([2, 7, 0, 0, 60, 0, 0, 0, 0, 0, rng.getrandbits(8), rng.getrandbits(8), 0, 2]) + b"en" + \
            bytes(rng.getrandbits(8) for _ in range(20))
    if kind == "berGarbage":
        # A SEQUENCE that claims more than it holds, then a message with a wrong version.
        return b"\x30\x82\xff\xf0\x02\x01\x01\x04\x06public\xa2\x10" + bytes(rng.getrandbits(8) for _ in range(12))
    raise simcore.ControlError("unknown kind %r" % kind)


def parse_udp(frame):
    """(source, destination, payload) of an Ethernet-framed IPv4 UDP datagram, or None."""
    if len(frame) < 14 + 20 + 8 or frame[12:14] != b"\x08\x00":
        return None
    ip = frame[14:]
    header = (ip[0] & 0x0F) * 4
    if ip[0] >> 4 != 4 or ip[9] != 17 or len(ip) < header + 8:
        return None
    # A fragment other than the first carries no UDP header.
    if struct.unpack(">H", ip[6:8])[0] & 0x1FFF:
        return None
    total = struct.unpack(">H", ip[2:4])[0]
    src = socket.inet_ntoa(ip[12:16])
    dst = socket.inet_ntoa(ip[16:20])
    sport, dport, length = struct.unpack(">HHH", ip[header:header + 6])
    payload = ip[header + 8:min(total, header + length)]
    return (src, sport), (dst, dport), payload


class Neighbour:
    def __init__(self, address, ports, control, kinds, seed):
        self.loop = simcore.Loop()
        self.address = address
        self.ports = set(ports)
        self.kinds = list(kinds)
        self.rng = random.Random(seed)
        self.learned = []
        self.last_seen = {}
        self.answered = 0
        self.sent = 0
        self.flood = None
        self._seen = {}
        self.capture = socket.socket(socket.AF_PACKET, socket.SOCK_RAW, socket.htons(ETH_P_ALL))
        self.capture.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4 << 20)
        self.capture.setblocking(False)
        self.loop.add_reader(self.capture, self._on_frame)
        self.out = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.out.setsockopt(socket.SOL_SOCKET, socket.SO_SNDBUF, 4 << 20)
        self.out.bind((address, 0))
        self.control = simcore.ControlServer(self.loop, control, self.command)

    def info(self):
        return {"simulator": "neighbour", "address": self.address, "port": self.out.getsockname()[1],
                "control": self.control.address, "pid": os.getpid()}

    def _on_frame(self, sock):
        for _ in range(256):
            try:
                frame, where = sock.recvfrom(70000)
            except BlockingIOError:
                return
            if where[2] == PACKET_OUTGOING:
                continue
            parsed = parse_udp(frame)
            if parsed is None:
                continue
            src, dst, payload = parsed
            if dst[1] not in self.ports or src[1] in self.ports or src[0] == self.address:
                continue
            self._request(src, payload)

    def _request(self, client, payload):
        # A datagram may be seen on two interfaces (a broadcast leaves by one and comes back).
        now = time.monotonic()
        key = (client, payload)
        if now - self._seen.get(key, -1.0) < 0.05:
            return
        self._seen = {k: t for k, t in self._seen.items() if now - t < 0.05}
        self._seen[key] = now
        if client not in self.learned:
            self.learned.append(client)
        self.last_seen[client] = now
        if not self.kinds:
            return
        self.answered += 1
        for kind in self.kinds:
            data = junk(kind, payload, self.rng)
            if data is not None:
                self._send(data, client)

    def _send(self, data, to):
        try:
            self.out.sendto(data, to)
            self.sent += 1
        except OSError:
            pass

    def _flood_step(self):
        flood = self.flood
        if flood is None:
            return
        targets = flood["to"] or self.learned
        if flood["recent"] is not None and not flood["to"]:
            now = time.monotonic()
            targets = [c for c in self.learned if now - self.last_seen[c] <= flood["recent"]]
        if not targets:
            # Nobody to send to yet: the schedule starts when somebody is.
            flood["start"] = time.monotonic() - flood["done"] / flood["rate"]
        due = int((time.monotonic() - flood["start"]) * flood["rate"]) - flood["done"]
        while due > 0 and flood["done"] < flood["count"] and targets:
            data = flood["data"][flood["done"] % len(flood["data"])]
            self._send(data, targets[flood["done"] % len(targets)])
            flood["done"] += 1
            due -= 1
        if flood["done"] >= flood["count"]:
            flood["end"] = time.monotonic()
            return
        self.loop.call_later(0.002, self._flood_step)

    def command(self, cmd):
        name = cmd.get("cmd")
        if name == "set":
            kinds = cmd.get("kinds", [])
            for kind in kinds:
                junk(kind, b"", self.rng)
            self.kinds = list(kinds)
            return {"ok": True}
        if name == "flood":
            kinds = cmd.get("kinds", ["junk600", "empty", "slpGarbage", "berGarbage"])
            sample = RNPC_MAGIC + bytes([0x51, 0, 0]) + bytes(7)
            data = [d for d in (junk(k, sample, self.rng) for k in kinds) if d is not None]
            to = [endpoint_text(t) for t in cmd.get("to", [])]
            recent = cmd.get("recentSeconds")
            self.flood = {"count": int(cmd["count"]), "rate": float(cmd["rate"]), "to": to, "data": data,
                          "done": 0, "start": time.monotonic(), "end": None,
                          "recent": float(recent) if recent is not None else None}
            self._flood_step()
            return {"ok": True}
        if name == "stopFlood":
            if self.flood is not None:
                self.flood["count"] = self.flood["done"]
                self.flood["end"] = time.monotonic()
            return {"ok": True}
        if name == "stats":
            flood = self.flood or {}
            return {"ok": True, "answered": self.answered, "sent": self.sent,
                    "learned": ["%s:%d" % c for c in self.learned], "flooded": flood.get("done", 0),
                    "floodDone": flood.get("end") is not None}
        if name == "waitFlood":
            def test():
                if self.flood is not None and self.flood.get("end") is not None:
                    return {"ok": True, "flooded": self.flood["done"]}
                return None

            def timeout():
                return {"ok": False, "error": "the flood has not ended"}
            return simcore.Wait(self.loop, test, int(cmd.get("timeoutMs", 60000)), timeout)
        if name == "waitLearned":
            count = int(cmd.get("count", 1))
            return simcore.Wait(self.loop, lambda: {"ok": True, "learned": ["%s:%d" % c for c in self.learned]}
                                if len(self.learned) >= count else None, int(cmd.get("timeoutMs", 5000)),
                                lambda: {"ok": False, "error": "learned %d clients" % len(self.learned)})
        if name == "shutdown":
            self.loop.call_later(0, self.loop.stop)
            return {"ok": True}
        raise simcore.ControlError("unknown command %r" % name)

    def run(self):
        self.loop.run()

    def close(self):
        self.control.close()
        self.capture.close()
        self.out.close()


def endpoint_text(text):
    host, _, port = str(text).rpartition(":")
    ipaddress.ip_address(host)
    return host, int(port)


def main(argv=None):
    p = argparse.ArgumentParser(description="noisy neighbour: junk for the clients of the watched ports")
    p.add_argument("--address", required=True, help="the neighbour's own address")
    p.add_argument("--watch", type=int, action="append", help="a port whose requests it answers (repeatable; "
                   "default RNPC 46790, SLP 427 and SNMP 161)")
    p.add_argument("--kinds", default=",".join(KINDS), help="what it answers each request with (comma list; "
                   "'' for nothing)")
    p.add_argument("--seed", type=int, default=1)
    p.add_argument("--control", default="tcp:127.0.0.1:0", help="control channel: tcp:HOST:PORT or unix:PATH")
    p.add_argument("--ready-file", help="write the ready line to this file too")
    p.add_argument("--exit-with-control", action="store_true", help="end when a control connection closes")
    p.add_argument("--description", help="ignored: the neighbour describes no devices")
    p.add_argument("--record", help="ignored")
    args = p.parse_args(argv)
    kinds = [k for k in args.kinds.split(",") if k]
    try:
        for kind in kinds:
            junk(kind, b"", random.Random(0))
        neighbour = Neighbour(args.address, args.watch or DEFAULT_PORTS, args.control, kinds, args.seed)
    except (OSError, simcore.ControlError) as e:
        raise SystemExit("noisy neighbour: %s" % e)
    simcore.stop_on_signals()
    if args.exit_with_control:
        neighbour.control.on_close = neighbour.loop.stop
    simcore.announce_ready(neighbour.info(), args.ready_file)
    try:
        neighbour.run()
    finally:
        neighbour.close()
    return 0
