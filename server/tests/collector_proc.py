"""Runs the collector for the tests: a private folder with its signing text,
database and settings, a free loopback port, and reports signed like an
installer signs them.

    with CollectorProcess(extra=["--read_timeout_ms=1000"]) as c:
        status, body = c.get(report_target(fields_for(c.sign_text, node="inst")))
"""
import hashlib
import http.client
import os
import shutil
import signal
import socket
import ssl
import subprocess
import tempfile
import time

BUILD = os.environ.get("COLLECTOR_BUILD_DIR") or os.path.join(
    os.path.dirname(os.path.abspath(__file__)), "..", "..", "build", "server")
COLLECTOR = os.path.join(BUILD, "collector")
LOAD = os.path.join(BUILD, "collector_load")
SIGN_TEXT = "Kx7#pQ2 vL9@wR4zT"  # 17 characters, a space and punctuation on purpose
TOKEN = "dashboard-token-for-tests"
FIELDS = ("appid", "mac", "appver", "fathernode", "node", "time", "pos", "sign", "bdvid")


def sign(values, sign_text=SIGN_TEXT):
    """md5(appid + mac + node + time + signing text) over the bytes."""
    data = values["appid"] + values["mac"] + values["node"] + values["time"] + sign_text.encode()
    return hashlib.md5(data).hexdigest()


def fields_for(mac="0123456789abcdef0123456789abcdef", node="inst", fathernode="", pos=b"web01",
               bdvid=b"778", when=None, sign_text=SIGN_TEXT):
    """A signed report's nine values as bytes (pos and bdvid in code page 936)."""
    time_text = str(int(time.time()) if when is None else when)
    values = {"appid": b"clipmorph", "mac": mac.encode(), "appver": b"1.0.3.27",
              "fathernode": fathernode.encode(), "node": node.encode(),
              "time": time_text.encode(), "pos": pos, "bdvid": bdvid or b"empty"}
    values["sign"] = sign(values, sign_text).encode()
    return values


def encode_value(value):
    """As the installer encodes a value: JSON escapes, then %XX for what a query cannot carry."""
    escaped = bytearray()
    for b in value:
        if b in (0x22, 0x5C):
            escaped += b"\\" + bytes([b])
        elif b < 0x20:
            escaped += b"\\u00%02X" % b
        else:
            escaped.append(b)
    out = ""
    for b in escaped:
        if b in b" %#&+\"\\" or b < 0x20 or b >= 0x7F:
            out += "%%%02X" % b
        else:
            out += chr(b)
    return out


