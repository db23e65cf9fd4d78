#!/usr/bin/env python3
"""The collector's intake as installers meet it: answers, checks, limits."""
import base64
import contextlib
import os
import socket
import sqlite3
import subprocess
import sys
import tempfile
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from collector_proc import (TOKEN, CollectorProcess, fields_for, report_target)  # noqa: E402

OK = b'{"code":0}'


def stored(c, where="1=1", args=()):
    with contextlib.closing(sqlite3.connect(c.database)) as db:
        return db.execute(f"SELECT pos, bdvid, node, mac FROM reports WHERE {where} ORDER BY pos",
                          args).fetchall()


def counters(c, deadline=5):
    """The counters once the writer has flushed them (within a second when idle)."""
    time.sleep(1.3)
    with contextlib.closing(sqlite3.connect(c.database)) as db:
        return dict(db.execute("SELECT name, value FROM counters"))


class IntakeTest(unittest.TestCase):
    def setUp(self):
        self.c = CollectorProcess(extra=["--read_timeout_ms=1000"]).start()

    def tearDown(self):
        self.c.__exit__(None, None, None)

    def test_every_installer_form_is_acknowledged_and_stored_as_text(self):
        cases = [  # (pos, bdvid as the installer has them, raw = an older installer's object)
            (b"web01", b"778", False),
            (b"web#1", b"7&8 +%", False),           # the odd installer file name
            (b"web1", b"7&8 +%", True),             # sent raw ('#' never got past curl)
            (b"\xd6\xd0\xce\xc4", b"\xb0\xd9\xb6\xc8", False),  # code page 936
            (b"", b"", False),                       # empty pos; bdvid goes as "empty"
            (b'say "hi"', b"x", True),               # a raw quote inside a value
        ]
        for i, (pos, bdvid, raw) in enumerate(cases):
            values = fields_for(mac="%032x" % i, pos=pos, bdvid=bdvid)
            status, body = self.c.get(report_target(values, raw=raw))
            self.assertEqual((status, body), (200, OK), (pos, bdvid, raw))
        rows = {r[3]: r[:2] for r in stored(self.c)}
        self.assertEqual(rows["%032x" % 1], ("web#1", "7&8 +%"))
        self.assertEqual(rows["%032x" % 2], ("web1", "7&8 +%"))
        self.assertEqual(rows["%032x" % 3], ("中文", "百度"))
        self.assertEqual(rows["%032x" % 4], ("", "empty"))
        self.assertEqual(rows["%032x" % 5], ('say "hi"', "x"))

    def test_repeats_are_acknowledged_and_stored_once(self):
        values = fields_for(node="install", fathernode="inst")
        for _ in range(3):
            self.assertEqual(self.c.get(report_target(values)), (200, OK))
        # The same machine and node a second later is another report.
        later = fields_for(node="install", fathernode="inst", when=int(values["time"]) + 1)
        self.assertEqual(self.c.get(report_target(later)), (200, OK))
        self.assertEqual(len(stored(self.c)), 2)
        self.assertEqual(counters(self.c).get("repeats"), 2)

    def test_wrong_signatures_and_far_clocks_are_refused_counted_and_not_stored(self):
        now = int(time.time())
        forged = fields_for(mac="a" * 32)
        forged["node"] = b"succeed"  # signed as "inst"
        other_text = fields_for(mac="b" * 32, sign_text="x" * 17)
        refused = [forged, other_text, fields_for(mac="c" * 32, when=now - 86400 - 120),
                   fields_for(mac="d" * 32, when=now + 86400 + 120)]
        for values in refused:
            status, body = self.c.get(report_target(values))
            self.assertEqual((status, body), (403, b'{"code":403}'), values)
        # An hour off is a wrong clock on a real machine, not a replay.
        self.assertEqual(self.c.get(report_target(fields_for(mac="e" * 32, when=now - 3600))),
                         (200, OK))
        self.assertEqual([r[3] for r in stored(self.c)], ["e" * 32])
        got = counters(self.c)
        self.assertEqual((got.get("bad_sign"), got.get("time_off"), got.get("stored")), (2, 2, 1))

    def test_bad_requests_get_an_error_answer_and_the_server_stays_up(self):
        good = report_target(fields_for())
        head = b"GET %s HTTP/1.1\r\nHost: x\r\n"
        cases = [
            ("broken object", head % b"/api/count/flow?data={%22appid%22" + b"\r\n", b"400"),
            ("no data", head % b"/api/count/flow?x=1" + b"\r\n", b"400"),
            ("not a request", b"\x00\xff\xfe garbage\r\n\r\n", b"400"),
            ("target over 8 KB", head % (b"/api/count/flow?data=" + b"A" * 9000) + b"\r\n", b"414"),
            ("headers over 8 KB", head % b"/" + b"".join(b"X-%d: %s\r\n" % (i, b"v" * 1000)
                                                        for i in range(9)) + b"\r\n", b"431"),
            ("one header over 8 KB", head % b"/" + b"X: " + b"v" * 9000 + b"\r\n\r\n", b"431"),
            ("body over 8 KB", b"POST /api/count/flow HTTP/1.1\r\nHost: x\r\n"
                               b"Content-Length: 9000\r\n\r\n" + b"a" * 9000, b"413"),
            ("headers cut off", head % good.encode(), b"408"),
            ("request line cut off", b"GET /api/count/fl", b"408"),
            ("body cut off", b"GET / HTTP/1.1\r\nHost: x\r\nContent-Length: 10\r\n\r\nabc", b"408"),
            ("chunked body", b"GET / HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n",
             b"501"),
            ("bad length", b"GET / HTTP/1.1\r\nHost: x\r\nContent-Length: -1\r\n\r\n", b"400"),
            ("two lengths", b"GET / HTTP/1.1\r\nHost: x\r\nContent-Length: 1\r\n"
                            b"Content-Length: 2\r\n\r\nab", b"400"),
            ("length and chunked", b"GET / HTTP/1.1\r\nHost: x\r\nContent-Length: 3\r\n"
                                   b"Transfer-Encoding: chunked\r\n\r\n0\r\n\r\n", b"400"),
            ("bare LF", b"GET / HTTP/1.1\nHost: x\n\n", b"400"),
            ("space before colon", b"GET / HTTP/1.1\r\nHost : x\r\n\r\n", b"400"),
            ("HTTP/1.1 without Host", b"GET /api/count/flow?x=1 HTTP/1.1\r\n\r\n", b"400"),
            ("two Hosts", b"GET / HTTP/1.1\r\nHost: a\r\nHost: b\r\n\r\n", b"400"),
            ("not HTTP/1", b"GET / HTTP/2.0\r\n\r\n", b"400"),
            ("unknown path", head % b"/admin" + b"\r\n", b"404"),
        ]
        for what, data, status in cases:
            answer = self.c.raw(data)
            self.assertTrue(answer.startswith(b"HTTP/1.1 " + status), f"{what}: {answer[:80]!r}")
        self.assertEqual(self.c.get(good), (200, OK))
        self.assertIsNone(self.c.proc.poll())
        self.assertGreaterEqual(counters(self.c).get("malformed"), 2)

    def test_a_flood_of_headers_is_cut_at_8_kb(self):
        rss = lambda: int(next(line for line in open(f"/proc/{self.c.proc.pid}/status")
                               if line.startswith("VmRSS")).split()[1])
        before = rss()
        with socket.create_connection(("127.0.0.1", self.c.port), timeout=10) as s:
            s.sendall(b"GET / HTTP/1.1\r\n")
            sent = 0
            try:
                for _ in range(20000):  # 20 MB, unless the server stops reading
                    s.sendall(b"X-A: " + b"v" * 1000 + b"\r\n")
                    sent += 1
            except OSError:
                pass
            answer = s.recv(100)
        self.assertTrue(answer.startswith(b"HTTP/1.1 431"), answer)
        self.assertLess(sent, 20000, "the server stopped reading")
        self.assertLess(rss() - before, 4096, "kilobytes kept from the flood")

    def test_slow_clients_are_timed_out_without_holding_up_others(self):
        idle = [socket.create_connection(("127.0.0.1", self.c.port)) for _ in range(20)]
        for s in idle:
            s.sendall(b"GET /api/count/flow?data=")  # and nothing more
        started = time.time()
        self.assertEqual(self.c.get(report_target(fields_for())), (200, OK))
        self.assertLess(time.time() - started, 1.0)
        time.sleep(2.5)
        for s in idle:
            s.settimeout(2)
            answer = b""
            while True:
                chunk = s.recv(1000)
                if not chunk:
                    break  # disconnected
                answer += chunk
            self.assertTrue(answer.startswith(b"HTTP/1.1 408"), answer)
            s.close()

    def test_dashboard_is_never_anonymous(self):
        basic = base64.b64encode(f"admin:{TOKEN}".encode()).decode()
        wrong = base64.b64encode(b"admin:guess").decode()
        cases = [
            ("/dashboard", {}, 401),
            ("/dashboard?token=guess", {}, 401),
            ("/dashboard.csv", {}, 401),
            ("/dashboard", {"Authorization": "Basic " + wrong}, 401),
            ("/dashboard", {"Authorization": "Basic " + basic}, 200),
            ("/dashboard", {"Authorization": "Bearer " + TOKEN}, 200),
            (f"/dashboard?token={TOKEN}", {}, 200),
            (f"/dashboard.csv?token={TOKEN}", {}, 200),
        ]
        for target, headers, expected in cases:
            status, _ = self.c.get(target, headers)
            self.assertEqual(status, expected, (target, headers))

    def test_head_answers_as_get_would_but_stores_and_counts_nothing(self):
        good = report_target(fields_for(mac="1" * 32))
        forged = fields_for(mac="2" * 32)
        forged["sign"] = b"0" * 32
        for target, status in ((good, b"200"), (report_target(forged), b"403")):
            answer = self.c.raw(b"HEAD %s HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n"
                                % target.encode())
            self.assertTrue(answer.startswith(b"HTTP/1.1 " + status), answer[:80])
            self.assertTrue(answer.endswith(b"\r\n\r\n"), "a HEAD answer has no body")
        self.assertEqual(stored(self.c), [])
        self.assertEqual(self.c.get(good), (200, OK))  # stored now, not a repeat
        got = counters(self.c)
        self.assertEqual((got.get("stored"), got.get("repeats"), got.get("bad_sign")), (1, None, None))

    def test_the_token_is_never_echoed_and_a_cookie_carries_the_login(self):
        conn = self.c.connection()
        conn.request("GET", f"/dashboard?token={TOKEN}")
        res = conn.getresponse()
        page = res.read()
        self.assertEqual(res.status, 200)
        self.assertNotIn(TOKEN.encode(), page)
        self.assertNotIn(b"token", page)
        cookie = res.getheader("Set-Cookie")
        for attribute in ("HttpOnly", "Secure", "SameSite=Strict", "Path=/"):
            self.assertIn(attribute, cookie.split("; "))
        self.assertNotIn(TOKEN, cookie)
        session = cookie.split(";")[0]
        name, _, value = session.partition("=")
        expiry, _, mac = value.partition(".")
        cases = [
            (session, 200),
            (f"other=1; {session}", 200),
            (f"{name}={expiry}.{'0' * len(mac)}", 401),           # forged
            (f"{name}={int(expiry) + 3600}.{mac}", 401),          # stretched
            (f"{name}={int(time.time()) - 10}.{mac}", 401),       # expired, and not its own
        ]
        for cookie_header, status in cases:
            self.assertEqual(self.c.get("/dashboard.csv", {"Cookie": cookie_header})[0], status,
                             cookie_header)

    def test_failed_logins_slow_down_per_address(self):
        wrong = {"Authorization": "Bearer guess"}
        right = {"Authorization": "Bearer " + TOKEN}
        started = time.time()
        for _ in range(4):
            self.assertEqual(self.c.get("/dashboard", wrong)[0], 401)
        self.assertGreaterEqual(time.time() - started, 3.5, "each refusal comes a second late")
        # Shut out now: not even the right token is checked from this address...
        conn = self.c.connection()
        conn.request("GET", "/dashboard", headers=right)
        res = conn.getresponse()
        self.assertEqual(res.status, 429)
        self.assertGreaterEqual(int(res.getheader("Retry-After")), 1)
        # ...while another address signs in at once.
        with socket.create_connection(("127.0.0.1", self.c.port), source_address=("127.0.0.2", 0),
                                      timeout=10) as s:
            s.sendall(b"GET /dashboard HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer "
                      + TOKEN.encode() + b"\r\nConnection: close\r\n\r\n")
            self.assertTrue(s.recv(100).startswith(b"HTTP/1.1 200"))

    def test_without_a_configured_token_the_dashboard_stays_shut(self):
        with CollectorProcess(extra=["--dashboard_token_sha256="]) as c:
            self.assertEqual(c.get(f"/dashboard?token={TOKEN}")[0], 401)
            self.assertEqual(c.get(report_target(fields_for()))[1], OK)


