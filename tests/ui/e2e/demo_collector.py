"""The report collector (server/, build/server/collector) as the demo's
statistics server: HTTPS on the statistics port with its ECDSA test certificate,
the build's signing text, a fresh SQLite database under the demo's folder and
a dashboard token kept in a file there (mode 0600), never on a command line."""
import contextlib
import csv
import hashlib
import io
import os
import secrets
import signal
import sqlite3
import ssl
import subprocess
import time
import urllib.request

from certs import cert_dir
from stats_server import read_sign_text

STATS_HOST = "stats.vexaro.test"


def _private_file(path, text):
    fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600)
    with os.fdopen(fd, "w") as f:
        f.write(text)


class DemoCollector:
    def __init__(self, source_dir, build_dir, out, port):
        self.binary = os.path.join(source_dir, "build", "server", "collector")
        self.folder = os.path.join(out, "collector")
        self.port = port
        os.makedirs(self.folder, exist_ok=True)
        self.database = os.path.join(self.folder, "collector.db")
        for suffix in ("", "-wal", "-shm"):
            with contextlib.suppress(FileNotFoundError):
                os.remove(self.database + suffix)
        certs = cert_dir(os.path.join(build_dir, "test-certs"))
        self.ca = os.path.join(certs, "ca.pem")
        self.token_file = os.path.join(self.folder, "dashboard-token")
        self.token = secrets.token_urlsafe(18)
        _private_file(self.token_file, self.token + "\n")
        _private_file(os.path.join(self.folder, "sign-text"), read_sign_text(build_dir) + "\n")
        self.config = os.path.join(self.folder, "collector.conf")
        with open(self.config, "w") as f:
            f.write("# The demo's statistics server; serve its database again with\n"
                    f"#   bash scripts/collector.sh --config={self.config}\n"
                    f"listen = 127.0.0.1:{port}\n"
                    f"tls_cert = {os.path.join(certs, 'stats-ecdsa.pem')}\n"
                    f"tls_key = {os.path.join(certs, 'stats-ecdsa.key')}\n"
                    f"sign_text_file = {os.path.join(self.folder, 'sign-text')}\n"
                    f"database = {self.database}\n"
                    "dashboard_user = admin\n"
                    "dashboard_token_sha256 = "
                    f"{hashlib.sha256(self.token.encode()).hexdigest()}\n")
        self.proc = None

    def start(self):
        port_file = os.path.join(self.folder, "port")
        with contextlib.suppress(FileNotFoundError):
            os.remove(port_file)
        with open(os.path.join(self.folder, "collector.log"), "ab") as log:
            self.proc = subprocess.Popen([self.binary, f"--config={self.config}",
                                          f"--port_file={port_file}"], stdout=log, stderr=log)
        deadline = time.monotonic() + 20
        while not os.path.exists(port_file):
            if self.proc.poll() is not None or time.monotonic() > deadline:
                raise RuntimeError(f"the collector did not start; see {self.folder}/collector.log")
            time.sleep(0.05)
        return self

    def stop(self):
        if self.proc and self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
            self.proc.wait(timeout=30)
        self.proc = None

    def __enter__(self):
        return self.start()

    def __exit__(self, *exc):
        self.stop()

    def dashboard_url(self):
        return f"https://{STATS_HOST}:{self.port}/dashboard"

    def reports(self):
        """(node, fathernode, pos, bdvid) of the stored reports, in the order they came."""
        if not os.path.exists(self.database):
            return []
        with contextlib.closing(sqlite3.connect(f"file:{self.database}?mode=ro", uri=True)) as db:
            with contextlib.suppress(sqlite3.OperationalError):
                return db.execute("SELECT node, fathernode, pos, bdvid FROM reports"
                                  " ORDER BY received, time").fetchall()
        return []

    def wait_reports(self, count, timeout=30):
        deadline = time.monotonic() + timeout
        while len(self.reports()) < count and time.monotonic() < deadline:
            time.sleep(0.2)
        return self.reports()

    def funnel(self):
        """The dashboard's table (its CSV export), fetched over HTTPS with the token."""
        context = ssl.create_default_context(cafile=self.ca)
        context.check_hostname = False  # 127.0.0.1 stands in for the .test name here
        request = urllib.request.Request(
            f"https://127.0.0.1:{self.port}/dashboard.csv",
            headers={"Authorization": "Bearer " + self.token})
        with urllib.request.urlopen(request, context=context, timeout=10) as res:
            return list(csv.reader(io.StringIO(res.read().decode("utf-8-sig"))))
