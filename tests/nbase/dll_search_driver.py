#!/usr/bin/env python3
"""Runs system_library_test from a fresh folder beside planted DLLs (the marker
DLL under system DLL names, each set native-first)."""
import os
import shutil
import sys

from wine_run import run_wine

PLANTED = ["oleacc", "riched20", "msimg32", "wtsapi32"]

test_exe = sys.argv[1]
folder = os.path.join(os.path.dirname(test_exe), "dll_search")
shutil.rmtree(folder, ignore_errors=True)
os.makedirs(folder)
shutil.copy(test_exe, folder)
planted = os.path.join(os.environ["VX_BUILD_DIR"], "tests", "sys", "planted_dll.dll")
for name in PLANTED:
    shutil.copyfile(planted, os.path.join(folder, name + ".dll"))
overrides = ";".join(f"{name}=n,b" for name in PLANTED)
sys.exit(run_wine(os.path.join(folder, os.path.basename(test_exe)), sys.argv[2:], {
    "WINEDLLOVERRIDES": f"mscoree,mshtml=;winedbg.exe=d;{overrides}"}, cwd=folder))
