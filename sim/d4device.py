#!/usr/bin/python3
"""An IEEE 1284.4 printer on the simulated USB bus: entry string, Init, socket ids, channels,
credit-based flow control and the maker's service commands on "KORVA-CTRL" and "KORVA-DATA".

Written from the packet rules alone: a 6-byte header (PSID, SSID, big-endian length of the
whole packet, credit, control), transaction commands on PSID 0 / SSID 0 with the command byte
at offset 6, replies carrying command | 0x80 and a result byte, data packets on PSID = SSID =
the channel's socket id with control 0x02 on the last packet of a message.

Usage: d4device.py --connect HOST:PORT (see usbbus.py for the bus and its scenario commands).
Options of a device ("set"):
  entry_code      reply code to the entry string (default 0xC500)
  init_result     result byte of the Init reply (default 0)
  sockets         {service name: socket id}; unknown names are answered with result 0x0A
  max_to_device, max_from_device, open_credit   what OpenChannel answers
  grants          list of credits answered to CreditRequest in turn, then default_grant
  versions        list of version values answered to "vi" in turn, then version
  status          the "st" reply (hexadecimal bytes); fl the "fl" reply text
  inject          [{"on": "cmd:XX" | "service:vi" | "data", "packets": [hex, ...]}]: packets
                  queued before the reply to the first matching event
  error_on        command byte (hex) answered with an error packet (command 0x7F)
  silent          no answers at all
  close_socket    socket id named in CloseChannel replies instead of the closed one
  stream          {"on": event as for inject, "socket": id (default: the event's channel, else
                  the control channel), "payload": bytes per packet (default max_from_device - 6),
                  "count": packets a stream (default: without end)}: from each such event on,
                  every read that finds nothing else queued gets a data packet on that socket
                  without the end mark, whatever credit the host gave, until the socket's channel
                  closes or the mode is left
  credit_data     {"payload": bytes, "count": Credits (default: without end)}: each Credit the
                  host gives is answered with a data packet on that channel without the end mark,
                  sent ahead of everything queued, and only then with the Credit's reply
  answer_first    a Credit the host gives lets the data it allows out ahead of the Credit's reply
                  (they travel on different channels, so either may come first; default false)
  send_data       {"payload": bytes (default max_from_device - 6), "last": end mark on each packet
                  (default true), "count": packets (default: without end)}: the device talks back
                  while the host sends: each CreditRequest for an open channel is answered first
                  with a data packet on that channel, whatever credit the host gave
Report: host packets in order, data messages per service, the answers to device Credit
commands, credit violations, the packet sizes seen on each channel, the packets streamed (in
all, and in the longest stream), the data packets sent for Credits and for CreditRequests, and
the most replies queued that the host had not read yet (how deep the host's waits for replies
went inside each other).
"""

import usbbus

ENTRY = bytes([0x00, 0x00, 0x00, 0x1B, 0x01]) + b"@ZCL 1284.4\n@ZCL\n@ZCL\n"


def packet(psid, ssid, body, credit=1, control=0):
    length = 6 + len(body)
    return bytes([psid, ssid, length >> 8, length & 0xFF, credit, control]) + bytes(body)


def reply(body):
    return packet(0, 0, body)


class Channel:
    def __init__(self, socket_id, name, host_credit_for_device):
        self.socket_id = socket_id
        self.name = name
        # Packets the host may still send to the device, as the device granted them.
        self.device_granted = host_credit_for_device
        # Packets the device may still send, as the host granted them.
        self.host_granted = 0
        self.incoming = b""
        self.pending = []
        self.sizes = []