def report_target(values, raw=False):
    """The request target; raw=True builds it as older installers did (spaces only)."""
    if raw:
        body = b"{" + b",".join(b'"%s":"%s"' % (f.encode(), values[f]) for f in FIELDS) + b"}"
        return "/api/count/flow?data=" + body.replace(b" ", b"%20").decode("latin-1")
    parts = ",".join('"%s":"%s"' % (f, encode_value(values[f])) for f in FIELDS)
    return "/api/count/flow?data={" + parts + "}"


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class CollectorProcess:
    def __init__(self, database=None, extra=(), tls=None, folder=None):
        self.folder = folder or tempfile.mkdtemp(prefix="collector-test-")
        self.own_folder = folder is None
        self.database = database or os.path.join(self.folder, "collector.db")
        self.extra = list(extra)
        self.tls = tls  # (cert, key) or None
        self.sign_text = SIGN_TEXT
        self.proc = None
        self.port = None
        with open(os.path.join(self.folder, "sign.txt"), "w") as f:
            f.write(SIGN_TEXT + "\n")
        token_hash = hashlib.sha256(TOKEN.encode()).hexdigest()
        with open(os.path.join(self.folder, "collector.conf"), "w") as f:
            f.write(f"# test settings\nsign_text_file = {self.folder}/sign.txt\n"
                    f"database = {self.database}\ndashboard_token_sha256 = {token_hash}\n")
            if tls:
                f.write(f"tls_cert = {tls[0]}\ntls_key = {tls[1]}\n")

    def proc_args(self, port=0):
        listen = f"127.0.0.1:{port or self.port or 0}"
        return [COLLECTOR, f"--config={self.folder}/collector.conf", f"--listen={listen}",
                f"--port_file={self.folder}/port"] + self.extra

    def start(self, port=0, wait=True):
        port_file = os.path.join(self.folder, "port")
        if os.path.lexists(port_file):
            os.remove(port_file)
        with open(os.path.join(self.folder, "collector.log"), "ab") as log:
            self.proc = subprocess.Popen(self.proc_args(port), stdout=log, stderr=log)
        if not wait:
            return self
        deadline = time.time() + 20
        while time.time() < deadline:
            if os.path.exists(port_file):
                with open(port_file) as f:
                    self.port = int(f.read())
                return self
            if self.proc.poll() is not None:
                break
            time.sleep(0.02)
        raise RuntimeError("collector did not start: " + self.read_log())

    def read_log(self):
        with open(os.path.join(self.folder, "collector.log"), "rb") as f:
            return f.read().decode("utf-8", "replace")

    def kill(self, sig=signal.SIGKILL):
        if self.proc and self.proc.poll() is None:
            self.proc.send_signal(sig)
            self.proc.wait(timeout=30)
        self.proc = None

    def metrics(self, port=None):
        """/metrics as {'name{labels}': value}."""
        if port:
            conn = http.client.HTTPConnection("127.0.0.1", port, timeout=20)
            try:
                conn.request("GET", "/metrics")
                text = conn.getresponse().read().decode()
            finally:
                conn.close()
        else:
            text = self.get("/metrics")[1].decode()
        values = {}
        for line in text.splitlines():
            if line and not line.startswith("#"):
                key, _, value = line.rpartition(" ")
                values[key] = float(value)
        return values

    def url(self, path=""):
        return ("https" if self.tls else "http") + f"://127.0.0.1:{self.port}{path}"

    def connection(self, timeout=20):
        if self.tls:
            context = ssl.create_default_context(cafile=self.tls[2])
            return http.client.HTTPSConnection("stats.vexaro.test", self.port, timeout=timeout,
                                               context=context)
        return http.client.HTTPConnection("127.0.0.1", self.port, timeout=timeout)

    def get(self, target, headers=None):
        if self.tls:
            conn = self.connection()
            conn.sock = socket.create_connection(("127.0.0.1", self.port), timeout=20)
            conn.sock = ssl.create_default_context(cafile=self.tls[2]).wrap_socket(
                conn.sock, server_hostname="stats.vexaro.test")
        else:
            conn = self.connection()
        try:
            conn.putrequest("GET", target, skip_accept_encoding=True)
            for k, v in (headers or {}).items():
                conn.putheader(k, v)
            conn.endheaders()
            res = conn.getresponse()
            return res.status, res.read()
        finally:
            conn.close()

    def raw(self, data, timeout=10):
        """Sends raw bytes; returns what came back before the server closed or the time-out."""
        with socket.create_connection(("127.0.0.1", self.port), timeout=timeout) as s:
            s.sendall(data)
            got = b""
            try:
                while True:
                    chunk = s.recv(65536)
                    if not chunk:
                        break
                    got += chunk
                    if b"\r\n\r\n" in got and b"Content-Length" in got:
                        head, _, body = got.partition(b"\r\n\r\n")
                        length = int(head.split(b"Content-Length: ")[1].split(b"\r\n")[0])
                        if len(body) >= length:
                            break
            except socket.timeout:
                got += b"<timeout>"
            return got

    def __enter__(self):
        return self.start()

    def __exit__(self, *exc):
        self.kill(signal.SIGTERM)
        if self.own_folder and not os.environ.get("COLLECTOR_KEEP"):
            shutil.rmtree(self.folder, ignore_errors=True)
