#!/usr/bin/env python3
"""What the installer file is made of: a GUI program for Windows 7 SP1 and later
(subsystem and OS version 6.1, the manifest's supported systems 7 to 11) whose
manifest asks for administrator rights; the loader maps only DLLs on Windows' KnownDLLs list
(which it never takes from the installer's folder), every other DLL is
delay-loaded; a hardened image (ASLR with relocations kept, high-entropy ASLR
on x86_64, DEP); a load configuration whose DependentLoadFlags send the imports
of the DLLs it loads to the system folder; a stack guard of its own, not the
compiler runtime's (which is seeded through CryptoAPI before the entry and so
loads a crypto provider and its imports while the installer's folder is still
searched first); read from the linker's map beside EXE.

Usage: check_binary.py EXE [i686|x86_64]   (default i686, the shipped build)
"""
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pe_file  # noqa: E402

# The manifest's supported systems: Windows 7, 8, 8.1, 10 and 11.
SUPPORTED_OS = {
    b"{35138b9a-5d96-4fbd-8e2d-a2440225f93a}", b"{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",
    b"{1f676c76-80e1-4239-95bb-83d0f6d0da78}", b"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}",
}

# On the KnownDLLs list of Windows 7 and of Windows 10/11 alike.
KNOWN_DLLS = {
    "advapi32.dll", "clbcatq.dll", "comdlg32.dll", "gdi32.dll", "imagehlp.dll", "imm32.dll",
    "kernel32.dll", "msctf.dll", "msvcrt.dll", "normaliz.dll", "nsi.dll", "ole32.dll",
    "oleaut32.dll", "psapi.dll", "rpcrt4.dll", "sechost.dll", "setupapi.dll", "shell32.dll",
    "shlwapi.dll", "user32.dll", "wldap32.dll", "ws2_32.dll",
}
# DLL names the image may hold besides its static imports: Windows' own DLLs
# that it delay-loads (from the system folder, once the entry has restricted the
# search), libcurl's SSPI library (which libcurl loads from the system folder
# itself) and the GCC runtime DLL that the start-up code only looks for among
# the DLLs already loaded.
LOADED_LATER = {
    "bcrypt.dll", "comctl32.dll", "crypt32.dll", "gdiplus.dll", "iphlpapi.dll", "msimg32.dll",
    "secur32.dll", "uxtheme.dll", "version.dll", "winhttp.dll", "winmm.dll", "security.dll",
    "libgcc_s_dw2-1.dll", "libgcc_s_seh-1.dll",
}


def stack_guard_failures(map_file):
    """From the linker's map: the stack guard is the installer's own; the
    compiler runtime's (libssp), seeded before the entry, is not linked."""
    if not os.path.isfile(map_file):
        return [f"no linker map {map_file}"]
    with open(map_file) as f:
        text = f.read()
    failures = []
    if re.search(r"libssp\.a\(", text):
        failures.append("libssp is linked: its guard is seeded through CryptoAPI before the entry")
    if not re.search(r"^\s+0x[0-9a-f]+\s+_{1,3}stack_chk_guard$", text, re.M):
        failures.append("no __stack_chk_guard in the image: stack protection is gone")
    return failures


def check(exe, arch):
    image = pe_file.read(exe)
    failures = []
    want_machine = {"i686": 0x14C, "x86_64": 0x8664}[arch]
    if image.machine != want_machine:
        failures.append(f"machine {image.machine:#x}, not {arch}")
    if image.subsystem != 2:
        failures.append("not the GUI subsystem")
    # Windows 7 SP1 is the floor: older systems refuse the file at once.
    for what, version in (("subsystem", image.subsystem_version), ("OS", image.os_version)):
        if version != (6, 1):
            failures.append(f"{what} version {version[0]}.{version[1]}, not 6.1")
    imports = sorted(d.lower() for d in image.imports())
    foreign = [d for d in imports if d not in KNOWN_DLLS]
    if foreign:
        failures.append("the loader would search the installer's folder for: " + ", ".join(foreign))
    # GNU ld leaves the delay-import directory empty: the names are found as text.
    named = {m.group(0).decode().lower()
             for m in re.finditer(rb"[A-Za-z0-9_.-]+\.[dD][lL][lL](?=\0)", image.data)}
    later = sorted(named - set(imports))
    unknown = [d for d in later if d not in LOADED_LATER]
    if unknown:
        failures.append("names DLLs that are neither KnownDLLs nor Windows' own delay-loaded "
                        "ones: " + ", ".join(unknown))
    load_flags = image.dependent_load_flags()
    if load_flags != 0x800:
        failures.append("DependentLoadFlags is "
                        f"{'missing' if load_flags is None else hex(load_flags)}, not "
                        "0x800 (LOAD_LIBRARY_SEARCH_SYSTEM32)")
    failures += stack_guard_failures(os.path.splitext(exe)[0] + ".map")
    flags = image.flag_names()
    wanted = ["DYNAMIC_BASE", "NX_COMPAT"] + (["HIGH_ENTROPY_VA"] if arch == "x86_64" else [])
    missing = [f for f in wanted if f not in flags]
    if missing:
        failures.append("image flags lack " + ", ".join(missing))
    if not image.has_relocations():
        failures.append("no base relocations: ASLR cannot move the image")
    if image.characteristics & 0x0001:
        failures.append("relocations stripped (IMAGE_FILE_RELOCS_STRIPPED)")
    data = image.data
    if b'level="requireAdministrator"' not in data:
        failures.append("manifest does not request administrator rights")
    declared = set(re.findall(rb'<supportedOS Id="(\{[0-9a-f-]+\})"', data))
    if declared != SUPPORTED_OS:
        failures.append("manifest's supported systems are not Windows 7 to 11: "
                        + ", ".join(sorted(d.decode() for d in declared)))
    print("imports:", ", ".join(imports))
    print("loaded later by name:", ", ".join(later))
    print(f"DependentLoadFlags: {load_flags if load_flags is None else hex(load_flags)}")
    print(f"flags: {image.dll_characteristics:#06x} {' '.join(flags)}; relocations: "
          f"{'kept' if image.has_relocations() else 'none'}")
    return failures


def main():
    exe = sys.argv[1]
    arch = sys.argv[2] if len(sys.argv) > 2 else "i686"
    failures = check(exe, arch)
    for f in failures:
        print("FAIL:", f)
    print(f"{0 if failures else 1} passed, {1 if failures else 0} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
