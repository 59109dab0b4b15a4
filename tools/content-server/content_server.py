#!/usr/bin/env python3
"""Local content server for the demo and the tests (Python standard library only).

    python3 content_server.py --root FOLDER [--root FOLDER]... [options]

Listens on 127.0.0.1 only: one HTTP and one HTTPS port per host setting
(content, content2, saapi, gtavapi, bonus, payment, tundra), each serving the
folder of that name under the first --root that has the file. Ports are
chosen by the system unless given; the chosen ones are written to the ports
file, and the launcher's settings override file pointing at them is written
when asked. Every raw request line is logged (to --log and to the control
endpoint's /log).

Control endpoint (plain HTTP on its own loopback port, JSON bodies):
    GET  /log            request log entries (host, scheme, line, path, fault)
    GET  /ports          the ports document
    POST /faults         add a fault, e.g. {"host": "content", "path": "/a.json", "kind": "status", "status": 404}
    POST /faults/clear   remove every fault (and reopen refused listeners)
    POST /log/clear      empty the request log
    POST /reset          both of the above
    POST /stop           stop the server

Fault members: host, path (the path as sent with repeated slashes folded, "*"
for every path), scheme ("http", "https" or "any"), count (applies to the
first N matching requests, -1 for all), kind and its parameters:
    status   status (int), location (for 3xx)
    close    no answer, the connection is closed
    reset    after (body bytes sent first, with the full Content-Length), then RST
    stall    seconds, headers (send the headers first; bool), after (body bytes sent
             after the headers), length (announce the full Content-Length; bool,
             default true); the connection stays open for the seconds
    trickle  chunk (bytes), interval (ms), sizes (list of first chunk sizes)
    cut      after (body bytes), length (announce the full Content-Length; bool)
    endless  a body without end, whatever the file (none needed): length (the Content-Length to announce;
             none: the connection ends the body), gzip (the body is gzip-encoded; bool), most (body bytes,
             decoded, after which it ends after all, so that a client without a bound ends too; 64 MiB)
    gzip     the file, gzip-encoded, with the encoded length
    refuse   the host and scheme stop listening (connections refused) until cleared
The server stops by itself after --time-limit seconds, on SIGTERM, on /stop,
and with --exit-with-stdin when its standard input closes.
"""

import argparse
import json
import mimetypes
import os
import select
import signal
import socket
import ssl
import struct
import sys
import tempfile
import threading
import time
import urllib.parse
import zlib
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from pathlib import Path

sys.dont_write_bytecode = True  # no cache files in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import testca  # noqa: E402

HOSTS = ("content", "content2", "saapi", "gtavapi", "bonus", "payment", "tundra")
SCHEMES = ("http", "https")
BIND = "127.0.0.1"
MAX_LOG_ENTRIES = 100000
SEND_BLOCK = 1 << 20


def normalise(target):
    """Request target -> (path with repeated slashes folded and escapes decoded, query)."""
    for prefix in ("http://", "https://"):
        if target.startswith(prefix):
            target = "/" + target[len(prefix):].partition("/")[2]
    path, _, query = target.partition("?")
    path = urllib.parse.unquote(path)
    return "/" + "/".join(p for p in path.split("/") if p), query


class Fault:
    KINDS = ("status", "close", "reset", "stall", "trickle", "cut", "endless", "gzip", "refuse")

    def __init__(self, fields):
        self.kind = fields.get("kind")
        if self.kind not in self.KINDS:
            raise ValueError(f"unknown fault kind {self.kind!r}")
        self.host = fields.get("host", "content")
        if self.host not in HOSTS:
            raise ValueError(f"unknown host {self.host!r}")
        self.scheme = fields.get("scheme", "any")
        if self.scheme not in (*SCHEMES, "any"):
            raise ValueError(f"unknown scheme {self.scheme!r}")
        self.path = fields.get("path", "*")
        if self.path != "*":
            path, _, query = self.path.partition("?")
            self.path = normalise(path)[0] + ("?" + query if query else "")
        self.count = int(fields.get("count", -1))
        self.fields = fields

    def matches(self, host, scheme, path, query):
        if self.count == 0 or host != self.host or self.scheme not in ("any", scheme):
            return False
        return self.path in ("*", path) or (query and self.path == f"{path}?{query}")

    def get(self, name, default):
        return self.fields.get(name, default)


