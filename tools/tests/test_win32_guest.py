"""Tests of tools/win32-guest's own logic: the choice of road tests within the time left, the
cache key of the guest, the order of its kernel modules, the time-outs it stretches; and of
cmake/wine-prefix.sh's prefix made from a template."""

import os
import subprocess
import sys
import tempfile
import types
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
TOOL = os.path.normpath(os.path.join(HERE, "..", "win32-guest"))
PREFIX_SCRIPT = os.path.normpath(os.path.join(HERE, "..", "..", "cmake", "wine-prefix.sh"))


def load_tool():
    sys.dont_write_bytecode = True
    module = types.ModuleType("win32_guest")
    module.__file__ = TOOL
    with open(TOOL) as f:
        exec(compile(f.read(), TOOL, "exec"), module.__dict__)
    return module


guest = load_tool()
ROADS = [("A", 600, None), ("B", 300, "f"), ("C", 200, "f"), ("D", 100, None)]
FIXTURES = {"f": 100}


class Choice(unittest.TestCase):
    def test_cases(self):
        cases = [
            # seconds left, speed: chosen, left out
            (10000, 1.0, ["A", "B", "C", "D"], []),
            (1300, 1.0, ["A", "B", "C", "D"], []),
            (1299, 1.0, ["A", "B", "C"], ["D"]),
            (1000, 1.0, ["A", "B"], ["C", "D"]),  # B brings its fixture
            (999, 1.0, ["A", "C"], ["B", "D"]),  # B does not fit, C does, with the fixture
            (599, 1.0, ["B", "D"], ["A", "C"]),  # the first does not fit, others after it do
            (99, 1.0, [], ["A", "B", "C", "D"]),
            (1300, 2.0, ["A"], ["B", "C", "D"]),  # a machine half as fast
            (650, 0.5, ["A", "B", "C", "D"], []),
            (float("inf"), 3.0, ["A", "B", "C", "D"], []),
        ]
        for seconds, speed, chosen, skipped in cases:
            self.assertEqual((chosen, skipped), guest.choose(ROADS, FIXTURES, seconds, speed), (seconds, speed))

    def test_the_roads_are_the_shipped_programs_tests(self):
        names = [name for name, _, _ in guest.ROADS]
        self.assertEqual(["TarvickTest", "RunUpdaterAppTest", "SelvaneScreenshot"], names[:3])
        self.assertEqual(len(names), len(set(names)))
        self.assertTrue(all(f is None or f in guest.FIXTURES for _, _, f in guest.ROADS))
        self.assertEqual("^(TarvickTest|RunUpdaterAppTest)$", guest.roads_regex(names[:2]))


class CacheKey(unittest.TestCase):
    def test_the_key_follows_every_input(self):
        with tempfile.TemporaryDirectory() as folder:
            init, helper = os.path.join(folder, "init"), os.path.join(folder, "helper.c")
            for path in (init, helper):
                with open(path, "w") as f:
                    f.write("one\n")
            packages = ["linux-image-6.1.0-1-amd64=6.1.1-1", "busybox-static=1:1.35.0-4"]
            key = guest.guest_key(packages, [init, helper])
            self.assertEqual(key, guest.guest_key(list(reversed(packages)), [helper, init]))
            self.assertNotEqual(key, guest.guest_key(["linux-image-6.1.0-1-amd64=6.1.1-2", packages[1]],
                                                     [init, helper]))
            self.assertNotEqual(key, guest.guest_key(packages, [init]))
            with open(helper, "w") as f:
                f.write("two\n")
            self.assertNotEqual(key, guest.guest_key(packages, [init, helper]))


