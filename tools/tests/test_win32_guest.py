"""Tests of tools/win32-guest's own logic: the choice of road tests within the time left, the
cache key of the guest, its cache shared by runs, the order of its kernel modules, the
time-outs it stretches, the folders it keeps; a boot of the guest for a checkout under /tmp;
and of cmake/wine-prefix.sh's prefix made from a template."""

import contextlib
import io
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile
import time
import types
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
TOOL = os.path.normpath(os.path.join(HERE, "..", "win32-guest"))
PREFIX_SCRIPT = os.path.normpath(os.path.join(HERE, "..", "..", "cmake", "wine-prefix.sh"))


def load_tool(path=TOOL):
    sys.dont_write_bytecode = True
    module = types.ModuleType("win32_guest")
    module.__file__ = path
    with open(path) as f:
        exec(compile(f.read(), path, "exec"), module.__dict__)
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


making = guest.making


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        f.write(text)


class CacheKey(unittest.TestCase):
    def test_the_key_follows_every_input(self):
        with tempfile.TemporaryDirectory() as folder:
            init, helper = os.path.join(folder, "init"), os.path.join(folder, "helper.c")
            for path in (init, helper):
                write(path, "one\n")
            packages = ["linux-image-6.1.0-1-amd64=6.1.1-1", "busybox-static=1:1.35.0-4"]
            compiler = ["gcc-mingw-w64-x86-64-posix=12.2.0-14", "mingw-w64-common=10.0.0-3"]
            key = making.guest_key(packages, [init, helper], compiler, "max")
            self.assertEqual(key, making.guest_key(list(reversed(packages)), [helper, init],
                                                   list(reversed(compiler)), "max"))
            others = [
                (["linux-image-6.1.0-1-amd64=6.1.1-2", packages[1]], [init, helper], compiler, "max"),
                (packages, [init], compiler, "max"),
                (packages, [init, helper], ["gcc-mingw-w64-x86-64-posix=12.2.0-15", compiler[1]], "max"),
                (packages, [init, helper], compiler, "max,-smap"),
            ]
            for other in others:
                self.assertNotEqual(key, making.guest_key(*other), other)
            write(helper, "two\n")
            self.assertNotEqual(key, making.guest_key(packages, [init, helper], compiler, "max"))

    def test_the_guest_s_own_making_is_one_of_its_inputs(self):
        names = [os.path.basename(p) for p in making.inputs()]
        self.assertIn("make_guest.py", names)
        self.assertIn("init", names)
        self.assertIn("wow64-install.c", names)

    @unittest.skipUnless(shutil.which(making.COMPILER), "no mingw-w64 compiler")
    def test_the_helper_s_headers_are_read_from_a_source_whose_path_holds_blanks(self):
        # The compiler's make rule escapes the blanks; the key must not hold pieces of the path.
        with tempfile.TemporaryDirectory(prefix="Korva Src (x86) J\u00fcrgen #1 ") as folder:
            source = os.path.join(folder, "wow64-install.c")
            shutil.copy(making.HELPER_SOURCE, source)
            files = making.dependencies(source)
            self.assertEqual(source, files[0])
            self.assertTrue(any(f.endswith("/windows.h") for f in files), files)
            self.assertEqual([], [f for f in files if not os.path.isfile(f)])

    @unittest.skipUnless(shutil.which("dpkg-query"), "no dpkg")
    def test_the_compiler_by_its_packages_or_its_bytes(self):
        with tempfile.TemporaryDirectory() as folder:
            loose = os.path.join(folder, "cc1")
            write(loose, "one")
            packaged = "/usr/bin/dpkg"
            first = making.compiler_identity([packaged, loose])
            self.assertEqual(2, len(first), first)
            self.assertTrue(first[0].startswith("/") and first[1].startswith("dpkg="), first)
            write(loose, "two")
            self.assertNotEqual(first, making.compiler_identity([packaged, loose]))
            os.remove(loose)
            self.assertIn(loose + "=absent", making.compiler_identity([packaged, loose]))


