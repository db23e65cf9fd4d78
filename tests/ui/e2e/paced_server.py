"""The package server with a paced download, so that the progress page stays
long enough to be seen, photographed or closed."""
import os
import time

import test_http_server


class _PacedHandler(test_http_server._Handler):
    def _send_file(self, source):
        data = source if isinstance(source, bytes) else open(source, "rb").read()
        if len(data) < 4096:  # the signature beside the package: no need to wait for it
            return super()._send_file(source)
        pieces = 50
        step = max(1, len(data) // pieces)
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        pause = self.server.pace_seconds / pieces
        for start in range(0, len(data), step):
            if self.server.stopping.wait(pause):
                return
            self.wfile.write(data[start:start + step])
            self.wfile.flush()


class PacedPackageServer(test_http_server.TestHttpServer):
    def __init__(self, port, pace_seconds):
        super().__init__(port=port)
        self.RequestHandlerClass = _PacedHandler
        self.pace_seconds = pace_seconds


class _TrickleHandler(test_http_server._Handler):
    def _send_file(self, source):
        # A large package announced in full, arriving a small piece at a time:
        # the download is still running whenever the test acts.
        server = self.server
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Content-Length", str(server.announced_size))
        self.end_headers()
        piece = test_http_server.pattern_bytes(server.piece_size)
        for _ in range(server.announced_size // server.piece_size):
            if server.stopping.wait(server.interval):
                return
            self.wfile.write(piece)
            self.wfile.flush()


class TricklePackageServer(test_http_server.TestHttpServer):
    """Sends `piece_size` bytes every `interval` seconds, without end in a test's time."""

    def __init__(self, port, piece_size=16 * 1024, interval=0.05,
                 announced_size=1024 * 1024 * 1024):
        super().__init__(port=port)
        self.RequestHandlerClass = _TrickleHandler
        self.piece_size = piece_size
        self.interval = interval
        self.announced_size = announced_size


class _SilentBodyHandler(test_http_server._Handler):
    def _send_file(self, source):
        if isinstance(source, bytes) or os.path.getsize(source) < 4096:
            return super()._send_file(source)
        # The response's head, then nothing more on an open connection.
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Content-Length", str(os.path.getsize(source)))
        self.end_headers()
        self.wfile.flush()
        self.server.stopping.wait()
        self.close_connection = True


class SilentBodyPackageServer(test_http_server.TestHttpServer):
    """Answers the package request with its headers and never sends the body."""

    def __init__(self, port):
        super().__init__(port=port)
        self.RequestHandlerClass = _SilentBodyHandler
