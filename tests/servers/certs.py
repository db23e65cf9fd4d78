"""Test certificates for the loopback servers.

The test CA (ca.pem) is trusted in the test Wine prefix. cert_dir() finds the
build folder's test-certs (VX_BUILD_DIR) and makes any missing certificate with
make_certs.sh. Certificate names: "server" (accepted), "unknown-ca",
"self-signed", "wrong-host", "expired" (each must be refused by a verifying client);
"revocation-offline" (accepted: its revocation source does not answer); "stats-ecdsa"
(the report collector's, ECDSA P-256).
A server certificate made before the loopback host names existed is made anew.
"""
import os
import ssl
import subprocess

HERE = os.path.dirname(os.path.abspath(__file__))
CERT_NAMES = ("server", "unknown-ca", "self-signed", "wrong-host", "expired", "revocation-offline",
              "stats-ecdsa")


def cert_dir(directory=None):
    """The certificate folder (made complete on first use)."""
    if directory is None:
        build = os.environ.get("VX_BUILD_DIR")
        if not build:
            raise RuntimeError("set VX_BUILD_DIR or pass the certificate folder")
        directory = os.path.join(build, "test-certs")
    server = os.path.join(directory, "server.pem")
    if (not all(os.path.exists(os.path.join(directory, n + ".pem")) for n in CERT_NAMES)
            or b"dns-only.vexaro.test" not in subprocess.run(
                ["openssl", "x509", "-in", server, "-noout", "-text"],
                capture_output=True).stdout):
        subprocess.run(["bash", os.path.join(HERE, "make_certs.sh"), directory], check=True)
    return directory


def server_context(name="server", directory=None):
    """A TLS server context presenting certificate NAME."""
    directory = cert_dir(directory)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(os.path.join(directory, name + ".pem"),
                            os.path.join(directory, name + ".key"))
    return context
