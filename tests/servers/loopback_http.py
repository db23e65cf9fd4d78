"""Threaded HTTP/HTTPS server base for the loopback test servers.

Binds 127.0.0.1 only. TLS handshakes run in the connection's own thread, so a
client that refuses the certificate (or never speaks) cannot block the others.
Subclasses pass a request handler class; start() serves in a daemon thread.
ServedInThread gives any socketserver server (the CONNECT proxy too) that
start/stop and the with block.
"""
import http.server
import ssl
import threading


class ServedInThread:
    """Mixed into a socketserver server: start() serves in a daemon thread, stop()
    (or the end of a with block) sets `stopping`, shuts down and waits for it.
    Call _init_serving() from __init__."""

    def _init_serving(self):
        self.stopping = threading.Event()
        self._thread = None

    @property
    def port(self):
        return self.server_address[1]

    def start(self):
        self._thread = threading.Thread(target=self.serve_forever, daemon=True,
                                        kwargs={"poll_interval": 0.1})
        self._thread.start()
        return self

    def stop(self):
        self.stopping.set()
        self.shutdown()
        self.server_close()
        if self._thread:
            self._thread.join(5)

    def __enter__(self):
        return self.start()

    def __exit__(self, *exc):
        self.stop()


class LoopbackServer(ServedInThread, http.server.ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True
    request_queue_size = 64

    def __init__(self, handler, port=0, tls_context=None):
        super().__init__(("127.0.0.1", port), handler)
        self.tls_context = tls_context
        self._init_serving()

    @property
    def scheme(self):
        return "https" if self.tls_context else "http"

    def url(self, path="/", host="127.0.0.1"):
        return f"{self.scheme}://{host}:{self.port}{path}"

    def finish_request(self, request, client_address):
        if self.tls_context is not None:
            try:
                request.settimeout(30)
                request = self.tls_context.wrap_socket(request, server_side=True)
                request.settimeout(None)
            except (ssl.SSLError, OSError):
                return  # the client refused us (or went away): nothing to serve
        super().finish_request(request, client_address)

    def handle_error(self, request, client_address):
        pass  # clients that hang up early are part of the tests


class QuietHandler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, format, *args):
        pass
