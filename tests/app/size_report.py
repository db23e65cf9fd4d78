#!/usr/bin/env python3
"""Size of the installer file and what it is made of, from the linker's map.

Usage: size_report.py EXE [MAP] [--budget BYTES]
MAP defaults to EXE with .map instead of .exe. Prints the file size and the
bytes each part brings into the image (sections that take file space), largest
first; fails when the file is larger than the budget (default 1,000,000 bytes).
"""
import argparse
import os
import re
import sys

DEFAULT_BUDGET = 1_000_000

# First match wins: (part, pattern on the input file's path).
PARTS = [
    ("libcurl", r"libcurl\.a"),
    ("c-ares", r"libcares\.a"),
    ("minizip/zlib", r"libminizip\.a|libz\.a"),
    ("liblzma (LZMA decoder)", r"liblzma\.a"),
    ("C++ runtime", r"libstdc\+\+|libsupc\+\+|libgcc|libssp"),
    ("threads (winpthreads)", r"libpthread|libwinpthread"),
    ("C runtime (mingw)", r"libmingw|libmsvcrt|crt\d?\.o|crtbegin|crtend|dllcrt|libmoldname"),
    ("resources (skin, licence, icon, manifest, version)", r"\.res(\.obj)?$|resources\.rc"),
    ("our code: toolkit", r"libvx_toolkit\.a|libvx_nbase\.a"),
    ("our code: installer", r"libvx_|/app/|VexaroSetup\.dir"),
    ("import tables", r"/lib/lib\w+\.a|delay-import"),
    ("base relocations (ASLR)", r"^dll stuff$"),
]
FILE_SECTIONS = (".text", ".data", ".rdata", ".eh_frame", ".pdata", ".xdata", ".idata",
                 ".didat", ".CRT", ".tls", ".rsrc", ".reloc")


def part_of(path):
    for part, pattern in PARTS:
        if re.search(pattern, path):
            return part
    return "other: " + os.path.basename(path)


def contributions(map_path):
    sizes = {}
    in_map = False
    output_section = None
    pending = None  # an input section whose name filled its line
    with open(map_path, encoding="latin-1") as f:
        for line in f:
            if not in_map:
                in_map = line.startswith("Linker script and memory map")
                continue
            out = re.match(r"^(\.\S+)", line)
            if out:
                output_section = out.group(1)
                continue
            if output_section not in FILE_SECTIONS:
                continue
            one = re.match(r"^ (\.\S+|COMMON)\s+0x[0-9a-f]+\s+0x([0-9a-f]+)\s+(\S.*)$", line)
            if one:
                name, size, path = one.groups()
            elif pending and re.match(r"^\s+0x[0-9a-f]+\s+0x[0-9a-f]+\s+\S", line):
                _, size, path = line.split(None, 2)
                size = size[2:]
                name, pending = pending, None
            else:
                named = re.match(r"^ (\.\S+)\s*$", line)
                pending = named.group(1) if named else None
                continue
            if name.startswith(".bss") or name == "COMMON":
                continue
            part = part_of(path.strip())
            sizes[part] = sizes.get(part, 0) + int(size, 16)
    return sizes


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("exe")
    parser.add_argument("map", nargs="?")
    parser.add_argument("--budget", type=int, default=DEFAULT_BUDGET)
    args = parser.parse_args()
    map_path = args.map or os.path.splitext(args.exe)[0] + ".map"
    size = os.path.getsize(args.exe)
    sizes = contributions(map_path)
    counted = sum(sizes.values())
    print(f"{os.path.basename(args.exe)}: {size:,} bytes (budget {args.budget:,})")
    for part, part_size in sorted(sizes.items(), key=lambda item: -item[1]):
        if part_size >= 1024:
            print(f"  {part_size:>10,}  {100 * part_size / size:5.1f} %  {part}")
    small = sum(s for s in sizes.values() if s < 1024)
    print(f"  {small + size - counted:>10,}  {100 * (small + size - counted) / size:5.1f} %  "
          "headers, alignment, small parts")
    if size > args.budget:
        print(f"FAIL: {size - args.budget:,} bytes over the budget")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
