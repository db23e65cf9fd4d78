#!/usr/bin/env python3
"""The installer's speed targets, each printed as one ratio from this run.

    bash scripts/bench.sh [--only NAME ...]

(run through scripts/bench.sh, which builds and sets up the prefix and the
display). NAME is one of: paint, unpack, install, window, exit.

  paint    toolkit: a progress tick against a full repaint of the wizard
           (shown without a target: the layered-window update alone costs a
           frame 3-6 ms under Wine, whatever it paints)
  unpack   engine against a minimal minizip loop, median of five alternating
           runs, as speed (target >= 0.95)
  install  full install of a 136 MB / 2,000-entry package by the real
           installer: UI-thread CPU against the worker's (target <= 0.25), and
           the wall time against a download benchmark plus an unpack benchmark
           of the same package in this run (target <= 1.15)
  window   time until the wizard is on screen against a bare Win32 window in
           the same prefix, median of alternating runs (target <= 2.0)
  exit     after the exit prompt's OK, one row per server behaviour (a download
           trickling 16 KB every 50 ms; headers, then nothing; a TLS handshake
           never answered; the unpack of a 2,000-entry package): the wizard
           gone against 0.2 s and the process ended against 1 s, the larger
           of the two (target <= 1.0)

CPU times are per thread (GetThreadTimes), which a busy machine disturbs less
than wall times; the load average is printed with the results.
"""
import argparse
import os
import re
import shutil
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.abspath(os.path.join(HERE, "..", ".."))
for sub in ("tests/ui/e2e", "tests/harness", "tests/servers", "tests/install/bench"):
    sys.path.insert(0, os.path.join(SOURCE, sub))

import pages  # noqa: E402
import quit_run  # noqa: E402
import screen  # noqa: E402
from prefix import Prefix  # noqa: E402
from session import (PACKAGE_PATH, WIZARD_TITLE, Session, build_dir,  # noqa: E402
                     ensure_template, installer_exe)
from test_http_server import TestHttpServer  # noqa: E402
from unpack_bench import make_package  # noqa: E402
from wine_run import to_windows_path, wine_env  # noqa: E402

MB = 1024 * 1024


def wine(program, args=(), cwd=None, timeout=1800):
    result = subprocess.run(["wine", program, *args], env=wine_env(), cwd=cwd, timeout=timeout,
                            capture_output=True, text=True)
    if result.returncode != 0:
        raise RuntimeError(f"{os.path.basename(program)} failed ({result.returncode}): "
                           f"{result.stderr[-2000:]}")
    return result.stdout


def exe(*parts):
    return os.path.join(build_dir(), *parts)


def package_path():
    """The 136 MB / 2,000-entry package of the unpack benchmark, made once per build."""
    work = os.path.join(build_dir(), "unpack-bench")
    os.makedirs(work, exist_ok=True)
    path = os.path.join(work, "package.zip")
    if not os.path.exists(path):
        make_package(path)
    # Signed by the test key as the vendor signs a real package: the installer
    # refuses a package without its signature.
    if not os.path.exists(path + ".sig") or os.path.getmtime(path + ".sig") < os.path.getmtime(path):
        subprocess.run([sys.executable, os.path.join(SOURCE, "scripts", "sign-package.py"), "sign",
                        os.path.join(SOURCE, "tests", "fixtures", "signing", "test-package-key.pem"),
                        path], check=True, capture_output=True)
    return path


class Results:
    def __init__(self):
        self.rows = []

    def add(self, name, ratio, target, detail):
        """`target` >= 0 is an upper bound, < 0 a lower one, None no target."""
        if target is None:
            bound, verdict = "-", "measured"
        else:
            ok = ratio <= target if target >= 0 else ratio >= -target
            bound = f"<= {target}" if target >= 0 else f">= {-target}"
            verdict = "met" if ok else "NOT met"
        self.rows.append((name, ratio, bound, verdict, detail))
        print(f"{name}: {ratio:.3f} (target {bound}) {verdict}; {detail}", flush=True)


# --- paint ---------------------------------------------------------------------
def bench_paint(results):
    out = wine(exe("tests", "toolkit", "toolkit_demo.exe"), ["bench", "200"],
               cwd=os.path.join(SOURCE, "skin"))
    print(out, end="")
    costs = {}
    for line in out.splitlines():
        m = re.match(r"(.+?)\s+wall\s+([\d.]+)\s+cpu\s+([\d.]+)$", line)
        if m:
            costs[m.group(1).strip()] = (float(m.group(2)), float(m.group(3)))
    full, tick = costs["full repaint"], costs["progress tick"]
    # Thread CPU when the loop ran long enough to be counted, else wall time.
    use_cpu = full[1] > 0 and tick[1] > 0
    ratio = tick[1] / full[1] if use_cpu else tick[0] / full[0]
    fixed = costs["one-pixel frame"][1 if use_cpu else 0]
    results.add("paint: progress tick / full repaint", ratio, None,
                f"tick {tick[0]:.2f} ms wall, {tick[1]:.2f} ms CPU; full repaint "
                f"{full[0]:.2f} ms wall, {full[1]:.2f} ms CPU; every frame costs "
                f"{fixed:.2f} ms whatever it paints (the layered-window update), so the "
                f"drawing alone is {(tick[1 if use_cpu else 0] - fixed) / (full[1 if use_cpu else 0] - fixed):.3f}")


