"""The making of tools/win32-guest's guest, and its cache. This file is one of the guest's
inputs: the cache key covers every file of this folder (this one with its steps, init, the
WoW64 helper's source), the kernel and busybox packages, the module list, the CPU and the
packages of the compiler that builds the helper, so that a change to any of them makes the
guest again.

The cache (RN_GUEST_CACHE) holds one folder per key and the making-* folders of makers at
work. A run holds a shared lock on its folder's lock file while it makes or uses it; a folder
is deleted only by whoever gets its lock exclusively, so no run deletes a guest that another
run is making or about to boot, and what a killed run left is cleaned by the next.
"""

import fcntl
import glob
import hashlib
import json
import os
import re
import shutil
import subprocess
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
KERNEL_META = "linux-image-amd64"
BUSYBOX = "busybox-static"
# The modules the guest needs that Debian's kernel does not build in: its devices, 9p, the
# overlay, and veth for the tests' network namespaces. Their dependencies come along.
MODULES = ["virtio_pci", "9pnet_virtio", "9p", "overlay", "veth"]
COMPILER = "x86_64-w64-mingw32-gcc-posix"
HELPER_SOURCE = os.path.join(HERE, "wow64-install.c")
LOCK = "lock"
# A making-* folder without a lock file is a maker's first instant, or one killed in it.
UNLOCKED_MAKING_AGE = 3600
# The locks of this process, held while it lives.
HELD = []


class Failure(RuntimeError):
    pass


def log(text):
    print("win32-guest: " + text, flush=True)


def run(args, **kw):
    return subprocess.run(args, check=True, **kw)


def output(args):
    return subprocess.run(args, check=True, capture_output=True, text=True).stdout


def inputs():
    """The guest's own files: those of this folder."""
    return sorted(p for p in glob.glob(os.path.join(HERE, "*")) if os.path.isfile(p))


def apt_package_of(meta):
    """The package a metapackage stands for (its first dependency)."""
    for line in output(["apt-cache", "depends", meta]).splitlines():
        m = re.match(r"\s*Depends:\s*(\S+)", line)
        if m:
            return m.group(1)
    raise Failure("apt-cache names no package for %s (apt-get update first?)" % meta)


def apt_candidate(package):
    m = re.search(r"Candidate:\s*(\S+)", output(["apt-cache", "policy", package]))
    if not m or m.group(1) == "(none)":
        raise Failure("apt-cache has no version of %s (apt-get update first?)" % package)
    return m.group(1)


def compiler_files():
    """What the helper's compile reads: the compiler's programs, its start files and the
    headers the source includes."""
    files = [shutil.which(COMPILER) or COMPILER]
    for prog in ("cc1", "as", "ld", "collect2"):
        files.append(output([COMPILER, "-print-prog-name=" + prog]).strip())
    for name in ("crt2.o", "libkernel32.a", "libmingw32.a", "libgcc.a"):
        files.append(os.path.normpath(output([COMPILER, "-print-file-name=" + name]).strip()))
    files += [os.path.normpath(d) for d in dependencies(HELPER_SOURCE) if d != HELPER_SOURCE]
    return sorted(set(files))


def dependencies(source):
    """The files the compile of SOURCE reads, from the compiler's make rule, which escapes a
    blank or # in a path with a backslash and a $ by doubling it."""
    rule = output([COMPILER, "-municode", "-M", source]).replace("\\\n", " ")
    words = re.split(r"(?<!\\)\s+", rule.strip())
    return [re.sub(r"\\([ #])", r"\1", w).replace("$$", "$") for w in words[1:]]


def compiler_identity(files):
    """The packages (name=version) that hold FILES, and the digest of any file no package
    holds."""
    found = subprocess.run(["dpkg-query", "-S"] + files, capture_output=True, text=True).stdout
    owners, owned = set(), set()
    for line in found.splitlines():
        m = re.match(r"([^:]+(?::\w+)?):\s+(/.*)$", line)
        if m:
            for name in m.group(1).split(", "):
                owners.add(name.strip())
            owned.add(m.group(2))
    parts = []
    if owners:
        versions = output(["dpkg-query", "-W", "-f=${Package}=${Version}\\n"] + sorted(owners))
        parts += versions.split()
    for path in files:
        if path not in owned and os.path.isfile(path):
            with open(path, "rb") as f:
                parts.append("%s=%s" % (path, hashlib.sha256(f.read()).hexdigest()))
        elif path not in owned:
            parts.append(path + "=absent")
    return sorted(parts)