class State:
    def __init__(self, roots, log_path):
        self.roots = [Path(r).resolve() for r in roots]
        self.lock = threading.Lock()
        self.faults = []
        self.entries = []
        self.log_file = open(log_path, "a", encoding="utf-8", buffering=1) if log_path else None
        self.stop = threading.Event()
        self.listeners = {}

    def record(self, entry):
        entry["time"] = round(time.time(), 3)
        with self.lock:
            if len(self.entries) < MAX_LOG_ENTRIES:
                self.entries.append(entry)
            if self.log_file:
                self.log_file.write(json.dumps(entry, ensure_ascii=False) + "\n")

    def take_fault(self, host, scheme, path, query):
        with self.lock:
            for fault in self.faults:
                if fault.kind != "refuse" and fault.matches(host, scheme, path, query):
                    if fault.count > 0:
                        fault.count -= 1
                    return fault
        return None

    def add_fault(self, fault):
        with self.lock:
            self.faults.append(fault)
        if fault.kind == "refuse":
            for scheme in (SCHEMES if fault.scheme == "any" else (fault.scheme,)):
                self.listeners[(fault.host, scheme)].close()

    def clear_faults(self):
        with self.lock:
            self.faults.clear()
        for listener in self.listeners.values():
            listener.open()

    def clear_log(self):
        with self.lock:
            self.entries.clear()

    def resolve(self, host, path, query):
        """The file that serves a normalised path, or None."""
        parts = [p for p in path.split("/") if p]
        if any(p in (".", "..") or "\\" in p or "\0" in p for p in parts):
            return None
        names = []
        if query and parts:
            names.append(parts[:-1] + [parts[-1] + "?" + urllib.parse.unquote(query)])
        names.append(parts)
        for root in self.roots:
            base = (root / host).resolve()
            for name in names:
                candidate = base.joinpath(*name)
                if candidate.is_dir():
                    candidate = candidate / "index.html"
                try:
                    real = candidate.resolve()
                except OSError:
                    continue
                if real.is_file() and (real == base or base in real.parents):
                    return real
        return None


