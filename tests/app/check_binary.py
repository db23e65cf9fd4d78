#!/usr/bin/env python3
"""The shipped installer is a 32-bit GUI program that imports only DLLs of
Windows itself and whose manifest asks for administrator rights."""
import re
import subprocess
import sys

SYSTEM_DLLS = {
    "advapi32.dll", "comctl32.dll", "comdlg32.dll", "crypt32.dll", "gdi32.dll", "gdiplus.dll",
    "imm32.dll", "iphlpapi.dll", "kernel32.dll", "msimg32.dll", "msvcrt.dll", "ole32.dll",
    "oleaut32.dll", "shell32.dll", "shlwapi.dll", "user32.dll", "uxtheme.dll", "version.dll",
    "winmm.dll", "ws2_32.dll", "bcrypt.dll", "normaliz.dll", "wldap32.dll", "secur32.dll",
    "api-ms-win-crt-runtime-l1-1-0.dll",
}

exe = sys.argv[1]
dump = subprocess.run(["i686-w64-mingw32-objdump", "-p", exe], capture_output=True, text=True,
                      check=True).stdout
failures = []
if "file format pei-i386" not in dump:
    failures.append("not a PE32 (i386) image")
if not re.search(r"Subsystem\s+00000002", dump):
    failures.append("not the GUI subsystem")
dlls = sorted({d.lower() for d in re.findall(r"DLL Name: (\S+)", dump)})
foreign = [d for d in dlls if d not in SYSTEM_DLLS]
if foreign:
    failures.append("imports non-system DLLs: " + ", ".join(foreign))
data = open(exe, "rb").read()
if b'level="requireAdministrator"' not in data:
    failures.append("manifest does not request administrator rights")
if b"supportedOS" in data:
    failures.append("manifest declares supported operating systems")
print("imports:", ", ".join(dlls))
for f in failures:
    print("FAIL:", f)
print(f"{0 if failures else 1} passed, {1 if failures else 0} failed")
sys.exit(1 if failures else 0)