def guest_key(packages, files, compiler, cpu):
    """The cache key: the packages (name=version), the guest's own files, the module list,
    the compiler's packages and the CPU it is booted with."""
    digest = hashlib.sha256()
    digest.update(json.dumps({"packages": sorted(packages), "modules": MODULES, "cpu": cpu,
                              "compiler": sorted(compiler)}).encode())
    for path in sorted(files):
        digest.update(os.path.basename(path).encode() + b"\0")
        with open(path, "rb") as f:
            digest.update(f.read())
        digest.update(b"\0")
    return digest.hexdigest()[:16]


def module_depends(path):
    """The modules a kernel module needs, from its .modinfo strings."""
    with open(path, "rb") as f:
        for field in f.read().split(b"\0"):
            if field.startswith(b"depends="):
                return [d for d in field[8:].decode().split(",") if d]
    return []


def module_order(wanted, find):
    """The modules to load, each after those it needs; FIND maps a name to its file."""
    order, seen = [], set()

    def add(name):
        if name in seen:
            return
        seen.add(name)
        path = find(name)
        if path is None:
            raise Failure("the guest's kernel has no module %s" % name)
        for dep in module_depends(path):
            add(dep)
        order.append((name, path))

    for name in wanted:
        add(name)
    return order


# ---- the cache's locks --------------------------------------------------------------------

def lock_folder(folder, exclusive=False, wait=True):
    """The open lock file of FOLDER, locked; None when it is not to be had at once (WAIT
    false) or the folder is gone."""
    try:
        fd = os.open(os.path.join(folder, LOCK), os.O_RDWR | os.O_CREAT, 0o644)
    except OSError:
        return None
    try:
        fcntl.flock(fd, (fcntl.LOCK_EX if exclusive else fcntl.LOCK_SH) | (0 if wait else fcntl.LOCK_NB))
    except OSError:
        os.close(fd)
        return None
    return fd


def still_there(fd, folder):
    """Whether the lock FD stands for FOLDER's lock file still (no deleter came first)."""
    try:
        return os.stat(os.path.join(folder, LOCK)).st_ino == os.fstat(fd).st_ino
    except OSError:
        return False


def ready(folder):
    return os.path.exists(os.path.join(folder, "ready"))


def remove_unused(path):
    """Deletes PATH if no run holds it; whether it did."""
    fd = lock_folder(path, exclusive=True, wait=False)
    if fd is None:
        return False
    try:
        if still_there(fd, path):
            shutil.rmtree(path, ignore_errors=True)
            return True
        return False
    finally:
        os.close(fd)


def clean(cache, keep):
    """Deletes the guests of other keys that no run holds, and the making-* folders of
    killed runs."""
    for path in glob.glob(os.path.join(cache, "*")):
        name = os.path.basename(path)
        if path == keep or not os.path.isdir(path) or os.path.islink(path):
            continue
        if name.startswith("making-") and not os.path.exists(os.path.join(path, LOCK)):
            if time.time() - os.stat(path).st_mtime < UNLOCKED_MAKING_AGE:
                continue
            shutil.rmtree(path, ignore_errors=True)
        elif remove_unused(path):
            log("deleted the unused guest %s" % path)


# ---- making it ----------------------------------------------------------------------------

def cache_folder():
    return os.environ.get("RN_GUEST_CACHE", "/var/cache/rn-win32-guest")


def make_guest(cpu):
    """The guest's folder in the cache, made unless it is there, and held (shared) while
    this process lives. Package lists older than the mirror's files are brought up to date
    once."""
    try:
        return make_guest_from_lists(cpu)
    except subprocess.CalledProcessError:
        log("the packages could not be had: apt-get update, and once more")
        run(["apt-get", "update", "-q"], stdout=subprocess.DEVNULL)
        return make_guest_from_lists(cpu)


def make_guest_from_lists(cpu):
    cache = cache_folder()
    kernel = apt_package_of(KERNEL_META)
    packages = ["%s=%s" % (p, apt_candidate(p)) for p in (kernel, BUSYBOX)]
    compiler = compiler_identity(compiler_files())
    key = guest_key(packages, inputs(), compiler, cpu)

    def build(scratch, out):
        log("making the guest in %s (%s)" % (os.path.join(cache, key), ", ".join(packages)))
        build_guest(scratch, out, kernel, packages, compiler)

    return held_guest(cache, key, build)


