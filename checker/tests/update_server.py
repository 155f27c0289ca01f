#!/usr/bin/python3
"""Loopback stand-in of the update server for the checker's tests, and its zip fixtures.

  update_server.py start STATE   make the fixtures, start the server in the background
  update_server.py stop STATE    stop it

STATE receives "port" (the server's TCP port on 127.0.0.1, and on ::1 as well when the
file "ipv6" is there too), "https_port" (the same server over TLS, on the same addresses,
with the self-signed certificate tls/cert.pem for "localhost" made at the start), "pid",
"requests.log" (one request line per request, as received) and "www", the document root,
into which the tests write the files the server hands out. Paths of the server:

  /status/CODE/...          answers CODE with a short body
  /redirect/REST            302 to /REST
  /moved?to=URL             302 to URL
  /slow/MS/REST             REST in pieces, spread over MS milliseconds
  /hold/NAME/REST           REST once the file www/release/NAME exists (at most a minute,
                            times RN_TEST_WAIT_SCALE)
  /short/REST               REST with a Content-Length larger than the body
  /empty                    200 with an empty body
  anything else             the file www/PATH; with a query that holds CTI=NN the file
                            www/PATH.ctiNN when that exists

The server ends by itself after an hour.
"""

import errno
import http.server
import os
import signal
import socket
import socketserver
import ssl
import subprocess
import sys
import threading
import time
import urllib.parse
import zipfile
import zlib

LIFETIME_S = 3600


def environment_number(name, default, most):
    """A whole number of the environment within 1..MOST, DEFAULT when unset or none."""
    try:
        value = int(os.environ.get(name, ""))
    except ValueError:
        return default
    return value if 1 <= value <= most else default


# The bound, in seconds, of a wait for what must come: generous enough for a busy machine, as
# the build gives it in milliseconds to every test (RN_TEST_EVENT_TIMEOUT), times
# RN_TEST_WAIT_SCALE where every process start takes seconds (tools/win32-guest's guest).
WAIT_SCALE = environment_number("RN_TEST_WAIT_SCALE", 1, 1000)
EVENT_TIMEOUT = environment_number("RN_TEST_EVENT_TIMEOUT", 30000, 24 * 3600 * 1000) / 1000.0 * WAIT_SCALE
# How long a held answer waits for its release.
HOLD_S = 60 * WAIT_SCALE


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def parse_request(self):
        # Every request line as it arrived, also one that is no request: a byte that does not
        # belong there shows in the log.
        with open(os.path.join(self.server.state, "requests.log"), "a", encoding="latin-1") as log:
            log.write(str(self.raw_requestline, "latin-1").rstrip("\r\n") + "\n")
        return super().parse_request()

    def do_GET(self):
        url = urllib.parse.urlsplit(self.path)
        parts = url.path.lstrip("/").split("/")
        if parts[0] == "status" and len(parts) > 1 and parts[1].isdigit():
            return self.answer(int(parts[1]), b"status page\n")
        if parts[0] == "redirect":
            return self.redirect("/" + "/".join(parts[1:]) + (("?" + url.query) if url.query else ""))
        if parts[0] == "moved":
            return self.redirect(urllib.parse.parse_qs(url.query).get("to", [""])[0])
        if parts[0] == "empty":
            return self.answer(200, b"")
        if parts[0] == "slow" and len(parts) > 2 and parts[1].isdigit():
            body = self.file_body("/".join(parts[2:]), url.query)
            if body is None:
                return self.answer(404, b"missing\n")
            return self.slow(body, int(parts[1]) / 1000.0)
        if parts[0] == "hold" and len(parts) > 2 and parts[1].isalnum():
            release = os.path.join(self.server.state, "www", "release", parts[1])
            deadline = time.monotonic() + HOLD_S
            while not os.path.exists(release) and time.monotonic() < deadline:
                time.sleep(0.05)
            body = self.file_body("/".join(parts[2:]), url.query)
            if body is None:
                return self.answer(404, b"missing\n")
            return self.answer(200, body)
        if parts[0] == "short":
            body = self.file_body("/".join(parts[1:]), url.query)
            if body is None:
                return self.answer(404, b"missing\n")
            self.send_response(200)
            self.send_header("Content-Length", str(len(body) + 100))
            self.end_headers()
            self.wfile.write(body)
            self.wfile.flush()
            self.close_connection = True
            return None
        body = self.file_body(url.path.lstrip("/"), url.query)
        if body is None:
            return self.answer(404, b"missing\n")
        return self.answer(200, body)

    def file_body(self, relative, query):
        root = os.path.realpath(os.path.join(self.server.state, "www"))
        path = os.path.realpath(os.path.join(root, urllib.parse.unquote(relative)))
        if not path.startswith(root + os.sep):
            return None
        cti = urllib.parse.parse_qs(query).get("CTI")
        candidates = ([path + ".cti" + cti[0]] if cti else []) + [path]
        for candidate in candidates:
            if os.path.isfile(candidate):
                with open(candidate, "rb") as f:
                    return f.read()
        return None

    def redirect(self, location):
        self.send_response(302)
        self.send_header("Location", location)
        self.send_header("Content-Length", "0")
        self.end_headers()

    def answer(self, code, body):
        self.send_response(code)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def slow(self, body, seconds):
        self.send_response(200)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        pieces = 5
        step = max(1, (len(body) + pieces - 1) // pieces)
        for i in range(0, max(len(body), 1), step):
            time.sleep(seconds / pieces)
            self.wfile.write(body[i:i + step])
            self.wfile.flush()


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True


class Server6(Server):
    address_family = socket.AF_INET6


def make_servers(context=None):
    """The server on 127.0.0.1 and, where the computer has IPv6 loopback, on ::1 with the
    same port, so that a client that goes to this computer over IPv6 is seen too; over TLS
    with CONTEXT."""
    def listening(servers):
        if context is not None:
            # The handshake happens in the request's thread, not in the accepting one.
            for server in servers:
                server.socket = context.wrap_socket(server.socket, server_side=True, do_handshake_on_connect=False)
        return servers
    for _ in range(20):
        server = Server(("127.0.0.1", 0), Handler)
        try:
            server6 = Server6(("::1", server.server_address[1]), Handler)
        except OSError as error:
            if error.errno == errno.EADDRINUSE:
                server.server_close()
                continue
            return listening([server])
        return listening([server, server6])
    return listening([server])


def tls_context(folder):
    """A server context with a new self-signed certificate for "localhost" in FOLDER."""
    os.makedirs(folder, exist_ok=True)
    cert, key = os.path.join(folder, "cert.pem"), os.path.join(folder, "key.pem")
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=localhost",
                    "-addext", "subjectAltName=DNS:localhost",
                    "-addext", "keyUsage=critical,keyCertSign,digitalSignature,keyEncipherment",
                    "-addext", "extendedKeyUsage=serverAuth", "-keyout", key, "-out", cert],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    return context