# --- unpack --------------------------------------------------------------------
def unpack_runs(package, runs):
    out_dir = os.path.join(build_dir(), "unpack-bench", "out")
    out = wine(exe("tests", "install", "install_unpack_bench.exe"),
               [to_windows_path(package), to_windows_path(out_dir), str(runs)])
    times = {"engine": {}, "minimal": {}, "switch": {}}
    for line in out.splitlines():
        m = re.match(r"run (\d+) (engine|minimal|switch) ([\d.]+) s", line)
        if m:
            times[m.group(2)][int(m.group(1))] = float(m.group(3))
    return times


def bench_unpack(results, package, runs=5):
    times = unpack_runs(package, runs)
    speed = sorted(times["minimal"][r] / times["engine"][r] for r in times["engine"])
    results.add("unpack: engine speed / minimal minizip loop", statistics.median(speed), -0.95,
                f"{runs} alternating runs, per-run ratios "
                + ", ".join(f"{s:.2f}" for s in speed)
                + f"; median engine {statistics.median(times['engine'].values()):.2f} s, "
                f"minimal {statistics.median(times['minimal'].values()):.2f} s")
    switch = statistics.median(times["switch"].values())
    engine = statistics.median(times["engine"].values())
    results.add("unpack: two versions in the folder (switch) / unpack", switch / engine, 0.05,
                f"median switch {switch * 1000:.0f} ms of an upgrade with the same package, "
                f"unpack {engine:.2f} s")
    return engine


# --- install -------------------------------------------------------------------
def download_seconds(package):
    """HttpClient::DownloadFile of the package over loopback HTTPS (one run)."""
    work = os.path.join(build_dir(), "unpack-bench", "download")
    os.makedirs(work, exist_ok=True)
    with TestHttpServer(cert_dir=os.path.join(build_dir(), "test-certs")) as server:
        server.add_file("/package.zip", package)
        # The installer's own host name: the client checks the certificate
        # against a DNS name, which a bare loopback address does not match.
        host = "pkg.vexaro.test"
        out = wine(exe("tests", "net", "net_bench_download.exe"),
                   [server.url("/package.zip", host), server.url(f"/bytes/{10 * MB}", host),
                    to_windows_path(os.path.join(work, "package.bin")), "1"])
    shutil.rmtree(work, ignore_errors=True)
    for line in out.splitlines():
        fields = line.split()
        if fields[:2] == ["run", "DownloadFile"]:
            if len(fields) > 5 or int(fields[2]) != os.path.getsize(package):
                raise RuntimeError(f"download benchmark failed: {line}")
            return float(fields[3])
    raise RuntimeError("no download figure")


def thread_cpu(session):
    out = session.prefix.run(["wine", exe("tests", "bench", "bench_thread_cpu.exe"),
                              "VexaroSetup.exe", WIZARD_TITLE]).stdout.decode()
    threads = {}
    ui = None
    for line in out.splitlines():
        fields = line.split()
        if fields and fields[0] == "thread":
            threads[fields[1]] = float(fields[2])
            if fields[-1] == "ui":
                ui = fields[1]
    return threads, ui


def install_run(package):
    """Clicks through a full install; returns wall seconds and per-thread CPU ms."""
    with Session("bench_install") as s:
        s.package_server.add_file(PACKAGE_PATH, package)
        s.package_server.add_file(PACKAGE_PATH + ".sig", package + ".sig")
        s.start_installer()
        wnd = s.wait_wizard()
        deadline = time.monotonic() + 60
        while pages.identify(wnd.shot()) != "welcome":
            if time.monotonic() > deadline:
                raise RuntimeError("the welcome page did not show")
            time.sleep(0.2)
        s.wait_reports(1, timeout=15)
        before, ui = thread_cpu(s)
        wnd.click(*pages.centre(pages.INSTALL_BUTTON["welcome"]))
        clicked = time.monotonic()
        while "succeed" not in s.nodes():
            if time.monotonic() - clicked > 900 or "error" in s.nodes():
                raise RuntimeError(f"the install did not succeed: {s.nodes()}")
            time.sleep(0.05)
        wall = time.monotonic() - clicked
        after, ui_after = thread_cpu(s)
        ui = ui or ui_after
        s.installer.kill()
        s.installer.wait()
    spent = {tid: after[tid] - before.get(tid, 0.0) for tid in after}
    if ui not in spent:
        raise RuntimeError("the UI thread was not found")
    ui_ms = spent.pop(ui)
    worker_ms = max(spent.values())
    return wall, ui_ms, worker_ms


