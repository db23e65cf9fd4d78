"""Authenticode for the tests: a code-signing certificate made at test time
(its own CA, never trusted anywhere but in the verification that asks for it),
signing through the build's own scripts/sign.sh, and osslsigncode's verdict."""
import os
import subprocess

SOURCE_DIR = os.environ.get("VX_SOURCE_DIR") or os.path.abspath(
    os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))


def _openssl(*args, cwd):
    subprocess.run(["openssl", *args], cwd=cwd, check=True, capture_output=True)


def make_certificate(directory):
    """Returns (ca.pem, signing cert.pem, its key.pem) made in DIRECTORY."""
    os.makedirs(directory, exist_ok=True)
    _openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "ca.key", "-out",
             "ca.pem", "-days", "30", "-subj", "/CN=Vexaro Test Code Signing CA",
             "-addext", "basicConstraints=critical,CA:TRUE",
             "-addext", "keyUsage=critical,keyCertSign,cRLSign", cwd=directory)
    _openssl("req", "-newkey", "rsa:2048", "-nodes", "-keyout", "key.pem", "-out", "cert.csr",
             "-subj", "/CN=Vexaro Test Publisher", cwd=directory)
    with open(os.path.join(directory, "cert.ext"), "w") as ext:
        ext.write("basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\n"
                  "extendedKeyUsage=codeSigning\n")
    _openssl("x509", "-req", "-in", "cert.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
             "-CAcreateserial", "-out", "cert.pem", "-days", "30", "-extfile", "cert.ext",
             cwd=directory)
    return tuple(os.path.join(directory, n) for n in ("ca.pem", "cert.pem", "key.pem"))


def sign(exe, cert, key):
    subprocess.run(["bash", os.path.join(SOURCE_DIR, "scripts", "sign.sh"), exe, cert, key],
                   check=True)


def verify(exe, ca):
    """(passed, osslsigncode's output)."""
    result = subprocess.run(["osslsigncode", "verify", "-CAfile", ca, "-in", exe],
                            capture_output=True, text=True)
    return result.returncode == 0, result.stdout + result.stderr
