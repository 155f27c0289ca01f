"""What both simulators share: the event loop, UDP sockets, the record and the control channel."""

import heapq
import ipaddress
import json
import os
import selectors
import signal
import socket
import sys
import time

IP_PKTINFO = getattr(socket, "IP_PKTINFO", 8)  # Linux value; the module lacks the name


class DescriptionError(ValueError):
    """A device description, or a control command changing one, that cannot be used."""


class StopLoop(Exception):
    """Raised by the signal handlers to leave a waiting select at once."""


class Loop:
    """A single-threaded loop over sockets and timers, so handlers need no locks."""

    def __init__(self):
        self._sel = selectors.DefaultSelector()
        self._timers = []
        self._seq = 0
        self.running = True
        self._idle = []

    def add_reader(self, sock, callback):
        self._sel.register(sock, selectors.EVENT_READ, callback)

    def remove_reader(self, sock):
        try:
            self._sel.unregister(sock)
        except (KeyError, ValueError):
            pass

    def call_later(self, delay, callback):
        self._seq += 1
        heapq.heappush(self._timers, (time.monotonic() + max(0.0, delay), self._seq, callback))

    def on_idle(self, callback):
        """Called after every batch of events and timers (used to settle waits)."""
        self._idle.append(callback)

    def stop(self):
        self.running = False

    def run(self):
        try:
            self._run()
        except StopLoop:
            self.running = False

    def _run(self):
        while self.running:
            timeout = None
            if self._timers:
                timeout = max(0.0, self._timers[0][0] - time.monotonic())
            for key, _ in self._sel.select(timeout):
                key.data(key.fileobj)
            now = time.monotonic()
            while self._timers and self._timers[0][0] <= now:
                _, _, callback = heapq.heappop(self._timers)
                callback()
            for callback in self._idle:
                callback()


def udp_socket(address, port, broadcast=False, pktinfo=False):
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    if broadcast:
        s.setsockopt(socket.SOL_SOCKET, socket.SO_BROADCAST, 1)
    if pktinfo:
        s.setsockopt(socket.IPPROTO_IP, IP_PKTINFO, 1)
    try:
        s.bind((address, port))
    except OSError as e:
        s.close()
        raise OSError(e.errno, "cannot bind %s:%d: %s" % (address, port, e.strerror)) from None
    s.setblocking(False)
    return s


def recv_with_destination(sock, size=65535):
    """(data, source, destination address) of one datagram; the destination comes from
    IP_PKTINFO when the socket asked for it, else it is the socket's own address."""
    data, ancillary, _, source = sock.recvmsg(size, socket.CMSG_SPACE(12))
    dest = sock.getsockname()[0]
    for level, kind, payload in ancillary:
        if level == socket.IPPROTO_IP and kind == IP_PKTINFO and len(payload) >= 12:
            dest = socket.inet_ntoa(payload[8:12])
    return data, source, dest


def join_multicast(sock, group, interface):
    mreq = socket.inet_aton(group) + socket.inet_aton(interface)
    try:
        sock.setsockopt(socket.IPPROTO_IP, socket.IP_ADD_MEMBERSHIP, mreq)
    except OSError as e:
        if e.errno != 98:  # already a member through this interface
            raise


def broadcast_reaches(dest, address, netmask):
    """Whether a datagram to dest is a broadcast that reaches a host at address/netmask."""
    if dest == "255.255.255.255":
        return True
    net = ipaddress.IPv4Network("%s/%s" % (address, netmask), strict=False)
    return dest == str(net.broadcast_address) and net.prefixlen < 31


def default_netmask(address):
    return "255.0.0.0" if address.startswith("127.") else "255.255.255.0"


def endpoint(addr):
    return "%s:%d" % (addr[0], addr[1])


class Recorder:
    """Every datagram received, in memory and as JSON lines in a file."""

    def __init__(self, path=None):
        self.records = []
        self._file = open(path, "a", encoding="utf-8") if path else None

    def add(self, entry):
        self.records.append(entry)
        if self._file:
            self._file.write(json.dumps(entry, sort_keys=True) + "\n")
            self._file.flush()

    def clear(self):
        self.records = []

    def matching(self, device=None, function=None):
        return [r for r in self.records
                if (device is None or r.get("device") == device)
                and (function is None or r.get("function") == function)]

    def close(self):
        if self._file:
            self._file.close()
            self._file = None


class ControlError(Exception):
    """A control command that cannot be carried out."""


