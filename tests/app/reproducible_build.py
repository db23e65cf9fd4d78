#!/usr/bin/env python3
"""The shipped installer is rebuilt from a copy of the sources in another folder,
later, with the same settings, and must come out byte for byte the same.

Usage: reproducible_build.py SHIPPED_EXE SOURCE_DIR
The settings are those of the shipped build's CMakeCache.txt (toolchain, build
type, dependency prefix and every VEXARO_ setting).
"""
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile

# Settings that describe the build folder itself rather than what is built.
NOT_COPIED = {"VEXARO_SHIPPED_EXE", "VEXARO_TESTS"}


def shipped_settings(cache_path):
    settings = []
    with open(cache_path, encoding="utf-8") as f:
        for line in f:
            m = re.match(r"^((?:VEXARO_\w+|CMAKE_TOOLCHAIN_FILE|CMAKE_BUILD_TYPE)):(\w+)=(.*)$",
                         line.rstrip("\n"))
            if m and m.group(1) not in NOT_COPIED:
                settings.append(f"-D{m.group(1)}:{m.group(2)}={m.group(3)}")
    return settings


def pe_fields(data):
    """The PE header fields a build most often leaves varying, for the failure message."""
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    return {"TimeDateStamp": struct.unpack_from("<I", data, pe + 8)[0],
            "CheckSum": struct.unpack_from("<I", data, pe + 24 + 64)[0]}


def describe_difference(a, b):
    if len(a) != len(b):
        return f"sizes differ: {len(a)} and {len(b)} bytes"
    offsets = [i for i in range(len(a)) if a[i] != b[i]]
    return (f"{len(offsets)} bytes differ, first at {', '.join(hex(o) for o in offsets[:8])}; "
            f"PE header {pe_fields(a)} and {pe_fields(b)}")


def main():
    shipped_exe, source_dir = sys.argv[1], os.path.abspath(sys.argv[2])
    shipped_build = os.path.dirname(os.path.dirname(os.path.abspath(shipped_exe)))
    settings = shipped_settings(os.path.join(shipped_build, "CMakeCache.txt"))
    work = tempfile.mkdtemp(prefix="vexaro-rebuild-")
    try:
        source = os.path.join(work, "another", "source")
        shutil.copytree(source_dir, source, symlinks=True,
                        ignore=lambda d, names: [n for n in names if d == source_dir and
                                                 n in ("build", ".git")])
        build = os.path.join(work, "out")
        toolchain = [s for s in settings if s.startswith("-DCMAKE_TOOLCHAIN_FILE")]
        # A toolchain file inside the first checkout is taken from the copy.
        settings = [s for s in settings if s not in toolchain] + \
            [s.replace(source_dir, source) for s in toolchain]
        subprocess.run(["cmake", "--no-warn-unused-cli", "-S", source, "-B", build, "-G", "Ninja",
                        *settings], check=True, stdout=subprocess.DEVNULL)
        subprocess.run(["cmake", "--build", build, "--target", "VexaroSetup"], check=True,
                       stdout=subprocess.DEVNULL)
        with open(shipped_exe, "rb") as f:
            first = f.read()
        with open(os.path.join(build, "app", "VexaroSetup.exe"), "rb") as f:
            second = f.read()
    finally:
        shutil.rmtree(work, ignore_errors=True)
    if first != second:
        print("FAIL: the rebuild differs from " + shipped_exe + ": " +
              describe_difference(first, second))
        return 1
    print(f"the rebuild in another folder is identical ({len(first):,} bytes)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
