"""Tests of cmake/wine32-probe.sh, which tells whether this machine can run Wine's 32-bit
loader, and of its users cmake/wine-prefix.sh and cmake/wine-test.sh, on stand-in loaders:
a missing file, an ELF file the kernel refuses, scripts that succeed or fail."""

import os
import struct
import subprocess
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
CMAKE = os.path.normpath(os.path.join(HERE, "..", "..", "cmake"))
PROBE = os.path.join(CMAKE, "wine32-probe.sh")

CAN_RUN, NOT_INSTALLED, KERNEL_REFUSES, PREFIX_WITHOUT_32, LOADER_FAILS = 0, 3, 4, 5, 6


def foreign_elf():
    """An ELF executable's header for a machine type no kernel runs nor binfmt_misc maps to
    an emulator: execve refuses it with ENOEXEC, as a kernel without IA-32 emulation refuses
    Wine's i386 loader."""
    ident = b"\x7fELF" + bytes([1, 1, 1]) + bytes(9)
    return ident + struct.pack("<HHIIIIIHHHHHH", 2, 0x7A7A, 1, 0, 52, 0, 0, 52, 32, 0, 40, 0, 0)


class Stand(object):
    """A folder with stand-in loaders and prefixes."""

    def __init__(self, folder):
        self.folder = folder

    def file(self, name, content, mode=0o755):
        path = os.path.join(self.folder, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(content.encode() if isinstance(content, str) else content)
        os.chmod(path, mode)
        return path

    def prefix(self, with_32_bit):
        path = os.path.join(self.folder, "prefix")
        self.file("prefix/system.reg", "WINE REGISTRY Version 2\n", 0o644)
        os.makedirs(os.path.join(path, "drive_c", "windows", "syswow64"), exist_ok=True)
        if with_32_bit:
            self.file("prefix/drive_c/windows/syswow64/kernel32.dll", "MZ", 0o644)
        return path


def run(script, args, loader, **env):
    environment = dict(os.environ, RN_WINE32_LOADER=loader, **env)
    done = subprocess.run(["sh", script] + args, capture_output=True, text=True, env=environment)
    return done.returncode, done.stdout + done.stderr


class Wine32Probe(unittest.TestCase):
    def setUp(self):
        self.temp = tempfile.TemporaryDirectory()
        self.stand = Stand(self.temp.name)
        self.runs = self.stand.file("wine", "#!/bin/sh\necho 'wine-8.0 (stand-in)'\n")

    def tearDown(self):
        self.temp.cleanup()

    def test_outcomes(self):
        s = self.stand
        refused = s.file("elf/wine", foreign_elf())
        cases = [
            # loader, prefix, outcome, words of its line
            (os.path.join(self.temp.name, "missing"), None, NOT_INSTALLED, "not installed"),
            (refused, None, KERNEL_REFUSES, "kernel refuses to run i386 programs"),
            (refused, s.prefix(with_32_bit=False), KERNEL_REFUSES, "Exec format error"),
            (self.runs, None, CAN_RUN, "runs: wine-8.0 (stand-in)"),
            (self.runs, s.prefix(with_32_bit=True), CAN_RUN, "runs"),
            (self.runs, os.path.join(self.temp.name, "no-prefix-yet"), CAN_RUN, "runs"),
            (s.file("fails", "#!/bin/sh\necho 'wine: broken' >&2\nexit 1\n"), None, LOADER_FAILS, "exited 1: wine: broken"),
            # A script's exit 126 is no kernel's refusal of an ELF file.
            (s.file("script126", "#!/bin/sh\necho 'Exec format error'\nexit 126\n"), None, LOADER_FAILS, "exited 126"),
        ]
        for loader, prefix, outcome, words in cases:
            with self.subTest(loader=os.path.basename(loader), prefix=prefix):
                code, out = run(PROBE, [prefix] if prefix else [], loader)
                self.assertEqual(outcome, code, out)
                self.assertIn(words, out)
                self.assertEqual(1, len(out.splitlines()), out)

    def test_a_prefix_without_the_32_bit_system(self):
        prefix = self.stand.prefix(with_32_bit=False)
        code, out = run(PROBE, [prefix], self.runs)
        self.assertEqual(PREFIX_WITHOUT_32, code, out)
        self.assertIn("%s was made without the 32-bit Wine" % prefix, out)

    def test_the_prefix_script_keeps_a_prefix_where_the_loader_cannot_run(self):
        # Every prefix on such a kernel has an empty syswow64: none is remade.
        prefix = self.stand.prefix(with_32_bit=False)
        refused = self.stand.file("elf/wine", foreign_elf())
        code, out = run(os.path.join(CMAKE, "wine-prefix.sh"), ["make", prefix], refused)
        self.assertEqual(0, code, out)
        self.assertEqual("", out)
        self.assertTrue(os.path.isfile(os.path.join(prefix, "system.reg")))

    def test_the_test_runner_says_why_a_32_bit_run_failed(self):
        refused = self.stand.file("elf/wine", foreign_elf())
        program = self.stand.file("Program.exe", "MZ")
        code, out = run(os.path.join(CMAKE, "wine-test.sh"), [refused, program], refused)
        self.assertEqual(126, code, out)
        self.assertIn("wine-test.sh: this machine's kernel refuses to run i386 programs", out)
        # Through another loader, the 32-bit loader's state is not the reason.
        silent = self.stand.file("wine64", "#!/bin/sh\nexit 0\n")
        code, out = run(os.path.join(CMAKE, "wine-test.sh"), [silent, program], refused)
        self.assertEqual(1, code, out)
        self.assertNotIn("kernel", out)


if __name__ == "__main__":
    unittest.main()
