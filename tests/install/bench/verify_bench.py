#!/usr/bin/env python3
"""Signature check benchmark: time to verify a downloaded package of SIZE MB
(136 by default, the product's size) against the time to download it over
loopback HTTPS, in one Wine run; prints the medians and their ratio. Not a test.

    eval "$(scripts/dev-test.sh NAME env)"
    python3 tests/install/bench/verify_bench.py [--size-mb 136] [--runs 3]
"""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.abspath(os.path.join(HERE, "..", "..", ".."))
sys.path[:0] = [os.path.join(ROOT, "tests", "servers"), os.path.join(ROOT, "tests", "harness")]
import package_signing  # noqa: E402
from test_http_server import TestHttpServer  # noqa: E402
from wine_run import bench_setup, to_windows_path, wine_env  # noqa: E402

MB = 1024 * 1024


def main():
    args, program = bench_setup(__doc__.splitlines()[0], "install_verify_bench", "install",
                                size_mb=136, runs=3)
    with open(os.path.join(ROOT, "tests", "fixtures", "signing", "test-package-key.pub")) as f:
        public_key = f.read().strip()

    work = tempfile.mkdtemp(prefix="vx-verify-bench-")
    try:
        package = os.path.join(work, "package.zip")
        # A zip archive (the engine checks that too) of incompressible entries.
        with zipfile.ZipFile(package, "w", zipfile.ZIP_STORED) as archive:
            block = os.urandom(MB)
            for i in range(args.size_mb):
                archive.writestr(f"data/{i:04d}.bin", block[i:] + block[:i])
        with open(package, "rb") as f:
            signature = package_signing.sign(f.read())
        with open(package + ".sig", "wb") as f:
            f.write(signature)
        with TestHttpServer(cert_dir=os.path.join(args.build_dir, "test-certs")) as server:
            server.add_file("/package.zip", package)
            server.add_file("/package.zip.sig", package + ".sig")
            output = subprocess.run(
                # The certificate names the installer's package host, not the address.
                ["wine", program, server.url("/package.zip", "pkg.vexaro.test"),
                 to_windows_path(os.path.join(work, "download.zip")),
                 to_windows_path(package + ".sig"), public_key, str(args.runs)],
                env=wine_env(), check=True, capture_output=True, text=True).stdout
    finally:
        shutil.rmtree(work, ignore_errors=True)

    times = {"download": [], "verify": [], "obtain": []}
    for line in output.splitlines():
        kind, result, seconds = line.split()
        if result != "0":
            sys.exit(f"failed: {line}")
        times[kind].append(float(seconds))
    download, verify = statistics.median(times["download"]), statistics.median(times["verify"])
    print(f"{args.runs} runs, {args.size_mb} MB package over loopback HTTPS")
    print(f"  download median {download:.3f} s ({args.size_mb / download:.1f} MB/s)")
    print(f"  verify   median {verify:.3f} s ({args.size_mb / verify:.1f} MB/s)")
    obtain = statistics.median(times["obtain"])
    print(f"  obtain   median {obtain:.3f} s (the engine: download, hash, signature, check)")
    print(f"  verify / download: {verify / download:.3f}")
    paired = sorted(o / d for o, d in zip(times["obtain"], times["download"]))
    print(f"  obtain / download: {statistics.median(paired):.3f} (median of the runs' ratios: "
          + ", ".join(f"{x:.2f}" for x in paired) + ")")


if __name__ == "__main__":
    main()