class Cache(unittest.TestCase):
    """The cache's folders as runs make, hold and delete them."""

    def setUp(self):
        self.cache = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.cache, True)
        self.held = list(making.HELD)
        self.addCleanup(self.release)

    def release(self):
        for fd in making.HELD[len(self.held):]:
            os.close(fd)
        del making.HELD[len(self.held):]

    def guest(self, name, lock=True):
        folder = os.path.join(self.cache, name)
        write(os.path.join(folder, "ready"), "made\n")
        if lock:
            write(os.path.join(folder, "lock"), "")
        return folder

    def hold(self, folder):
        """Another run's hold on FOLDER."""
        fd = making.lock_folder(folder)
        self.addCleanup(os.close, fd)
        return fd

    def build(self, calls):
        def build(scratch, out):
            calls.append(out)
            write(os.path.join(out, "vmlinuz"), "kernel")
            write(os.path.join(out, "ready"), "made\n")
        return build

    def test_a_ready_guest_is_held_and_the_unheld_others_deleted(self):
        mine = self.guest("k1")
        held = self.guest("k0")
        unheld = self.guest("k2")
        old = self.guest("k3", lock=False)  # of a run before there were locks
        self.hold(held)
        calls = []
        self.assertEqual(mine, making.held_guest(self.cache, "k1", self.build(calls)))
        self.assertEqual([], calls)
        self.assertEqual([True, True, False, False], [os.path.isdir(p) for p in (mine, held, unheld, old)])
        # Another run, of another key, leaves what this one holds.
        making.held_guest(self.cache, "k4", self.build(calls))
        self.assertTrue(os.path.isdir(mine))
        self.assertTrue(os.path.isdir(held))

    def test_what_killed_makers_left_goes_and_what_makers_at_work_hold_stays(self):
        at_work = os.path.join(self.cache, "making-atwork")
        write(os.path.join(at_work, "lock"), "")
        self.hold(at_work)
        killed = os.path.join(self.cache, "making-killed")
        write(os.path.join(killed, "lock"), "")
        starting = os.path.join(self.cache, "making-starting")
        os.makedirs(starting)
        long_ago = os.path.join(self.cache, "making-longago")
        os.makedirs(long_ago)
        hour = time.time() - making.UNLOCKED_MAKING_AGE - 60
        os.utime(long_ago, (hour, hour))
        calls = []
        folder = making.held_guest(self.cache, "k1", self.build(calls))
        self.assertEqual(1, len(calls))
        self.assertTrue(making.ready(folder))
        self.assertFalse(os.path.exists(os.path.join(folder, "scratch")))
        self.assertEqual([True, False, True, False], [os.path.isdir(p) for p in (at_work, killed, starting, long_ago)])
        self.assertEqual(["k1", "making-atwork", "making-starting"], sorted(os.listdir(self.cache)))

    def test_a_guest_made_meanwhile_by_another_run_is_used(self):
        calls = []

        def build(scratch, out):
            self.build(calls)(scratch, out)
            self.guest("k1")  # the other run's, renamed into place first

        folder = making.held_guest(self.cache, "k1", build)
        self.assertEqual(1, len(calls))
        self.assertEqual(["k1"], os.listdir(self.cache))
        self.assertFalse(os.path.exists(os.path.join(folder, "vmlinuz")))

    def test_a_guest_deleted_before_its_hold_is_made_again(self):
        mine = self.guest("k1")
        real = making.lock_folder
        calls = []

        def late(folder, exclusive=False, wait=True):
            # Another run deletes the folder between the look and the hold, once.
            if folder == mine and not calls:
                shutil.rmtree(mine)
                calls.append("deleted")
            return real(folder, exclusive, wait)

        making.lock_folder = late
        self.addCleanup(setattr, making, "lock_folder", real)
        self.assertEqual(mine, making.held_guest(self.cache, "k1", self.build(calls)))
        self.assertEqual(2, len(calls))
        self.assertTrue(os.path.exists(os.path.join(mine, "vmlinuz")))

    def test_a_failed_making_leaves_nothing(self):
        def build(scratch, out):
            raise making.Failure("no packages")

        with self.assertRaises(making.Failure):
            making.held_guest(self.cache, "k1", build)
        self.assertEqual([], os.listdir(self.cache))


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
            order = [n for n, _ in making.module_order(["9pnet_virtio", "9p", "overlay"], files.get)]
            self.assertEqual(sorted(needs), sorted(order))
            for name, depends in needs.items():
                for dep in filter(None, depends.split(",")):
                    self.assertLess(order.index(dep), order.index(name), (dep, name))
            with self.assertRaises(making.Failure):
                making.module_order(["absent"], files.get)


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


