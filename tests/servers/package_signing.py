"""Signatures by the test signing key (tests/fixtures/signing), in the format of
scripts/sign-package.py, for the servers that hand packages to test builds."""
import importlib.machinery
import os
import sys
import types

SOURCE_DIR = os.path.abspath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
TEST_KEY = os.path.join(SOURCE_DIR, "tests", "fixtures", "signing", "test-package-key.pem")



def vendor_script(file_name, module_name):
    """The vendor's script scripts/FILE_NAME (named with a dash, so not importable
    by name) as the module MODULE_NAME, loaded once per process."""
    if module_name in sys.modules:
        return sys.modules[module_name]
    loader = importlib.machinery.SourceFileLoader(
        module_name, os.path.join(SOURCE_DIR, "scripts", file_name))
    module = types.ModuleType(module_name)
    module.__file__ = loader.path
    sys.modules[module_name] = module  # the packer's worker processes find pack_one by name
    loader.exec_module(module)
    return module


sign_package = vendor_script("sign-package.py", "sign_package")
packer = vendor_script("pack-package.py", "pack_package")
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
