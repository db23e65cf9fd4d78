"""Test certificates for the loopback servers.

The test CA (ca.pem) is trusted in the test Wine prefix. cert_dir() finds the
build folder's test-certs (VX_BUILD_DIR) and makes any missing certificate with
make_certs.sh. Certificate names: "server" (accepted), "unknown-ca",
"self-signed", "wrong-host", "expired" (each must be refused by a verifying client).
A server certificate made before the loopback host names existed is made anew.
"""
import os
import ssl
import subprocess

HERE = os.path.dirname(os.path.abspath(__file__))
CERT_NAMES = ("server", "unknown-ca", "self-signed", "wrong-host", "expired")


def cert_dir(directory=None):
    """The certificate folder (made complete on first use)."""
    if directory is None:
        build = os.environ.get("VX_BUILD_DIR")
        if not build:
            raise RuntimeError("set VX_BUILD_DIR or pass the certificate folder")
        directory = os.path.join(build, "test-certs")
    server = os.path.join(directory, "server.pem")
    if (not all(os.path.exists(os.path.join(directory, n + ".pem")) for n in CERT_NAMES)
            or b"pkg.vexaro.test" not in subprocess.run(
                ["openssl", "x509", "-in", server, "-noout", "-text"],
                capture_output=True).stdout):
        subprocess.run(["bash", os.path.join(HERE, "make_certs.sh"), directory], check=True)
    return directory


def server_context(name="server", directory=None):
    """A TLS server context presenting certificate NAME (from DIRECTORY as it is
    when NAME is there, else from the completed certificate folder)."""
    if not (directory and os.path.exists(os.path.join(directory, name + ".pem"))):
        directory = cert_dir(directory)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(os.path.join(directory, name + ".pem"),
                            os.path.join(directory, name + ".key"))
    return context


def make_revocation_certs(directory, crl_url, offline_url):
    """Certificates of the test CA whose revocation source is a URL, made per run
    because the URLs carry the ports of that run: "revoked" (listed in the CRL
    served at CRL_URL) and "revocation-offline" (its CRL at OFFLINE_URL, where
    nothing answers). Returns the CRL's DER bytes, to be served at CRL_URL."""
    ca_dir = cert_dir()
    os.makedirs(directory, exist_ok=True)
    db = os.path.join(directory, "ca-db")
    os.makedirs(db, exist_ok=True)
    open(os.path.join(db, "index.txt"), "w").close()
    with open(os.path.join(db, "serial"), "w") as f:
        f.write("2000\n")
    with open(os.path.join(db, "crlnumber"), "w") as f:
        f.write("01\n")
    config = os.path.join(directory, "ca.cnf")
    with open(config, "w") as f:
        f.write(f"""[ca]
default_ca = test
[test]
database = {db}/index.txt
serial = {db}/serial
crlnumber = {db}/crlnumber
new_certs_dir = {db}
certificate = {ca_dir}/ca.pem
private_key = {ca_dir}/ca.key
default_md = sha256
default_days = 30
default_crl_days = 30
policy = any
unique_subject = no
copy_extensions = none
[any]
commonName = supplied
""")
        for name, url in (("revoked", crl_url), ("revocation-offline", offline_url)):
            f.write(f"""[{name.replace("-", "_")}]
basicConstraints = CA:FALSE
keyUsage = digitalSignature,keyEncipherment
extendedKeyUsage = serverAuth
subjectAltName = DNS:pkg.vexaro.test
crlDistributionPoints = URI:{url}
""")

    def openssl(*args):
        subprocess.run(["openssl", *args], cwd=directory, check=True, capture_output=True)

    for name in ("revoked", "revocation-offline"):
        openssl("req", "-newkey", "rsa:2048", "-nodes", "-keyout", name + ".key", "-out",
                name + ".csr", "-subj", "/CN=pkg.vexaro.test")
        openssl("ca", "-batch", "-config", config, "-extensions", name.replace("-", "_"),
                "-in", name + ".csr", "-out", name + ".pem", "-notext")
    openssl("ca", "-batch", "-config", config, "-revoke", "revoked.pem")
    openssl("ca", "-batch", "-config", config, "-gencrl", "-out", "ca.crl")
    openssl("crl", "-in", "ca.crl", "-outform", "DER", "-out", "ca.crl.der")
    with open(os.path.join(directory, "ca.crl.der"), "rb") as f:
        return f.read()