class ControlServer:
    """JSON commands, one per line, on a loopback TCP port or a UNIX socket; one JSON answer
    line each. The handler returns an answer dict, or a Wait that answers once its test holds
    or its time is up."""

    def __init__(self, loop, where, handler):
        self._loop = loop
        self._handler = handler
        self._buffers = {}
        self._waits = []
        self._unix_path = None
        # Called when a control connection closes (see --exit-with-control).
        self.on_close = None
        if where.startswith("unix:"):
            path = where[5:]
            if os.path.exists(path):
                os.unlink(path)
            self._sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            self._sock.bind(path)
            self._unix_path = path
            self.address = "unix:" + path
        else:
            host, _, port = (where[4:] if where.startswith("tcp:") else where).rpartition(":")
            self._sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
            self._sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
            self._sock.bind((host or "127.0.0.1", int(port or 0)))
            self.address = "tcp:%s:%d" % self._sock.getsockname()
        self._sock.listen(8)
        self._sock.setblocking(False)
        loop.add_reader(self._sock, self._accept)
        loop.on_idle(self._settle)

    def _accept(self, sock):
        conn, _ = sock.accept()
        conn.setblocking(True)
        self._buffers[conn] = b""
        self._loop.add_reader(conn, self._read)

    def _drop(self, conn):
        self._loop.remove_reader(conn)
        known = self._buffers.pop(conn, None) is not None
        self._waits = [w for w in self._waits if w[0] is not conn]
        conn.close()
        if known and self.on_close is not None:
            self.on_close()

    def _read(self, conn):
        try:
            chunk = conn.recv(65536)
        except OSError:
            chunk = b""
        if not chunk:
            self._drop(conn)
            return
        buf = self._buffers[conn] + chunk
        while b"\n" in buf:
            line, buf = buf.split(b"\n", 1)
            if line.strip():
                self._command(conn, line)
        if conn in self._buffers:
            self._buffers[conn] = buf

    def _command(self, conn, line):
        try:
            cmd = json.loads(line.decode("utf-8"))
            if not isinstance(cmd, dict):
                raise ControlError("a command is a JSON object")
            answer = self._handler(cmd)
        except (ValueError, ControlError, KeyError, TypeError) as e:
            answer = {"ok": False, "error": "%s" % e}
        if isinstance(answer, Wait):
            self._waits.append((conn, answer))
            self._settle()
            return
        self._send(conn, answer)

    def _send(self, conn, answer):
        try:
            conn.sendall((json.dumps(answer, sort_keys=True) + "\n").encode("utf-8"))
        except OSError:
            self._drop(conn)

    def _settle(self):
        if not self._waits:
            return
        keep = []
        for conn, wait in self._waits:
            answer = wait.poll()
            if answer is None:
                keep.append((conn, wait))
            else:
                self._send(conn, answer)
        self._waits = keep

    def close(self):
        self.on_close = None
        for conn in list(self._buffers):
            self._drop(conn)
        self._loop.remove_reader(self._sock)
        self._sock.close()
        if self._unix_path and os.path.exists(self._unix_path):
            os.unlink(self._unix_path)


class Wait:
    """A deferred control answer: test() gives the answer when it holds, else None."""

    def __init__(self, loop, test, timeout_ms, on_timeout):
        self._test = test
        self._on_timeout = on_timeout
        self._deadline = time.monotonic() + timeout_ms / 1000.0
        loop.call_later(timeout_ms / 1000.0, lambda: None)  # wakes the loop at the deadline

    def poll(self):
        answer = self._test()
        if answer is not None:
            return answer
        if time.monotonic() >= self._deadline:
            return self._on_timeout()
        return None


def record_commands(loop, recorder, cmd):
    """The control commands on the record, common to both simulators; None for others."""
    name = cmd.get("cmd")
    device, function = cmd.get("device"), cmd.get("function")
    if name == "record":
        return {"ok": True, "records": recorder.matching(device, function)}
    if name == "clear":
        recorder.clear()
        return {"ok": True}
    if name == "wait":
        count = int(cmd.get("count", 1))

        def test():
            n = len(recorder.matching(device, function))
            return {"ok": True, "count": n} if n >= count else None

        def timeout():
            return {"ok": False, "error": "timeout", "count": len(recorder.matching(device, function))}

        return Wait(loop, test, float(cmd.get("timeoutMs", 5000)), timeout)
    if name == "ping":
        return {"ok": True}
    if name == "shutdown":
        loop.call_later(0, loop.stop)
        return {"ok": True}
    return None


