#!/usr/bin/env python3
"""A small HTTP proxy on 127.0.0.1 that tunnels CONNECT requests and logs each one.

It resolves no names: names under ".test" and 127.0.0.1 go to 127.0.0.1, every
other target is refused (403), so nothing a test sends through it leaves the
machine.

Python:
    with ConnectProxy() as proxy:     # port 0: any free port
        proxy.port, proxy.log()       # ["proxied.vexaro.test:4443", ...] in arrival order

Read-back for test programs inside Wine (a plain request, not through the proxy):
    GET http://127.0.0.1:PORT/log     one CONNECT target per line
    GET http://127.0.0.1:PORT/reset   forgets the log
"""
import select
import socket
import socketserver
import threading

from loopback_http import ServedInThread


def _target_address(target):
    host, _, port = target.rpartition(":")
    host = host.strip("[]").lower()
    if host == "127.0.0.1" or host.endswith(".test"):
        return ("127.0.0.1", int(port))
    return None


class _Handler(socketserver.StreamRequestHandler):
    def handle(self):
        request_line = self.rfile.readline(65537).decode("latin-1").strip()
        while self.rfile.readline(65537) not in (b"\r\n", b"\n", b""):
            pass
        parts = request_line.split()
        if len(parts) < 2:
            return
        method, target = parts[0], parts[1]
        if method != "CONNECT":
            return self._admin(target)
        self.server.record(target)
        address = _target_address(target)
        if address is None:
            return self._reply(b"403 Forbidden", b"")
        try:
            upstream = socket.create_connection(address, timeout=10)
        except OSError:
            return self._reply(b"502 Bad Gateway", b"")
        self.wfile.write(b"HTTP/1.1 200 Connection established\r\n\r\n")
        self.wfile.flush()
        self._tunnel(self.connection, upstream)

    def _admin(self, path):
        if path == "/reset":
            self.server.reset()
        body = "".join(line + "\n" for line in self.server.log()).encode("latin-1")
        self._reply(b"200 OK", body if path == "/log" else b"")

    def _reply(self, status, body):
        self.wfile.write(b"HTTP/1.1 " + status + b"\r\nContent-Length: " +
                         str(len(body)).encode() + b"\r\nConnection: close\r\n\r\n" + body)

    def _tunnel(self, client, upstream):
        upstream.settimeout(None)
        sockets = [client, upstream]
        try:
            while not self.server.stopping.is_set():
                readable, _, _ = select.select(sockets, [], [], 0.2)
                for sock in readable:
                    data = sock.recv(65536)
                    if not data:
                        return
                    (upstream if sock is client else client).sendall(data)
        except OSError:
            pass
        finally:
            upstream.close()


class ConnectProxy(ServedInThread, socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True

    def __init__(self, port=0):
        super().__init__(("127.0.0.1", port), _Handler)
        self._init_serving()
        self._log = []
        self._lock = threading.Lock()

    def record(self, target):
        with self._lock:
            self._log.append(target)

    def reset(self):
        with self._lock:
            self._log.clear()

    def log(self):
        with self._lock:
            return list(self._log)


if __name__ == "__main__":
    import argparse
    import time
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--port", type=int, default=3128)
    args = parser.parse_args()
    with ConnectProxy(args.port) as proxy:
        print(f"proxy on 127.0.0.1:{proxy.port}", flush=True)
        last = 0
        while True:
            time.sleep(0.5)
            log = proxy.log()
            for target in log[last:]:
                print("CONNECT", target, flush=True)
            last = len(log)
