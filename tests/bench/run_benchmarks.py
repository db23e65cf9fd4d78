#!/usr/bin/env python3
"""The installer's speed targets, each printed as one ratio from this run.

    bash scripts/bench.sh [--only NAME ...]

(run through scripts/bench.sh, which builds and sets up the prefix and the
display). NAME is one of: paint, unpack, download, install, lzma, window, exit, responsiveness.

  paint    toolkit: a progress tick against a full repaint of the wizard
           (shown without a target: the layered-window update alone costs a
           frame 3-6 ms under Wine, whatever it paints)
  unpack   engine against a minimal minizip loop, median of five alternating
           runs, as speed (target >= 0.95), with the big package in deflate
           (the entries minizip reads)
  download HttpClient::DownloadFile of the same package over loopback HTTPS
           against a minimal libcurl loop with the same receive buffer and TLS
           settings, median of five alternating runs, as speed (target >= 0.95)
  install  full install of a 136 MB / 2,000-entry package (the vendor's packer,
           LZMA) by the real installer: UI-thread CPU against the other
           threads' (the worker, its unpack threads, the hash; target <= 0.25), and the wall time from the click to the finish
           page against the download plus the engine's unpack of the same
           package in this run (target <= 1.15), with a trace of the worker's
           steps from its log
  lzma     a fixed corpus of Wine's PE files packed both ways by the vendor's
           packer: LZMA bytes against deflate bytes (target <= 0.75); the
           engine's unpack of LZMA with its threads (one per core, at most 6)
           against deflate with 1 (target <= 1.0), with 4 and 2 threads
           (shown), and deflate with the engine's threads against 1 (shown)
  window   time until the wizard is on screen against a bare Win32 window in
           the same prefix, median of alternating runs (target <= 2.0)
  exit     after the exit prompt's OK, one row per server behaviour (a download
           trickling 16 KB every 50 ms; headers, then nothing; a TLS handshake
           never answered; the unpack of a 2,000-entry package): the wizard
           gone against 0.2 s and the process ended against 1 s, the larger
           of the two (target <= 1.0)
  responsiveness
           the longest time the wizard left a message unanswered (probes with
           SendMessageTimeout every 20 ms, from its first show to the finish page of a
           small install), three alternating runs each with a statistics server
           that answers and with one that takes each report and never answers,
           by their medians: the first against 100 ms (target <= 1.0), the
           second against the first (target <= 1.5)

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

from bench_results import Results  # noqa: E402
import pages  # noqa: E402
import quit_run  # noqa: E402
import screen  # noqa: E402
from prefix import Prefix  # noqa: E402
from scenarios import wait_page  # noqa: E402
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


def sign_once(path):
    """Signed by the test key as the vendor signs a real package: the installer
    refuses a package without its signature."""
    if not os.path.exists(path + ".sig") or os.path.getmtime(path + ".sig") < os.path.getmtime(path):
        subprocess.run([sys.executable, os.path.join(SOURCE, "scripts", "sign-package.py"), "sign",
                        os.path.join(SOURCE, "tests", "fixtures", "signing", "test-package-key.pem"),
                        path], check=True, capture_output=True)
    return path


def package_path(method="lzma"):
    """The 136 MB / 2,000-entry package of the unpack benchmark as the vendor's
    packer makes it (LZMA, what installs get), or with deflate entries (what the
    minimal minizip loop can read); made once per build."""
    work = os.path.join(build_dir(), "unpack-bench")
    os.makedirs(work, exist_ok=True)
    path = os.path.join(work, f"big-{method}.zip")
    if not os.path.exists(path):
        make_package(path, method)
    return sign_once(path)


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


# --- download ------------------------------------------------------------------
def download_runs(package, runs):
    """DownloadFile and the minimal libcurl loop over loopback HTTPS, alternately
    in one Wine process; {method: [wall seconds per run]}."""
    work = os.path.join(build_dir(), "unpack-bench", "download")
    os.makedirs(work, exist_ok=True)
    with TestHttpServer(cert_dir=os.path.join(build_dir(), "test-certs")) as server:
        server.add_file("/package.zip", package)
        # The installer's own host name: the client checks the certificate
        # against a DNS name, which a bare loopback address does not match.
        host = "pkg.vexaro.test"
        out = wine(exe("tests", "net", "net_bench_download.exe"),
                   [server.url("/package.zip", host), server.url(f"/bytes/{10 * MB}", host),
                    to_windows_path(os.path.join(work, "package.bin")), str(runs)])
    shutil.rmtree(work, ignore_errors=True)
    times = {"DownloadFile": [], "minimal": []}
    for line in out.splitlines():
        fields = line.split()
        if fields[:1] == ["run"]:
            if len(fields) > 5 or int(fields[2]) != os.path.getsize(package):
                raise RuntimeError(f"download benchmark failed: {line}")
            times[fields[1]].append(float(fields[3]))
    if not all(times.values()):
        raise RuntimeError("no download figure")
    return times


def bench_download(results, package, runs=5):
    times = download_runs(package, runs)
    speed = sorted(m / e for e, m in zip(times["DownloadFile"], times["minimal"]))
    engine = statistics.median(times["DownloadFile"])
    minimal = statistics.median(times["minimal"])
    results.add("download: DownloadFile speed / minimal libcurl loop", statistics.median(speed),
                -0.95, f"{runs} alternating runs of {os.path.getsize(package) / MB:.0f} MB, "
                "per-run ratios " + ", ".join(f"{x:.2f}" for x in speed)
                + f"; median DownloadFile {engine:.2f} s, minimal {minimal:.2f} s")
    return engine


# --- install -------------------------------------------------------------------
def worker_trace(session):
    """Where the worker's time went, from its support log: each step's line with the
    milliseconds since the line before it, from the install's first line on."""
    data, _ = session.support_log()
    stamps = []
    for raw in data.decode("utf-8").split("\r\n"):
        m = re.match(r"\d{4}-\d\d-\d\d (\d\d):(\d\d):(\d\d)\.(\d{3}) (.*)$", raw)
        if m:
            h, mi, sec, ms = (int(x) for x in m.groups()[:4])
            stamps.append((((h * 60 + mi) * 60 + sec) * 1000 + ms, m.group(5)))
    start = next((i for i, (_, text) in enumerate(stamps) if text.startswith("install: ")), None)
    if start is None:
        return []
    steps = stamps[start:]
    return [(at - steps[max(i - 1, 0)][0], text[:90]) for i, (at, text) in enumerate(steps)]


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
        wait_page(s, wnd, "welcome", timeout=60)
        s.wait_reports(1, timeout=15)
        before, ui = thread_cpu(s)
        pixels = screen.WindowPixels(wnd)
        try:
            wnd.click(*pages.centre(pages.INSTALL_BUTTON["welcome"]))
            clicked = time.monotonic()
            # The user's wait ends with the finish page; the "succeed" report goes
            # out on its own thread meanwhile.
            while True:
                shot_at = time.monotonic()
                if pages.identify(pixels.shot()) == "finish":
                    break
                if shot_at - clicked > 900 or "error" in s.nodes():
                    raise RuntimeError(f"the install did not succeed: {s.nodes()}")
                time.sleep(0.02)
        finally:
            pixels.close()
        wall = shot_at - clicked
        s.wait_reports(3, timeout=60)  # "succeed" too, for the trace
        after, ui_after = thread_cpu(s)
        ui = ui or ui_after
        s.installer.kill()
        s.installer.wait()
        trace = worker_trace(s)
    spent = {tid: after[tid] - before.get(tid, 0.0) for tid in after}
    if ui not in spent:
        raise RuntimeError("the UI thread was not found")
    ui_ms = spent.pop(ui)
    # The worker with the threads it unpacks and hashes on: every thread but the UI's.
    worker_ms = sum(spent.values())
    return wall, ui_ms, worker_ms, trace


