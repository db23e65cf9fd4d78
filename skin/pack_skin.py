#!/usr/bin/env python3
"""Packs the skin tree (lang/ and themes/) into the zip the installer embeds.

The archive is reproducible: entries in sorted order, every folder present as
its own entry (the empty language folders too), one fixed time stamp and fixed
attributes, so the same tree always gives the same bytes.
Usage: pack_skin.py SKIN_DIR OUTPUT_ZIP
"""
import os
import sys
import zipfile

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


def write_zip(entries, out_path):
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
                with open(source, "rb") as f:
                    archive.writestr(info, f.read(), compresslevel=9)
    os.replace(tmp_path, out_path)


def main(argv):
    if len(argv) != 3:
        sys.stderr.write("usage: pack_skin.py SKIN_DIR OUTPUT_ZIP\n")
        return 2
    skin_dir, out_path = argv[1], argv[2]
    entries = collect_entries(skin_dir)
    if not entries:
        sys.stderr.write("pack_skin.py: nothing to pack under %s\n" % skin_dir)
        return 1
    os.makedirs(os.path.dirname(os.path.abspath(out_path)), exist_ok=True)
    write_zip(entries, out_path)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
