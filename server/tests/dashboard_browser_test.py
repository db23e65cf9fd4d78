#!/usr/bin/env python3
"""The dashboard in a real browser (Debian's chromium, headless): the numbers
on the page are the numbers sent, and nothing shows without the token."""
import csv
import html.parser
import io
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from collector_proc import TOKEN, CollectorProcess, fields_for, report_target  # noqa: E402

OK = b'{"code":0}'
STEPS = ("inst", "install", "succeed", "error", "iclose")


def find_chromium():
    for name in ("chromium", "chromium-browser"):
        path = shutil.which(name)
        if path:
            return path
    return None


def dump_dom(url):
    profile = tempfile.mkdtemp(prefix="collector-chromium-")
    try:
        return subprocess.run(
            [find_chromium(), "--headless", "--no-sandbox", "--disable-gpu",
             "--disable-background-networking", "--disable-component-update", "--disable-sync",
             "--no-first-run", f"--user-data-dir={profile}", "--dump-dom", url],
            capture_output=True, text=True, timeout=90).stdout
    finally:
        shutil.rmtree(profile, ignore_errors=True)


class PageReader(html.parser.HTMLParser):
    """Rows of the funnel table (channel -> counts by step), the counters and
    the funnel chart's bar values, from the DOM the browser built."""

    def __init__(self):
        super().__init__()
        self.rows, self.counters, self.bars, self.total = {}, {}, {}, {}
        self._row = None
        self._cell = None
        self._text = ""

    def handle_starttag(self, tag, attrs):
        attrs = dict(attrs)
        if tag == "tr":
            self._row = {"class": attrs.get("class")}
        elif tag in ("td", "text") and (attrs.get("class") in ("pos", "bdvid", "day")
                                        or "data-node" in attrs or "data-counter" in attrs):
            self._cell = (tag, attrs)
            self._text = ""

    def handle_data(self, data):
        if self._cell:
            self._text += data

    def handle_endtag(self, tag):
        if self._cell and tag == self._cell[0]:
            tag_name, attrs = self._cell
            self._cell = None
            if tag_name == "text":
                self.bars[attrs["data-node"]] = int(self._text)
            elif "data-counter" in attrs:
                self.counters[attrs["data-counter"]] = int(self._text)
            elif "data-node" in attrs and self._row is not None:
                self._row[attrs["data-node"]] = int(self._text)
            elif self._row is not None:
                self._row[attrs["class"]] = self._text
        elif tag == "tr" and self._row is not None:
            row, self._row = self._row, None
            counts = tuple(row.get(s, 0) for s in STEPS)
            if row["class"] == "total":
                self.total = counts
            elif "pos" in row:
                self.rows[(row["pos"], row["bdvid"])] = counts


class DashboardBrowserTest(unittest.TestCase):
    def test_the_numbers_on_screen_are_the_numbers_sent(self):
        if not find_chromium():
            self.skipTest("chromium is not installed")
        # channel -> machines that reached each step (later steps are subsets of "inst")
        plan = {
            (b"web01", b"778"): {"inst": 7, "install": 5, "succeed": 3, "error": 2, "iclose": 1},
            ("中文渠道".encode("gbk"), b""): {"inst": 4, "install": 1, "succeed": 1, "error": 0,
                                           "iclose": 2},
            (b"web#1", b"7&8 +%"): {"inst": 2, "install": 2, "succeed": 0, "error": 1,
                                    "iclose": 0},
        }
        with CollectorProcess() as c:
            machine = 0
            for (pos, bdvid), steps in plan.items():
                for m in range(steps["inst"]):
                    mac = "%032x" % (machine + m)
                    for step in STEPS:
                        if m < steps[step]:
                            values = fields_for(mac=mac, node=step, pos=pos, bdvid=bdvid)
                            self.assertEqual(c.get(report_target(values)), (200, OK))
                            # A repeat and a retry of the same step count once.
                            self.assertEqual(c.get(report_target(values)), (200, OK))
                machine += steps["inst"]
            forged = fields_for(mac="f" * 32)
            forged["sign"] = b"0" * 32
            self.assertEqual(c.get(report_target(forged))[0], 403)

            # Refusals are counted with the writer's next batch, at the latest a
            # second later: the page is read again until that second has passed.
            deadline = time.monotonic() + 5
            while True:
                page = PageReader()
                dom = dump_dom(c.url(f"/dashboard?token={TOKEN}"))
                page.feed(dom)
                if page.counters.get("bad_sign") or time.monotonic() > deadline:
                    break
                time.sleep(0.3)
            expected = {(p.decode("gbk"), (b or b"empty").decode()): tuple(s[x] for x in STEPS)
                        for (p, b), s in plan.items()}
            self.assertEqual(page.rows, expected, dom[:2000])
            sums = tuple(sum(s[x] for s in plan.values()) for x in STEPS)
            self.assertEqual(page.total, sums)
            self.assertEqual(tuple(page.bars[s] for s in STEPS), sums)
            self.assertIn("安装漏斗", dom)
            self.assertEqual(page.counters["bad_sign"], 1)
            sent = sum(sum(s.values()) for s in plan.values())
            self.assertEqual((page.counters["stored"], page.counters["repeats"]), (sent, sent))

            # The CSV export holds the same table.
            status, body = c.get(f"/dashboard.csv?token={TOKEN}")
            self.assertEqual(status, 200)
            rows = list(csv.reader(io.StringIO(body.decode("utf-8-sig"))))
            self.assertEqual({(r[1], r[2]): tuple(int(x) for x in r[3:8]) for r in rows[1:]},
                             expected)

            # Without the token the browser gets no numbers.
            anonymous = dump_dom(c.url("/dashboard"))
            self.assertNotIn("web01", anonymous)
            self.assertNotIn('id="funnel"', anonymous)


if __name__ == "__main__":
    unittest.main(verbosity=2)