class D4Device(usbbus.Device):
    def __init__(self, path, port, device_id, options):
        self.entry_code = 0xC500
        self.init_result = 0
        self.sockets = {"KORVA-CTRL": 0x02, "KORVA-DATA": 0x40}
        self.max_to_device = 512
        self.max_from_device = 64
        self.open_credit = 2
        self.grants = []
        self.default_grant = 4
        self.versions = []
        self.version = "0104"
        self.status = "@BDC ST\r\nST:04;\r\n".encode("latin-1").hex()
        self.fl = "@BDC PS\r\nfl:OK;\r\n"
        self.inject = []
        self.error_on = None
        self.silent = False
        self.close_socket = None
        self.stream = None
        self.credit_data = None
        self.send_data = None
        self.answer_first = False
        self.streaming = None
        self.streamed = 0
        self.longest_stream = 0
        self.credit_data_sent = 0
        self.send_data_sent = 0
        self.unread = 0
        self.most_unread = 0
        self.entered = False
        self.channels = {}
        self.output = []
        self.log = []
        self.messages = {}
        self.credit_answers = []
        self.violations = []
        self.seen_sizes = {}
        super().__init__(path, port, device_id, options)

    def configure(self, options):
        super().configure(options)
        for name in ("entry_code", "init_result", "sockets", "max_to_device", "max_from_device", "open_credit",
                     "grants", "default_grant", "versions", "version", "status", "fl", "inject", "error_on",
                     "silent", "close_socket", "stream", "credit_data", "send_data", "answer_first"):
            if name in options:
                value = options[name]
                setattr(self, name, list(value) if isinstance(value, list) else value)

    # Device to host.

    def on_read(self, size):
        if self.output:
            data, is_reply = self.output.pop(0)
            if is_reply:
                self.unread -= 1
        else:
            data = self.next_stream_packet() or self.next_data_packet()
        if data is None:
            return b""
        return data[:size]

    def next_stream_packet(self):
        stream = self.streaming
        if stream is None:
            return None
        count = stream.get("count")
        if count is not None and stream["sent"] >= int(count):
            self.streaming = None
            return None
        stream["sent"] += 1
        self.streamed += 1
        self.longest_stream = max(self.longest_stream, stream["sent"])
        socket_id = int(stream["socket"])
        payload = int(stream.get("payload", self.max_from_device - 6))
        return packet(socket_id, socket_id, b"\x55" * payload, 0, 0)

    def next_data_packet(self):
        for channel in self.channels.values():
            if channel.pending and channel.host_granted > 0:
                channel.host_granted -= 1
                return channel.pending.pop(0)
        return None

    def queue(self, data, event, socket_id=None):
        if self.silent:
            return
        for rule in list(self.inject):
            if rule.get("on") == event:
                self.inject.remove(rule)
                self.output.extend((bytes.fromhex(p), False) for p in rule.get("packets", []))
        if self.stream is not None and self.stream.get("on") == event:
            self.streaming = dict(self.stream, sent=0)
            default = socket_id if socket_id is not None else self.sockets.get("KORVA-CTRL", 0)
            self.streaming.setdefault("socket", default)
        if data is not None:
            self.output.append((data, True))
            self.unread += 1
            self.most_unread = max(self.most_unread, self.unread)

    def end_stream(self, socket_id=None):
        if self.streaming is not None and socket_id in (None, int(self.streaming["socket"])):
            self.streaming = None

    def send_message(self, channel, data):
        payload = max(self.max_from_device - 6, 1)
        pieces = [data[i:i + payload] for i in range(0, len(data), payload)] or [b""]
        for index, piece in enumerate(pieces):
            last = index == len(pieces) - 1
            channel.pending.append(packet(channel.socket_id, channel.socket_id, piece, 0, 0x02 if last else 0))

    # Host to device.

    def on_write(self, data):
        self.log.append(data.hex())
        if data == ENTRY:
            code = self.entry_code
            self.entered = code == 0xC500
            self.queue(reply([code >> 8, code & 0xFF]), "entry")
            return len(data)
        if len(data) < 6:
            return len(data)
        psid, ssid = data[0], data[1]
        if psid == 0 and ssid == 0 and len(data) >= 7:
            self.transaction(data)
        elif psid == ssid and psid in self.channels:
            self.data_packet(self.channels[psid], data)
        else:
            self.violations.append("packet for no channel: " + data[:6].hex())
        return len(data)

    def transaction(self, data):
        command = data[6]
        event = "cmd:%02x" % command
        if self.error_on is not None and int(str(self.error_on), 16) == command:
            self.queue(reply([0x7F, 0x00]), event)
            return
        if command == 0x00:
            self.queue(reply([0x80, self.init_result, 0x10]), event)
        elif command == 0x08:
            self.channels.clear()
            self.end_stream()
            self.entered = False
            self.queue(reply([0x88, 0x00]), event)
        elif command == 0x09:
            name = data[7:].decode("latin-1")
            socket_id = self.sockets.get(name)
            result = 0x00 if socket_id is not None else 0x0A
            self.queue(reply([0x89, result, socket_id or 0]) + data[7:], event)
        elif command == 0x01:
            socket_id = data[7]
            self.channels[socket_id] = Channel(socket_id, self.service_name(socket_id), self.open_credit)
            self.seen_sizes.setdefault(self.service_name(socket_id), [])
            body = [0x81, 0x00, socket_id, socket_id, self.max_to_device >> 8, self.max_to_device & 0xFF,
                    self.max_from_device >> 8, self.max_from_device & 0xFF, self.open_credit >> 8,
                    self.open_credit & 0xFF]
            self.queue(reply(body), event)
        elif command == 0x02:
            socket_id = data[7]
            self.channels.pop(socket_id, None)
            self.end_stream(socket_id)
            named = socket_id if self.close_socket is None else int(self.close_socket)
            self.queue(reply([0x82, 0x00, socket_id, named]), event)
        elif command == 0x03:
            socket_id = data[7]
            credit = (data[9] << 8) | data[10]
            if socket_id in self.channels:
                self.channels[socket_id].host_granted += credit
                self.data_for_credit(socket_id)
                if self.answer_first:
                    self.data_ahead(self.channels[socket_id])
            self.queue(reply([0x83, 0x00, socket_id, socket_id]), event)
        elif command == 0x04:
            socket_id = data[7]
            grant = self.grants.pop(0) if self.grants else self.default_grant
            if socket_id in self.channels:
                self.channels[socket_id].device_granted += grant
                self.data_while_sending(socket_id)
            self.queue(reply([0x84, 0x00, socket_id, socket_id, grant >> 8, grant & 0xFF]), event)
        elif command == 0x83:
            self.credit_answers.append(data.hex())
        else:
            self.violations.append("unknown command %02x" % command)

    def rule_allows(self, rule, sent):
        """Whether a rule with an optional "count" may send once more after `sent` packets."""
        if rule is None or self.silent:
            return False
        count = rule.get("count")
        return count is None or sent < int(count)

    def rule_payload(self, rule):
        return int(rule.get("payload", self.max_from_device - 6))

    def data_for_credit(self, socket_id):
        if not self.rule_allows(self.credit_data, self.credit_data_sent):
            return
        self.credit_data_sent += 1
        self.channels[socket_id].host_granted -= 1
        payload = self.rule_payload(self.credit_data)
        self.output.insert(0, (packet(socket_id, socket_id, b"\xaa" * payload, 0, 0), False))

    def data_ahead(self, channel):
        while channel.pending and channel.host_granted > 0 and not self.silent:
            channel.host_granted -= 1
            self.output.append((channel.pending.pop(0), False))

    def data_while_sending(self, socket_id):
        rule = self.send_data
        if not self.rule_allows(rule, self.send_data_sent):
            return
        self.send_data_sent += 1
        control = 0x02 if rule.get("last", True) else 0
        self.output.append((packet(socket_id, socket_id, b"\x66" * self.rule_payload(rule), 0, control), False))

    def service_name(self, socket_id):
        for name, value in self.sockets.items():
            if value == socket_id:
                return name
        return "socket-%d" % socket_id

    def data_packet(self, channel, data):
        if channel.device_granted <= 0:
            self.violations.append("%s: packet without credit" % channel.name)
        channel.device_granted -= 1
        channel.sizes.append(len(data))
        self.seen_sizes[channel.name].append(len(data))
        channel.incoming += data[6:]
        if data[5] != 0:
            message, channel.incoming = channel.incoming, b""
            self.message(channel, message)

    def message(self, channel, message):
        self.messages.setdefault(channel.name, []).append(message.hex())
        if channel.name != "KORVA-CTRL" or len(message) < 4:
            self.queue(None, "data", channel.socket_id)
            return
        name = message[:2].decode("latin-1")
        self.queue(None, "service:" + name, channel.socket_id)
        if self.silent:
            return
        if name == "vi":
            value = self.versions.pop(0) if self.versions else self.version
            self.send_message(channel, ("@BDC PS\r\nvi:%s;\r\n" % value).encode("latin-1"))
        elif name == "st":
            self.send_message(channel, bytes.fromhex(self.status))
        elif name == "fl":
            self.send_message(channel, self.fl.encode("latin-1"))

    def report(self):
        values = {"log": ",".join(self.log), "credit_answers": ",".join(self.credit_answers),
                  "violations": "|".join(self.violations), "entered": self.entered,
                  "channels": ",".join("%d" % s for s in sorted(self.channels)),
                  "streamed": self.streamed, "longest_stream": self.longest_stream,
                  "credit_data_sent": self.credit_data_sent, "send_data_sent": self.send_data_sent,
                  "most_unread": self.most_unread}
        for name, messages in self.messages.items():
            values["messages." + name] = ",".join(messages)
        for name, sizes in self.seen_sizes.items():
            values["sizes." + name] = ",".join("%d" % s for s in sizes)
        return values


if __name__ == "__main__":
    usbbus.main({"d4": D4Device})
