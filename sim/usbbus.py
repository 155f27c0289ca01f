#!/usr/bin/python3
"""A simulated bus of USB printing interfaces, served to one test process over a TCP connection.

The test process listens on loopback and starts a device simulator with --connect HOST:PORT;
the simulator connects back and answers the calls that the USB printer host makes of the
system (interface enumeration, registry value, device handles and their transfers).

Framing, all numbers big-endian:
  request:  op (1 byte ASCII), payload length (4), payload
  response: payload length (4), payload
Ops:
  B  begin enumeration                      -> 1 byte: 1 ok, 0 failed
  P  u32 index                              -> status byte (1 found, 0 skip, 255 end) + UTF-8 path
  K  UTF-8 registry key text                -> 1 byte ok + i32 port number
  E  end enumeration                        -> empty
  O  UTF-8 device path                      -> i32 handle, -1 when the open fails
  I  i32 handle, u32 size                   -> 1 byte ok + the device-ID bytes
  T  i32 handle, u32 interval, read, write  -> 1 byte ok
  R  i32 handle, u32 size                   -> i32 count (-1 failure) + bytes
  W  i32 handle + data                      -> i32 count (-1 failure)
  C  i32 handle                             -> empty
  S  JSON scenario command                  -> text lines "name=value"
Scenario commands: {"cmd": "reset"}, {"cmd": "add", "kind": K, "path": P, "port": N, "id": TEXT,
"options": {...}}, {"cmd": "remove", "path": P}, {"cmd": "set", "path": P, "options": {...}}, {"cmd": "report", "path": P},
{"cmd": "bus"} and {"cmd": "fail_begin", "value": bool}. Byte values inside options and
reports are written as hexadecimal text.
"""

import argparse
import json
import socket
import struct
import sys
import time


class Device:
    """One interface of the bus. Subclasses speak a device protocol over on_write and on_read."""

    def __init__(self, path, port, device_id, options):
        self.path = path
        self.port = port
        self.device_id = device_id
        self.skip_detail = False
        self.no_port = False
        self.no_open = False
        self.no_id = False
        self.read_wait = 0.002
        self.configure(options)

    def configure(self, options):
        for name in ("skip_detail", "no_port", "no_open", "no_id", "read_wait"):
            if name in options:
                setattr(self, name, options[name])

    def on_write(self, data):
        return len(data)

    def on_read(self, size):
        return b""

    def report(self):
        return {}


