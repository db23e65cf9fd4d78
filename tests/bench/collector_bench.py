#!/usr/bin/env python3
"""The report collector's speed targets, each as a ratio from this run (native:
no Wine, no display).

    bash scripts/bench.sh --only collector
    python3 tests/bench/collector_bench.py [--reports N] [--kill-reports N]

  intake     signed reports into SQLite over keep-alive connections (32 at a
             time: 64 store no faster here and only queue longer), against the
             same HTTP stack answering only {"code":0}, both
             measured alternately in this run; then the rate against 5,000/s
             (target >= 1) and against 16,000/s (the thread-per-connection
             front's figure, target >= 1), and the 99th-percentile answer time
             against 50 ms (target <= 1). sqlite_sync=full (each commit on
             disk), and normal for comparison.
  tls        a fresh TLS connection per report, as installers send them, ECDSA
             P-256 certificate: the collector against the bare loop on the same
             front (target >= 0.9); every report after a connection's first
             resuming its TLS session, against fresh ones (target >= 2)
  attack     installers' fresh-TLS reports at 20/s, their 99th-percentile
             answer time while 3,000 connections each never send a byte, send
             their headers slowly, their body slowly and read slowly, against
             the same without them (target <= 3)
  dashboard  /dashboard and /dashboard.csv over 10 million stored reports
             (made once by collector_fill into build/server/bench/, kept for
             later runs), median of five, against 1 s (target <= 1)
  postgres   the same kept-alive intake into PostgreSQL (a private server started
             here, fsync on) against SQLite (sqlite_sync=full), measured
             alternately (target >= 0.8); and two collectors sharing that
             database, each with its own load, against one (scaling)
  kill       a million reports while the collector is killed with SIGKILL and
             restarted every 0.3-1.5 s: every acknowledged report stored once
             (the fault test at full size; a pass/fail row)
"""
import argparse
import json
import os
import shutil
import statistics
import subprocess
import sys
import threading
import time
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.abspath(os.path.join(HERE, "..", ".."))
BUILD = os.path.join(SOURCE, "build", "server")
sys.path.insert(0, os.path.join(SOURCE, "server", "tests"))
os.environ.setdefault("COLLECTOR_BUILD_DIR", BUILD)

from bench_results import Results  # noqa: E402
from collector_proc import LOAD, TOKEN, CollectorProcess  # noqa: E402


def build():
    subprocess.run(["cmake", "-S", os.path.join(SOURCE, "server"), "-B", BUILD, "-G", "Ninja"],
                   check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", BUILD, "--target", "collector", "collector_echo",
                    "collector_load", "collector_fill"], check=True, stdout=subprocess.DEVNULL)


def load(port, sign_file, count, seed, connections=32, tls=False, extra=()):
    scheme = "https" if tls else "http"
    out = subprocess.run([LOAD, f"--url={scheme}://127.0.0.1:{port}",
                          f"--sign-text-file={sign_file}", f"--count={count}",
                          f"--connections={connections}", f"--seed={seed}", "--seconds=300"]
                         + list(extra), capture_output=True, text=True, check=True).stdout
    return json.loads(out)


def ecdsa_certs():
    folder = os.path.join(BUILD, "bench-certs")
    subprocess.run(["bash", os.path.join(SOURCE, "tests", "servers", "make_certs.sh"), folder],
                   check=True, capture_output=True)
    return (os.path.join(folder, "stats-ecdsa.pem"), os.path.join(folder, "stats-ecdsa.key"),
            os.path.join(folder, "ca.pem"))


class Echo:
    def __init__(self, folder, tls=None):
        port_file = os.path.join(folder, "echo-port")
        if os.path.exists(port_file):
            os.remove(port_file)
        tls_flags = [f"--tls-cert={tls[0]}", f"--tls-key={tls[1]}"] if tls else []
        self.proc = subprocess.Popen([os.path.join(BUILD, "collector_echo"),
                                      "--listen=127.0.0.1:0", f"--port-file={port_file}"]
                                     + tls_flags)  # event loops as the collector's default
        for _ in range(500):
            if os.path.exists(port_file) and os.path.getsize(port_file) > 0:
                break
            time.sleep(0.01)
        with open(port_file) as f:
            self.port = int(f.read())

    def stop(self):
        self.proc.terminate()
        self.proc.wait()