def bench_install(results, package, runs=3):
    """The same LZMA package downloaded, unpacked by the engine (its default
    threads) and installed by the installer."""
    download = statistics.median(download_runs(package, runs)["DownloadFile"])
    unpack_seconds = statistics.median(thread_runs([(package, 0)], runs)[1])
    wall, ui_ms, worker_ms, trace = install_run(package)
    print("install trace (ms since the line before, from the worker's log):")
    for ms, text in trace:
        print(f"  {ms:6d}  {text}")
    results.add("install: UI-thread CPU / worker-thread CPU", ui_ms / worker_ms, 0.25,
                f"UI {ui_ms / 1000:.2f} s, worker and its unpack and hash threads "
                f"{worker_ms / 1000:.2f} s")
    results.add("install: wall / (download + unpack benchmarks)",
                wall / (download + unpack_seconds), 1.15,
                f"install {wall:.2f} s, download {download:.2f} s, unpack {unpack_seconds:.2f} s "
                f"(medians of {runs}; {os.path.getsize(package) / MB:.0f} MB LZMA package)")


# --- lzma ----------------------------------------------------------------------
# The corpus: 117 of the PE files (166 MB) that Debian's wine64 8.0 installs for
# 64-bit Windows, its 14 largest DLLs but one theme file and all of its programs.
WINE_PE_DIR = "/usr/lib/x86_64-linux-gnu/wine/x86_64-windows"
CORPUS = (
    "mshtml.dll wined3d.dll shell32.dll msxml3.dll windowscodecs.dll msi.dll kernelbase.dll "
    "ole32.dll user32.dll comctl32.dll oleaut32.dll d2d1.dll quartz.dll jscript.dll "
    "arp.exe aspnet_regiis.exe attrib.exe cabarc.exe cacls.exe certutil.exe clock.exe cmd.exe "
    "conhost.exe control.exe cscript.exe dism.exe dllhost.exe dplaysvr.exe dpnsvr.exe "
    "dpvsetup.exe dxdiag.exe eject.exe expand.exe explorer.exe extrac32.exe fc.exe find.exe "
    "findstr.exe fsutil.exe hh.exe hostname.exe icacls.exe icinfo.exe iexplore.exe "
    "ipconfig.exe lodctr.exe mofcomp.exe mshta.exe msidb.exe msiexec.exe msinfo32.exe net.exe "
    "netsh.exe netstat.exe ngen.exe notepad.exe ntoskrnl.exe oleview.exe ping.exe plugplay.exe "
    "powershell.exe presentationfontcache.exe progman.exe reg.exe regasm.exe regedit.exe "
    "regini.exe regsvcs.exe regsvr32.exe robocopy.exe rpcss.exe rundll32.exe sc.exe "
    "schtasks.exe sdbinst.exe secedit.exe servicemodelreg.exe services.exe setx.exe "
    "shutdown.exe spoolsv.exe start.exe subst.exe svchost.exe systeminfo.exe taskkill.exe "
    "tasklist.exe taskmgr.exe termsv.exe uninstaller.exe unlodctr.exe view.exe wevtutil.exe "
    "where.exe whoami.exe wineboot.exe winebrowser.exe winecfg.exe wineconsole.exe winedbg.exe "
    "winedevice.exe winefile.exe winemenubuilder.exe winemine.exe winemsibuilder.exe "
    "winepath.exe winhlp32.exe winmgmt.exe winver.exe wmic.exe wmplayer.exe wordpad.exe "
    "write.exe wscript.exe wuauserv.exe wusa.exe xcopy.exe").split()