def held_guest(cache, key, build):
    """The folder KEY of CACHE, made by BUILD (scratch, out) unless it is ready, held while
    this process lives; the others that no run holds are deleted."""
    folder = os.path.join(cache, key)
    os.makedirs(cache, exist_ok=True)
    while True:
        if ready(folder):
            fd = lock_folder(folder)
            if fd is not None and ready(folder) and still_there(fd, folder):
                break
            if fd is not None:
                os.close(fd)
            continue
        fd = make_in(cache, folder, build)
        if fd is not None:
            break
    HELD.append(fd)
    clean(cache, folder)
    return folder


def make_in(cache, folder, build):
    """Makes a guest by BUILD in a making-* folder of CACHE, held while it is made, and
    renames it to FOLDER; answers its lock, or None when another run made FOLDER first."""
    started = time.monotonic()
    work = tempfile.mkdtemp(prefix="making-", dir=cache)
    fd = lock_folder(work)
    try:
        # apt's download user must be able to write there.
        os.chmod(work, 0o755)
        scratch = os.path.join(work, "scratch")
        os.makedirs(scratch)
        os.chmod(scratch, 0o755)
        build(scratch, work)
        shutil.rmtree(scratch)
        if not ready(work):
            raise Failure("the guest's making wrote no %s" % os.path.join(work, "ready"))
        try:
            os.rename(work, folder)
        except OSError:
            if ready(folder):
                # Another run made it first: theirs is used.
                shutil.rmtree(work, ignore_errors=True)
                os.close(fd)
                return None
            # A folder without "ready" is what an older run left: deleted once none holds it.
            old = lock_folder(folder, exclusive=True)
            shutil.rmtree(folder, ignore_errors=True)
            if old is not None:
                os.close(old)
            os.rename(work, folder)
    except BaseException:
        shutil.rmtree(work, ignore_errors=True)
        os.close(fd)
        raise
    log("made the guest in %ds" % (time.monotonic() - started))
    return fd


def build_guest(work, out, kernel, packages, compiler):
    """Downloads and unpacks the packages in WORK and writes the guest's files to OUT:
    vmlinuz, initrd (busybox, the modules, init), wow64-install.exe and, last, ready."""
    run(["apt-get", "download", "-q", "-o", "APT::Sandbox::User=root"] + packages, cwd=work, stdout=subprocess.DEVNULL)
    debs = {p.split("=")[0]: glob.glob(os.path.join(work, p.split("=")[0] + "_*.deb"))[0] for p in packages}
    run(["dpkg-deb", "-x", debs[kernel], os.path.join(work, "kernel")])
    run(["dpkg-deb", "-x", debs[BUSYBOX], os.path.join(work, "busybox")])
    release = kernel[len("linux-image-"):]
    modules = os.path.join(work, "kernel", "lib", "modules", release)
    by_name = {}
    for dirpath, _, names in os.walk(os.path.join(modules, "kernel")):
        for name in names:
            if name.endswith(".ko"):
                by_name[name[:-3].replace("-", "_")] = os.path.join(dirpath, name)
    order = module_order(MODULES, lambda n: by_name.get(n.replace("-", "_")))

    tree = os.path.join(work, "initramfs")
    for d in ("bin", "proc", "sys", "dev", "lib/modules"):
        os.makedirs(os.path.join(tree, d))
    busybox = os.path.join(work, "busybox", "bin", "busybox")
    shutil.copy(busybox, os.path.join(tree, "bin", "busybox"))
    for name, path in order:
        shutil.copy(path, os.path.join(tree, "lib", "modules", name + ".ko"))
    with open(os.path.join(tree, "lib", "modules", "order"), "w") as f:
        f.write("".join(name + "\n" for name, _ in order))
    shutil.copy(os.path.join(HERE, "init"), os.path.join(tree, "init"))
    os.chmod(os.path.join(tree, "init"), 0o755)
    listing = subprocess.run(["find", "."], cwd=tree, check=True, capture_output=True).stdout
    archive = subprocess.run([busybox, "cpio", "-o", "-H", "newc"], cwd=tree, input=listing, check=True,
                             capture_output=True).stdout
    with open(os.path.join(out, "initrd"), "wb") as f:
        f.write(archive)
    shutil.copy(os.path.join(work, "kernel", "boot", "vmlinuz-" + release), os.path.join(out, "vmlinuz"))
    run([COMPILER, "-O2", "-municode", "-o", os.path.join(out, "wow64-install.exe"), HELPER_SOURCE])
    with open(os.path.join(out, "ready"), "w") as f:
        f.write("\n".join(packages + ["modules: " + " ".join(n for n, _ in order)] + compiler) + "\n")
