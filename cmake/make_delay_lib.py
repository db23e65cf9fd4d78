#!/usr/bin/env python3
"""Makes a delay-import library from a mingw import library: the same functions,
but the DLL is loaded on the first call (through LoadLibrary, so the process's
default DLL directories apply) instead of by the loader before the program runs.

Some import libraries also carry ordinary code (helpers of the DLL's API, as
mingw's GDI+ library does); those members are copied into the new library.

Usage: make_delay_lib.py TRIPLE IMPORT_LIB DLL_NAME OUT_LIB
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile


def plain_members(triple, import_lib):
    """Members of the library without import data: ordinary object code."""
    headers = subprocess.run([f"{triple}-objdump", "-h", import_lib], capture_output=True,
                             text=True, check=True).stdout
    members = {}
    current = None
    for line in headers.splitlines():
        start = re.match(r"^(\S+):\s+file format", line)
        if start:
            current = start.group(1)
            members[current] = False
        elif current and ".idata$" in line:
            members[current] = True
    return [name for name, has_import_data in members.items() if not has_import_data]


def main():
    triple, import_lib, dll, out = sys.argv[1:]
    symbols = subprocess.run([f"{triple}-nm", "--defined-only", import_lib], capture_output=True,
                             text=True, check=True).stdout
    # i686 C symbols carry a leading underscore; x86_64 ones do not.
    prefix = "__imp__" if triple.startswith("i686") else "__imp_"
    names = sorted({m.group(1) for m in re.finditer(r" I " + re.escape(prefix) + r"(\S+)", symbols)})
    if not names:
        sys.exit(f"make_delay_lib: no imports in {import_lib}")
    definition = out + ".def"
    with open(definition, "w") as f:
        f.write(f"LIBRARY {dll}\nEXPORTS\n" + "".join(name + "\n" for name in names))
    # -k: stdcall names are imported without their @N, as the DLLs export them.
    # dlltool names its symbols after the output path, and their order decides
    # the layout of the program's import data: it writes a bare name in a
    # folder of its own, so that every build folder gives the same program.
    work = tempfile.mkdtemp()
    try:
        subprocess.run([f"{triple}-dlltool", "-k", "-d", os.path.abspath(definition), "-D", dll,
                        "-y", os.path.basename(out)], cwd=work, check=True)
        shutil.move(os.path.join(work, os.path.basename(out)), out + ".new")
    finally:
        shutil.rmtree(work)
    extra = plain_members(triple, import_lib)
    if extra:
        work = tempfile.mkdtemp()
        try:
            subprocess.run([f"{triple}-ar", "x", os.path.abspath(import_lib), *extra], cwd=work,
                           check=True)
            subprocess.run([f"{triple}-ar", "rs", os.path.abspath(out + ".new"), *extra],
                           cwd=work, check=True)
        finally:
            shutil.rmtree(work)
    os.replace(out + ".new", out)


if __name__ == "__main__":
    main()