def bench_intake(results, reports, rounds=3):
    for sync in ("full", "normal"):
        with CollectorProcess(extra=[f"--sqlite_sync={sync}"]) as c:
            echo = Echo(c.folder)
            sign_file = os.path.join(c.folder, "sign.txt")
            try:
                load(c.port, sign_file, 2000, seed=999)  # warm both
                load(echo.port, sign_file, 2000, seed=999)
                runs = {"collector": [], "echo": []}
                for r in range(rounds):
                    runs["echo"].append(load(echo.port, sign_file, reports, seed=r))
                    runs["collector"].append(load(c.port, sign_file, reports, seed=100 + r))
            finally:
                echo.stop()
        rate = statistics.median(x["rate"] for x in runs["collector"])
        bare = statistics.median(x["rate"] for x in runs["echo"])
        p99 = statistics.median(x["p99_ms"] for x in runs["collector"])
        detail = (f"{rate:.0f} reports/s stored against {bare:.0f}/s answered by the bare loop; "
                  f"p50 {statistics.median(x['p50_ms'] for x in runs['collector']):.1f} ms, "
                  f"p99 {p99:.1f} ms (bare loop p99 "
                  f"{statistics.median(x['p99_ms'] for x in runs['echo']):.1f} ms); "
                  f"{rounds} rounds of {reports}")
        if sync == "full":
            results.add("collector intake speed vs bare {\"code\":0} loop", rate / bare, None,
                        detail)
            results.add("collector reports/s vs 5,000/s (sqlite_sync=full)", rate / 5000, -1.0,
                        detail)
            results.add("collector kept-alive reports/s vs 16,000/s (sqlite_sync=full)",
                        rate / 16000, -1.0, detail)
            results.add("collector p99 answer vs 50 ms (sqlite_sync=full)", p99 / 50, 1.0, detail)
        else:
            results.add("collector reports/s vs 5,000/s (sqlite_sync=normal)", rate / 5000, None,
                        detail)


def bench_tls(results, reports, rounds=3):
    certs = ecdsa_certs()
    runs = {"echo": [], "fresh": [], "resumed": []}
    with CollectorProcess(tls=certs) as c:
        echo = Echo(c.folder, tls=certs)
        sign_file = os.path.join(c.folder, "sign.txt")
        try:
            for port in (c.port, echo.port):  # warm both
                load(port, sign_file, 1000, seed=999, connections=64, tls=True, extra=["--fresh"])
            for r in range(rounds):
                runs["echo"].append(load(echo.port, sign_file, reports, seed=r, connections=64,
                                         tls=True, extra=["--fresh"]))
                runs["fresh"].append(load(c.port, sign_file, reports, seed=100 + r,
                                          connections=64, tls=True, extra=["--fresh"]))
                runs["resumed"].append(load(c.port, sign_file, reports, seed=200 + r,
                                            connections=64, tls=True, extra=["--resume"]))
        finally:
            echo.stop()
    rate = {k: statistics.median(x["rate"] for x in v) for k, v in runs.items()}
    p99 = {k: statistics.median(x["p99_ms"] for x in v) for k, v in runs.items()}
    detail = (f"fresh {rate['fresh']:.0f}/s (p99 {p99['fresh']:.1f} ms), bare loop "
              f"{rate['echo']:.0f}/s (p99 {p99['echo']:.1f} ms), resumed {rate['resumed']:.0f}/s "
              f"(p99 {p99['resumed']:.1f} ms, {runs['resumed'][-1]['resumed_handshakes']} of "
              f"{runs['resumed'][-1]['acked']} resumed); 64 connections, {rounds} rounds of "
              f"{reports}, ECDSA P-256")
    results.add("collector fresh TLS per report vs bare loop on the same front (ECDSA)",
                rate["fresh"] / rate["echo"], -0.9, detail)
    results.add("collector resumed TLS sessions vs fresh ones", rate["resumed"] / rate["fresh"],
                -2.0, detail)


