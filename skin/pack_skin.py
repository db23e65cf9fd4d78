#!/usr/bin/env python3
"""Packs the skin tree (lang/ and themes/) into the zip the installer embeds.

The archive is reproducible: entries in sorted order, every folder present as
its own entry (the empty language folders too), one fixed time stamp and fixed
attributes, so the same tree always gives the same bytes. With --zopflipng
every PNG is recompressed losslessly first (the tool is deterministic); a result
whose pixels differ from its source in any way stops the build.
Usage: pack_skin.py SKIN_DIR OUTPUT_ZIP [--zopflipng PROGRAM]
"""
import argparse
import concurrent.futures
import os
import subprocess
import sys
import tempfile
import zipfile

import png_pixels

PACKED_ROOTS = ("lang", "themes")
FIXED_TIME = (1980, 1, 1, 0, 0, 0)
DOS_DIRECTORY = 0x10
DOS_ARCHIVE = 0x20


def collect_entries(skin_dir):
    """Returns (entry name, source path or None for a folder), folders ending in '/'."""
    entries = []
    for root_name in PACKED_ROOTS:
        for folder, dirs, files in os.walk(os.path.join(skin_dir, root_name)):
            dirs[:] = [d for d in dirs if not d.startswith(".")]
            rel = os.path.relpath(folder, skin_dir).replace(os.sep, "/")
            entries.append((rel + "/", None))
            for name in files:
                if not name.startswith("."):  # .gitkeep holds the empty folders in git
                    entries.append((rel + "/" + name, os.path.join(folder, name)))
    # Component-wise order puts each folder right before its contents.
    entries.sort(key=lambda e: e[0].rstrip("/").split("/"))
    return entries


def recompressed_png(zopflipng, source):
    """The smaller of the source and zopflipng's rewrite of it, pixels checked."""
    with open(source, "rb") as f:
        original = f.read()
    with tempfile.TemporaryDirectory() as work:
        # A fresh output path: zopflipng keeps an existing output that is smaller.
        out = os.path.join(work, "out.png")
        subprocess.run([zopflipng, "-y", source, out], check=True, stdout=subprocess.DEVNULL)
        with open(out, "rb") as f:
            smaller = f.read()
    if len(smaller) >= len(original):
        return original
    if png_pixels.pixels(smaller) != png_pixels.pixels(original):
        raise RuntimeError("zopflipng changed the pixels of " + source)
    return smaller


def file_contents(entries, zopflipng):
    """Bytes of every file entry, PNGs recompressed in parallel when asked."""
    files = [source for _, source in entries if source is not None]
    pngs = [s for s in files if zopflipng and s.lower().endswith(".png")]
    contents = {}
    with concurrent.futures.ThreadPoolExecutor(os.cpu_count() or 1) as pool:
        for source, data in zip(pngs, pool.map(lambda s: recompressed_png(zopflipng, s), pngs)):
            contents[source] = data
    for source in files:
        if source not in contents:
            with open(source, "rb") as f:
                contents[source] = f.read()
    return contents


def write_zip(entries, contents, out_path):
    tmp_path = out_path + ".tmp"
    with zipfile.ZipFile(tmp_path, "w") as archive:
        for name, source in entries:
            info = zipfile.ZipInfo(name, date_time=FIXED_TIME)
            info.create_system = 0
            if source is None:
                info.external_attr = DOS_DIRECTORY
                info.compress_type = zipfile.ZIP_STORED
                archive.writestr(info, b"")
            else:
                info.external_attr = DOS_ARCHIVE
                info.compress_type = zipfile.ZIP_DEFLATED
                archive.writestr(info, contents[source], compresslevel=9)
    os.replace(tmp_path, out_path)


def main(argv):
    parser = argparse.ArgumentParser(description="Packs the skin tree into a zip.")
    parser.add_argument("skin_dir")
    parser.add_argument("out_path")
    parser.add_argument("--zopflipng", help="recompress every PNG with this program")
    args = parser.parse_args(argv[1:])
    skin_dir, out_path = args.skin_dir, args.out_path
    entries = collect_entries(skin_dir)
    if not entries:
        sys.stderr.write("pack_skin.py: nothing to pack under %s\n" % skin_dir)
        return 1
    os.makedirs(os.path.dirname(os.path.abspath(out_path)), exist_ok=True)
    write_zip(entries, file_contents(entries, args.zopflipng), out_path)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
