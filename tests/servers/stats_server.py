#!/usr/bin/env python3
"""Double of the usage-statistics endpoint: HTTPS GET /api/count/flow?data={...}.

Each request's query is decoded once, as a web server reads a form query
("&" separates parameters, "+" is a space, %XX a byte), its one "data"
parameter parsed as JSON, and its "sign" checked against
md5(appid + mac + node + time + signing text). The signing text comes from the
build folder's CMakeCache.txt (VEXARO_REPORT_SIGN_TEXT). Events are recorded in
arrival order; a broken JSON object is recorded too, with fields None.

Python:
    from stats_server import StatsServer
    with StatsServer() as stats:              # port 0: any free port; HTTPS, test CA
        ...                                   # stats.port, stats.url()
        stats.wait_for(2, timeout=10)         # until two events arrived
        for event in stats.events():          # copies, in order
            event.fields["node"], event.sign_ok, event.raw_data, event.path

Read-back over HTTP(S), for tests that run inside Wine:
    GET /test/events   one line per event: "1" or "0" (sign check), TAB, the
                       request target as received (still encoded); when the JSON
                       parsed, TAB and the hex of each of the nine values' bytes
                       in field order; LF
    GET /test/tls      one character per event: "R" when its TLS connection resumed
                       an earlier session, "F" after a full handshake, "-" over
                       plain HTTP; LF
    GET /test/reset    forgets the events recorded so far

StatsServer(silent=True) records each report and then never answers it (the
read-back routes still answer).

Command line (a statistics endpoint by hand; prints each report and its check):
    stats_server.py --port 18444 [--build-dir DIR] [--plain] [--silent]
"""
import argparse
import dataclasses
import hashlib
import json
import os
import re
import sys
import threading
import time
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from certs import server_context  # noqa: E402
from loopback_http import LoopbackServer, QuietHandler  # noqa: E402

FIELDS = ("appid", "mac", "appver", "fathernode", "node", "time", "pos", "sign", "bdvid")


def read_sign_text(build_dir=None):
    """VEXARO_REPORT_SIGN_TEXT from BUILD_DIR/CMakeCache.txt (default $VX_BUILD_DIR)."""
    build_dir = build_dir or os.environ["VX_BUILD_DIR"]
    with open(os.path.join(build_dir, "CMakeCache.txt"), encoding="utf-8") as cache:
        for line in cache:
            match = re.match(r"VEXARO_REPORT_SIGN_TEXT:\w+=(.*)$", line.rstrip("\n"))
            if match:
                return match.group(1)
    raise RuntimeError(f"no VEXARO_REPORT_SIGN_TEXT in {build_dir}/CMakeCache.txt")


def expected_sign(fields, sign_text):
    text = fields["appid"] + fields["mac"] + fields["node"] + fields["time"] + sign_text
    return hashlib.md5(text.encode("latin-1")).hexdigest()


@dataclasses.dataclass
class Event:
    path: str            # the request target as received (spaces still %20)
    raw_data: str        # the decoded "data" value
    fields: dict | None  # the parsed JSON object, None when it is broken
    sign_ok: bool
    arrival: float       # time.time() at arrival
    tls_resumed: bool | None = None  # the connection resumed a session; None: plain HTTP


def _tls_mark(event):
    return "-" if event.tls_resumed is None else "R" if event.tls_resumed else "F"


def _event_line(event):
    """"1|0", the request target and, when the JSON parsed, the nine values as the
    hex of their bytes, all TAB-separated."""
    parts = [str(int(event.sign_ok)), event.path]
    if event.fields:
        parts += [event.fields[f].encode("latin-1", "replace").hex() for f in FIELDS]
    return "\t".join(parts) + "\n"


