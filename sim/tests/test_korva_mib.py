"""Self-tests of the Korva MIB script: the pass_persist dialogue as snmpd speaks it."""

import json
import os
import subprocess
import sys
import tempfile
import unittest

SIM_DIR = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SCRIPT = os.path.join(SIM_DIR, "korva_mib.py")
DESCRIPTION = os.path.join(SIM_DIR, "devices", "korva-mib.json")
E = ".1.3.6.1.4.1.99990"


class KorvaMibTest(unittest.TestCase):
    def start(self, description=DESCRIPTION):
        proc = subprocess.Popen([sys.executable, SCRIPT, description, "mfp"], stdin=subprocess.PIPE,
                                stdout=subprocess.PIPE, text=True)
        self.addCleanup(proc.wait)
        self.addCleanup(proc.stdin.close)
        return proc

    def ask(self, proc, *lines):
        proc.stdin.write("".join(line + "\n" for line in lines))
        proc.stdin.flush()
        first = proc.stdout.readline().strip()
        if first in ("NONE", "PONG", "not-writable"):
            return first
        return (first, proc.stdout.readline().strip(), proc.stdout.readline().strip())

    def test_a_walk_of_the_enterprise_arc_answers_every_object_in_order_then_none(self):
        proc = self.start()
        self.assertEqual("PONG", self.ask(proc, "PING"))
        walked, oid = [], E
        while True:
            got = self.ask(proc, "getnext", oid)
            if got == "NONE" or not got[0].startswith(E + "."):
                break
            walked.append(got)
            oid = got[0]
        self.assertEqual((E + ".1.1.1.2.1", "string", "NIC"), walked[0])
        self.assertIn((E + ".2.1.1.4.1", "octet", "40"), walked)
        self.assertEqual((E + ".2.2.0", "string", "@ZCL ANSWER STATUS=0x03E9"), walked[-1])
        # The numeric order of the arcs, not the text order: .1.3.0 before .2.1.
        self.assertEqual(sorted(walked, key=lambda row: [int(a) for a in row[0].strip(".").split(".")]), walked)

    def test_gets_answer_exact_objects_only_and_sets_are_refused(self):
        proc = self.start()
        self.assertEqual((".1.3.6.1.2.1.25.3.5.1.1.1", "integer", "3"),
                         self.ask(proc, "get", ".1.3.6.1.2.1.25.3.5.1.1.1"))
        self.assertEqual("NONE", self.ask(proc, "get", E + ".1.1.1.2"))
        self.assertEqual("not-writable", self.ask(proc, "set", E + ".1.2.0", "integer 0"))

    def test_a_status_file_beside_the_description_changes_the_device_at_once(self):
        folder = tempfile.TemporaryDirectory()
        self.addCleanup(folder.cleanup)
        description = os.path.join(folder.name, "mib.json")
        with open(DESCRIPTION) as source, open(description, "w") as target:
            target.write(source.read())
        proc = self.start(description)
        with open(os.path.join(folder.name, "STATUS"), "w") as f:
            json.dump({"printerStatus": 4, "deviceStatus": "@ZCL ANSWER STATUS=0x0FA6"}, f)
        self.assertEqual("4", self.ask(proc, "get", ".1.3.6.1.2.1.25.3.5.1.1.1")[2])
        self.assertEqual("@ZCL ANSWER STATUS=0x0FA6", self.ask(proc, "get", E + ".2.2.0")[2])
        # The version lists too; a text that is not printable ASCII travels in hex.
        with open(os.path.join(folder.name, "STATUS"), "w") as f:
            json.dump({"printerVersions": [{"Desc": "Firmware", "Number": "2.20\r\nX=1", "Attr": "40"}]}, f)
        self.assertEqual((E + ".2.1.1.3.1", "octet", "32 2E 32 30 0D 0A 58 3D 31"),
                         self.ask(proc, "get", E + ".2.1.1.3.1"))
        self.assertEqual("NONE", self.ask(proc, "get", E + ".2.1.1.3.2"))
        self.assertEqual((E + ".2.2.0", "string", "@ZCL ANSWER STATUS=0x03E9"), self.ask(proc, "get", E + ".2.2.0"))

    def config(self, description, folder):
        return subprocess.run([sys.executable, SCRIPT, description, "mfp", "--config", folder],
                              capture_output=True, text=True)

    def test_the_configuration_names_the_model_in_the_sysobjectid(self):
        with tempfile.TemporaryDirectory() as folder:
            out = self.config(DESCRIPTION, folder).stdout
        model = "KORVA MX-4200"
        self.assertIn("sysobjectid %s.3.%d.%s\n" % (E, len(model), ".".join(str(ord(c)) for c in model)), out)
        self.assertIn("pass_persist -p 1 .1.3.6.1.2.1.25.3.5.1.1 ", out)

    def test_the_configured_command_starts_the_script_from_a_path_with_blanks(self):
        # snmpd splits a pass_persist command at every blank and quotes nothing: the command is
        # a program in the folder given, which starts the script on the description wherever
        # the two lie.
        with tempfile.TemporaryDirectory() as programs, \
                tempfile.TemporaryDirectory(prefix="Korva Src (x86) J\u00fcrgen 'it' ") as place:
            description = os.path.join(place, "mib.json")
            with open(DESCRIPTION) as source, open(description, "w") as target:
                target.write(source.read())
            with open(os.path.join(place, "STATUS"), "w") as f:
                json.dump({"printerStatus": 4}, f)
            out = self.config(description, programs).stdout
            commands = {line.split()[-1] for line in out.splitlines() if line.startswith("pass_persist ")}
            self.assertEqual(1, len(commands), out)
            proc = subprocess.Popen([commands.pop()], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
            self.addCleanup(proc.wait)
            self.addCleanup(proc.stdin.close)
            self.assertEqual("PONG", self.ask(proc, "PING"))
            self.assertEqual("4", self.ask(proc, "get", ".1.3.6.1.2.1.25.3.5.1.1.1")[2])
            refused = self.config(description, place)
            self.assertNotEqual(0, refused.returncode)
            self.assertIn("blanks", refused.stderr)


if __name__ == "__main__":
    unittest.main()
