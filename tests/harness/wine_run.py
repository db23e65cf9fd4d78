#!/usr/bin/env python3
"""Runs one Windows test program under wine64 in the test prefix.

Usage: wine_run.py PROGRAM [ARGS...]. The exit code is the program's. Other
drivers import run_wine() after starting the loopback servers they need.
"""
import os
import signal
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from loopback_hosts import ensure_loopback_hosts  # noqa: E402

def wine_env(extra=None):
    env = dict(os.environ)
    env.setdefault("WINEDEBUG", "-all")
    env.setdefault("WINEARCH", "win64")
    # A crash ends the program at once rather than waiting in the debugger.
    env.setdefault("WINEDLLOVERRIDES", "mscoree,mshtml=;winedbg.exe=d")
    if extra:
        env.update({k: str(v) for k, v in extra.items()})
    return env


def run_wine(program, args=(), extra_env=None, timeout=600, cwd=None):
    """Runs PROGRAM under wine and returns its exit code (kills it on time-out)."""
    cmd = ["wine", program, *args]
    ensure_loopback_hosts((extra_env or {}).get("WINEPREFIX") or os.environ.get("WINEPREFIX"))
    proc = subprocess.Popen(cmd, env=wine_env(extra_env), cwd=cwd, start_new_session=True)
    try:
        return proc.wait(timeout=timeout)
    except subprocess.TimeoutExpired:
        os.killpg(proc.pid, signal.SIGKILL)
        proc.wait()
        print(f"wine_run: {program} timed out after {timeout} s", flush=True)
        return 124


def to_windows_path(path):
    """Host path -> Windows path inside the prefix (Z: maps the host root)."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


if __name__ == "__main__":
    sys.exit(run_wine(sys.argv[1], sys.argv[2:]))


def bench_setup(description, target, folder, size_mb, runs):
    """The command line of a download-sized benchmark (--build-dir, --size-mb, --runs),
    checked to run inside a test prefix's environment; builds `target` and returns
    (args, path of its program in build/tests/`folder`)."""
    import argparse
    parser = argparse.ArgumentParser(description=description)
    parser.add_argument("--build-dir", default=os.environ.get("VX_BUILD_DIR"))
    parser.add_argument("--size-mb", type=int, default=size_mb)
    parser.add_argument("--runs", type=int, default=runs)
    args = parser.parse_args()
    if not args.build_dir or "WINEPREFIX" not in os.environ:
        sys.exit("run inside the test prefix's environment (scripts/dev-test.sh NAME env)")
    subprocess.run(["cmake", "--build", args.build_dir, "--target", target],
                   check=True, stdout=subprocess.DEVNULL)
    return args, os.path.join(args.build_dir, "tests", folder, target + ".exe")
