#!/usr/bin/env python3
"""Runs sys_test, then checks from the host what it left in Wine's registry,
and what the program sees of Windows for each version Wine can present."""
import os
import subprocess
import sys

from wine_run import run_wine, to_windows_path, wine_env

test_exe = sys.argv[1]
bin_dir = os.path.dirname(test_exe)
harness_bin = os.path.join(os.environ["VX_BUILD_DIR"], "tests", "harness")

status = run_wine(test_exe, sys.argv[2:], {
    "VX_HARNESS_BIN": to_windows_path(harness_bin),
    "VX_SYS_BIN": to_windows_path(bin_dir),
})

# The value written through RegKey, read back by Wine's own reg tool.
query = subprocess.run(["wine", "reg", "query", r"HKCU\Software\VexaroTests\RegKey\Deep",
                        "/v", "written"], env=wine_env(), capture_output=True)
if b"written" not in query.stdout or b"REG_SZ" not in query.stdout or b"hello" not in query.stdout:
    print("reg query did not find the value written by RegKey:", query.stdout, query.stderr)
    status = status or 1
subprocess.run(["wine", "reg", "delete", r"HKCU\Software\VexaroTests", "/f"], env=wine_env(),
               capture_output=True)

# Per-program Windows version. The probe has no supported-OS manifest section,
# so Windows 8.1 and later should present themselves as 6.2 (code 5).
probe = os.path.join(bin_dir, "os_probe.exe")
app_key = r"HKCU\Software\Wine\AppDefaults\os_probe.exe"
expected = {"winxp64": "3 winXP", "vista": "2 winXP", "win7": "4 win7", "win8": "5 win10",
            "win81": "5 win10", "win10": "5 win10"}
observed = {}
for version, want in expected.items():
    subprocess.run(["wine", "reg", "add", app_key, "/v", "Version", "/d", version, "/f"],
                   env=wine_env(), capture_output=True)
    out = subprocess.run(["wine", probe], env=wine_env(), capture_output=True, text=True)
    observed[version] = out.stdout.strip()
subprocess.run(["wine", "reg", "delete", app_key, "/f"], env=wine_env(), capture_output=True)
for version, want in expected.items():
    got = observed[version]
    note = "ok" if got.startswith(want) else "DIFFERS"
    print(f"os_probe as {version}: {got} (expected {want}) {note}")
    if not got.startswith(want):
        status = status or 1
sys.exit(status)