class PortFileTest(unittest.TestCase):
    def test_the_port_file_is_never_one_that_was_there_or_a_link(self):
        c = CollectorProcess()
        port_file = os.path.join(c.folder, "port")
        target = os.path.join(c.folder, "elsewhere")
        with open(target, "w") as f:
            f.write("keep\n")
        for make in (lambda: os.symlink(target, port_file),
                     lambda: os.symlink(os.path.join(c.folder, "missing"), port_file),
                     lambda: open(port_file, "w").close()):
            make()
            run = subprocess.run([c.proc_args()[0]] + c.proc_args()[1:], capture_output=True,
                                 text=True, timeout=20)
            self.assertNotEqual(run.returncode, 0)
            self.assertIn("port_file", run.stderr)
            os.remove(port_file)
        with open(target) as f:
            self.assertEqual(f.read(), "keep\n")
        self.assertFalse(os.path.exists(os.path.join(c.folder, "missing")))


class HttpsTest(unittest.TestCase):
    def test_answers_over_tls_with_the_configured_certificate(self):
        certs = tempfile.mkdtemp(prefix="collector-certs-")
        source = os.environ.get("VX_SOURCE_DIR") or os.path.join(
            os.path.dirname(os.path.abspath(__file__)), "..", "..")
        subprocess.run(["bash", os.path.join(source, "tests", "servers", "make_certs.sh"), certs],
                       check=True, capture_output=True)
        tls = (os.path.join(certs, "server.pem"), os.path.join(certs, "server.key"),
               os.path.join(certs, "ca.pem"))
        with CollectorProcess(tls=tls) as c:
            self.assertEqual(c.get(report_target(fields_for())), (200, OK))
            self.assertEqual(len(stored(c)), 1)
            # Plain HTTP on the TLS port gets nowhere and does no harm.
            try:
                c.raw(b"GET / HTTP/1.1\r\n\r\n", timeout=3)
            except ConnectionResetError:
                pass
            self.assertEqual(c.get(report_target(fields_for(mac="f" * 32))), (200, OK))


if __name__ == "__main__":
    unittest.main(verbosity=2)