class Bus:
    def __init__(self, kinds):
        self.kinds = kinds
        self.reset()

    def reset(self):
        self.devices = []
        self.handles = {}
        self.next_handle = 100
        self.fail_begin = False
        self.keys = []
        self.timeouts = []
        self.opens = 0
        self.closes = 0

    def find(self, path):
        for device in self.devices:
            if device.path == path:
                return device
        return None

    def scenario(self, request):
        command = request.get("cmd")
        if command == "reset":
            self.reset()
            return {}
        if command == "add":
            kind = self.kinds[request.get("kind", "plain")]
            device = kind(request["path"], int(request.get("port", 0)),
                          request.get("id", "").encode("latin-1"), request.get("options", {}))
            self.devices.append(device)
            return {}
        if command == "remove":
            # Open handles of the device stay usable, as a handle outlives its interface.
            self.devices.remove(self.find(request["path"]))
            return {}
        if command == "set":
            self.find(request["path"]).configure(request.get("options", {}))
            return {}
        if command == "report":
            return self.find(request["path"]).report()
        if command == "bus":
            return {"opens": self.opens, "closes": self.closes, "open_now": len(self.handles),
                    "keys": "|".join(self.keys), "timeouts": ",".join(self.timeouts)}
        if command == "fail_begin":
            self.fail_begin = bool(request.get("value", True))
            return {}
        return {"error": "unknown command"}

    def call(self, op, payload):
        if op == "B":
            return bytes([0 if self.fail_begin else 1])
        if op == "P":
            (index,) = struct.unpack(">I", payload[:4])
            if index >= len(self.devices):
                return bytes([255])
            device = self.devices[index]
            if device.skip_detail:
                return bytes([0])
            return bytes([1]) + device.path.encode("utf-8")
        if op == "K":
            key = payload.decode("utf-8")
            self.keys.append(key)
            for device in self.devices:
                if key == parameters_key(device.path):
                    if device.no_port:
                        break
                    return bytes([1]) + struct.pack(">i", device.port)
            return bytes([0]) + struct.pack(">i", 0)
        if op == "E":
            return b""
        if op == "O":
            device = self.find(payload.decode("utf-8"))
            if device is None or device.no_open:
                return struct.pack(">i", -1)
            handle = self.next_handle
            self.next_handle += 1
            self.handles[handle] = device
            self.opens += 1
            return struct.pack(">i", handle)
        (handle,) = struct.unpack(">i", payload[:4])
        device = self.handles.get(handle)
        if op == "C":
            if device is not None:
                del self.handles[handle]
                self.closes += 1
            return b""
        if device is None:
            return struct.pack(">i", -1) if op in "RW" else bytes([0])
        if op == "I":
            (size,) = struct.unpack(">I", payload[4:8])
            if device.no_id:
                return bytes([0])
            return bytes([1]) + device.device_id[:size]
        if op == "T":
            values = struct.unpack(">III", payload[4:16])
            self.timeouts.append("/".join(str(v) for v in values))
            return bytes([1])
        if op == "R":
            (size,) = struct.unpack(">I", payload[4:8])
            data = device.on_read(size)
            if data is None:
                return struct.pack(">i", -1)
            if not data:
                time.sleep(device.read_wait)
            return struct.pack(">i", len(data)) + data
        if op == "W":
            count = device.on_write(payload[4:])
            return struct.pack(">i", count)
        return b""


def parameters_key(path):
    """The registry key of an interface's device parameters, as the host must build it."""
    return ("System\\CurrentControlSet\\Control\\DeviceClasses\\{28d78fad-5a12-11d1-ae5b-0000f803a8c2}\\"
            + path.replace("\\", "#") + "\\#\\Device Parameters")


def format_report(values):
    lines = []
    for name, value in values.items():
        if isinstance(value, bool):
            value = int(value)
        lines.append("%s=%s" % (name, value))
    return ("\n".join(lines) + "\n").encode("latin-1")


def receive_exactly(connection, count):
    data = b""
    while len(data) < count:
        chunk = connection.recv(count - len(data))
        if not chunk:
            return None
        data += chunk
    return data


def serve(bus, host, port, idle_limit):
    connection = socket.create_connection((host, port))
    connection.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    connection.settimeout(idle_limit)
    try:
        while True:
            header = receive_exactly(connection, 5)
            if header is None:
                return
            op = chr(header[0])
            (length,) = struct.unpack(">I", header[1:5])
            payload = receive_exactly(connection, length) if length else b""
            if payload is None:
                return
            if op == "S":
                try:
                    answer = format_report(bus.scenario(json.loads(payload.decode("utf-8"))))
                except (ValueError, KeyError, AttributeError, TypeError) as error:
                    # A malformed scenario command is the test's fault: report it, keep serving.
                    answer = format_report({"error": repr(error)})
            else:
                answer = bus.call(op, payload)
            connection.sendall(struct.pack(">I", len(answer)) + answer)
    except socket.timeout:
        return
    finally:
        connection.close()


def main(kinds):
    parser = argparse.ArgumentParser(description="Simulated USB printing interfaces for one test process.")
    parser.add_argument("--connect", required=True, help="HOST:PORT of the test process")
    parser.add_argument("--idle", type=float, default=120.0, help="seconds without a request before ending")
    arguments = parser.parse_args()
    host, port = arguments.connect.rsplit(":", 1)
    kinds = dict(kinds)
    kinds.setdefault("plain", Device)
    serve(Bus(kinds), host, int(port), arguments.idle)


if __name__ == "__main__":
    main({})
    sys.exit(0)
