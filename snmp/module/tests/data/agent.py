#!/usr/bin/python3
"""An snmpd pass_persist script for the SNMP module's tests, in two roles.

table: a table under .1.3.6.1.4.1.99999 with columns 2, 20 and 200 (so that a column's
OID is a text prefix of the next ones), scalars of every value type, a writable column
whose sets are logged, a column 11 whose every next OID is .11.5, logged, as a broken
agent that never moves on would answer, and a column 12 whose row indexes lie above
2147483647 (as unsigned 32-bit arcs may).
operation: a device-operation table under .1.3.6.1.4.1.99998 (type column 2, setting
column 3, status column 4) whose rows 1, 3 and 5 hold the types 5, 7 and 9; the status
cell answers the values listed in status.txt one after the other (the last one stays), a
value "text:..." as an OCTET STRING, the setting cell the value in setting.txt, and every
get of a status cell and every set is logged.

Usage: agent.py table|operation FOLDER. The log is FOLDER/<role>.log, one line per event.
Every get waits the milliseconds that FOLDER/delay.txt holds, when it exists.
"""

import os
import sys
import time

ROLE, FOLDER = sys.argv[1], sys.argv[2]
T = ".1.3.6.1.4.1.99999"
O = ".1.3.6.1.4.1.99998"


def arcs(oid):
    return tuple(int(a) for a in oid.strip(".").split(".") if a != "")


def log(line):
    with open(os.path.join(FOLDER, ROLE + ".log"), "a") as f:
        f.write(line + "\n")


def read_values(name, default):
    try:
        with open(os.path.join(FOLDER, name)) as f:
            return f.read().split() or [default]
    except OSError:
        return [default]


def table_rows():
    rows = {
        T + ".1.1.2.1": ("string", "eth-one"),
        T + ".1.1.2.2": ("string", "eth-two"),
        T + ".1.1.2.3": ("string", "eth-three"),
        T + ".1.1.2.5.7": ("string", "two-arc"),
        T + ".1.1.20.1": ("string", "twenty"),
        T + ".1.1.20.2": ("string", "twenty-two"),
        T + ".1.1.200.5": ("string", "two-hundred"),
        T + ".2.0": ("integer", "-5"),
        T + ".3.0": ("objectid", T + ".9.1.3.97.98.99"),
        T + ".4.0": ("ipaddress", "10.1.2.3"),
        T + ".5.0": ("counter", "4000000000"),
        T + ".6.0": ("gauge", "7"),
        T + ".7.0": ("timeticks", "12345"),
        T + ".8.0": ("counter64", "12345678901234"),
    }
    for index in (1, 2, 3, 4):
        rows[T + ".10.1.2.%d" % index] = ("integer", "0")
    for index in (2147483647, 2147483648, 2147483649, 4000000000):
        rows[T + ".12.%d" % index] = ("integer", str(index % 1000))
    return rows


def operation_rows():
    rows = {}
    for index, kind in ((1, 5), (3, 7), (5, 9)):
        rows[O + ".1.1.2.%d" % index] = ("integer", str(kind))
        rows[O + ".1.1.3.%d" % index] = ("integer", read_values("setting.txt", "0")[0])
        rows[O + ".1.1.4.%d" % index] = ("integer", "0")
    return rows


def status_value():
    values = read_values("status.txt", "0")
    if len(values) > 1:
        with open(os.path.join(FOLDER, "status.txt"), "w") as f:
            f.write(" ".join(values[1:]))
    return values[0]


def answer(oid, kind, value):
    sys.stdout.write("%s\n%s\n%s\n" % (oid, kind, value))


def main():
    while True:
        command = sys.stdin.readline()
        if not command:
            return
        command = command.strip()
        if command == "PING":
            sys.stdout.write("PONG\n")
        elif command in ("get", "getnext"):
            oid = sys.stdin.readline().strip()
            # A slow agent: FOLDER/delay.txt holds the milliseconds each answer waits.
            delay = read_values("delay.txt", "0")[0]
            if delay != "0":
                time.sleep(int(delay) / 1000.0)
            rows = table_rows() if ROLE == "table" else operation_rows()
            if ROLE == "table" and command == "getnext" and arcs(oid)[: len(arcs(T)) + 1] == arcs(T + ".11"):
                log("getnext %s" % oid[len(T) + 1:])
                answer(T + ".11.5", "integer", "1")
                sys.stdout.flush()
                continue
            if command == "get":
                found = oid if oid in rows else None
            else:
                later = sorted((o for o in rows if arcs(o) > arcs(oid)), key=arcs)
                found = later[0] if later else None
            if found is None:
                sys.stdout.write("NONE\n")
            else:
                kind, value = rows[found]
                if ROLE == "operation" and found.startswith(O + ".1.1.4."):
                    value = status_value()
                    log("get %s" % found[len(O) + 1:])
                    if value.startswith("text:"):
                        kind, value = "string", value[len("text:"):]
                answer(found, kind, value)
        elif command == "set":
            oid = sys.stdin.readline().strip()
            value = sys.stdin.readline().strip()
            log("set %s %s" % (oid[len(T if ROLE == "table" else O) + 1:], value))
            sys.stdout.write("DONE\n")
        sys.stdout.flush()


main()