class HostHandler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "KestrelContent/1"
    timeout = 60  # an idle kept-alive connection ends after this

    def setup(self):
        if self.server.tls:
            self.request.settimeout(30)
            try:
                self.request = self.server.tls.wrap_socket(self.request, server_side=True)
            except (ssl.SSLError, OSError) as error:
                self.server.state.record({"host": self.server.name, "scheme": "https", "line": None,
                                          "path": None, "fault": None, "tls_error": str(error)})
                raise
        super().setup()

    def finish(self):
        try:
            super().finish()
        except OSError:
            pass
        try:
            self.request.close()
        except OSError:
            pass

    def log_message(self, format, *args):
        pass

    def parse_request(self):
        line = self.raw_requestline.decode("latin-1").rstrip("\r\n")
        ok = super().parse_request()
        self.fault = None
        path = query = None
        if ok:
            path, query = normalise(self.path)
            self.fault = self.server.state.take_fault(self.server.name, self.server.scheme, path, query)
        self.target = (path, query)
        self.server.state.record({"host": self.server.name, "scheme": self.server.scheme, "line": line,
                                  "path": path, "fault": self.fault.kind if self.fault else None})
        return ok

    def do_GET(self):
        if self.fault:
            self.apply(self.fault)
        else:
            self.serve()

    def do_HEAD(self):
        self.send_plain(405, b"method not allowed\n")

    do_POST = do_PUT = do_DELETE = do_HEAD

    # ---- answers ---------------------------------------------------------

    def send_plain(self, status, body, extra=()):
        self.send_response(status)
        self.send_header("Content-Type", "text/plain; charset=utf-8")
        self.send_header("Content-Length", str(len(body)))
        for name, value in extra:
            self.send_header(name, value)
        self.end_headers()
        self.wfile.write(body)

    def file(self):
        target = self.server.state.resolve(self.server.name, *self.target)
        if target is None:
            self.send_plain(404, b"not found\n")
        return target

    def send_head(self, target, size, length=True):
        self.send_response(200)
        self.send_header("Content-Type", mimetypes.guess_type(target.name)[0] or "application/octet-stream")
        if length:
            self.send_header("Content-Length", str(size))
        else:
            self.send_header("Connection", "close")
            self.close_connection = True
        self.end_headers()

    def serve(self):
        target = self.file()
        if target is None:
            return
        size = target.stat().st_size
        self.send_head(target, size)
        with open(target, "rb") as f:
            if self.server.tls:
                self.send_blocks(f, size)
            else:
                self.connection.sendfile(f, 0, size)

    def send_blocks(self, f, count, chunk=SEND_BLOCK, sizes=(), interval=0.0):
        sizes = [max(int(s), 1) for s in sizes]
        buffer = bytearray(max(min(count, SEND_BLOCK, max([chunk, *sizes])), 1))
        view = memoryview(buffer)
        while count > 0 and not self.server.state.stop.is_set():
            want = min(count, sizes.pop(0) if sizes else chunk, len(buffer))
            n = f.readinto(view[:want])
            if not n:
                break
            self.connection.sendall(view[:n])
            count -= n
            if interval and count > 0:
                time.sleep(interval)

    def send_endless(self, length, gzip, most):
        """Body bytes until the peer goes, the server stops or `most` were sent;
        a gzip body is a stream of zeros, about 1 KiB per MiB decoded."""
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        if gzip:
            self.send_header("Content-Encoding", "gzip")
        if length is not None:
            self.send_header("Content-Length", str(int(length)))
        self.send_header("Connection", "close")
        self.close_connection = True
        self.end_headers()
        encoder = zlib.compressobj(9, zlib.DEFLATED, 31) if gzip else None
        block = bytes(SEND_BLOCK) if gzip else b"endless body " * 5000
        try:
            while most > 0 and not self.server.state.stop.is_set():
                part = block[:most]
                most -= len(part)
                data = encoder.compress(part) + encoder.flush(zlib.Z_SYNC_FLUSH) if encoder else part
                self.connection.sendall(data)
            if encoder:
                self.connection.sendall(encoder.flush())
        except OSError:
            pass
        self.drop(reset=False)

    def drop(self, reset):
        self.close_connection = True
        if reset:
            self.connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        else:
            try:
                self.connection.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
        self.connection.close()

    def wait_peer(self, seconds):
        """Waits until the peer closes, the server stops or the time is up."""
        end = time.monotonic() + seconds
        while not self.server.state.stop.is_set():
            left = end - time.monotonic()
            if left <= 0:
                return
            readable, _, _ = select.select([self.connection], [], [], min(left, 0.2))
            if not readable:
                continue
            try:
                # Peeks at the raw bytes, below TLS.
                data = socket.socket.recv(self.connection, 1, socket.MSG_PEEK)
            except (BlockingIOError, InterruptedError, socket.timeout):
                continue
            except OSError:
                return
            if not data:
                return
            time.sleep(0.2)

    def apply(self, fault):
        kind = fault.kind
        if kind == "status":
            status = int(fault.get("status", 500))
            extra = [("Location", fault.get("location", "/"))] if 300 <= status < 400 else []
            self.send_plain(status, f"fault {status}\n".encode(), extra)
            return
        if kind == "close":
            self.drop(reset=False)
            return
        if kind == "endless":
            self.send_endless(fault.get("length", None), bool(fault.get("gzip", False)),
                              int(fault.get("most", 64 << 20)))
            return
        if kind == "stall":
            after = int(fault.get("after", 0))
            if fault.get("headers", False) or after > 0:
                target = self.file()
                if target is None:
                    return
                size = target.stat().st_size
                self.send_head(target, size, length=bool(fault.get("length", True)))
                try:
                    with open(target, "rb") as f:
                        self.send_blocks(f, min(after, size))
                except OSError:
                    self.close_connection = True
                    return
            self.wait_peer(float(fault.get("seconds", 60)))
            self.drop(reset=False)
            return
        target = self.file()
        if target is None:
            return
        if kind == "gzip":
            body = gzip_encode(target.read_bytes())
            self.send_response(200)
            self.send_header("Content-Type", "application/octet-stream")
            self.send_header("Content-Encoding", "gzip")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)
            return
        size = target.stat().st_size
        try:
            with open(target, "rb") as f:
                if kind == "trickle":
                    self.send_head(target, size)
                    self.send_blocks(f, size, max(int(fault.get("chunk", 1024)), 1), fault.get("sizes", ()),
                                     float(fault.get("interval", 100)) / 1000)
                    return
                after = min(int(fault.get("after", 0)), size)
                self.send_head(target, size, length=(kind == "reset" or bool(fault.get("length", True))))
                self.send_blocks(f, after)
        except OSError:
            self.close_connection = True
            return
        self.drop(reset=(kind == "reset"))


