#!/usr/bin/env python3
"""Runs a network test program under Wine with its loopback servers around it.

Usage: net_driver.py PROGRAM [ARGS...]. Starts on free 127.0.0.1 ports: the
HTTPS and plain HTTP test servers, one HTTPS server per refused certificate
(the run fails when any of them receives a request line),
one whose certificate names a revocation source that does not answer, one that
accepts connections and never answers the TLS handshake, the DNS
responder (and one that knows no name) and the statistics double; hands
their ports and a fresh folder to the program through the environment.
"""
import os
import shutil
import socket
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path[:0] = [os.path.join(HERE, "..", "servers"), os.path.join(HERE, "..", "harness")]

from certs import cert_dir  # noqa: E402
from connect_proxy import ConnectProxy  # noqa: E402
from dns_responder import DnsResponder  # noqa: E402
from stats_server import StatsServer  # noqa: E402
from test_http_server import SilentHandshakeServer, TestHttpServer  # noqa: E402
from wine_run import run_wine, to_windows_path  # noqa: E402


REFUSED = ("VX_UNKNOWN_CA_PORT", "VX_SELF_SIGNED_PORT", "VX_WRONG_HOST_PORT", "VX_EXPIRED_PORT")


def closed_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def main():
    cert_dir()  # makes the refused certificates for prefixes made before they existed
    servers = {
        "VX_TLS_PORT": TestHttpServer(),
        "VX_HTTP_PORT": TestHttpServer(tls=False),
        "VX_UNKNOWN_CA_PORT": TestHttpServer(cert="unknown-ca"),
        "VX_SELF_SIGNED_PORT": TestHttpServer(cert="self-signed"),
        "VX_WRONG_HOST_PORT": TestHttpServer(cert="wrong-host"),
        "VX_EXPIRED_PORT": TestHttpServer(cert="expired"),
        "VX_REVOCATION_OFFLINE_PORT": TestHttpServer(cert="revocation-offline"),
        "VX_SILENT_TLS_PORT": SilentHandshakeServer(),
        "VX_DNS_PORT": DnsResponder(),
        "VX_DNS_EMPTY_PORT": DnsResponder(names={}),
        "VX_STATS_PORT": StatsServer(),
        "VX_PROXY_PORT": ConnectProxy(),
    }
    # The configuration script of the system-proxy test, on the plain server.
    servers["VX_HTTP_PORT"].add_file("/proxy.pac", (
        "function FindProxyForURL(url, host) {\n"
        f"  if (host == \"proxied.vexaro.test\") return \"PROXY 127.0.0.1:{servers['VX_PROXY_PORT'].port}\";\n"
        "  return \"DIRECT\";\n}\n").encode())
    test_dir = tempfile.mkdtemp(prefix="vx-net-")
    try:
        env = {"VX_TEST_DIR": to_windows_path(test_dir), "VX_CLOSED_PORT": closed_port()}
        for variable, server in servers.items():
            server.start()
            env[variable] = server.port
        status = run_wine(sys.argv[1], sys.argv[2:], extra_env=env)
        # A refused certificate ends the connection before the request is sent.
        for variable in REFUSED:
            for request in servers[variable].requests:
                print(f"net_driver: {variable} server received {request[0]} {request[1]}")
                status = status or 1
        return status
    finally:
        for server in servers.values():
            server.stop()
        shutil.rmtree(test_dir, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
