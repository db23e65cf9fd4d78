#!/usr/bin/env python3
"""The vendor's packer: makes the product package from the product's folder.

    pack-package.py FOLDER OUT.zip --key KEY.pem [--method lzma|deflate]
    pack-package.py FOLDER OUT.zip --unsigned [--method lzma|deflate]

Writes OUT.zip, a zip archive with one entry per file of FOLDER (and one per empty
folder), then its signature OUT.zip.sig with KEY.pem as `sign-package.py sign`
does. Publish both side by side.

The archive is reproducible: the same folder gives the same bytes wherever and
whenever it is packed. Names are sorted, in UTF-8 with the UTF-8 flag set; every
entry has the same time (SOURCE_DATE_EPOCH when set, else 2000-01-01 00:00);
attributes are only "archive", "read-only" (a file its owner cannot write) and the
Unix mode. Each file is LZMA (zip method 14: the stream with its end marker, flag
bit 1 set; preset 9, a dictionary no larger than the file) or, with
--method deflate, deflate at level 9; a file that does not get smaller is stored.
Files are compressed on every core.
"""
import argparse
import concurrent.futures
import importlib.machinery
import lzma
import os
import stat
import struct
import sys
import time
import types
import zlib

STORED, DEFLATED, LZMA = 0, 8, 14
FLAG_LZMA_END_MARKER = 0x0002
FLAG_UTF8 = 0x0800
MADE_BY_UNIX = 3 << 8
DOS_ARCHIVE, DOS_READONLY, DOS_FOLDER = 0x20, 0x01, 0x10
LZMA_DICT_MAX = 64 << 20  # preset 9's dictionary
LIMIT = 0xFFFFFFFF        # the archive is written without zip64 records


def dos_time(epoch):
    t = time.gmtime(max(epoch, 315532800))  # DOS times start in 1980
    return (((t.tm_year - 1980) << 9) | (t.tm_mon << 5) | t.tm_mday,
            (t.tm_hour << 11) | (t.tm_min << 5) | (t.tm_sec // 2))


def lzma_pack(data):
    """Zip method 14's data: the LZMA SDK version, the size of the properties and
    the properties, then the raw LZMA1 stream (with its end marker)."""
    options = {"id": lzma.FILTER_LZMA1, "preset": 9,
               "dict_size": min(LZMA_DICT_MAX, max(4096, len(data)))}
    properties = lzma._encode_filter_properties(options)
    compressor = lzma.LZMACompressor(lzma.FORMAT_RAW, filters=[options])
    return struct.pack("<BBH", 9, 20, len(properties)) + properties + \
        compressor.compress(data) + compressor.flush()


def deflate_pack(data):
    compressor = zlib.compressobj(9, zlib.DEFLATED, -15, 9)
    return compressor.compress(data) + compressor.flush()


def pack_one(job):
    """(method, CRC, size, packed bytes) of one file."""
    path, method = job
    with open(path, "rb") as f:
        data = f.read()
    packed = lzma_pack(data) if method == LZMA else deflate_pack(data)
    if len(packed) >= len(data):
        method, packed = STORED, data
    return method, zlib.crc32(data), len(data), packed


def collect(folder):
    """(zip name, path or None for a folder entry) in name order: every file, and
    every folder without anything in it."""
    found = []
    for parent, folders, files in os.walk(folder):
        relative = os.path.relpath(parent, folder)
        prefix = "" if relative == "." else relative.replace(os.sep, "/") + "/"
        for name in folders + files:
            path = os.path.join(parent, name)
            mode = os.lstat(path).st_mode
            if stat.S_ISLNK(mode) or not (stat.S_ISDIR(mode) or stat.S_ISREG(mode)):
                raise SystemExit(f"pack-package: {path} is neither a file nor a folder")
        if prefix and not folders and not files:
            found.append((prefix, None))
        found.extend((prefix + name, os.path.join(parent, name)) for name in files)
    found.sort(key=lambda item: item[0].encode("utf-8"))
    return found


def write_package(folder, out, method, epoch):
    entries = collect(folder)
    date, clock = dos_time(epoch)
    jobs = [(path, method) for _, path in entries if path is not None]
    with concurrent.futures.ProcessPoolExecutor() as pool:
        packed = iter(list(pool.map(pack_one, jobs, chunksize=1)))
    body = bytearray()
    directory = bytearray()
    for name, path in entries:
        raw_name = name.encode("utf-8")
        if path is None:
            entry_method, crc, size, data = STORED, 0, 0, b""
            mode = stat.S_IFDIR | 0o755
            attributes = (mode << 16) | DOS_FOLDER
        else:
            entry_method, crc, size, data = next(packed)
            mode = stat.S_IFREG | (0o755 if os.access(path, os.X_OK) else 0o644)
            readonly = not os.stat(path).st_mode & stat.S_IWUSR
            attributes = (mode << 16) | DOS_ARCHIVE | (DOS_READONLY if readonly else 0)
        flags = FLAG_UTF8 | (FLAG_LZMA_END_MARKER if entry_method == LZMA else 0)
        needed = 63 if entry_method == LZMA else 20
        offset = len(body)
        if max(offset, size, len(data)) >= LIMIT:
            raise SystemExit("pack-package: packages of 4 GiB or more are not supported")
        body += struct.pack("<IHHHHHIIIHH", 0x04034B50, needed, flags, entry_method, clock, date,
                            crc, len(data), size, len(raw_name), 0) + raw_name
        body += data
        directory += struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, MADE_BY_UNIX | 63, needed,
                                 flags, entry_method, clock, date, crc, len(data), size,
                                 len(raw_name), 0, 0, 0, 0, attributes, offset) + raw_name
    if len(entries) >= 0xFFFF or len(body) + len(directory) >= LIMIT:
        raise SystemExit("pack-package: packages of 4 GiB or 65,535 entries are not supported")
    end = struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, len(entries), len(entries),
                      len(directory), len(body), 0)
    part = out + ".part"
    with open(part, "wb") as f:
        f.write(body)
        f.write(directory)
        f.write(end)
    os.replace(part, out)
    return entries


def load_signer():
    here = os.path.dirname(os.path.abspath(__file__))
    # sign-package.py is a script (its name has a dash), so it is loaded from its path.
    loader = importlib.machinery.SourceFileLoader("sign_package",
                                                  os.path.join(here, "sign-package.py"))
    module = types.ModuleType(loader.name)
    loader.exec_module(module)
    return module


def main(argv):
    parser = argparse.ArgumentParser(description="Makes and signs the product package.")
    parser.add_argument("folder")
    parser.add_argument("out")
    parser.add_argument("--method", choices=("lzma", "deflate"), default="lzma")
    key = parser.add_mutually_exclusive_group(required=True)
    key.add_argument("--key", help="the vendor's signing key (sign-package.py keygen)")
    key.add_argument("--unsigned", action="store_true", help="write no signature")
    args = parser.parse_args(argv)
    if not os.path.isdir(args.folder):
        parser.error(f"{args.folder} is not a folder")
    epoch = int(os.environ.get("SOURCE_DATE_EPOCH", "946684800"))  # 2000-01-01 00:00 UTC
    entries = write_package(args.folder, args.out, LZMA if args.method == "lzma" else DEFLATED,
                            epoch)
    if args.key:
        load_signer().sign_file(args.key, args.out)
    signed = f" and {args.out}.sig" if args.key else " (unsigned)"
    print(f"pack-package: {args.out}{signed}: {len(entries)} entries, "
          f"{os.path.getsize(args.out):,} bytes")


if __name__ == "__main__":
    main(sys.argv[1:])
