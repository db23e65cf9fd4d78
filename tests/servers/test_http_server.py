#!/usr/bin/env python3
"""Loopback HTTP/HTTPS server with test modes, for the network tests, the
install-engine tests, end-to-end tests and the demo.

Python:
    from test_http_server import TestHttpServer
    with TestHttpServer(tls=True) as server:          # port 0: any free port
        server.add_file("/dl/clipmorph/package.zip", path_or_bytes)
        url = server.url("/dl/clipmorph/package.zip")
        ...
        server.requests   # [(method, path, {header: value})] in arrival order
    TestHttpServer(cert="expired")   # a certificate that clients must refuse
    TestHttpServer(tls=False)        # plain HTTP

Command line (the demo's package server):
    test_http_server.py --port 18443 --file /dl/clipmorph/package.zip=PATH
        [--plain] [--cert NAME] [--cert-dir DIR]   (default DIR: $VX_BUILD_DIR/test-certs)

Paths besides the added files:
    /status/CODE           status CODE with a small HTML page ("page CODE")
    /redirect/N/REST       302 chain of N hops ending at /REST
    /to?URL                302 to URL (any scheme and host)
    /bytes/N               N bytes of a fixed pattern (pattern_bytes(N)), streamed
    /invalid-utf8          body b"ok\\xff\\xfeend" (not UTF-8)
    /nul                   body b"before\\0after"
    /headers               the request's header lines as the body
    /slow/N/MS             N pieces of 64 bytes, one every MS milliseconds (pattern_bytes(64 * N))
    /stall/N               Content-Length 1000, N bytes, then silence until stop()
    /truncated             Content-Length 1000, 400 bytes, then the connection closes
    /resume/N/MODE         N bytes of the pattern that can be continued: a request
                           without Range gets half the body, then the connection
                           closes; one with "Range: bytes=K-" gets 206 and the rest
                           when its If-Range matches (MODE "etag": ETag "v1",
                           "lm": Last-Modified only), a whole 200 body when MODE
                           is "changed" (the ETag is "v2" by then) or "norange";
                           MODE "cutend": the first answer carries the whole body
                           chunked and closes before the last chunk, and a range
                           from the end gets 416 with "Content-Range: bytes */N"
    /resume-log            one line per /resume request since the last read-back:
                           Range, TAB, If-Range, TAB, body bytes sent
"""
import argparse
import os
import re
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from certs import server_context  # noqa: E402
from loopback_http import LoopbackServer, QuietHandler  # noqa: E402

_PATTERN = bytes(range(256)) * 4096  # 1 MiB


def pattern_bytes(size):
    """The body of /bytes/SIZE."""
    whole, rest = divmod(size, len(_PATTERN))
    return _PATTERN * whole + _PATTERN[:rest]


class _Handler(QuietHandler):
    def do_GET(self):
        server = self.server
        with server.lock:
            server.requests.append(("GET", self.path, dict(self.headers.items())))
        path = self.path.split("?", 1)[0]
        if path in server.files:
            return self._send_file(server.files[path])
        for pattern, method in _ROUTES:
            match = re.fullmatch(pattern, path)
            if match:
                return method(self, *match.groups())
        self._send(404, b"<html><body>page 404</body></html>", "text/html")

    def _send(self, status, body, content_type="application/octet-stream", extra=()):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        for name, value in extra:
            self.send_header(name, value)
        self.end_headers()
        self.wfile.write(body)

    def _send_file(self, source):
        if isinstance(source, bytes):
            return self._send(200, source)
        size = os.path.getsize(source)
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Content-Length", str(size))
        self.end_headers()
        with open(source, "rb") as f:
            while True:
                block = f.read(256 * 1024)
                if not block:
                    break
                self.wfile.write(block)

    def status(self, code):
        self._send(int(code), f"<html><body>page {code}</body></html>".encode(), "text/html")

    def redirect(self, hops, rest):
        hops = int(hops)
        target = f"/redirect/{hops - 1}/{rest}" if hops > 1 else "/" + rest
        self._send(302, b"", extra=[("Location", target)])

    def to(self):
        self._send(302, b"", extra=[("Location", self.path.split("?", 1)[1])])

    def bytes_(self, size):
        size = int(size)
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Content-Length", str(size))
        self.end_headers()
        sent = 0
        view = memoryview(_PATTERN)
        while sent < size:
            block = view[: min(len(_PATTERN), size - sent)]
            self.wfile.write(block)
            sent += len(block)

    def invalid_utf8(self):
        self._send(200, b"ok\xff\xfeend", "text/plain")

    def nul(self):
        self._send(200, b"before\0after", "text/plain")

    def headers_(self):
        self._send(200, str(self.headers).encode("latin-1"), "text/plain")

    def slow(self, pieces, interval_ms):
        pieces, interval = int(pieces), int(interval_ms) / 1000
        self.send_response(200)
        self.send_header("Content-Length", str(64 * pieces))
        self.end_headers()
        for i in range(pieces):
            if self.server.stopping.wait(interval):
                return
            self.wfile.write(_PATTERN[64 * i:64 * (i + 1)])
            self.wfile.flush()

    def stall(self, sent):
        self.send_response(200)
        self.send_header("Content-Length", "1000")
        self.end_headers()
        self.wfile.write(_PATTERN[: int(sent)])
        self.wfile.flush()
        self.server.stopping.wait()
        self.close_connection = True

    def truncated(self):
        self.send_response(200)
        self.send_header("Content-Length", "1000")
        self.end_headers()
        self.wfile.write(_PATTERN[:400])
        self.wfile.flush()
        self.close_connection = True


