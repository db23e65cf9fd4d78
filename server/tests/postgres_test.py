#!/usr/bin/env python3
"""The collector on PostgreSQL: a private server started and stopped here
(initdb and pg_ctl under a scratch folder as the postgres user, a random
loopback port, password authentication), two collectors sharing it as behind
a load balancer."""
import csv
import io
import json
import os
import secrets
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from collector_proc import (LOAD, TOKEN, CollectorProcess, fields_for, free_port,  # noqa: E402
                            report_target)

OK = b'{"code":0}'
PG_BIN = "/usr/lib/postgresql/15/bin"


class PrivatePostgres:
    def __init__(self):
        self.folder = tempfile.mkdtemp(prefix="collector-pg-")
        os.chmod(self.folder, 0o755)
        self.port = free_port()
        self.data = os.path.join(self.folder, "data")
        password = secrets.token_hex(16)
        pwfile = os.path.join(self.folder, "pw")
        with open(pwfile, "w") as f:
            f.write(password + "\n")
        shutil.chown(self.folder, "postgres")
        shutil.chown(pwfile, "postgres")
        self.as_postgres([f"{PG_BIN}/initdb", "-D", self.data, "-U", "collector",
                          "--auth=scram-sha-256", f"--pwfile={pwfile}", "-E", "UTF8",
                          "--locale=C"])
        os.remove(pwfile)
        # The collector's password file: libpq reads it, no secret on a command line.
        self.passfile = os.path.join(self.folder, "pgpass")
        with open(self.passfile, "w") as f:
            f.write(f"127.0.0.1:{self.port}:*:collector:{password}\n")
        os.chmod(self.passfile, 0o600)
        self.conninfo = (f"host=127.0.0.1 port={self.port} user=collector dbname=postgres "
                         f"passfile={self.passfile} connect_timeout=5")

    def as_postgres(self, command):
        subprocess.run(["runuser", "-u", "postgres", "--"] + command, check=True,
                       capture_output=True, cwd=self.folder)

    def start(self):
        self.as_postgres([f"{PG_BIN}/pg_ctl", "-D", self.data, "-l",
                          os.path.join(self.folder, "log"), "-w", "-o",
                          f"-c listen_addresses=127.0.0.1 -p {self.port} -k {self.folder}",
                          "start"])

    def stop(self):
        self.as_postgres([f"{PG_BIN}/pg_ctl", "-D", self.data, "-m", "fast", "-w", "stop"])

    def query(self, sql):
        out = subprocess.run(["psql", self.conninfo, "-Atc", sql], check=True,
                             capture_output=True, text=True).stdout
        return out.strip()

    def destroy(self):
        try:
            self.stop()
        except subprocess.CalledProcessError:
            pass
        shutil.rmtree(self.folder, ignore_errors=True)


class PostgresTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        if not os.path.exists(f"{PG_BIN}/initdb"):
            raise unittest.SkipTest("PostgreSQL 15 server programs are not installed")
        cls.pg = PrivatePostgres()
        cls.pg.start()

    @classmethod
    def tearDownClass(cls):
        cls.pg.destroy()

    def setUp(self):
        self.pg.query("DROP TABLE IF EXISTS reports, funnel_machines, funnel, counters")

    def test_two_collectors_share_one_database(self):
        with CollectorProcess(database=self.pg.conninfo) as a, \
                CollectorProcess(database=self.pg.conninfo) as b:
            # The same reports through both collectors at once: each stored once.
            now = int(time.time())
            loads = [subprocess.Popen(
                [LOAD, f"--url=http://127.0.0.1:{c.port}", f"--sign-text-file={c.folder}/sign.txt",
                 "--count=3000", "--connections=8", "--seed=5", "--seconds=120",
                 f"--time={now}"],
                stdout=subprocess.PIPE, text=True) for c in (a, b)]
            for load in loads:
                load.wait(timeout=150)
                self.assertEqual(json.loads(load.stdout.read())["acked"], 3000)
            self.assertEqual(self.pg.query("SELECT count(*) FROM reports"), "3000")
            self.assertEqual(self.pg.query("SELECT value FROM counters WHERE name = 'repeats'"),
                             "3000")

            # A few known machines, then the funnel as either collector shows it.
            for i, node in enumerate(["inst", "inst", "inst", "install", "succeed"]):
                mac = "%032x" % (1000 + (i if node == "inst" else 0))
                values = fields_for(mac=mac, node=node, pos="中文".encode("gbk"), bdvid=b"")
                self.assertEqual((a if i % 2 else b).get(report_target(values)), (200, OK))
            status, body = a.get(f"/dashboard.csv?token={TOKEN}")
            self.assertEqual(status, 200)
            rows = list(csv.reader(io.StringIO(body.decode("utf-8-sig"))))
            mine = [r for r in rows if r[1] == "中文"]
            self.assertEqual(len(mine), 1, rows)
            self.assertEqual(mine[0][2:8], ["empty", "3", "1", "1", "0", "0"])
            self.assertEqual(mine[0][8:10], ["33.3%", "100.0%"])
            self.assertEqual(b.get(f"/dashboard.csv?token={TOKEN}")[1], body)

    def test_batches_agree_with_sqlite(self):
        # The store cases of the unit tests, against this server.
        run = subprocess.run([os.path.join(os.path.dirname(LOAD), "tests", "collector_unit_test"),
                              "--gtest_filter=Stores/StoreBatchTest.*"],
                             env=dict(os.environ, COLLECTOR_TEST_PG=self.pg.conninfo),
                             capture_output=True, text=True, timeout=120)
        self.assertEqual(run.returncode, 0, run.stdout[-3000:] + run.stderr[-1000:])
        self.assertIn("[  PASSED  ] 2 tests", run.stdout)

    def test_a_database_restart_answers_503_then_recovers(self):
        with CollectorProcess(database=self.pg.conninfo) as c:
            self.assertEqual(c.get(report_target(fields_for(mac="1" * 32))), (200, OK))
            self.pg.stop()
            try:
                self.assertEqual(c.get(report_target(fields_for(mac="2" * 32))),
                                 (503, b'{"code":503}'))
            finally:
                self.pg.start()
            self.assertEqual(c.get(report_target(fields_for(mac="3" * 32))), (200, OK))
            self.assertEqual(self.pg.query("SELECT string_agg(left(mac, 1), ',' ORDER BY mac)"
                                           " FROM reports"), "1,3")


if __name__ == "__main__":
    unittest.main(verbosity=2)
