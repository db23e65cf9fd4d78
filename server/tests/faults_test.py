#!/usr/bin/env python3
"""The collector under faults: killed with SIGKILL and restarted while reports
stream in, and a disk that fills up. What it acknowledged must be stored,
exactly once, and its funnel must agree with the stored reports.

COLLECTOR_FAULT_REPORTS sets the number of reports of the kill test (default
100000; the benchmark runs a million)."""
import contextlib
import json
import os
import random
import signal
import sqlite3
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from collector_proc import LOAD, CollectorProcess, fields_for, report_target  # noqa: E402

OK = b'{"code":0}'


def check_store(test, database, acked):
    """Every acknowledged key stored once; the funnel tables agree with the reports."""
    with contextlib.closing(sqlite3.connect(database)) as db:
        keys = db.execute("SELECT mac, node, time FROM reports").fetchall()
        stored = {f"{m} {n} {t}" for m, n, t in keys}
        test.assertEqual(len(stored), len(keys))
        missing = [k for k in acked if k not in stored]
        test.assertEqual(missing[:5], [], f"{len(missing)} acknowledged reports are missing")
        machines = db.execute("SELECT count(*) FROM (SELECT DISTINCT day, pos, bdvid, node, mac"
                              " FROM reports)").fetchone()[0]
        test.assertEqual(db.execute("SELECT count(*) FROM funnel_machines").fetchone()[0],
                         machines)
        cells = dict(((d, p, b, n), m) for d, p, b, n, m in db.execute(
            "SELECT day, pos, bdvid, node, count(*) FROM funnel_machines"
            " GROUP BY day, pos, bdvid, node"))
        funnel = dict(((d, p, b, n), m) for d, p, b, n, m in db.execute(
            "SELECT day, pos, bdvid, node, machines FROM funnel"))
        test.assertEqual(funnel, cells)
        test.assertEqual(db.execute("SELECT value FROM counters WHERE name='stored'").fetchone(),
                         (len(keys),))
        return len(keys)


class FaultsTest(unittest.TestCase):
    def test_sigkill_and_restart_lose_no_acknowledged_report(self):
        count = int(os.environ.get("COLLECTOR_FAULT_REPORTS", "100000"))
        c = CollectorProcess().start()
        acked_file = os.path.join(c.folder, "acked.txt")
        try:
            load = subprocess.Popen(
                [LOAD, f"--url=http://127.0.0.1:{c.port}", f"--sign-text-file={c.folder}/sign.txt",
                 f"--count={count}", "--connections=16", "--retry", f"--acked={acked_file}",
                 f"--seconds={max(200, count // 1000)}", "--seed=7"],
                stdout=subprocess.PIPE, text=True)
            kills = 0
            randomness = random.Random(31)
            while load.poll() is None:
                time.sleep(randomness.uniform(0.3, 1.5))
                if load.poll() is not None:
                    break
                c.kill(signal.SIGKILL)
                kills += 1
                c.start(port=c.port)
            summary = json.loads(load.stdout.read())
            self.assertGreater(kills, 3)
            self.assertEqual(summary["acked"], count, summary)
            c.kill(signal.SIGTERM)
            with open(acked_file) as f:
                acked = [line.strip() for line in f]
            self.assertEqual(len(set(acked)), count)
            stored = check_store(self, c.database, acked)
            self.assertEqual(stored, count)  # retried reports were dropped as repeats
            print(f"{count} reports, {kills} kills: {summary}", flush=True)
        finally:
            c.__exit__(None, None, None)

    def test_full_disk_answers_503_and_keeps_what_it_acknowledged(self):
        if os.geteuid() != 0:
            self.skipTest("mounting a small tmpfs needs root")
        folder = tempfile.mkdtemp(prefix="collector-full-")
        if subprocess.run(["mount", "-t", "tmpfs", "-o", "size=1m", "tmpfs", folder]).returncode:
            self.skipTest("cannot mount a tmpfs here")
        c = None
        try:
            c = CollectorProcess(database=os.path.join(folder, "collector.db")).start()
            acked, answers = [], []
            for i in range(3000):
                values = fields_for(mac="%032x" % i, bdvid=b"x" * 3000 + str(i).encode())
                status, body = c.get(report_target(values))
                answers.append(status)
                if (status, body) == (200, OK):
                    acked.append(f"{values['mac'].decode()} inst {values['time'].decode()}")
                else:
                    self.assertEqual((status, body), (503, b'{"code":503}'))
                if answers.count(503) >= 20:
                    break
            self.assertGreater(len(acked), 10)
            self.assertEqual(answers[-20:], [503] * 20)
            self.assertIsNone(c.proc.poll(), "still running on a full disk")
            status, body = c.get("/healthz")
            self.assertEqual(status, 503, body)
            self.assertIn(b"last commit failed", body)
            # Room again: the same collector takes reports again.
            subprocess.run(["mount", "-o", "remount,size=16m", folder], check=True)
            values = fields_for(mac="f" * 32)
            self.assertEqual(c.get(report_target(values)), (200, OK))
            self.assertEqual(c.get("/healthz"), (200, b"ok\n"))
            acked.append(f"{'f' * 32} inst {values['time'].decode()}")
            c.kill(signal.SIGTERM)
            check_store(self, c.database, acked)
        finally:
            if c:
                c.__exit__(None, None, None)
            subprocess.run(["umount", folder])
            os.rmdir(folder)


if __name__ == "__main__":
    unittest.main(verbosity=2)
