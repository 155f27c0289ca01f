#!/usr/bin/python3
"""The private MIB of a Korva device behind net-snmp's snmpd: a pass_persist script that
answers the objects the define data reads (data/define/SNMP.xml) from a device description
(devices/korva-mib.json), so that snmpd itself, the independent peer, speaks SNMP.

Served, under the enterprise arc 1.3.6.1.4.1.99990:
  .1.1.1.2.n / .1.1.1.3.n    krvVersion Desc and Number of the network interface (texts)
  .1.2.0 / .1.3.0            krvP9100SettingEnable, printServerProtocolCapability (integers)
  .2.1.1.2.n / .3.n / .4.n   krPrtVersion Desc, Number (texts) and Attr (one byte)
  .2.2.0                     krPrtDeviceStatus (text)
and, registered for .1.3.6.1.2.1.25.3.5.1.1 ahead of snmpd's own printer table,
hrPrinterStatus.1 (integer). The device's sysObjectID is snmpd's own, from the "sysobjectid"
line of its configuration: the products arc .3, the length of the model name, one arc per
character.

  korva_mib.py DESCRIPTION DEVICE --config FOLDER
      prints the snmpd.conf lines for the device, whose command is a program written in
      FOLDER (a path without blanks: snmpd splits a command at every blank and has no
      quoting, and this script's own path may hold blanks)
  korva_mib.py DESCRIPTION DEVICE            the pass_persist script that program starts
The device can be changed while snmpd runs: a file STATUS beside the description holding a
JSON object replaces the described values it names (printerStatus and deviceStatus, the
version lists). A text that holds a character outside printable ASCII (a line break, say) is
answered as an octet string in hex, since pass_persist carries values by line.
"""

import json
import os
import shlex
import sys

ENTERPRISE = ".1.3.6.1.4.1.99990"
PRINTER_STATUS = ".1.3.6.1.2.1.25.3.5.1.1.1"


def arcs(oid):
    return tuple(int(a) for a in oid.strip(".").split(".") if a != "")


def load(description, name):
    with open(description, encoding="utf-8") as f:
        devices = json.load(f)["devices"]
    for device in devices:
        if device["name"] == name:
            return device
    raise SystemExit("korva_mib.py: no device %r in %s" % (name, description))


def sys_object_id(device):
    """The device's sysObjectID: the products arc, the length of the model name, then one
    arc per character."""
    model = device["model"].encode("ascii")
    return ENTERPRISE + ".3.%d." % len(model) + ".".join(str(c) for c in model)


def text(value):
    """A text value as pass_persist takes it: as it is when it is printable ASCII, else its
    bytes (UTF-8) in hex."""
    if all(" " <= c <= "~" for c in value):
        return ("string", value)
    return ("octet", " ".join("%02X" % b for b in value.encode("utf-8")))


def objects(device, overrides):
    device = dict(device, **overrides)
    rows = {}
    for n, version in enumerate(device.get("nicVersions", []), 1):
        rows[ENTERPRISE + ".1.1.1.2.%d" % n] = text(version["Desc"])
        rows[ENTERPRISE + ".1.1.1.3.%d" % n] = text(version["Number"])
    if "p9100SettingEnable" in device:
        rows[ENTERPRISE + ".1.2.0"] = ("integer", str(device["p9100SettingEnable"]))
    if "protocolCapability" in device:
        rows[ENTERPRISE + ".1.3.0"] = ("integer", str(device["protocolCapability"]))
    for n, version in enumerate(device.get("printerVersions", []), 1):
        rows[ENTERPRISE + ".2.1.1.2.%d" % n] = text(version["Desc"])
        rows[ENTERPRISE + ".2.1.1.3.%d" % n] = text(version["Number"])
        rows[ENTERPRISE + ".2.1.1.4.%d" % n] = ("octet", version["Attr"])
    if "deviceStatus" in device:
        rows[ENTERPRISE + ".2.2.0"] = text(device["deviceStatus"])
    if "printerStatus" in device:
        rows[PRINTER_STATUS] = ("integer", str(device["printerStatus"]))
    return rows


def overrides(description):
    path = os.path.join(os.path.dirname(os.path.abspath(description)), "STATUS")
    try:
        with open(path, encoding="utf-8") as f:
            return json.load(f)
    except (OSError, ValueError):
        return {}


def answer(command, oid, rows):
    """The lines snmpd expects for a get or a getnext of oid."""
    if command == "get":
        found = oid if oid in rows else None
    else:
        later = sorted((o for o in rows if arcs(o) > arcs(oid)), key=arcs)
        found = later[0] if later else None
    if found is None:
        return "NONE\n"
    kind, value = rows[found]
    return "%s\n%s\n%s\n" % (found, kind, value)


def program(folder, description, name):
    """Writes the program that starts this script on the device into FOLDER; answers its path."""
    if any(c.isspace() for c in folder):
        raise SystemExit("korva_mib.py: snmpd cannot start a program in %r: its path holds blanks" % folder)
    python = "/usr/bin/python3" if os.path.exists("/usr/bin/python3") else sys.executable
    words = [python, os.path.abspath(__file__), os.path.abspath(description), name]
    path = os.path.join(os.path.abspath(folder), "korva-mib-" + "".join(c if c.isalnum() else "_" for c in name))
    with open(path, "w") as f:
        f.write("#!/bin/sh\nexec %s\n" % " ".join(shlex.quote(w) for w in words))
    os.chmod(path, 0o755)
    return path


def config(description, name, device, folder):
    """The snmpd.conf lines that serve the device: its sysObjectID and the two subtrees."""
    command = program(folder, description, name)
    return ("sysobjectid %s\n" % sys_object_id(device) +
            "pass_persist %s %s\n" % (ENTERPRISE, command) +
            "pass_persist -p 1 %s %s\n" % (PRINTER_STATUS[:-2], command))


def main(argv):
    if len(argv) not in (3, 5) or (len(argv) == 5 and argv[3] != "--config"):
        raise SystemExit("usage: korva_mib.py DESCRIPTION DEVICE [--config FOLDER]")
    description, name = argv[1], argv[2]
    device = load(description, name)
    if len(argv) == 5:
        sys.stdout.write(config(description, name, device, argv[4]))
        return
    while True:
        command = sys.stdin.readline()
        if not command:
            return
        command = command.strip()
        if command == "PING":
            sys.stdout.write("PONG\n")
        elif command in ("get", "getnext"):
            oid = sys.stdin.readline().strip()
            sys.stdout.write(answer(command, oid, objects(device, overrides(description))))
        elif command == "set":
            sys.stdin.readline()
            sys.stdin.readline()
            sys.stdout.write("not-writable\n")
        sys.stdout.flush()


if __name__ == "__main__":
    main(sys.argv)
