#!/usr/bin/env python3
"""Runs sys_test, then checks from the host what it left in Wine's registry,
and what the program sees of Windows for each version Wine can present."""
import os
import shutil
import subprocess
import sys

from wine_run import run_wine, to_windows_path, wine_env

test_exe = sys.argv[1]
bin_dir = os.path.dirname(test_exe)
harness_bin = os.path.join(os.environ["VX_BUILD_DIR"], "tests", "harness")


def plant_log_links(links):
    """Unix symbolic links where the support log test opens its log: to files at
    both log names (Wine shows them as plain files) and to a folder at the log's
    name (a reparse point to Wine). Their targets must stay as they are."""
    shutil.rmtree(links, ignore_errors=True)
    outside = os.path.join(links, "outside")
    os.makedirs(os.path.join(outside, "dir"))
    for name, text in (("victim.txt", "must stay"), ("victim1.txt", "must stay too"),
                       (os.path.join("dir", "keep.txt"), "kept")):
        with open(os.path.join(outside, name), "w") as f:
            f.write(text)
    for folder, name, target in (("file", "x-setup.log", "victim.txt"),
                                 ("file", "x-setup.1.log", "victim1.txt"),
                                 ("folder", "x-setup.log", "dir")):
        os.makedirs(os.path.join(links, folder), exist_ok=True)
        os.symlink(os.path.join(outside, target), os.path.join(links, folder, name))


log_links = os.path.join(bin_dir, "support-log-links")
plant_log_links(log_links)
status = run_wine(test_exe, sys.argv[2:], {
    "VX_HARNESS_BIN": to_windows_path(harness_bin),
    "VX_SYS_BIN": to_windows_path(bin_dir),
    "VX_LOG_LINKS": to_windows_path(log_links),
})

# The value written through RegKey, read back by Wine's own reg tool.
query = subprocess.run(["wine", "reg", "query", r"HKCU\Software\VexaroTests\RegKey\Deep",
                        "/v", "written"], env=wine_env(), capture_output=True)
if b"written" not in query.stdout or b"REG_SZ" not in query.stdout or b"hello" not in query.stdout:
    print("reg query did not find the value written by RegKey:", query.stdout, query.stderr)
    status = status or 1
subprocess.run(["wine", "reg", "delete", r"HKCU\Software\VexaroTests", "/f"], env=wine_env(),
               capture_output=True)

# Per-program Windows version. The probe's manifest lists the installer's
# supported systems, so Windows 8.1 and later present their own version to it;
# the classes stay those of a program without the list (6.2, code 5).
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