def corpus_packages():
    """The corpus packed by the vendor's packer both ways; made once per build."""
    work = os.path.join(build_dir(), "unpack-bench", "corpus")
    made = {m: os.path.join(work, f"corpus-{m}.zip") for m in ("lzma", "deflate")}
    if all(os.path.exists(p) for p in made.values()):
        return made
    missing = [n for n in CORPUS if not os.path.isfile(os.path.join(WINE_PE_DIR, n))]
    if missing:
        raise RuntimeError(f"the corpus needs wine64's PE files; missing {missing[:5]}")
    folder = os.path.join(work, "files")
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(os.path.join(folder, "bin"))
    os.makedirs(os.path.join(folder, "programs"))
    for name in CORPUS:
        shutil.copyfile(os.path.join(WINE_PE_DIR, name),
                        os.path.join(folder, "bin" if name.endswith(".dll") else "programs", name))
    for method, path in made.items():
        subprocess.run([sys.executable, os.path.join(SOURCE, "scripts", "pack-package.py"),
                        folder, path, "--unsigned", "--method", method], check=True)
    shutil.rmtree(folder)
    return made


def thread_runs(cases, runs):
    """The engine's unpack of each (package, threads) case (threads 0: its
    default), in turns; {case number from 1: [seconds per run]}."""
    out_dir = os.path.join(build_dir(), "unpack-bench", "out")
    out = wine(exe("tests", "install", "install_unpack_bench.exe"),
               ["--threads", to_windows_path(out_dir), str(runs)]
               + [f"{to_windows_path(p)}:{t}" for p, t in cases])
    times = {i + 1: [] for i in range(len(cases))}
    for line in out.splitlines():
        m = re.match(r"run \d+ case (\d+) threads -?\d+ ([\d.]+) s", line)
        if m:
            times[int(m.group(1))].append(float(m.group(2)))
    return times