def bench_attack(results, seconds=15):
    from front_test import INSTALLER, SilentClients  # noqa: E402
    if not shutil.which("slowhttptest"):
        print("slowhttptest is not installed: no attack row", flush=True)
        return
    certs = ecdsa_certs()

    def installers(c):
        out = subprocess.run(
            [LOAD, f"--url={c.url()}", f"--sign-text-file={c.folder}/sign.txt",
             f"--count={20 * seconds}", "--rate=20", "--connections=4", "--fresh",
             f"--bind={INSTALLER}", f"--seconds={seconds + 30}", f"--seed={int(time.time())}"],
            capture_output=True, text=True).stdout
        return json.loads(out)

    slow = [["-H", "-i", "1", "-x", "10"], ["-B", "-i", "1", "-x", "10", "-s", "4000"],
            ["-X", "-k", "3", "-n", "1", "-w", "1", "-y", "4", "-z", "1"]]
    with CollectorProcess(tls=certs, extra=["--max_connections_per_address=20000"]) as c:
        quiet = installers(c)
        attackers = [subprocess.Popen(["slowhttptest"] + mode + [
            "-c", "3000", "-r", "1000", "-l", str(seconds + 5), "-p", "3",
            "-u", c.url("/api/count/flow")], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            for mode in slow]
        with SilentClients(c.port, 3000):
            time.sleep(3)  # the attack builds up
            box = {}
            run = threading.Thread(target=lambda: box.update(result=installers(c)))
            run.start()
            peak = 0
            while run.is_alive():
                peak = max(peak, c.metrics()["collector_open_connections"])
                time.sleep(1)
            run.join()
            attacked = box["result"]
        for a in attackers:
            a.wait()
    ratio = attacked["p99_ms"] / quiet["p99_ms"]
    results.add("installers' p99 under the slow-client mix vs without it", ratio, 3.0,
                f"p99 {attacked['p99_ms']:.1f} ms (max {attacked['max_ms']:.1f} ms, "
                f"{attacked['failed']} failed) against {quiet['p99_ms']:.1f} ms (max "
                f"{quiet['max_ms']:.1f} ms); 20 fresh-TLS reports/s for {seconds} s while 3,000 "
                f"connections each never send a byte, send headers, body slowly, read slowly "
                f"(at most {peak:.0f} open at once)")


def bench_postgres(results, reports, rounds=3):
    from postgres_test import PG_BIN, PrivatePostgres
    if not os.path.exists(f"{PG_BIN}/initdb"):
        print("postgres: skipped, PostgreSQL 15 server programs are not installed", flush=True)
        return
    pg = PrivatePostgres()
    pg.start()
    try:
        with CollectorProcess() as lite, CollectorProcess(database=pg.conninfo) as one:
            sign_file = os.path.join(lite.folder, "sign.txt")
            load(lite.port, sign_file, 2000, seed=999)
            load(one.port, sign_file, 2000, seed=998)
            runs = {"sqlite": [], "pg": []}
            for r in range(rounds):
                runs["sqlite"].append(load(lite.port, sign_file, reports, seed=200 + r))
                runs["pg"].append(load(one.port, sign_file, reports, seed=300 + r))
            with CollectorProcess(database=pg.conninfo) as two:
                pair = []
                for r in range(rounds):
                    started = time.perf_counter()
                    procs = [subprocess.Popen(
                        [LOAD, f"--url=http://127.0.0.1:{c.port}", f"--sign-text-file={sign_file}",
                         f"--count={reports}", "--connections=32", f"--seed={400 + 2 * r + i}",
                         "--seconds=300"], stdout=subprocess.PIPE, text=True)
                        for i, c in enumerate((one, two))]
                    outs = [json.loads(p.communicate()[0]) for p in procs]
                    elapsed = time.perf_counter() - started
                    pair.append(sum(o["acked"] for o in outs) / elapsed)
    finally:
        pg.destroy()
    lite_rate = statistics.median(x["rate"] for x in runs["sqlite"])
    pg_rate = statistics.median(x["rate"] for x in runs["pg"])
    pair_rate = statistics.median(pair)
    results.add("collector PostgreSQL vs SQLite, kept-alive intake", pg_rate / lite_rate, -0.8,
                f"{pg_rate:.0f} reports/s into PostgreSQL (p99 "
                f"{statistics.median(x['p99_ms'] for x in runs['pg']):.1f} ms) against "
                f"{lite_rate:.0f}/s into SQLite (sqlite_sync=full, p99 "
                f"{statistics.median(x['p99_ms'] for x in runs['sqlite']):.1f} ms); "
                f"{rounds} rounds of {reports}, 32 connections")
    results.add("collector two on one PostgreSQL vs one", pair_rate / pg_rate, None,
                f"{pair_rate:.0f} reports/s by two collectors, each with its own 32 connections, "
                f"against {pg_rate:.0f}/s by one")


def filled_database(reports):
    folder = os.path.join(BUILD, "bench")
    os.makedirs(folder, exist_ok=True)
    path = os.path.join(folder, f"collector-{reports // 1000000}m.db")
    if not os.path.exists(path):
        print(f"writing {reports} reports into {path} (once)", flush=True)
        subprocess.run([os.path.join(BUILD, "collector_fill"), f"--database={path}.part",
                        f"--reports={reports}"], check=True)
        os.rename(path + ".part", path)
    return path


def bench_dashboard(results, reports):
    path = filled_database(reports)
    with CollectorProcess(database=path) as c:
        header = {"Authorization": "Bearer " + TOKEN}
        times = {}
        for page in ("/dashboard", "/dashboard.csv"):
            samples = []
            for _ in range(6):
                started = time.perf_counter()
                with urllib.request.urlopen(urllib.request.Request(c.url(page), headers=header),
                                            timeout=30) as res:
                    body = res.read()
                samples.append(time.perf_counter() - started)
            times[page] = (statistics.median(samples[1:]), samples[0], len(body))
        with CollectorProcess() as empty:
            samples = []
            for _ in range(5):
                started = time.perf_counter()
                urllib.request.urlopen(urllib.request.Request(empty.url("/dashboard"),
                                                              headers=header)).read()
                samples.append(time.perf_counter() - started)
            bare = statistics.median(samples)
    page, first, size = times["/dashboard"]
    results.add("collector dashboard at 10M reports vs 1 s", page, 1.0,
                f"{page * 1000:.1f} ms median (first {first * 1000:.1f} ms, {size} bytes); "
                f"CSV {times['/dashboard.csv'][0] * 1000:.1f} ms; empty database "
                f"{bare * 1000:.1f} ms; {reports} reports in {path}")


def bench_kill(results, reports):
    started = time.time()
    env = dict(os.environ, COLLECTOR_FAULT_REPORTS=str(reports))
    run = subprocess.run([sys.executable, os.path.join(SOURCE, "server", "tests", "faults_test.py"),
                          "FaultsTest.test_sigkill_and_restart_lose_no_acknowledged_report"],
                         env=env, capture_output=True, text=True)
    summary = [line for line in run.stdout.splitlines() if "kills" in line]
    results.add(f"collector SIGKILL run: {reports} reports, acknowledged ones stored once",
                0.0 if run.returncode == 0 else 1.0, 0.0,
                f"{summary[-1] if summary else run.stderr[-500:]}; {time.time() - started:.0f} s")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--only", nargs="*", default=[],
                        choices=["intake", "tls", "attack", "postgres", "dashboard", "kill"])
    parser.add_argument("--reports", type=int, default=60000, help="reports per intake round")
    parser.add_argument("--tls-reports", type=int, default=20000, help="reports per TLS round")
    parser.add_argument("--stored", type=int, default=10000000, help="reports behind the dashboard")
    parser.add_argument("--kill-reports", type=int, default=1000000)
    args = parser.parse_args()
    chosen = set(args.only) or {"intake", "tls", "attack", "postgres", "dashboard", "kill"}
    build()
    results = Results()
    load_before = os.getloadavg()
    if "intake" in chosen:
        bench_intake(results, args.reports)
    if "tls" in chosen:
        bench_tls(results, args.tls_reports)
    if "attack" in chosen:
        bench_attack(results)
    if "postgres" in chosen:
        bench_postgres(results, args.reports)
    if "dashboard" in chosen:
        bench_dashboard(results, args.stored)
    if "kill" in chosen:
        bench_kill(results, args.kill_reports)
    load_after = os.getloadavg()
    print()
    print(f"load average (1 min) {load_before[0]:.2f} before, {load_after[0]:.2f} after, "
          f"{os.cpu_count()} cores")
    for name, ratio, bound, verdict, _ in results.rows:
        print(f"  {name:60} {ratio:7.3f}  {bound:8} {verdict}")
    return 0 if all(v != "NOT met" for *_, v in results.rows) else 1


if __name__ == "__main__":
    sys.exit(main())
