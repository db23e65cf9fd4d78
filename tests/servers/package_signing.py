"""Signatures by the test signing key (tests/fixtures/signing), in the format of
scripts/sign-package.py, for the servers that hand packages to test builds."""
import importlib.util
import os

SOURCE_DIR = os.path.abspath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
TEST_KEY = os.path.join(SOURCE_DIR, "tests", "fixtures", "signing", "test-package-key.pem")

_spec = importlib.util.spec_from_file_location(
    "sign_package", os.path.join(SOURCE_DIR, "scripts", "sign-package.py"))
sign_package = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(sign_package)
_key = None


def sign(data):
    """The 64-byte signature of DATA (bytes) by the test key."""
    global _key
    from cryptography.hazmat.primitives import hashes
    if _key is None:
        _key = sign_package._load_private(TEST_KEY)
    digest = hashes.Hash(hashes.SHA256())
    digest.update(data)
    return sign_package.sign_bytes(_key, digest.finalize())
