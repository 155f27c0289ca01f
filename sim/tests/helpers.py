"""Helpers of the simulator self-tests: a simulator run as its own process, and a UDP client."""

import json
import os
import select
import socket
import subprocess
import sys
import tempfile
import unittest

SIM_DIR = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
if SIM_DIR not in sys.path:
    sys.path.insert(0, SIM_DIR)

# The bound, in seconds, of a wait for what must come (a ready line, an answer, a datagram):
# such a wait ends when its event comes, so the bound is generous enough for a busy machine.
# The build gives it in milliseconds (RN_TEST_EVENT_TIMEOUT), as to the C++ tests, and like
# theirs it is RN_TEST_WAIT_SCALE times longer where every process start takes seconds.
WAIT_SCALE = max(1, int(os.environ.get("RN_TEST_WAIT_SCALE") or 1))
EVENT_TIMEOUT_MS = int(os.environ.get("RN_TEST_EVENT_TIMEOUT", "30000")) * WAIT_SCALE
EVENT_TIMEOUT = EVENT_TIMEOUT_MS / 1000.0


class SimProcess:
    """A simulator started as a C++ test would start it: the ready line on standard output,
    then JSON commands on its control channel."""

    def __init__(self, script, description, *args, prefix=()):
        self._dir = tempfile.TemporaryDirectory()
        path = os.path.join(self._dir.name, "description.json")
        with open(path, "w", encoding="utf-8") as f:
            json.dump(description, f)
        self.record_path = os.path.join(self._dir.name, "record.jsonl")
        self.proc = subprocess.Popen(
            list(prefix) + [sys.executable, os.path.join(SIM_DIR, script), "--description", path,
             "--record", self.record_path] + list(args),
            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        ready, _, _ = select.select([self.proc.stdout], [], [], EVENT_TIMEOUT)
        line = self.proc.stdout.readline() if ready else ""
        if not line:
            self.proc.kill()
            raise RuntimeError("simulator did not start: %s" % self.proc.communicate()[1])
        self.info = json.loads(line)
        control = self.info["control"]
        if control.startswith("unix:"):
            self._control = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            self._control.settimeout(EVENT_TIMEOUT)
            self._control.connect(control[len("unix:"):])
        else:
            host, port = control[len("tcp:"):].rsplit(":", 1)
            self._control = socket.create_connection((host, int(port)), timeout=EVENT_TIMEOUT)
        self._reader = self._control.makefile("r", encoding="utf-8")

    @property
    def directory(self):
        """A temporary folder that lives as long as the simulator."""
        return self._dir.name

    @property
    def port(self):
        return self.info["port"]

    def control(self, **cmd):
        self._control.sendall((json.dumps(cmd) + "\n").encode("utf-8"))
        return json.loads(self._reader.readline())

    def records(self, **filters):
        answer = self.control(cmd="record", **filters)
        assert answer["ok"], answer
        return answer["records"]

    def close(self):
        """Shuts the simulator down through its control channel; returns its exit code."""
        try:
            self.control(cmd="shutdown")
            code = self.proc.wait(EVENT_TIMEOUT)
        except (OSError, ValueError, subprocess.TimeoutExpired):
            self.proc.kill()
            code = self.proc.wait()
        self._reader.close()
        self._control.close()
        self.proc.stdout.close()
        self.proc.stderr.close()
        self._dir.cleanup()
        return code

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.close()


class SimulatorTestCase(unittest.TestCase):
    """Tests sharing one simulator process (SCRIPT, DESCRIPTION, ARGS), its devices reset to
    their description and its record cleared before each test, and a fresh client socket."""

    SCRIPT, DESCRIPTION, ARGS = None, None, ()

    @classmethod
    def setUpClass(cls):
        cls.sim = SimProcess(cls.SCRIPT, cls.DESCRIPTION, *cls.ARGS)
        cls.port = cls.sim.port

    @classmethod
    def tearDownClass(cls):
        code = cls.sim.close()
        if code != 0:
            raise AssertionError("the simulator ended with %s" % code)

    def setUp(self):
        self.client = udp_client()
        self.addCleanup(self.client.close)
        self.sim.control(cmd="clear")
        for device in self.sim.info["devices"]:
            self.assertTrue(self.sim.control(cmd="reset", device=device["name"])["ok"])


def udp_client(timeout=EVENT_TIMEOUT):
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.setsockopt(socket.SOL_SOCKET, socket.SO_BROADCAST, 1)
    s.setsockopt(socket.IPPROTO_IP, socket.IP_MULTICAST_IF, socket.inet_aton("127.0.0.1"))
    s.bind(("127.0.0.1", 0))
    s.settimeout(timeout)
    return s


def receive(sock, count):
    """Exactly count datagrams, each within the socket's timeout: [(data, (address, port))]."""
    return [sock.recvfrom(2048) for _ in range(count)]


def pending(sock):
    """The datagrams already waiting on the socket, without waiting for more."""
    got = []
    while select.select([sock], [], [], 0)[0]:
        got.append(sock.recvfrom(2048))
    return got