def bench_lzma(results, runs=3):
    packages = corpus_packages()
    unpacked = sum(os.path.getsize(os.path.join(WINE_PE_DIR, n)) for n in CORPUS)
    lzma_bytes, deflate_bytes = (os.path.getsize(packages[m]) for m in ("lzma", "deflate"))
    results.add("lzma: LZMA package bytes / deflate package bytes", lzma_bytes / deflate_bytes,
                0.75, f"{len(CORPUS)} Wine PE files, {unpacked / MB:.0f} MB: LZMA "
                f"{lzma_bytes / MB:.1f} MB, deflate-9 {deflate_bytes / MB:.1f} MB")
    cores = os.cpu_count()
    default = min(6, cores)  # the engine's threads: one per core, at most kMaxUnpackThreads
    cases = [(packages["lzma"], 0), (packages["lzma"], 4), (packages["lzma"], 2),
             (packages["deflate"], 1), (packages["deflate"], 0), (packages["lzma"], 1)]
    times = {i: statistics.median(t) for i, t in thread_runs(cases, runs).items()}
    lzma_n, lzma4, lzma2, deflate1, deflate_n, lzma1 = (times[i] for i in range(1, 7))
    medians = (f"medians of {runs} runs in turns on {cores} cores: LZMA {default} threads "
               f"{lzma_n:.2f} s, 4 threads {lzma4:.2f} s, 2 threads {lzma2:.2f} s, 1 thread "
               f"{lzma1:.2f} s; deflate 1 thread {deflate1:.2f} s, {default} threads "
               f"{deflate_n:.2f} s")
    results.add(f"lzma: unpack LZMA, engine ({default} threads) / deflate, 1 thread",
                lzma_n / deflate1, 1.0, medians)
    results.add("lzma: unpack LZMA, 4 threads / deflate, 1 thread", lzma4 / deflate1, None,
                "four cores' worth")
    results.add("lzma: unpack LZMA, 2 threads / deflate, 1 thread", lzma2 / deflate1, None,
                "two cores' worth")
    results.add(f"lzma: unpack deflate, {default} threads / 1 thread", deflate_n / deflate1, None,
                f"LZMA {default} threads / 1 thread: {lzma_n / lzma1:.2f}. Decoding and writing "
                "scale with the threads; creating, opening and renaming files go through Wine's "
                "one wineserver and do not (117 large files here: little of that)")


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


