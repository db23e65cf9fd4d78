#!/usr/bin/env python3
"""Download benchmark: HttpClient::DownloadFile against a minimal libcurl loop.

Both download the same file over loopback HTTPS, alternately, in one Wine run;
prints the median throughput of each and their ratio, CPU time per MB and the
peak working set after a 10 MB warm-up and after all runs (memory must not grow
with the file). Not a test: the lead runs it by hand on a quiet machine.

    eval "$(scripts/dev-test.sh NAME env)"     # WINEPREFIX, VX_BUILD_DIR, ...
    python3 tests/net/bench_download.py [--size-mb 200] [--runs 5]
"""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path[:0] = [os.path.join(HERE, "..", "servers"), os.path.join(HERE, "..", "harness")]
from test_http_server import TestHttpServer  # noqa: E402
from loopback_hosts import LOOPBACK_HOSTS, ensure_loopback_hosts  # noqa: E402
from wine_run import bench_setup, to_windows_path, wine_env  # noqa: E402

MB = 1024 * 1024


def main():
    args, program = bench_setup(__doc__.splitlines()[0], "net_bench_download", "net",
                                size_mb=200, runs=5)

    ensure_loopback_hosts()
    host = LOOPBACK_HOSTS[0]  # the certificates name it; an IP literal is refused
    work = tempfile.mkdtemp(prefix="vx-bench-")
    try:
        with TestHttpServer(cert_dir=os.path.join(args.build_dir, "test-certs")) as server:
            size = args.size_mb * MB
            output = subprocess.run(
                ["wine", program, server.url(f"/bytes/{size}", host),
                 server.url(f"/bytes/{10 * MB}", host),
                 to_windows_path(os.path.join(work, "download.bin")), str(args.runs)],
                env=wine_env(), check=True, capture_output=True, text=True).stdout
    finally:
        shutil.rmtree(work, ignore_errors=True)

    runs, peaks = {"DownloadFile": [], "minimal": []}, {}
    for line in output.splitlines():
        fields = line.split()
        if fields[0] == "run":
            if len(fields) > 5 or int(fields[2]) != size:
                sys.exit(f"failed run: {line}")
            runs[fields[1]].append((float(fields[3]), float(fields[4])))
        elif fields[0] == "peak":
            peaks[fields[1]] = int(fields[2])

    print(f"{args.runs} runs of {args.size_mb} MB over loopback HTTPS each")
    speed = {}
    for method, samples in runs.items():
        speed[method] = statistics.median(args.size_mb / wall for wall, _ in samples)
        cpu_ms_per_mb = statistics.median(1000 * cpu / args.size_mb for _, cpu in samples)
        print(f"  {method:12} median {speed[method]:7.1f} MB/s, CPU {cpu_ms_per_mb:.2f} ms/MB")
    print(f"  throughput ratio DownloadFile/minimal: {speed['DownloadFile'] / speed['minimal']:.3f}")
    print(f"  peak working set: {peaks['warmup'] / MB:.1f} MB after a 10 MB warm-up, "
          f"{peaks['final'] / MB:.1f} MB after all runs")


if __name__ == "__main__":
    main()
