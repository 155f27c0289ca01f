#!/usr/bin/python3
"""Runs COMMAND among Tarvick's peers (tarvick_peers.py, whose options it takes) with a noisy
neighbour beside them.

The namespace of tarvick_peers.py gets one more address, 10.77.0.9, on which the noisy
neighbour of sim/ answers every RNPC, SLP and SNMP request it sees with junk of every kind
(empty, oversized, truncated and wrong-function replies, SLP and BER garbage), from its own
address, before the devices answer. The command's exit code is this script's; a run in which
the neighbour answered nothing fails (3), so that a noisy run never passes as a quiet one.
"""

import json
import os
import socket
import subprocess
import sys

import tarvick_peers

NEIGHBOUR = "10.77.0.9"


class NoisyPeers(tarvick_peers.Peers):
    neighbour = None

    def start(self):
        super().start()
        self.start_neighbour()

    def start_neighbour(self):
        if not self.ip("addr", "add", NEIGHBOUR + "/24", "dev", "v0"):
            raise RuntimeError("cannot give the neighbour its address")
        control = os.path.join(self.short, "neighbour-control")
        ready = os.path.join(self.state, "neighbour-ready")
        self.neighbour = subprocess.Popen(
            self.inside(["/usr/bin/python3", os.path.join(tarvick_peers.SIM, "noisy_neighbour.py"), "--address",
                         NEIGHBOUR, "--control", "unix:" + control, "--ready-file", ready]),
            stdout=self.log, stderr=self.log, stdin=subprocess.DEVNULL)
        if not tarvick_peers.wait_until(lambda: os.path.exists(ready) or self.neighbour.poll() is not None) \
                or not os.path.exists(ready):
            raise RuntimeError("the noisy neighbour did not start (see %s)" % self.log.name)

    def command(self, cmd):
        with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as conn:
            conn.settimeout(tarvick_peers.EVENT_TIMEOUT)
            conn.connect(os.path.join(self.short, "neighbour-control"))
            conn.sendall(json.dumps(cmd).encode() + b"\n")
            return json.loads(conn.makefile().readline())

    def run(self, command):
        code = super().run(command)
        stats = self.command({"cmd": "stats"})
        print("tarvick_noisy_peers.py: the neighbour answered %d requests with %d datagrams"
              % (stats["answered"], stats["sent"]), file=sys.stderr)
        return code if code != 0 or stats["answered"] > 0 else 3

    def stop(self):
        if self.neighbour is not None:
            try:
                self.command({"cmd": "shutdown"})
            except OSError:
                pass
            try:
                self.neighbour.wait(5)
            except subprocess.TimeoutExpired:
                self.neighbour.kill()
                self.neighbour.wait()
        super().stop()


if __name__ == "__main__":
    tarvick_peers.main(NoisyPeers, __doc__)
