#!/usr/bin/env python3
"""A build without a package signing key is refused unless it is asked for:
cmake/settings.cmake configured alone (no compiler needed), one row per case.

Usage: release_settings.py SOURCE_DIR
"""
import os
import subprocess
import sys
import tempfile
import unittest

SOURCE = os.path.abspath(sys.argv.pop(1)) if len(sys.argv) > 1 else None
KEY = "ab" * 64

# (settings, configures, text the failure must show)
CASES = [
    ([], False, "VEXARO_PACKAGE_PUBKEY"),
    (["-DVEXARO_PACKAGE_PUBKEY="], False, "VEXARO_PACKAGE_UNSIGNED=ON"),
    (["-DVEXARO_PACKAGE_UNSIGNED=ON"], True, None),
    ([f"-DVEXARO_PACKAGE_PUBKEY={KEY}"], True, None),
    (["-DVEXARO_PACKAGE_PUBKEY=1234"], False, "128 hexadecimal digits"),
]


class ReleaseSettings(unittest.TestCase):
    def test_empty_key_needs_explicit_unsigned(self):
        for settings, configures, shown in CASES:
            with self.subTest(settings=settings), tempfile.TemporaryDirectory() as work:
                with open(os.path.join(work, "CMakeLists.txt"), "w") as f:
                    f.write("cmake_minimum_required(VERSION 3.20)\nproject(settings_only NONE)\n"
                            f"include({SOURCE}/cmake/settings.cmake)\n")
                run = subprocess.run(["cmake", "-S", work, "-B", os.path.join(work, "b"),
                                      *settings], capture_output=True, text=True)
                self.assertEqual(run.returncode == 0, configures, run.stdout + run.stderr)
                if shown:
                    self.assertIn(shown, run.stderr)
                if configures:
                    with open(os.path.join(work, "b", "generated", "build_settings.h")) as f:
                        header = f.read()
                    key = settings[0].partition("=")[2] if "PUBKEY" in settings[0] else ""
                    self.assertIn(f'kPackagePublicKey[] = "{key}";', header)


if __name__ == "__main__":
    unittest.main()