_LAST_MODIFIED = "Tue, 01 Dec 2026 10:00:00 GMT"


def _resume(self, size, mode):
    size = int(size)
    data = pattern_bytes(size)
    ranged = self.headers.get("Range", "")
    if_range = self.headers.get("If-Range", "")
    if mode == "cutend":
        return _resume_cut_at_end(self, size, data, ranged, if_range)
    validator = {"etag": '"v1"', "changed": '"v2"', "norange": '"v1"'}.get(mode)
    start = 0
    if ranged.startswith("bytes=") and mode in ("etag", "lm"):
        if if_range == (validator or _LAST_MODIFIED):
            start = int(ranged[len("bytes="):].split("-")[0])
    if not ranged:
        validator = '"v1"' if mode == "changed" else validator
    body = data[start:] if ranged else data[: size // 2]
    self.send_response(206 if start else 200)
    self.send_header("Content-Type", "application/octet-stream")
    self.send_header("Content-Length", str(size - start))
    if start:
        self.send_header("Content-Range", f"bytes {start}-{size - 1}/{size}")
    if validator:
        self.send_header("ETag", validator)
    self.send_header("Last-Modified", _LAST_MODIFIED)
    self.end_headers()
    self.wfile.write(body)
    self.wfile.flush()
    with self.server.lock:
        self.server.resume_log.append(f"{ranged}\t{if_range}\t{len(body)}")
    if not ranged:
        self.close_connection = True  # cut mid-body


def _resume_cut_at_end(self, size, data, ranged, if_range):
    """Every body byte arrives, but the transfer breaks before its end is marked."""
    if ranged:
        self.send_response(416)
        self.send_header("Content-Range", f"bytes */{size}")
        self.send_header("Content-Length", "0")
        self.end_headers()
        body = b""
    else:
        self.send_response(200)
        self.send_header("Transfer-Encoding", "chunked")
        self.send_header("ETag", '"v1"')
        self.end_headers()
        self.wfile.write(b"%x\r\n" % len(data) + data + b"\r\n")
        self.wfile.flush()
        self.close_connection = True  # no last chunk
        body = data
    with self.server.lock:
        self.server.resume_log.append(f"{ranged}\t{if_range}\t{len(body)}")


def _resume_log(self):
    with self.server.lock:
        lines, self.server.resume_log[:] = list(self.server.resume_log), []
    self._send(200, "".join(line + "\n" for line in lines).encode(), "text/plain")


_ROUTES = [
    (r"/resume/(\d+)/(etag|lm|changed|norange|cutend)", _resume),
    (r"/resume-log", _resume_log),
    (r"/status/(\d{3})", _Handler.status),
    (r"/redirect/(\d+)/(.*)", _Handler.redirect),
    (r"/to", _Handler.to),
    (r"/bytes/(\d+)", _Handler.bytes_),
    (r"/invalid-utf8", _Handler.invalid_utf8),
    (r"/nul", _Handler.nul),
    (r"/headers", _Handler.headers_),
    (r"/slow/(\d+)/(\d+)", _Handler.slow),
    (r"/stall/(\d+)", _Handler.stall),
    (r"/truncated", _Handler.truncated),
]


class TestHttpServer(LoopbackServer):
    def __init__(self, port=0, tls=True, cert="server", cert_dir=None):
        context = server_context(cert, cert_dir) if tls else None
        super().__init__(_Handler, port, context)
        self.files = {}
        self.requests = []
        self.resume_log = []
        self.lock = threading.Lock()

    def add_file(self, url_path, source):
        """Serves SOURCE (bytes, or a host file path read at each request) at URL_PATH."""
        self.files[url_path] = source


class SilentHandshakeServer(TestHttpServer):
    """Accepts every TCP connection and never answers the TLS handshake."""

    def __init__(self, port=0):
        super().__init__(port=port)
        self.connections = 0

    def finish_request(self, request, client_address):
        with self.lock:
            self.connections += 1
        self.stopping.wait()


def main():
    parser = argparse.ArgumentParser(description="Loopback package/test server")
    parser.add_argument("--port", type=int, default=18443)
    parser.add_argument("--plain", action="store_true", help="HTTP instead of HTTPS")
    parser.add_argument("--cert", default="server", help="certificate name in the cert folder")
    parser.add_argument("--cert-dir", default=None)
    parser.add_argument("--file", action="append", default=[], metavar="URLPATH=FILE")
    args = parser.parse_args()
    server = TestHttpServer(args.port, tls=not args.plain, cert=args.cert, cert_dir=args.cert_dir)
    for item in args.file:
        url_path, _, file_path = item.partition("=")
        server.add_file(url_path, os.path.abspath(file_path))
    server.start()
    print(f"serving {server.url('/')} (files: {', '.join(server.files) or 'none'})", flush=True)
    try:
        while True:
            time.sleep(3600)
    except KeyboardInterrupt:
        pass
    finally:
        server.stop()


if __name__ == "__main__":
    main()
