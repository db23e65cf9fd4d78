#!/usr/bin/env python3
"""Makes a delay-import library from a mingw import library: the same functions,
but the DLL is loaded on the first call (through LoadLibrary, so the process's
default DLL directories apply) instead of by the loader before the program runs.

Usage: make_delay_lib.py TRIPLE IMPORT_LIB DLL_NAME OUT_LIB
"""
import os
import re
import subprocess
import sys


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
    subprocess.run([f"{triple}-dlltool", "-k", "-d", definition, "-D", dll, "-y", out + ".new"],
                   check=True)
    os.replace(out + ".new", out)


if __name__ == "__main__":
    main()