class _Handler(QuietHandler):
    def do_GET(self):
        route, _, query = self.path.partition("?")
        if route in ("/test/events", "/test/tls", "/test/reset"):
            if route == "/test/reset":
                self.server.reset()
            events = self.server.events()
            if route == "/test/events":
                body = "".join(_event_line(e) for e in events).encode("latin-1")
            elif route == "/test/tls":
                body = ("".join(_tls_mark(e) for e in events) + "\n").encode()
            else:
                body = b""
            self.send_response(200)
        elif route != "/api/count/flow" or not query.startswith("data="):
            body = b'{"code":404}'
            self.send_response(404)
        else:
            self.server.record(self.path, query,
                               getattr(self.connection, "session_reused", None))
            if self.server.silent:
                # A firewall that drops the answer, or a hung server: the request
                # arrived, the client hears nothing until the server stops.
                self.server.stopping.wait()
                self.close_connection = True
                return
            body = b'{"code":0}'
            self.send_response(200)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)


class StatsServer(LoopbackServer):
    def __init__(self, port=0, sign_text=None, build_dir=None, tls=True, cert_dir=None,
                 silent=False):
        super().__init__(_Handler, port, server_context("server", cert_dir) if tls else None)
        self.silent = silent  # record each report, then never answer it
        self.sign_text = sign_text if sign_text is not None else read_sign_text(build_dir)
        self._events = []
        self._changed = threading.Condition()
        self.on_event = None  # optional callable(Event), called as each event arrives

    def record(self, path, query, tls_resumed=None):
        # Latin-1 keeps every byte, whatever code page the installer's texts are in.
        # A value cut at a raw "&" shows up as a second parameter: a broken report.
        params = urllib.parse.parse_qsl(query, keep_blank_values=True, encoding="latin-1")
        raw = params[0][1] if len(params) == 1 and params[0][0] == "data" else query
        try:
            fields = json.loads(raw)
            if not isinstance(fields, dict) or not all(isinstance(fields.get(f), str)
                                                       for f in FIELDS):
                fields = None
        except ValueError:
            fields = None
        sign_ok = fields is not None and fields["sign"] == expected_sign(fields, self.sign_text)
        event = Event(path, raw, fields, sign_ok, time.time(), tls_resumed)
        with self._changed:
            self._events.append(event)
            self._changed.notify_all()
        if self.on_event:
            self.on_event(event)

    def reset(self):
        with self._changed:
            self._events.clear()

    def events(self):
        with self._changed:
            return list(self._events)

    def wait_for(self, count, timeout=30):
        """Waits until COUNT events arrived; returns the events (maybe fewer on time-out)."""
        with self._changed:
            self._changed.wait_for(lambda: len(self._events) >= count, timeout)
            return list(self._events)


def main():
    parser = argparse.ArgumentParser(description="Loopback statistics endpoint double")
    parser.add_argument("--port", type=int, default=18444)
    parser.add_argument("--build-dir", default=os.environ.get("VX_BUILD_DIR"))
    parser.add_argument("--cert-dir", default=None)
    parser.add_argument("--plain", action="store_true")
    parser.add_argument("--silent", action="store_true", help="record, never answer")
    args = parser.parse_args()
    cert_dir = args.cert_dir or (os.path.join(args.build_dir, "test-certs")
                                 if args.build_dir else None)

    def show(event):
        check = "sign OK" if event.sign_ok else "SIGN MISMATCH" if event.fields else "BROKEN JSON"
        check += ", TLS resumed" if event.tls_resumed else ""
        if event.fields:
            summary = " ".join(f"{k}={event.fields[k]!r}" for k in FIELDS)
        else:
            summary = event.raw_data
        print(f"report [{check}] {summary}", flush=True)

    server = StatsServer(args.port, build_dir=args.build_dir, tls=not args.plain,
                         cert_dir=cert_dir, silent=args.silent)
    server.on_event = show
    server.start()
    print(f"statistics double on {server.url('/api/count/flow')}", flush=True)
    try:
        threading.Event().wait()
    except KeyboardInterrupt:
        pass
    finally:
        server.stop()


if __name__ == "__main__":
    main()
