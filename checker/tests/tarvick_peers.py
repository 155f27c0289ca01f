#!/usr/bin/python3
"""Runs COMMAND inside a network namespace of its own that holds Tarvick's peers (the
options: --help).

The namespace (named after this process) gets loopback and a veth pair whose first end
carries the devices of sim/devices/korva-devices.json (10.77.0.2 mfp, .3 printer, .4
scanner) and the default route, so that the core's broadcast probes reach the RNPC
simulator, and its own hosts file (/etc/netns/NAME/hosts) names the multifunction device
mfp.korva.test and gives nohost.korva.test the address 0.0.0.0. Inside it run the
simulator, snmpd serving the multifunction device's private MIB at 10.77.0.2:161, the
loopback update server (update_server.py, state in DIR/server) and the server of the Wine
prefix --prefix, made on first use (and remade when it was made
before the 32-bit Wine, by cmake/wine-prefix.sh): Wine's sockets are made by the
wineserver, so it must live in the namespace. COMMAND runs there too, with
WINEPREFIX, RN_PEERS_STATE (DIR), RN_UPDATE_SERVER_STATE, RN_SIM_CONTROL (the simulator's
UNIX control socket) and RN_MIB_STATUS (the file that changes the MIB's device while snmpd
runs, korva_mib.py) set and no proxy; its exit code is this script's. Everything ends with it. Where
the namespace cannot be made (not root, no veth), it exits with 77 (CTest's skip code here).
"""

import argparse
import json
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True  # the checkout is left as it is
import update_server  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
SIM = os.path.normpath(os.path.join(HERE, "..", "..", "sim"))
DEVICES = {"mfp": "10.77.0.2", "printer": "10.77.0.3", "scanner": "10.77.0.4"}
HOST_NAMES = {"mfp.korva.test": "10.77.0.2", "nohost.korva.test": "0.0.0.0"}
RNPC_PORT = 46790
# Prefix commands go through the 64-bit loader by its full path: it works in every prefix.
WINE64 = "/usr/lib/wine/wine64"
PREFIX_SCRIPT = os.path.normpath(os.path.join(HERE, "..", "..", "cmake", "wine-prefix.sh"))
# The bound, in seconds, of a wait for what must come (a peer getting ready), as the update
# server's.
EVENT_TIMEOUT = update_server.EVENT_TIMEOUT


def wait_until(check, seconds=EVENT_TIMEOUT):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if check():
            return True
        time.sleep(0.05)
    return check()


SKIPPED = 77


class Unavailable(RuntimeError):
    """The namespace cannot be had on this machine."""