# --- responsiveness --------------------------------------------------------------
def longest_unanswered(stats):
    """First show to finish page of a small install, probed from outside every 20 ms;
    returns (longest unanswered ms, probe summary line)."""
    name = "bench_responsive_" + ("silent" if stats == "silent" else "normal")
    with Session(name, stats=stats) as s:
        stop = os.path.join(s.work, "probe.stop")
        if os.path.exists(stop):
            os.remove(stop)
        probe = s.prefix.popen(exe("tests", "bench", "bench_responsiveness_probe.exe"),
                               [WIZARD_TITLE, s.prefix.windows_path(stop)],
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        try:
            s.start_installer()
            wnd = s.wait_wizard()
            wait_page(s, wnd, "welcome", timeout=60)
            s.wait_reports(1, timeout=15)  # "inst" is out (and, silent, never answered)
            time.sleep(0.5)
            clicked_unix_ms = time.time() * 1000
            wnd.click(*pages.centre(pages.INSTALL_BUTTON["welcome"]))
            wait_page(s, wnd, "finish", timeout=120)
            open(stop, "w").close()
            out, _ = probe.communicate(timeout=200)
        finally:
            if probe.poll() is None:
                probe.kill()
                probe.wait()
    lines = out.decode().split("\n")
    line = lines[0].strip()
    m = re.match(r"probes (\d+) longest ([\d.]+) at (\d+) median ([\d.]+)$", line)
    if not m:
        raise RuntimeError(f"the probe said {line!r}")
    # Where the slow answers fell, against the install click (both on the wall clock).
    found = next((float(x.split()[1]) for x in lines if x.startswith("found ")), None)
    if found is not None:
        click_at = clicked_unix_ms - found
        stalls = [x.split() for x in lines if x.startswith("stall ")]
        detail = ", ".join(f"{float(took):.0f} ms at click{float(at) - click_at:+.0f}"
                           for _, took, _, at in stalls)
        line += f"; click at {click_at:.0f}; stalls over 40 ms: {detail or 'none'}"
    return float(m.group(2)), line


def bench_responsiveness(results, runs=3):
    # Alternating runs, compared by their medians: once the longest answer is a
    # few milliseconds, one run's figure is mostly the machine's jitter, and a
    # ratio of two single runs says more of that than of the reports.
    runs_of = {True: [], "silent": []}
    for run in range(runs):
        for stats in ((True, "silent") if run % 2 == 0 else ("silent", True)):
            runs_of[stats].append(longest_unanswered(stats))

    def median_run(stats):
        ordered = sorted(runs_of[stats])
        return ordered[len(ordered) // 2], ", ".join(f"{ms:.1f}" for ms, _ in runs_of[stats])

    (normal, normal_line), normal_all = median_run(True)
    (silent, silent_line), silent_all = median_run("silent")
    results.add("responsiveness, answering server: longest unanswered / 100 ms", normal / 100,
                1.0, f"median of {runs} runs ({normal_all} ms); median run: {normal_line} "
                "(ms; at: since the window showed)")
    results.add("responsiveness: silent / answering statistics server", silent / normal, 1.5,
                f"medians of {runs} alternating runs; silent {silent_all} ms, median run: "
                f"{silent_line}; answering: {normal_all} ms")


ALL = ["paint", "unpack", "download", "install", "lzma", "window", "exit", "responsiveness"]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--only", nargs="*", default=[], choices=ALL)
    args = parser.parse_args()
    chosen = set(args.only) or set(ALL)
    results = Results()
    load_before = os.getloadavg()
    if "paint" in chosen:
        bench_paint(results)
    if "unpack" in chosen:
        bench_unpack(results, package_path("deflate"))
    if "download" in chosen:
        bench_download(results, package_path())
    if "install" in chosen:
        bench_install(results, package_path())
    if "lzma" in chosen:
        bench_lzma(results)
    if "window" in chosen:
        bench_window(results)
    if "exit" in chosen:
        bench_exit(results)
    if "responsiveness" in chosen:
        bench_responsiveness(results)
    load_after = os.getloadavg()
    print()
    print(f"load average (1 min) {load_before[0]:.2f} before, {load_after[0]:.2f} after, "
          f"{os.cpu_count()} cores")
    for name, ratio, bound, verdict, _ in results.rows:
        print(f"  {name:48} {ratio:7.3f}  {bound:8} {verdict}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