def zip_bytes(entries):
    """A zip archive of (name, data, external attributes, made-by host) entries."""
    import io
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as archive:
        for name, data, attributes, host in entries:
            info = zipfile.ZipInfo(name, date_time=(2020, 1, 1, 0, 0, 0))
            info.compress_type = zipfile.ZIP_DEFLATED
            info.external_attr = attributes
            info.create_system = host
            archive.writestr(info, data)
    return out.getvalue()


def make_fixtures(folder):
    """The header archives of the tests, in www/zip."""
    os.makedirs(folder, exist_ok=True)
    header = b"RCX header fixture\r\n" * 64
    unix_file = (0o100644 << 16)
    fixtures = {
        # A folder entry and a file in it, beside a file at the top.
        "hdr.zip": [("x/", b"", (0o40755 << 16) | 0x10, 3), ("x/hdr.rcx", header, unix_file, 3),
                    ("hdr.rcx", header, unix_file, 3)],
        # Entries that leave the target folder or are links are skipped; "ok.rcx" is kept.
        "unsafe.zip": [("../evil1.rcx", b"1", unix_file, 3), ("..\\evil2.rcx", b"2", 0x20, 0),
                       ("a/../../evil3.rcx", b"3", unix_file, 3), ("/evil4.rcx", b"4", unix_file, 3),
                       ("C:evil5.rcx", b"5", 0x20, 0), ("link.rcx", b"../outside", (0o120777 << 16), 3),
                       ("ok.rcx", b"kept", unix_file, 3)],
        "empty.zip": [],
    }
    # The RCX header of the firmware package of the simulated multifunction device, for the
    # program's runs against the real core.
    rcx = (b"RCX\r\nTAMRI KORVA KorvaNet Form\r\n"
           b'[A]\r\n1="1"\r\n2="8"\r\n3="KORVA MX-4200"\r\n[Z_1]\r\n1="Firmware"\r\n3="2.20"\r\n5="4"'
           b"\r\n\x0c")
    fixtures["mx4200.zip"] = [("mx4200.rcx", rcx, unix_file, 3)]
    # And of the simulated USB printer, and of the simulated network printer, whose versions
    # cannot be read.
    fixtures["px1.zip"] = [("px1.rcx", rcx.replace(b"KORVA MX-4200", b"KORVA PX-1").replace(b"2.20", b"0105"),
                            unix_file, 3)]
    fixtures["lp110.zip"] = [("lp110.rcx", rcx.replace(b"KORVA MX-4200", b"KORVA LP-110").replace(b"2.20", b"0105"),
                              unix_file, 3)]
    # Archives whose header entry is named as the archive (a.b.zip gives a.rcx, nodot gives
    # nodotrcx), and one whose entry has another name than lp.rcx.
    fixtures["a.b.zip"] = [("a.rcx", header, unix_file, 3)]
    fixtures["nodot"] = [("nodotrcx", header, unix_file, 3)]
    fixtures["lp.zip"] = [("header.rcx", rcx, unix_file, 3)]
    # Entry names of 511 to 600 bytes, around the 512-byte name buffer of the unpacking: five
    # folders of 99 characters and a file, all of one letter.
    def long_name(letter, length):
        folders = (letter * 99 + "/") * 5
        return folders + letter * (length - len(folders) - 4) + ".rcx"
    fixtures["longname.zip"] = [(long_name("d", 600), b"600", unix_file, 3)]
    fixtures["longnames.zip"] = [(long_name("b", 512), b"512", unix_file, 3), (long_name("c", 513), b"513", unix_file, 3),
                                 (long_name("a", 511), b"511", unix_file, 3), ("ok.rcx", b"kept", unix_file, 3)]
    for name, entries in fixtures.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(zip_bytes(entries))
    # A stored entry whose data no longer matches its checksum.
    data = bytearray(zip_bytes_stored("damaged.rcx", header))
    data[data.index(header) + 10] ^= 0xFF
    with open(os.path.join(folder, "damaged.zip"), "wb") as f:
        f.write(data)
    # A deflated entry whose compressed data is garbage: the inflate fails while reading.
    good = bytearray(zip_bytes([("broken.rcx", header * 8, unix_file, 3)]))
    start = 30 + len("broken.rcx")
    for i in range(start + 2, start + 40):
        good[i] = 0xFF
    with open(os.path.join(folder, "broken.zip"), "wb") as f:
        f.write(good)
    with open(os.path.join(folder, "notazip.zip"), "wb") as f:
        f.write(b"this is no archive\r\n")
    # An archive cut short in the middle of its one entry.
    whole = zip_bytes([("cut.rcx", os.urandom(4096), unix_file, 3)])
    with open(os.path.join(folder, "truncated.zip"), "wb") as f:
        f.write(whole[:len(whole) // 2])


def zip_bytes_stored(name, data):
    import io
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w", zipfile.ZIP_STORED) as archive:
        archive.writestr(zipfile.ZipInfo(name, date_time=(2020, 1, 1, 0, 0, 0)), data)
    return out.getvalue()


def start(state):
    os.makedirs(os.path.join(state, "www"), exist_ok=True)
    make_fixtures(os.path.join(state, "www", "zip"))
    open(os.path.join(state, "requests.log"), "w").close()
    stop(state)
    servers = make_servers()
    secure = make_servers(tls_context(os.path.join(state, "tls")))
    for server in servers + secure:
        server.state = state
    if os.fork() != 0:
        return
    os.setsid()
    devnull = os.open(os.devnull, os.O_RDWR)
    for fd in (0, 1, 2):
        os.dup2(devnull, fd)
    with open(os.path.join(state, "pid"), "w") as f:
        f.write(str(os.getpid()))
    if len(servers) > 1:
        open(os.path.join(state, "ipv6"), "w").close()
    with open(os.path.join(state, "https_port"), "w") as f:
        f.write(str(secure[0].server_address[1]))
    # Written whole before it appears: the starter and the tests wait for this file.
    with open(os.path.join(state, "port.new"), "w") as f:
        f.write(str(servers[0].server_address[1]))
    os.rename(os.path.join(state, "port.new"), os.path.join(state, "port"))
    for server in servers + secure:
        threading.Timer(LIFETIME_S, server.shutdown).start()
    for server in servers[1:] + secure:
        threading.Thread(target=server.serve_forever, daemon=True).start()
    servers[0].serve_forever()
    os._exit(0)


def stop(state):
    pid_file = os.path.join(state, "pid")
    try:
        with open(pid_file) as f:
            pid = int(f.read())
        os.kill(pid, signal.SIGTERM)
    except (OSError, ValueError):
        pass
    for name in ("pid", "port", "https_port", "ipv6"):
        try:
            os.remove(os.path.join(state, name))
        except OSError:
            pass


def main():
    if len(sys.argv) != 3 or sys.argv[1] not in ("start", "stop"):
        sys.exit(__doc__)
    state = os.path.abspath(sys.argv[2])
    if sys.argv[1] == "start":
        start(state)
        # The parent returns once the child has written its port, which on a busy machine may
        # take a while.
        deadline = time.monotonic() + EVENT_TIMEOUT
        while time.monotonic() < deadline:
            if os.path.exists(os.path.join(state, "port")):
                return
            time.sleep(0.05)
        sys.exit("the update server did not start")
    else:
        stop(state)


if __name__ == "__main__":
    main()
