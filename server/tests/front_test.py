#!/usr/bin/env python3
"""The collector's front under load and attack, its bounds, its TLS and its
operator endpoints. Everything on loopback; the attackers connect from
127.0.0.1 and the legitimate installers from 127.0.0.2."""
import json
import os
import resource
import selectors
import shutil
import socket
import ssl
import subprocess
import sys
import tempfile
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from collector_proc import (LOAD, CollectorProcess, fields_for, free_port,  # noqa: E402
                            report_target)

OK = b'{"code":0}'
SOURCE = os.environ.get("VX_SOURCE_DIR") or os.path.join(
    os.path.dirname(os.path.abspath(__file__)), "..", "..")
INSTALLER = "127.0.0.2"  # the legitimate clients' address
ROW_SECONDS = 12         # each attack of the slow-client table


def ecdsa_certs():
    """The collector's ECDSA P-256 test certificate: (cert, key, ca)."""
    folder = tempfile.mkdtemp(prefix="collector-certs-")
    subprocess.run(["bash", os.path.join(SOURCE, "tests", "servers", "make_certs.sh"), folder],
                   check=True, capture_output=True)
    return (os.path.join(folder, "stats-ecdsa.pem"), os.path.join(folder, "stats-ecdsa.key"),
            os.path.join(folder, "ca.pem"))


def rss_kb(pid):
    with open(f"/proc/{pid}/status") as f:
        return int(next(line for line in f if line.startswith("VmRSS")).split()[1])


def read_answer(s):
    """One answer from a kept-alive socket: (status, lower-case headers, body)."""
    data = b""
    while b"\r\n\r\n" not in data:
        chunk = s.recv(4096)
        if not chunk:
            return None, {}, b""
        data += chunk
    head, _, body = data.partition(b"\r\n\r\n")
    lines = head.decode().split("\r\n")
    headers = {k.lower(): v.strip() for k, _, v in (line.partition(":") for line in lines[1:])}
    while len(body) < int(headers.get("content-length", 0)):
        body += s.recv(4096)
    return int(lines[0].split()[1]), headers, body


def closed_by_server(s, timeout):
    """True when the server closes `s` (without a byte) within `timeout` seconds."""
    s.settimeout(timeout)
    try:
        return s.recv(100) == b""
    except ConnectionResetError:
        return True
    except socket.timeout:
        return False


def installer_reports(c, seconds, rate=20):
    """Fresh-TLS reports at `rate` per second from the installers' address."""
    return subprocess.Popen(
        [LOAD, f"--url={c.url()}", f"--sign-text-file={c.folder}/sign.txt",
         f"--count={int(seconds * rate)}", f"--rate={rate}", "--connections=4", "--fresh",
         f"--bind={INSTALLER}", f"--seconds={seconds + 20}", f"--seed={int(time.time())}"],
        stdout=subprocess.PIPE, text=True)


class SilentClients:
    """Connections that never send a byte, each opened again when the server closes it."""

    def __init__(self, port, count):
        self.port, self.count = port, count
        self.stop = threading.Event()
        self.opened = 0
        self.thread = threading.Thread(target=self.run)

    def open_one(self, selector):
        s = socket.socket()
        s.setblocking(False)
        s.connect_ex(("127.0.0.1", self.port))
        selector.register(s, selectors.EVENT_READ)
        self.opened += 1

    def run(self):
        selector = selectors.DefaultSelector()
        for _ in range(self.count):
            self.open_one(selector)
        while not self.stop.is_set():
            for key, _ in selector.select(timeout=0.2):
                s = key.fileobj
                try:
                    data = s.recv(100)
                except OSError:
                    data = b""
                if not data:
                    selector.unregister(s)
                    s.close()
                    self.open_one(selector)
        for key in list(selector.get_map().values()):
            key.fileobj.close()

    def __enter__(self):
        self.thread.start()
        return self

    def __exit__(self, *exc):
        self.stop.set()
        self.thread.join()


class UnderAttackTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.certs = ecdsa_certs()

    def check_reports(self, legit, what):
        summary = json.loads(legit.communicate(timeout=120)[0])
        print(f"{what}: {summary}", flush=True)
        self.assertEqual(summary["failed"], 0, (what, summary))
        self.assertLess(summary["max_ms"], 1000, (what, summary))
        return summary

    def test_slow_clients_do_not_delay_installers(self):
        if not shutil.which("slowhttptest"):
            self.skipTest("slowhttptest is not installed")
        slow = {  # slowhttptest's modes, 3,000 connections each
            "slow headers": ["-H", "-i", "1", "-x", "10"],
            "slow body": ["-B", "-i", "1", "-x", "10", "-s", "4000"],
            "slow reading": ["-X", "-k", "3", "-n", "1", "-w", "1", "-y", "4", "-z", "1"],
        }
        ops = free_port()
        with CollectorProcess(tls=self.certs, extra=[
                "--max_connections_per_address=20000", f"--ops_listen=127.0.0.1:{ops}"]) as c:
            for what in ["never a byte"] + list(slow):
                legit = installer_reports(c, ROW_SECONDS)
                peak = 0
                if what == "never a byte":
                    attack = SilentClients(c.port, 3000).__enter__()
                else:
                    attack = subprocess.Popen(
                        ["slowhttptest"] + slow[what] + [
                            "-c", "3000", "-r", "1000", "-l", str(ROW_SECONDS), "-p", "3",
                            "-u", c.url("/api/count/flow")],
                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                try:
                    deadline = time.time() + ROW_SECONDS
                    while time.time() < deadline:
                        peak = max(peak, c.metrics(ops)["collector_open_connections"])
                        time.sleep(0.5)
                    self.check_reports(legit, what)
                finally:
                    if what == "never a byte":
                        attack.__exit__(None, None, None)
                    else:
                        attack.wait(timeout=60)
                print(f"{what}: at most {peak:.0f} connections open at once", flush=True)
                self.assertGreater(peak, 1000, f"{what}: the attack held few connections")
            closed = c.metrics(ops)
            self.assertGreater(closed['collector_connections_closed_total{bound="handshake_timeout"}'],
                               0)
            self.assertGreater(closed['collector_connections_closed_total{bound="request_timeout"}'],
                               0)

    def test_ten_thousand_idle_connections_cost_little_and_block_nothing(self):
        soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
        resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))
        count = min(10000, hard - 500)
        if count < 10000:
            print(f"descriptor limit {hard}: {count} idle connections instead of 10,000")
        ops = free_port()
        sockets = []
        with CollectorProcess(tls=self.certs, extra=[
                "--max_connections_per_address=20000", "--tls_handshake_timeout_ms=60000",
                f"--ops_listen=127.0.0.1:{ops}"]) as c:
            try:
                self.assertEqual(c.get(report_target(fields_for())), (200, OK))
                before = rss_kb(c.proc.pid)
                legit = installer_reports(c, 8)
                for _ in range(count):  # all at once: no wait between them
                    s = socket.socket()
                    s.setblocking(False)
                    s.connect_ex(("127.0.0.1", c.port))
                    sockets.append(s)
                deadline = time.time() + 20
                while c.metrics(ops)["collector_open_connections"] < count:
                    self.assertLess(time.time(), deadline, "not all connections were accepted")
                    time.sleep(0.2)
                grown = rss_kb(c.proc.pid) - before
                print(f"{count} idle connections: {grown} KB more, "
                      f"{grown * 1024 / count:.0f} bytes each", flush=True)
                self.assertLess(grown, 64 * count, "more than 64 KB per idle connection")
                self.check_reports(legit, f"{count} idle connections")
                self.assertEqual(c.metrics(ops)['collector_connections_closed_total'
                                                '{bound="total_cap_evicted"}'], 0)
            finally:
                for s in sockets:
                    s.close()
                resource.setrlimit(resource.RLIMIT_NOFILE, (soft, hard))