def bench_install(results, package, unpack_seconds):
    download = download_seconds(package)
    wall, ui_ms, worker_ms = install_run(package)
    results.add("install: UI-thread CPU / worker-thread CPU", ui_ms / worker_ms, 0.25,
                f"UI {ui_ms / 1000:.2f} s, worker {worker_ms / 1000:.2f} s")
    results.add("install: wall / (download + unpack benchmarks)",
                wall / (download + unpack_seconds), 1.15,
                f"install {wall:.2f} s, download {download:.2f} s, unpack {unpack_seconds:.2f} s")


# --- window --------------------------------------------------------------------
def seconds_until_shown(start, title, proc, timeout=60):
    started = time.monotonic()
    start()
    while not screen.visible_windows(title):
        if time.monotonic() - started > timeout:
            raise RuntimeError(f"{title!r} did not show")
        time.sleep(0.01)
    shown = time.monotonic() - started
    p = proc()
    p.kill()
    p.wait()
    return shown


def bench_window(results, runs=5):
    # No servers are needed to show the window (the first report goes out a
    # second later and may fail), so this takes no lock on the loopback ports.
    work = os.path.join(build_dir(), "ui-e2e", "bench_window")
    os.makedirs(work, exist_ok=True)
    prefix = Prefix.clone(ensure_template(), os.path.join(work, "prefix"))
    installer = os.path.join(work, "VexaroSetup.exe")
    shutil.copyfile(installer_exe(), installer)
    programs = {"bare": (exe("tests", "bench", "bench_bare_window.exe"), "bare window"),
                "wizard": (installer, WIZARD_TITLE)}
    times = {"bare": [], "wizard": []}
    try:
        # One of each first, to warm the prefix's server and file cache.
        for run in range(runs + 1):
            for which in (["bare", "wizard"] if run % 2 == 0 else ["wizard", "bare"]):
                program, title = programs[which]
                holder = {}
                t = seconds_until_shown(lambda: holder.setdefault("p", prefix.popen(program)),
                                        title, lambda: holder["p"])
                if run > 0:
                    times[which].append(t)
                time.sleep(0.3)
    finally:
        prefix.kill()
    bare, wizard = statistics.median(times["bare"]), statistics.median(times["wizard"])
    results.add("window: wizard shown / bare window shown", wizard / bare, 2.0,
                f"medians of {runs}: wizard {wizard:.3f} s, bare {bare:.3f} s")


# --- exit ----------------------------------------------------------------------
def bench_exit(results):
    for behaviour, (_, what) in quit_run.BEHAVIOURS.items():
        package = package_path() if behaviour == "unpack" else None
        limit = 15.0
        t = quit_run.quit_during(behaviour, package, limit)
        # Not within the limit: the limit stands in (the ratio is then a floor).
        gone, ended = (limit if x is None else x for x in (t.gone, t.ended))
        results.add(f"exit, {behaviour}: max(gone / 0.2 s, ended / 1 s)",
                    max(gone / 0.2, ended / 1.0), 1.0,
                    f"{what}: wizard gone {gone:.3f} s, process ended {ended:.3f} s after "
                    f"OK (exit code {t.exit_code}); started again 1 s after OK: "
                    f"{'wizard shown' if t.restarted else 'NO wizard'}; reports {t.nodes}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--only", nargs="*", default=[],
                        choices=["paint", "unpack", "install", "window", "exit"])
    args = parser.parse_args()
    chosen = set(args.only) or {"paint", "unpack", "install", "window", "exit"}
    results = Results()
    load_before = os.getloadavg()
    if "paint" in chosen:
        bench_paint(results)
    unpack_seconds = None
    if chosen & {"unpack", "install"}:
        package = package_path()
        unpack_seconds = bench_unpack(results, package)
        if "install" in chosen:
            bench_install(results, package, unpack_seconds)
    if "window" in chosen:
        bench_window(results)
    if "exit" in chosen:
        bench_exit(results)
    load_after = os.getloadavg()
    print()
    print(f"load average (1 min) {load_before[0]:.2f} before, {load_after[0]:.2f} after, "
          f"{os.cpu_count()} cores")
    for name, ratio, bound, verdict, _ in results.rows:
        print(f"  {name:48} {ratio:7.3f}  {bound:8} {verdict}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