def gzip_encode(data):
    encoder = zlib.compressobj(9, zlib.DEFLATED, 31)
    return encoder.compress(data) + encoder.flush()


class HostServer(ThreadingHTTPServer):
    daemon_threads = True
    block_on_close = False
    allow_reuse_address = True
    request_queue_size = 64

    def __init__(self, port, name, scheme, state, tls):
        self.name, self.scheme, self.state, self.tls = name, scheme, state, tls
        super().__init__((BIND, port), HostHandler)

    def handle_error(self, request, client_address):
        pass


class Listener:
    """One host and scheme; closed while a "refuse" fault holds, reopened on the same port.

    Meanwhile a socket bound to the port without listening holds it: connections are refused, and no
    other program on the machine (another run's server, a client's own port) can take it and answer or
    keep it from being reopened."""

    def __init__(self, name, scheme, state, tls, port=0):
        self.name, self.scheme, self.state, self.tls, self.port = name, scheme, state, tls, port
        self.server = None
        self.hold = None
        self.lock = threading.Lock()
        self.open()

    def open(self):
        with self.lock:
            if self.server:
                return
            if self.hold:
                self.hold.close()
                self.hold = None
            self.server = HostServer(self.port, self.name, self.scheme, self.state, self.tls)
            self.port = self.server.server_address[1]
            threading.Thread(target=self.server.serve_forever, kwargs={"poll_interval": 0.2}, daemon=True).start()

    def close(self):
        with self.lock:
            if self.server:
                self.server.shutdown()
                self.server.server_close()
                self.server = None
                self.hold = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
                self.hold.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
                self.hold.bind((BIND, self.port))


class ControlHandler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"

    def log_message(self, format, *args):
        pass

    def answer(self, status, document):
        body = json.dumps(document, ensure_ascii=False).encode()
        self.send_response(status)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        state = self.server.state
        if self.path == "/log":
            with state.lock:
                entries = list(state.entries)
            self.answer(200, entries)
        elif self.path == "/ports":
            self.answer(200, self.server.ports)
        else:
            self.answer(404, {"error": "unknown"})

    def do_POST(self):
        state = self.server.state
        length = int(self.headers.get("Content-Length", 0))
        body = self.rfile.read(length) if length else b""
        if self.path == "/faults":
            try:
                state.add_fault(Fault(json.loads(body or b"{}")))
            except (ValueError, TypeError, KeyError) as error:
                self.answer(400, {"error": str(error)})
                return
            self.answer(200, {"ok": True})
        elif self.path in ("/faults/clear", "/log/clear", "/reset"):
            if self.path != "/log/clear":
                state.clear_faults()
            if self.path != "/faults/clear":
                state.clear_log()
            self.answer(200, {"ok": True})
        elif self.path == "/stop":
            self.answer(200, {"ok": True})
            state.stop.set()
        else:
            self.answer(404, {"error": "unknown"})


def write_atomic(path, text):
    path = Path(path).resolve()
    path.parent.mkdir(parents=True, exist_ok=True)
    fd, scratch = tempfile.mkstemp(prefix="." + path.name + ".", dir=path.parent)
    with os.fdopen(fd, "w", encoding="utf-8") as f:
        f.write(text)
    os.replace(scratch, path)