class PeerServer:
    """The sockets of simulated devices: one per device on its own address, and one on the
    wildcard address for broadcasts (and the multicast group, when given), since Linux hands
    broadcasts only to wildcard sockets. A device offers name, address, netmask and
    handle(data, source, dest, cast) -> (record entry, sends); a send is a dict with the bytes,
    the delay in seconds and the "foreign" knob. Subclasses add control commands."""

    kind = "peer"

    def __init__(self, devices, port, broadcast, record, control, group=None,
                 multicast_interfaces=(), loop=None):
        names = [d.name for d in devices]
        if len(set(names)) != len(names):
            raise ValueError("device names must differ")
        if len({d.address for d in devices}) != len(devices):
            raise ValueError("every device needs its own address")
        self.devices = devices
        self.group = group
        self.loop = loop or Loop()
        self.recorder = Recorder(record)
        self._sockets = {}
        self._wild = None
        try:
            for device in devices:
                sock = udp_socket(device.address, port, broadcast=True)
                port = sock.getsockname()[1]
                self._sockets[device.name] = sock
                self.loop.add_reader(sock, lambda s, d=device: self._on_device(s, d))
            self.port = port
            if broadcast or group:
                self._wild = udp_socket("0.0.0.0", port, broadcast=True, pktinfo=True)
                self.loop.add_reader(self._wild, self._on_wild)
                if group:
                    for interface in (multicast_interfaces or sorted({d.address for d in devices})):
                        join_multicast(self._wild, group, interface)
            self.control = ControlServer(self.loop, control, self._command)
        except Exception:
            self._close_sockets()
            raise
        self._broadcast = broadcast

    def device(self, name):
        for d in self.devices:
            if d.name == name:
                return d
        raise ControlError("no device %r" % (name,))

    def info(self):
        return {"simulator": self.kind, "port": self.port, "control": self.control.address,
                "pid": os.getpid(), "group": self.group,
                "devices": [{"name": d.name, "address": d.address} for d in self.devices]}

    def _on_device(self, sock, device):
        try:
            data, source, _ = recv_with_destination(sock)
        except OSError:
            return
        self._dispatch(device, data, source, device.address, "unicast")

    def _on_wild(self, sock):
        try:
            data, source, dest = recv_with_destination(sock)
        except OSError:
            return
        if ipaddress.IPv4Address(dest).is_multicast:
            cast = "multicast"
            reached = list(self.devices) if dest == self.group else []
        else:
            cast = "broadcast"
            reached = [d for d in self.devices if self._broadcast
                       and broadcast_reaches(dest, d.address, d.netmask)]
        if not reached:
            self.recorder.add({"t": round(time.time(), 6), "device": None,
                               "src": endpoint(source), "dst": dest, "len": len(data),
                               "hex": data.hex().upper(), "action": "ignored",
                               "reason": "no device at this address"})
            return
        for device in reached:
            self._dispatch(device, data, source, dest, cast)

    def _dispatch(self, device, data, source, dest, cast):
        try:
            entry, sends = device.handle(data, source, dest, cast)
        except Exception as e:  # a fault of ours must not end the simulator: record it
            sys.stderr.write("%s: %s failed on %s: %r\n" % (self.kind, device.name, data.hex(), e))
            entry, sends = {"t": round(time.time(), 6), "device": device.name,
                            "src": endpoint(source), "dst": dest, "cast": cast, "len": len(data),
                            "action": "failed", "reason": repr(e)}, []
        self.recorder.add(entry)
        for send in sends:
            if send["delay"] > 0:
                self.loop.call_later(send["delay"], lambda s=send: self._send(device, s, source))
            else:
                self._send(device, send, source)

    def _send(self, device, send, dest):
        """Sends from the device's socket; the "foreign" knob sends from another socket
        (another port, or {"address", "port"}) instead, or first with "alsoReal"."""
        foreign = send.get("foreign")
        try:
            if foreign:
                sender = foreign if isinstance(foreign, dict) else {}
                other = udp_socket(sender.get("address", device.address), int(sender.get("port", 0)))
                try:
                    other.sendto(send["data"], dest)
                finally:
                    other.close()
                if not sender.get("alsoReal"):
                    return
            self._sockets[device.name].sendto(send["data"], dest)
        except OSError as e:
            self.recorder.add({"t": round(time.time(), 6), "device": device.name,
                               "action": "send failed", "reason": str(e), "dst": endpoint(dest)})

    def _command(self, cmd):
        common = record_commands(self.loop, self.recorder, cmd)
        if common is not None:
            return common
        return self.command(cmd)

    def command(self, cmd):
        raise ControlError("unknown command %r" % (cmd.get("cmd"),))

    def run(self):
        try:
            self.loop.run()
        finally:
            self.close()

    def _close_sockets(self):
        for sock in list(self._sockets.values()) + ([self._wild] if self._wild else []):
            self.loop.remove_reader(sock)
            sock.close()
        self._sockets = {}
        self._wild = None

    def close(self):
        self.control.close()
        self._close_sockets()
        self.recorder.close()


def announce_ready(info, ready_file=None):
    """The ready line on standard output, and the same JSON in ready_file (written whole)."""
    text = json.dumps(dict(info, ready=True), sort_keys=True)
    if ready_file:
        tmp = ready_file + ".tmp"
        with open(tmp, "w", encoding="utf-8") as f:
            f.write(text + "\n")
        os.replace(tmp, ready_file)
    sys.stdout.write(text + "\n")
    sys.stdout.flush()