class Peers:
    def __init__(self, prefix, state):
        self.ns = "rntv%d" % os.getpid()
        self.prefix = os.path.abspath(prefix)
        self.state = os.path.abspath(state)
        self.made = False
        self.etc = None
        self.sim = None
        self.control = None
        self.snmpd = None
        self.short = None
        self.server_started = False
        self.wine_started = False
        self.log = None

    def inside(self, args):
        return ["ip", "netns", "exec", self.ns] + args

    def ip(self, *args):
        return subprocess.run(["ip", "-n", self.ns] + list(args), capture_output=True, text=True).returncode == 0

    def wine_env(self):
        env = dict(os.environ, WINEPREFIX=self.prefix, WINEDEBUG="-all",
                   RN_PEERS_STATE=self.state, RN_UPDATE_SERVER_STATE=os.path.join(self.state, "server"),
                   RN_SIM_CONTROL=os.path.join(self.short, "control"),
                   RN_MIB_STATUS=os.path.join(self.state, "snmpd", "STATUS"))
        for name in ("http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"):
            env.pop(name, None)
        return env

    def start(self):
        if os.path.isdir(self.state):
            shutil.rmtree(self.state)
        os.makedirs(self.state)
        # What needs a short path without blanks, which DIR may lack: the simulator's control
        # socket (a UNIX socket's path holds at most 107 bytes) and the program that snmpd
        # starts for the MIB (it splits a command at every blank).
        self.short = tempfile.mkdtemp(prefix="rn-peers-", dir="/tmp")
        self.log = open(os.path.join(self.state, "peers.log"), "w")
        self.make_namespace()
        self.start_simulator()
        self.start_agent()
        self.start_server()
        self.start_wine()

    def make_namespace(self):
        if subprocess.run(["ip", "netns", "add", self.ns], capture_output=True).returncode != 0:
            raise Unavailable("cannot make the network namespace %s (needs root)" % self.ns)
        self.made = True
        # "ip netns exec" shows the files of /etc/netns/NAME in place of those of /etc.
        self.etc = os.path.join("/etc/netns", self.ns)
        os.makedirs(self.etc)
        with open("/etc/hosts") as f:
            hosts = f.read()
        with open(os.path.join(self.etc, "hosts"), "w") as f:
            f.write(hosts.rstrip("\n") + "\n" + "".join("%s %s\n" % (a, n) for n, a in HOST_NAMES.items()))
        ok = self.ip("link", "set", "lo", "up") and self.ip("link", "add", "v0", "type", "veth", "peer", "name", "v1")
        for address in DEVICES.values():
            ok = ok and self.ip("addr", "add", address + "/24", "dev", "v0")
        ok = ok and self.ip("link", "set", "v0", "up") and self.ip("link", "set", "v1", "up")
        ok = ok and self.ip("route", "add", "default", "dev", "v0")
        if not ok:
            raise Unavailable("cannot set up the network namespace (veth)")

        # The first datagrams are lost until both ends carry.
        def up(name):
            shown = subprocess.run(["ip", "-n", self.ns, "link", "show", name], capture_output=True, text=True)
            return "state UP" in shown.stdout
        if not wait_until(lambda: up("v0") and up("v1")):
            raise RuntimeError("the veth pair did not come up")

    def start_simulator(self):
        control = os.path.join(self.short, "control")
        ready = os.path.join(self.state, "sim-ready")
        args = ["/usr/bin/python3", os.path.join(SIM, "rnpc_sim.py"), "--description",
                os.path.join(SIM, "devices", "korva-devices.json"), "--port", str(RNPC_PORT),
                "--control", "unix:" + control, "--ready-file", ready,
                "--record", os.path.join(self.state, "record.jsonl")]
        for name, address in DEVICES.items():
            args += ["--address", "%s=%s" % (name, address)]
        self.sim = subprocess.Popen(self.inside(args), stdout=self.log, stderr=self.log, stdin=subprocess.DEVNULL)
        if not wait_until(lambda: os.path.exists(ready) or self.sim.poll() is not None) or \
                not os.path.exists(ready):
            raise RuntimeError("the RNPC simulator did not start (see %s)" % self.log.name)
        self.control = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.control.connect(control)

    def start_agent(self):
        snmpd = shutil.which("snmpd") or "/usr/sbin/snmpd"
        folder = os.path.join(self.state, "snmpd")
        os.makedirs(os.path.join(folder, "persist"))
        # A copy of the description, so that its STATUS file lies in the state folder.
        description = shutil.copy(os.path.join(SIM, "devices", "korva-mib.json"), folder)
        lines = subprocess.run(["/usr/bin/python3", os.path.join(SIM, "korva_mib.py"), description, "mfp", "--config",
                                self.short], capture_output=True, text=True, check=True).stdout
        conf = os.path.join(folder, "snmpd.conf")
        with open(conf, "w") as f:
            f.write("agentAddress udp:%s:161\nrocommunity public\n%s" % (DEVICES["mfp"], lines))
        env = dict(os.environ, SNMP_PERSISTENT_DIR=os.path.join(folder, "persist"), SNMPCONFPATH=folder, MIBS="")
        self.snmpd = subprocess.Popen(self.inside([snmpd, "-f", "-Lo", "-C", "-c", conf, "-p",
                                                   os.path.join(folder, "snmpd.pid")]),
                                      stdout=self.log, stderr=self.log, stdin=subprocess.DEVNULL, env=env)

        def answers():
            got = subprocess.run(self.inside(["snmpget", "-v2c", "-c", "public", "-r", "0", "-t", "0.3",
                                              DEVICES["mfp"], "1.3.6.1.2.1.1.3.0"]),
                                 capture_output=True, text=True, env=env)
            return got.returncode == 0
        if not wait_until(answers):
            raise RuntimeError("snmpd did not answer (see %s)" % self.log.name)

    def start_server(self):
        done = subprocess.run(self.inside(["/usr/bin/python3", os.path.join(HERE, "update_server.py"), "start",
                                           os.path.join(self.state, "server")]),
                              stdout=self.log, stderr=self.log, stdin=subprocess.DEVNULL)
        if done.returncode != 0:
            raise RuntimeError("the update server did not start")
        self.server_started = True

    def start_wine(self):
        env = self.wine_env()
        # A server left from an interrupted run would live in another namespace.
        subprocess.run(["wineserver", "-k"], env=env, stdout=self.log, stderr=self.log)
        self.wine_started = True
        # Wine's background processes must not hold the caller's output: theirs goes to the log.
        subprocess.run(["sh", PREFIX_SCRIPT, "make", self.prefix], env=env, stdout=self.log, stderr=self.log,
                       stdin=subprocess.DEVNULL, check=True)
        subprocess.run(self.inside(["wineserver", "-p"]), env=env, stdout=self.log, stderr=self.log, check=True)
        subprocess.run(self.inside([WINE64, "wineboot"]), env=env, stdout=self.log,
                       stderr=self.log, stdin=subprocess.DEVNULL, check=True)

    def run(self, command):
        return subprocess.run(self.inside(command), env=self.wine_env(), stdin=subprocess.DEVNULL).returncode

    def stop(self):
        if self.wine_started:
            subprocess.run(["wineserver", "-k"], env=self.wine_env(), stdout=self.log, stderr=self.log)
        if self.server_started:
            subprocess.run(["/usr/bin/python3", os.path.join(HERE, "update_server.py"), "stop",
                            os.path.join(self.state, "server")], stdout=self.log, stderr=self.log)
        if self.control is not None:
            try:
                self.control.sendall(json.dumps({"cmd": "shutdown"}).encode() + b"\n")
            except OSError:
                pass
            self.control.close()
        for process in (self.sim, self.snmpd):
            if process is None:
                continue
            if process.poll() is None:
                process.terminate()
            try:
                process.wait(5)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()
        if self.short is not None:
            shutil.rmtree(self.short, ignore_errors=True)
        if self.made:
            subprocess.run(["ip", "netns", "delete", self.ns], capture_output=True)
        if self.etc is not None:
            shutil.rmtree(self.etc, ignore_errors=True)
        if self.log is not None:
            self.log.close()


def main(peers_class=None, description=__doc__):
    parser = argparse.ArgumentParser(description=description, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--prefix", required=True, metavar="DIR", help="the Wine prefix, made on first use")
    parser.add_argument("--state", required=True, metavar="DIR",
                        help="the peers' files (peers.log, the records, the server's state), emptied at the "
                             "start and kept after the run")
    parser.add_argument("command", nargs="+", metavar="COMMAND", help="what runs inside, after --")
    args = parser.parse_args()
    peers = (peers_class or Peers)(args.prefix, args.state)

    def interrupted(number, frame):
        raise KeyboardInterrupt()
    signal.signal(signal.SIGTERM, interrupted)
    try:
        peers.start()
        code = peers.run(args.command)
    except Unavailable as error:
        print("tarvick_peers.py: skipped: %s" % error, file=sys.stderr)
        code = SKIPPED
    except (RuntimeError, subprocess.CalledProcessError) as error:
        print("tarvick_peers.py: %s" % error, file=sys.stderr)
        code = 2
    except KeyboardInterrupt:
        code = 130
    finally:
        peers.stop()
    sys.exit(code)


if __name__ == "__main__":
    main()