class BoundsTest(unittest.TestCase):
    """Each bound on a collector with small settings, and the counter it moves."""

    def closed(self, c, bound):
        return c.metrics()[f'collector_connections_closed_total{{bound="{bound}"}}']

    def test_connections_per_address(self):
        with CollectorProcess(extra=["--max_connections_per_address=3"]) as c:
            held = [socket.create_connection(("127.0.0.1", c.port)) for _ in range(3)]
            time.sleep(0.2)
            extra = socket.create_connection(("127.0.0.1", c.port))
            self.assertTrue(closed_by_server(extra, 3))
            with socket.create_connection(("127.0.0.1", c.port), source_address=(INSTALLER, 0),
                                          timeout=5) as other:
                other.sendall(b"GET /healthz HTTP/1.1\r\nHost: x\r\n\r\n")
                self.assertEqual(read_answer(other)[0], 200)
                for s in held + [extra]:
                    s.close()
                time.sleep(0.2)
                other.sendall(b"GET /metrics HTTP/1.1\r\nHost: x\r\n\r\n")
                self.assertIn(b'bound="per_address_cap"} 1\n', read_answer(other)[2])

    def test_the_total_cap_closes_the_longest_idle_first(self):
        with CollectorProcess(extra=["--max_connections=3"]) as c:
            idle = []
            for _ in range(3):
                idle.append(socket.create_connection(("127.0.0.1", c.port)))
                time.sleep(0.1)
            self.assertEqual(c.get(report_target(fields_for())), (200, OK))  # a 4th connection
            self.assertTrue(closed_by_server(idle[0], 2), "the longest idle is closed")
            self.assertFalse(closed_by_server(idle[2], 0.5), "the others stay")
            for s in idle:
                s.close()
            self.assertGreaterEqual(self.closed(c, "total_cap_evicted"), 1)

    def test_idle_deadline_and_request_cap(self):
        with CollectorProcess(extra=["--idle_timeout_ms=500", "--max_requests_per_connection=3"]) as c:
            with socket.create_connection(("127.0.0.1", c.port)) as s:
                self.assertTrue(closed_by_server(s, 3), "idle before its first request")
            with socket.create_connection(("127.0.0.1", c.port), timeout=5) as s:
                answers = []
                for _ in range(3):
                    s.sendall(b"GET /healthz HTTP/1.1\r\nHost: x\r\n\r\n")
                    status, headers, _ = read_answer(s)
                    answers.append((status, headers["connection"]))
                self.assertEqual(answers, [(200, "keep-alive")] * 2 + [(200, "close")])
                self.assertTrue(closed_by_server(s, 2))
            with socket.create_connection(("127.0.0.1", c.port), timeout=5) as s:
                s.sendall(b"GET /healthz HTTP/1.1\r\nHost: x\r\n\r\n")
                self.assertEqual(read_answer(s)[1]["connection"], "keep-alive")
                self.assertTrue(closed_by_server(s, 3), "idle between requests")
            self.assertEqual([self.closed(c, b) for b in ("idle_timeout", "request_cap")], [2, 1])

    def test_lifetime(self):
        with CollectorProcess(extra=["--connection_lifetime_seconds=1"]) as c:
            with socket.create_connection(("127.0.0.1", c.port), timeout=5) as s:
                connection = []
                for _ in range(2):
                    s.sendall(b"GET /healthz HTTP/1.1\r\nHost: x\r\n\r\n")
                    connection.append(read_answer(s)[1]["connection"])
                    time.sleep(1.2)
                self.assertEqual(connection, ["keep-alive", "close"])
                self.assertTrue(closed_by_server(s, 2))
            self.assertEqual(self.closed(c, "lifetime"), 1)


class TlsTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.certs = ecdsa_certs()

    def handshake(self, port, version, ciphers=None):
        """The suite negotiated, or None when the server refused."""
        context = ssl.create_default_context(cafile=self.certs[2])
        context.minimum_version = context.maximum_version = version
        if ciphers:
            context.set_ciphers(ciphers)
        try:
            with socket.create_connection(("127.0.0.1", port), timeout=5) as raw:
                with context.wrap_socket(raw, server_hostname="stats.vexaro.test") as s:
                    return s.cipher()[0]
        except (ssl.SSLError, ConnectionResetError):
            return None

    def test_protocols_and_suites(self):
        v12, v13 = ssl.TLSVersion.TLSv1_2, ssl.TLSVersion.TLSv1_3
        cases = [  # (version, client's suites, negotiated or None)
            (v13, None, "TLS_AES_256_GCM_SHA384"),
            (v12, None, "ECDHE-ECDSA-AES128-GCM-SHA256"),
            # The server's order, not the client's.
            (v12, "ECDHE-ECDSA-CHACHA20-POLY1305:ECDHE-ECDSA-AES128-GCM-SHA256",
             "ECDHE-ECDSA-AES128-GCM-SHA256"),
            (v12, "ECDHE-ECDSA-AES256-GCM-SHA384", "ECDHE-ECDSA-AES256-GCM-SHA384"),
            (v12, "ECDHE-ECDSA-AES128-SHA:ECDHE-ECDSA-AES256-SHA384", None),  # CBC
            (v12, "AES128-GCM-SHA256:AES256-GCM-SHA384", None),  # no forward secrecy
            (ssl.TLSVersion.TLSv1_1, "DEFAULT:@SECLEVEL=0", None),
        ]
        with CollectorProcess(tls=self.certs, extra=["--tls_handshake_timeout_ms=500"]) as c:
            for version, ciphers, expected in cases:
                self.assertEqual(self.handshake(c.port, version, ciphers), expected,
                                 (version, ciphers))
            with socket.create_connection(("127.0.0.1", c.port)) as s:
                self.assertTrue(closed_by_server(s, 3), "no handshake within its deadline")
            got = c.metrics()
            self.assertGreaterEqual(
                got['collector_connections_closed_total{bound="handshake_timeout"}'], 1)

    def test_a_returning_client_resumes(self):
        with CollectorProcess(tls=self.certs) as c:
            for version in ("1.3", "1.2"):
                run = subprocess.run(
                    [LOAD, f"--url={c.url()}", f"--sign-text-file={c.folder}/sign.txt",
                     "--count=5", "--connections=1", "--resume", f"--tls={version}",
                     f"--seed={int(version[-1])}"], capture_output=True, text=True, timeout=60)
                summary = json.loads(run.stdout)
                self.assertEqual((summary["acked"], summary["full_handshakes"],
                                  summary["resumed_handshakes"]), (5, 1, 4), (version, summary))
            got = c.metrics()  # over a connection of its own: one more full handshake
            self.assertEqual((got['collector_tls_handshakes_total{kind="full"}'],
                              got['collector_tls_handshakes_total{kind="resumed"}']), (3, 8))

    def test_testssl_finds_nothing_of_medium_severity_or_worse(self):
        testssl = shutil.which("testssl") or shutil.which("testssl.sh")
        if not testssl:
            self.skipTest("testssl.sh is not installed")
        with CollectorProcess(tls=self.certs) as c:
            out = os.path.join(c.folder, "testssl.json")
            subprocess.run([testssl, "--quiet", "--color", "0", "--warnings", "off", "--nodns",
                            "none", "--jsonfile", out, f"127.0.0.1:{c.port}"],
                           capture_output=True, timeout=240)
            with open(out) as f:
                findings = json.load(f)
        # The test certificate chains to a private CA and names no revocation source.
        bad = [(f["id"], f["severity"], f["finding"]) for f in findings
               if f["severity"] in ("MEDIUM", "HIGH", "CRITICAL") and not f["id"].startswith("cert")]
        self.assertEqual(bad, [])
        windows = {f["id"]: f["finding"] for f in findings
                   if f["id"].startswith("clientsimulation-") and "win" in f["id"]}
        self.assertGreater(len(windows), 5, windows)
        for client, finding in windows.items():
            if client == "clientsimulation-ie_8_win7":
                # TLS 1.0 only (Windows 7's default for IE 8): no AEAD suite exists there.
                self.assertEqual(finding, "No connection")
                continue
            self.assertRegex(finding, r"^TLSv1\.3 TLS_|^TLSv1\.2 ECDHE-\S+-(GCM|CHACHA20)", client)


class OpsTest(unittest.TestCase):
    def test_health_and_metrics_answer_without_login(self):
        with CollectorProcess() as c:
            self.assertEqual(c.get(report_target(fields_for())), (200, OK))
            self.assertEqual(c.get("/healthz"), (200, b"ok\n"))
            self.assertEqual(c.get("/dashboard")[0], 401)
            got = c.metrics()
            expected = {
                'collector_requests_total{path="/api/count/flow",status="200"}': 1,
                'collector_requests_total{path="/dashboard",status="401"}': 1,
                'collector_requests_total{path="/healthz",status="200"}': 1,
                "collector_writer_queue_depth": 0,
                'collector_batch_size_bucket{le="+Inf"}': 1,
                "collector_batch_size_count": 1,
                "collector_commit_seconds_count": 1,
            }
            self.assertEqual({k: got.get(k) for k in expected}, expected)
            self.assertGreaterEqual(got["collector_open_connections"], 1)
            c.get("/no/such/thing/1")
            c.get("/no/such/thing/2")
            self.assertEqual(c.metrics()['collector_requests_total{path="other",status="404"}'], 2)

    def test_ops_listen_moves_them_to_their_own_address(self):
        ops = free_port()
        with CollectorProcess(extra=[f"--ops_listen=127.0.0.1:{ops}"]) as c:
            self.assertEqual(c.get("/metrics")[0], 404)
            self.assertEqual(c.get("/healthz")[0], 404)
            self.assertIn("collector_open_connections", c.metrics(ops))
            with socket.create_connection(("127.0.0.1", ops), timeout=5) as s:
                s.sendall(b"GET /healthz HTTP/1.1\r\nHost: x\r\n\r\n")
                self.assertEqual(read_answer(s)[:1], (200,))
                s.sendall(b"GET /api/count/flow?data={} HTTP/1.1\r\nHost: x\r\n\r\n")
                self.assertEqual(read_answer(s)[0], 404)


if __name__ == "__main__":
    unittest.main(verbosity=2)