def settings_text(ports, ca):
    lines = ["# Written by the local content server: points the launcher at it."]
    for name in HOSTS:
        for scheme in SCHEMES:
            lines.append(f"{name}.{scheme} = {BIND}:{ports['hosts'][name][scheme]}")
    lines.append(f"ca_certificate = {ca}")
    return "\n".join(lines) + "\n"


def default_tls_dir():
    cache = os.environ.get("XDG_CACHE_HOME") or os.path.join(os.path.expanduser("~"), ".cache")
    return os.path.join(cache, "kestrel-content-server", "tls")


def main(argv=None):
    parser = argparse.ArgumentParser(description="Local content server (loopback only).")
    parser.add_argument("--root", action="append", required=True, help="folder with one subfolder per host setting")
    parser.add_argument("--tls-dir", default=default_tls_dir(), help="test CA and server certificate (made if missing)")
    parser.add_argument("--ports-file", help="where to write the chosen ports (JSON)")
    parser.add_argument("--settings-file", help="where to write the launcher's settings override")
    parser.add_argument("--log", help="append the request log here (JSON lines)")
    parser.add_argument("--client-ca-path", help="the CA certificate's path as the launcher names it in the settings "
                        "file (default: the real path; a Windows program under wine sees Z:\\...)")
    parser.add_argument("--http-port", type=int, default=0, help="first fixed HTTP port (one per host, in order)")
    parser.add_argument("--https-port", type=int, default=0, help="first fixed HTTPS port (one per host, in order)")
    parser.add_argument("--control-port", type=int, default=0)
    parser.add_argument("--time-limit", type=float, default=3600, help="seconds until the server stops by itself")
    parser.add_argument("--exit-with-stdin", action="store_true", help="stop when standard input closes")
    args = parser.parse_args(argv)

    tls_dir = testca.ensure(args.tls_dir)
    tls = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    tls.load_cert_chain(tls_dir / "server.pem", tls_dir / "server.key")

    state = State(args.root, args.log)
    first = {"http": args.http_port, "https": args.https_port}
    for index, name in enumerate(HOSTS):
        for scheme in SCHEMES:
            port = first[scheme] + index if first[scheme] else 0
            state.listeners[(name, scheme)] = Listener(name, scheme, state, tls if scheme == "https" else None, port)

    control = ThreadingHTTPServer((BIND, args.control_port), ControlHandler)
    control.daemon_threads = True
    control.state = state
    ports = {
        "control": control.server_address[1],
        "hosts": {n: {s: state.listeners[(n, s)].port for s in SCHEMES} for n in HOSTS},
        "ca_certificate": str(tls_dir / "ca.pem"),
        "pid": os.getpid(),
    }
    control.ports = ports
    threading.Thread(target=control.serve_forever, kwargs={"poll_interval": 0.2}, daemon=True).start()

    if args.settings_file:
        write_atomic(args.settings_file, settings_text(ports, args.client_ca_path or ports["ca_certificate"]))
        ports["settings_file"] = str(Path(args.settings_file).resolve())
    if args.ports_file:
        write_atomic(args.ports_file, json.dumps(ports, indent=1) + "\n")

    signal.signal(signal.SIGTERM, lambda *_: state.stop.set())
    signal.signal(signal.SIGINT, lambda *_: state.stop.set())
    if args.exit_with_stdin:
        def watch_stdin():
            while sys.stdin.buffer.read(4096):
                pass
            state.stop.set()
        threading.Thread(target=watch_stdin, daemon=True).start()

    content = ports["hosts"]["content"]
    print(f"content server: content on http://{BIND}:{content['http']} and https://{BIND}:{content['https']}, "
          f"control on http://{BIND}:{ports['control']}, stopping after {args.time_limit:g} s", flush=True)
    if not state.stop.wait(args.time_limit):
        print("content server: time limit reached, stopping", flush=True)
    closing = [threading.Thread(target=listener.close) for listener in state.listeners.values()]
    for thread in closing:
        thread.start()
    for thread in closing:
        thread.join()
    control.shutdown()
    control.server_close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
