#!/usr/bin/env python3
"""Points a linked image's load-configuration directory at its _load_config_used
structure (app/load_config.cpp): GNU ld of this toolchain does not, so the loader
would never read it. The address comes from the linker's map, the size from the
structure's own first field; the header checksum is computed again.

Usage: set_load_config.py EXE MAP
"""
import re
import struct
import sys

DIR_LOAD_CONFIG = 10


def symbol_address(map_text):
    # i686 symbols carry a leading underscore: __load_config_used.
    found = re.findall(r"^\s+0x([0-9a-fA-F]+)\s+_{1,2}load_config_used\s*$", map_text, re.M)
    if len(found) != 1:
        sys.exit(f"set_load_config: _load_config_used found {len(found)} times in the map")
    return int(found[0], 16)


def checksum(image, field):
    total = 0
    data = image[:field] + b"\0\0\0\0" + image[field + 4:]
    if len(data) % 2:
        data += b"\0"
    for (word,) in struct.iter_unpack("<H", data):
        total += word
        total = (total & 0xFFFF) + (total >> 16)
    return ((total & 0xFFFF) + (total >> 16) & 0xFFFF) + len(image)


def main():
    exe, map_file = sys.argv[1:]
    with open(map_file) as f:
        address = symbol_address(f.read())
    with open(exe, "rb") as f:
        image = bytearray(f.read())
    pe = struct.unpack_from("<I", image, 0x3C)[0]
    sections, opt_size = struct.unpack_from("<H12xH", image, pe + 6)
    opt = pe + 24
    is_64 = struct.unpack_from("<H", image, opt)[0] == 0x20B
    image_base = struct.unpack_from("<Q" if is_64 else "<I", image, opt + (24 if is_64 else 28))[0]
    rva = address - image_base
    table = opt + opt_size
    for i in range(sections):
        vsize, va, raw_size, raw_ptr = struct.unpack_from("<IIII", image, table + 40 * i + 8)
        if va <= rva < va + min(vsize, raw_size):
            size = struct.unpack_from("<I", image, raw_ptr + rva - va)[0]
            break
    else:
        sys.exit(f"set_load_config: RVA {rva:#x} is in no section with file data")
    directories = opt + (112 if is_64 else 96)
    struct.pack_into("<II", image, directories + 8 * DIR_LOAD_CONFIG, rva, size)
    struct.pack_into("<I", image, opt + 64, checksum(image, opt + 64))
    with open(exe, "wb") as f:
        f.write(image)


if __name__ == "__main__":
    main()