class KeptPaths(unittest.TestCase):
    def test_what_lies_below_the_guest_s_own_folders(self):
        cases = [
            # the checkout and its build: what the guest keeps of the machine's
            (["/work/rn", "/work/rn/build/win32"], []),
            (["/tmp/rn", "/tmp/rn/build/win32"], ["/tmp/rn"]),
            (["/tmp", "/tmp/build/win32"], ["/tmp"]),
            (["/tmpx/rn", "/tmpx/rn/build/win32"], []),
            (["/run/ci/rn", "/dev/shm/build"], ["/dev/shm/build", "/run/ci/rn"]),
            (["/work/rn", "/tmp/builds/win32"], ["/tmp/builds/win32"]),
        ]
        for paths, kept in cases:
            self.assertEqual(kept, guest.kept_paths(paths), paths)

    def test_links_are_followed(self):
        with tempfile.TemporaryDirectory(dir="/tmp") as folder:
            os.symlink(folder, os.path.join(folder, "link"))
            self.assertEqual([os.path.realpath(folder)],
                             guest.kept_paths(["/work/rn", os.path.join(folder, "link")], hidden=("/tmp",)))


@unittest.skipUnless(shutil.which("qemu-system-x86_64") and os.geteuid() == 0, "no qemu, or not root")
class GuestFromTmp(unittest.TestCase):
    """The guest booted for a checkout under /tmp, its guest files in a cache under /tmp:
    it works in the checkout and its build, and /tmp is otherwise its own."""

    def test_the_checkout_its_build_and_the_helper_are_there(self):
        # A path that qemu's options (commas) and the shell (blanks, brackets) must both take.
        with tempfile.TemporaryDirectory(prefix="rn-guest-test- Korva Src (x86),J\u00fcrgen-", dir="/tmp") as clone:
            tools = os.path.join(clone, "tools")
            shutil.copytree(os.path.dirname(guest.GUEST_FILES), tools,
                            ignore=shutil.ignore_patterns("tests", "__pycache__", "demo"))
            write(os.path.join(clone, "marker"), "the checkout\n")
            copy = load_tool(os.path.join(tools, "win32-guest"))
            self.assertEqual(clone, copy.ROOT)
            build = os.path.join(clone, "build", "win32")
            job = os.path.join(build, "guest")
            os.makedirs(job)
            made = copy.making.make_guest(copy.CPU)
            cache = os.path.join(clone, "cache", os.path.basename(made))
            shutil.copytree(made, cache)
            with tempfile.NamedTemporaryFile(dir="/tmp", prefix="rn-guest-test-host-") as host_file:
                script = "; ".join([
                    "set -e",
                    "test \"$(pwd)\" = %s" % shlex.quote(clone),
                    "cat marker",
                    "echo written >%s && cat %s" % ((shlex.quote(os.path.join(build, "written")),) * 2),
                    "test -f /rn-job/wow64-install.exe && echo helper",
                    "test ! -e %s && echo own-tmp" % host_file.name,
                    # The tests' peers on loopback.
                    "python3 -c 'import socket; s = socket.create_server((\"127.0.0.1\", 0)); "
                    "socket.create_connection(s.getsockname())' && echo loopback",
                    # A datagram to the limited broadcast is refused, as on a machine on a network.
                    "python3 -c 'import socket; socket.socket(socket.AF_INET, socket.SOCK_DGRAM)"
                    ".sendto(b\"x\", (\"255.255.255.255\", 9))' 2>&1 | grep -o PermissionError",
                ])
                copy.prepare_job(job, copy.ROOT, build, cache, script)
                with contextlib.redirect_stdout(io.StringIO()):
                    code = copy.boot(cache, job, 2, time.time() + 600)
            with open(os.path.join(job, "output.log")) as f:
                said = f.read().replace("\r\n", "\n")
            self.assertEqual((0, "the checkout\nwritten\nhelper\nown-tmp\nloopback\nPermissionError\n"),
                             (code, said))
            # What the guest wrote stays in its memory.
            self.assertFalse(os.path.exists(os.path.join(build, "written")))


