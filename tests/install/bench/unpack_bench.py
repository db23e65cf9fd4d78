#!/usr/bin/env python3
"""Unpacking benchmark (not a test): a package of about 136 MB in about 2,000
entries (deflate: the minimal loop reads only what minizip reads), unpacked by
the install engine and by a minimal minizip loop in the same Wine process, and by
the host's native unzip for context.

    eval "$(scripts/dev-test.sh NAME env)"
    scripts/dev-test.sh NAME build install_unpack_bench
    python3 tests/install/bench/unpack_bench.py [--runs 3]

Uses $VX_BUILD_DIR (the package is made once and kept there).
"""
import argparse
import os
import random
import shutil
import statistics
import subprocess
import sys
import time
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "harness"))
sys.path.insert(0, os.path.join(HERE, "..", "..", "servers"))
from package_signing import packer  # noqa: E402
from wine_run import run_wine, to_windows_path  # noqa: E402


ENTRIES = 2000
TARGET_SIZE = 136 * 1024 * 1024


def make_package(path, method="lzma"):
    """Folders, text-like and binary-like files, and a few empty ones, like a
    product, packed by the vendor's packer (`method` lzma or deflate). Files are
    made until their packed size passes about 136 MB (text counted at a third)."""
    rng = random.Random(20241027)
    words = [bytes(rng.choice(b"abcdefghijklmnopqrstuvwxyz") for _ in range(rng.randint(2, 9)))
             for _ in range(500)]
    folder = path + ".files"
    shutil.rmtree(folder, ignore_errors=True)
    folders = [f"module{i:02d}" for i in range(40)]
    for name in folders:
        os.makedirs(os.path.join(folder, name))
    count = len(folders)
    packed = 0
    while count < ENTRIES and packed <= TARGET_SIZE:
        kind = count % 10
        if kind == 0:
            data = b""
        elif kind < 4:  # text: compresses well
            size = int(rng.lognormvariate(9.5, 1.2))
            data = b" ".join(rng.choice(words) for _ in range(size // 6))
            packed += len(data) // 3
        else:  # binary: mostly incompressible
            size = int(rng.lognormvariate(10.8, 1.3))
            data = rng.randbytes(size)
            packed += len(data)
        name = f"file{count:04d}.{'txt' if kind < 4 else 'bin'}"
        with open(os.path.join(folder, folders[count % len(folders)], name), "wb") as f:
            f.write(data)
        count += 1
    tmp = path + ".part"
    packer.write_package(folder, tmp, packer.LZMA if method == "lzma" else packer.DEFLATED,
                         946684800)
    shutil.rmtree(folder)
    os.replace(tmp, path)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=3)
    args = parser.parse_args()
    build = os.environ["VX_BUILD_DIR"]
    work = os.path.join(build, "unpack-bench")
    os.makedirs(work, exist_ok=True)
    package = os.path.join(work, "big-deflate.zip")
    if not os.path.exists(package):
        make_package(package, "deflate")
    with zipfile.ZipFile(package) as z:
        entries = len(z.infolist())
        unpacked = sum(i.file_size for i in z.infolist())
    print(f"package: {os.path.getsize(package) / 2**20:.1f} MB, {entries} entries, "
          f"{unpacked / 2**20:.1f} MB unpacked")

    exe = os.path.join(build, "tests", "install", "install_unpack_bench.exe")
    status = run_wine(exe, [to_windows_path(package), to_windows_path(os.path.join(work, "out")),
                            str(args.runs)])
    if status != 0:
        sys.exit(status)

    native = []
    for _ in range(args.runs):
        out = os.path.join(work, "native")
        shutil.rmtree(out, ignore_errors=True)
        start = time.perf_counter()
        subprocess.run(["unzip", "-q", "-o", package, "-d", out], check=True)
        native.append(time.perf_counter() - start)
    shutil.rmtree(os.path.join(work, "native"), ignore_errors=True)
    print("native unzip runs: " + ", ".join(f"{t:.3f} s" for t in native) +
          f"; median {statistics.median(native):.3f} s")


if __name__ == "__main__":
    main()
