#!/usr/bin/python3
"""Sends control commands to a running simulator from a shell, for a test that cannot reach
its control channel itself (a program under Wine and a UNIX socket).

  simctl.py ADDRESS < COMMANDS

ADDRESS is the control address of the simulator's ready line (unix:PATH or tcp:HOST:PORT);
each line of standard input is one JSON command, sent in order. Every answer is printed on a
line of its own. The exit code is 0 when every answer was ok, 1 at the first that was not
(the later commands are not sent), 2 when the simulator cannot be reached.
"""

import json
import socket
import sys


def connect(address):
    if address.startswith("unix:"):
        sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        sock.settimeout(10)
        sock.connect(address[len("unix:"):])
        return sock
    if address.startswith("tcp:"):
        host, port = address[len("tcp:"):].rsplit(":", 1)
        return socket.create_connection((host, int(port)), timeout=10)
    raise ValueError("not a control address: %s" % address)


def main(argv):
    if len(argv) != 2:
        sys.exit(__doc__)
    try:
        sock = connect(argv[1])
    except (OSError, ValueError) as error:
        print("simctl.py: %s" % error, file=sys.stderr)
        return 2
    with sock, sock.makefile("r", encoding="utf-8") as answers:
        for line in sys.stdin:
            if not line.strip():
                continue
            sock.sendall(line.strip().encode("utf-8") + b"\n")
            answer = answers.readline()
            print(answer.rstrip("\n"))
            if not answer or not json.loads(answer).get("ok"):
                return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