class Order(unittest.TestCase):
    def test_the_roads_start_in_their_order(self):
        with tempfile.TemporaryDirectory() as build:
            write(os.path.join(build, "CTestTestfile.cmake"), 'add_test([=[A]=] "a")\nsubdirs("checker")\n')
            write(os.path.join(build, "checker", "CTestTestfile.cmake"),
                  'add_test([=[C]=] "c")\nadd_test([=[B]=] "b")\nadd_test([=[X]=] "x")\n')
            guest.in_order(build, ["B", "A", "C"])
            costs = {}
            for path in guest.test_files(build):
                with open(path) as f:
                    for name, cost in re.findall(r"set_tests_properties\(\[=\[(\w+)\]=\] PROPERTIES COST (\d+)\)",
                                                 f.read()):
                        costs[name] = int(cost)
            self.assertEqual(["B", "A", "C"], sorted(costs, key=costs.get, reverse=True))

    @unittest.skipUnless(shutil.which("ctest"), "no ctest")
    def test_ctest_starts_them_so(self):
        with tempfile.TemporaryDirectory() as build:
            # Q and Q2 need a fixture each, S none: CTest puts them a level deeper than S, so that
            # they (and P) would start before it once the two setups are under way.
            names = ["P", "Q", "Q2", "S", "F", "G", "H", "I"]
            lines = "".join('add_test([=[%s]=] "true")\n' % n for n in names)
            lines += "".join('set_tests_properties([=[%s]=] PROPERTIES %s "%s")\n' % row for row in [
                ("F", "FIXTURES_SETUP", "f"), ("G", "FIXTURES_CLEANUP", "f"), ("Q", "FIXTURES_REQUIRED", "f"),
                ("H", "FIXTURES_SETUP", "h"), ("I", "FIXTURES_CLEANUP", "h"), ("Q2", "FIXTURES_REQUIRED", "h")])
            write(os.path.join(build, "CTestTestfile.cmake"), lines)
            guest.in_order(build, ["S", "Q", "Q2"])
            done = subprocess.run(["ctest", "--test-dir", build, "-j", "2"], check=True, capture_output=True, text=True)
            started = re.findall(r"Start +\d+: (\S+)", done.stdout)
            self.assertEqual(["F", "H", "S", "Q", "Q2", "P"], started[:6])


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
            # The libraries are the template's own files; what a prefix writes is its own.
            def same(name):
                return os.stat(os.path.join(template, name)).st_ino == os.stat(os.path.join(prefix, name)).st_ino
            self.assertTrue(same("drive_c/windows/syswow64/kernel32.dll"))
            self.assertFalse(same("system.reg"))
            # A prefix that is there is kept.
            done = subprocess.run(["sh", PREFIX_SCRIPT, "make", prefix], capture_output=True, text=True, env=env)
            self.assertEqual((0, ""), (done.returncode, done.stdout), done.stderr)


if __name__ == "__main__":
    unittest.main()