def stop_on_signals():
    def handler(*_):
        raise StopLoop()

    for sig in (signal.SIGTERM, signal.SIGINT):
        signal.signal(sig, handler)


def check_knob_names(knobs, allowed, where):
    """Knob objects carry only known names, so that a typing error does not pass unnoticed."""
    if not isinstance(knobs, dict):
        raise DescriptionError("%s: knobs must be an object" % where)
    unknown = set(knobs) - set(allowed)
    if unknown:
        raise DescriptionError("%s: unknown knobs %s" % (where, ", ".join(sorted(unknown))))


def check_counts(knobs, names, where):
    """Knobs that hold counts or milliseconds: numbers of 0 or more."""
    for name in names:
        value = knobs.get(name, 0)
        if isinstance(value, bool) or not isinstance(value, (int, float)) or value < 0:
            raise DescriptionError("%s: %s is a number of 0 or more" % (where, name))


class SimDevice:
    """What every simulated device has: a name, its own address and netmask, device-wide
    knobs and a deadline before which it stays silent."""

    def __init__(self, entry, address, check_knobs):
        if not isinstance(entry, dict):
            raise DescriptionError("a device is an object")
        self.name = str(entry.get("name", ""))
        if not self.name:
            raise DescriptionError("a device needs a name")
        self.where = "device " + self.name
        self.address = address or entry.get("address")
        if not self.address:
            raise DescriptionError(self.where + ": no address")
        try:
            ipaddress.IPv4Address(self.address)
        except ValueError:
            raise DescriptionError("%s: %r is no IPv4 address" % (self.where, self.address)) from None
        self.netmask = entry.get("netmask", default_netmask(self.address))
        self.knobs = dict(entry.get("knobs", {}))
        check_knobs(self.knobs, self.where)
        self.described_knobs = dict(self.knobs)
        self.silent_until = 0.0


def update_knobs(device, holders, cmd, check_knobs):
    """The control command "knobs": "set" (checked first), "replace" and "remove" on each
    holder's knobs; "silentMs" in "set" silences the device for that long. Returns "set"."""
    values = dict(cmd.get("set", {}))
    silent_ms = values.pop("silentMs", None)
    check_knobs(values, "knobs")
    for holder in holders:
        if cmd.get("replace"):
            holder.knobs = {}
        holder.knobs.update(values)
        for key in cmd.get("remove", []):
            holder.knobs.pop(key, None)
    if silent_ms is not None:
        device.silent_until = time.monotonic() + float(silent_ms) / 1000.0
    return values


def add_common_arguments(parser):
    """The command-line options both simulators take."""
    parser.add_argument("--description", required=True, help="device description (JSON)")
    parser.add_argument("--address", action="append", metavar="NAME=IP",
                        help="bind the device NAME to IP instead of its described address")
    parser.add_argument("--no-broadcast", action="store_true", help="do not answer broadcasts")
    parser.add_argument("--control", default="tcp:127.0.0.1:0",
                        help="control channel: tcp:HOST:PORT or unix:PATH")
    parser.add_argument("--record", help="append a JSON line per received datagram to this file")
    parser.add_argument("--ready-file", help="write the ready line to this file too")
    parser.add_argument("--exit-with-control", action="store_true",
                        help="end when a control connection closes: the simulator goes with the test "
                             "that drives it, also when that test dies")


def serve(name, make, args):
    """Builds the server from the parsed options, announces it and runs it until shut down."""
    try:
        server = make(load_json(args.description), parse_overrides(args.address, "--address"))
    except (ValueError, OSError) as e:
        raise SystemExit("%s: %s" % (name, e))
    except (TypeError, AttributeError, KeyError) as e:
        # A part of the description of the wrong JSON type that no check caught.
        raise SystemExit("%s: the description does not have the expected form (%s)" % (name, e))
    stop_on_signals()
    if getattr(args, "exit_with_control", False):
        server.control.on_close = server.loop.stop
    announce_ready(server.info(), args.ready_file)
    server.run()
    return 0


def parse_overrides(pairs, what):
    """NAME=VALUE pairs of the command line as a dict."""
    out = {}
    for pair in pairs or []:
        name, sep, value = pair.partition("=")
        if not sep or not name:
            raise SystemExit("%s: expected NAME=VALUE, got %r" % (what, pair))
        out[name] = value
    return out


def load_json(path):
    try:
        with open(path, encoding="utf-8") as f:
            return json.load(f)
    except (OSError, ValueError) as e:
        raise SystemExit("cannot read %s: %s" % (path, e))
