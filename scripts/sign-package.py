#!/usr/bin/env python3
"""Package signing for the vendor: ECDSA P-256 over the SHA-256 of the package file.

    sign-package.py keygen KEY.pem        makes a key pair: the private key goes to
                                          KEY.pem (keep it secret); prints the public
                                          key for the VEXARO_PACKAGE_PUBKEY build setting
    sign-package.py pubkey KEY.pem        prints that public key again
    sign-package.py sign KEY.pem PACKAGE [SIG]
                                          writes the signature file (default PACKAGE.sig)
    sign-package.py verify PUBKEY PACKAGE [SIG]
                                          checks a signature file; exit code 0 when good

The signature file is exactly 64 bytes: r then s of the ECDSA signature, each as a
32-byte big-endian number. The public key is 128 hexadecimal digits: the point's X
then Y coordinate, each 32 bytes big-endian (the uncompressed point without its 04
prefix). Publish the signature next to the package: PACKAGE_URL + ".sig".
"""
import sys

from cryptography.exceptions import InvalidSignature
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import ec
from cryptography.hazmat.primitives.asymmetric.utils import (
    Prehashed, decode_dss_signature, encode_dss_signature)


def _digest(path):
    sha = hashes.Hash(hashes.SHA256())
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            sha.update(block)
    return sha.finalize()


def _load_private(path):
    with open(path, "rb") as f:
        return serialization.load_pem_private_key(f.read(), password=None)


def public_hex(private_key):
    numbers = private_key.public_key().public_numbers()
    return numbers.x.to_bytes(32, "big").hex() + numbers.y.to_bytes(32, "big").hex()


def sign_bytes(private_key, digest):
    der = private_key.sign(digest, ec.ECDSA(Prehashed(hashes.SHA256())))
    r, s = decode_dss_signature(der)
    return r.to_bytes(32, "big") + s.to_bytes(32, "big")


def sign_file(key_path, package, sig_path=None):
    signature = sign_bytes(_load_private(key_path), _digest(package))
    with open(sig_path or package + ".sig", "wb") as f:
        f.write(signature)
    return signature


def verify_file(pub_hex, package, sig_path=None):
    raw = bytes.fromhex(pub_hex)
    if len(raw) != 64:
        raise ValueError("the public key must be 128 hexadecimal digits")
    key = ec.EllipticCurvePublicKey.from_encoded_point(ec.SECP256R1(), b"\x04" + raw)
    with open(sig_path or package + ".sig", "rb") as f:
        signature = f.read()
    if len(signature) != 64:
        return False
    der = encode_dss_signature(int.from_bytes(signature[:32], "big"),
                               int.from_bytes(signature[32:], "big"))
    try:
        key.verify(der, _digest(package), ec.ECDSA(Prehashed(hashes.SHA256())))
        return True
    except InvalidSignature:
        return False


def main(argv):
    if len(argv) >= 2 and argv[0] == "keygen":
        key = ec.generate_private_key(ec.SECP256R1())
        with open(argv[1], "wb") as f:
            f.write(key.private_bytes(serialization.Encoding.PEM,
                                      serialization.PrivateFormat.PKCS8,
                                      serialization.NoEncryption()))
        print(public_hex(key))
    elif len(argv) >= 2 and argv[0] == "pubkey":
        print(public_hex(_load_private(argv[1])))
    elif len(argv) in (3, 4) and argv[0] == "sign":
        sign_file(argv[1], argv[2], argv[3] if len(argv) == 4 else None)
    elif len(argv) in (3, 4) and argv[0] == "verify":
        good = verify_file(argv[1], argv[2], argv[3] if len(argv) == 4 else None)
        print("signature good" if good else "signature BAD")
        return 0 if good else 1
    else:
        print(__doc__, file=sys.stderr)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