class Modules(unittest.TestCase):
    def test_each_module_after_those_it_needs_and_once(self):
        with tempfile.TemporaryDirectory() as folder:
            needs = {"9p": "9pnet,netfs", "9pnet_virtio": "virtio,9pnet", "9pnet": "", "netfs": "",
                     "virtio": "", "overlay": ""}
            files = {}
            for name, depends in needs.items():
                files[name] = os.path.join(folder, name + ".ko")
                with open(files[name], "wb") as f:
                    f.write(b"\x7fELF\0license=GPL\0depends=" + depends.encode() + b"\0vermagic=6.1\0")
            order = [n for n, _ in guest.module_order(["9pnet_virtio", "9p", "overlay"], files.get)]
            self.assertEqual(sorted(needs), sorted(order))
            for name, depends in needs.items():
                for dep in filter(None, depends.split(",")):
                    self.assertLess(order.index(dep), order.index(name), (dep, name))
            with self.assertRaises(guest.Failure):
                guest.module_order(["absent"], files.get)


class Timeouts(unittest.TestCase):
    def test_every_test_file_of_the_build_and_no_prefix(self):
        with tempfile.TemporaryDirectory() as build:
            os.makedirs(os.path.join(build, "checker"))
            os.makedirs(os.path.join(build, "wineprefix", "dosdevices"))
            # A prefix's drive z: is the root: a walk that followed it would never end.
            os.symlink("/", os.path.join(build, "wineprefix", "dosdevices", "z:"))
            os.symlink("/", os.path.join(build, "checker", "loop"))
            text = ('set_tests_properties([=[T]=] PROPERTIES ENVIRONMENT "A=1;RN_TEST_EVENT_TIMEOUT=30000" '
                    'TIMEOUT "420" LABELS "network")\n')
            for path in ("CTestTestfile.cmake", "checker/CTestTestfile.cmake", "wineprefix/CTestTestfile.cmake"):
                with open(os.path.join(build, path), "w") as f:
                    f.write(text)
            guest.scale_timeouts(build, 10)
            # The tests' own waits follow RN_TEST_WAIT_SCALE: their bound stays as the build gives it.
            for path, timeout, wait in (("CTestTestfile.cmake", "4200", "30000"),
                                        ("checker/CTestTestfile.cmake", "4200", "30000"),
                                        ("wineprefix/CTestTestfile.cmake", "420", "30000")):
                with open(os.path.join(build, path)) as f:
                    text = f.read()
                self.assertIn('TIMEOUT "%s" LABELS' % timeout, text, path)
                self.assertIn('"A=1;RN_TEST_EVENT_TIMEOUT=%s"' % wait, text, path)


class PrefixTemplate(unittest.TestCase):
    def test_a_missing_prefix_is_a_copy_of_the_template(self):
        with tempfile.TemporaryDirectory() as folder:
            template = os.path.join(folder, "template")
            os.makedirs(os.path.join(template, "drive_c", "windows", "syswow64"))
            os.makedirs(os.path.join(template, "dosdevices"))
            os.symlink("../drive_c", os.path.join(template, "dosdevices", "c:"))
            for name, text in (("system.reg", "WINE REGISTRY Version 2\n"),
                               ("drive_c/windows/syswow64/kernel32.dll", "MZ")):
                with open(os.path.join(template, name), "w") as f:
                    f.write(text)
            prefix = os.path.join(folder, "build", "wineprefix")
            env = dict(os.environ, RN_WINE_PREFIX_TEMPLATE=template, RN_WINE32_LOADER="/bin/true")
            done = subprocess.run(["sh", PREFIX_SCRIPT, "make", prefix], capture_output=True, text=True, env=env)
            self.assertEqual((0, "made\n"), (done.returncode, done.stdout), done.stderr)
            self.assertEqual("../drive_c", os.readlink(os.path.join(prefix, "dosdevices", "c:")))
            with open(os.path.join(prefix, "drive_c/windows/syswow64/kernel32.dll")) as f:
                self.assertEqual("MZ", f.read())
            # A prefix that is there is kept.
            done = subprocess.run(["sh", PREFIX_SCRIPT, "make", prefix], capture_output=True, text=True, env=env)
            self.assertEqual((0, ""), (done.returncode, done.stdout), done.stderr)


if __name__ == "__main__":
    unittest.main()
