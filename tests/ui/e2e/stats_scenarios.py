"""A statistics server that takes each report and never answers (a firewall that
drops the answers, a hung server), and one that refuses connections: the wizard
still answers at once, and every way out ends the process within a second of the
user's last click. The report-order checks against a server that answers are in
scenarios.py."""
import itertools
import os
import shutil
import time
import unittest

import pages
import screen
from quit_run import _click_at_once
from scenarios import record_timing
from session import WIZARD_TITLE, Session, installer_exe

# Server kind -> the Session's `stats` argument.
SERVERS = {"silent": "silent", "refusing": False}
# Exit kind -> the package server's pace (seconds for the whole package; 0: at once).
EXITS = {"finish-close": 0, "quit-in-download": 20}


class Run:
    progress_after = None  # seconds from the install click until the progress page showed
    page_seen = None       # "progress", or "finish" when the install was quicker than a shot
    ended = None           # seconds from the last click until the process had ended
    exit_code = None
    prompt_seen = False    # an exit prompt came up after the finish page's close
    restarted = False      # started again 1 s after that click: its wizard came up
    nodes = ()             # report nodes the server received


def _wait_page(shots, wanted, timeout):
    """Waits until `shots` (a window or its WindowPixels) show one of the pages
    `wanted`; returns that page and the moment its shot began."""
    deadline = time.monotonic() + timeout
    while True:
        taken = time.monotonic()
        seen = pages.identify(shots.shot())
        if seen in wanted:
            return seen, taken
        if time.monotonic() > deadline:
            raise AssertionError(f"expected one of {wanted}, the screen shows {seen}")
        time.sleep(0.01)


def _wait_end(proc, since, limit):
    while time.monotonic() - since < limit:
        if proc.poll() is not None:
            return time.monotonic() - since
        time.sleep(0.005)
    return None


def _restart_shows_wizard(s, since):
    """Starts the installer again 1 s after `since`: does its wizard come up?"""
    time.sleep(max(0.0, 1.0 - (time.monotonic() - since)))
    exe = os.path.join(s.work, "again_" + s.installer_name)
    shutil.copyfile(installer_exe(), exe)
    again = s.prefix.popen(exe)
    try:
        screen.wait_for_window(WIZARD_TITLE, timeout=60)
        return again.poll() is None
    except TimeoutError:
        return False
    finally:
        if again.poll() is None:
            again.kill()
            again.wait()


def install_and_exit(server, exit_kind, limit=10.0):
    run = Run()
    name = f"stats_{server}_{exit_kind}".replace("-", "_")
    with Session(name, stats=SERVERS[server], pace_seconds=EXITS[exit_kind]) as s:
        s.start_installer()
        wnd = s.wait_wizard()
        _wait_page(wnd, ("welcome",), 60)
        if server == "silent":
            s.wait_reports(1, timeout=15)  # "inst" is in, and will never be answered
        else:
            time.sleep(1.5)  # "inst" was refused

        pixels = screen.WindowPixels(wnd)
        try:
            clicked, tool = _click_at_once(wnd, pages.centre(pages.INSTALL_BUTTON["welcome"]))
            # A small package can be installed before the page is seen.
            run.page_seen, seen_at = _wait_page(pixels, ("progress", "finish"), 30)
        finally:
            pixels.close()
        run.progress_after = seen_at - clicked
        tool.stdin.close()
        tool.wait()

        if exit_kind == "finish-close":
            _wait_page(wnd, ("finish",), 120)
            time.sleep(0.3)
            clicked, tool = _click_at_once(wnd, pages.FINISH_CLOSE)
        else:
            deadline = time.monotonic() + 30
            while not s.package_requests():
                if time.monotonic() > deadline:
                    raise AssertionError("no package request")
                time.sleep(0.05)
            time.sleep(1.0)  # well into the download
            wnd.click(*pages.INERT)
            wnd.key("alt+F4")
            prompt = s.wait_prompt()
            time.sleep(0.3)
            clicked, tool = _click_at_once(prompt, pages.centre(pages.PROMPT_OK))
        run.ended = _wait_end(s.installer, clicked, limit)
        tool.stdin.close()
        tool.wait()
        run.exit_code = s.installer.returncode
        run.prompt_seen = bool(screen.visible_windows("info"))
        run.nodes = s.nodes()
        if run.ended is not None:
            run.restarted = _restart_shows_wizard(s, clicked)
    return run


class StatisticsServerDown(unittest.TestCase):
    def test_wizard_answers_and_every_exit_ends_within_a_second(self):
        for server, exit_kind in itertools.product(SERVERS, EXITS):
            with self.subTest(server=server, exit=exit_kind):
                run = install_and_exit(server, exit_kind)
                record_timing(f"{server} statistics server: install click to progress page",
                              run.progress_after)
                self.assertLessEqual(run.progress_after, 0.5, f"{run.page_seen} page came late")
                self.assertIsNotNone(run.ended, "the process did not end")
                record_timing(f"{server} statistics server: {exit_kind} to process end",
                              run.ended)
                self.assertLessEqual(run.ended, 1.0)
                self.assertEqual(run.exit_code, 0)
                self.assertFalse(run.prompt_seen, "no exit prompt")
                self.assertTrue(run.restarted, "started again 1 s later, it shows its wizard")
                if server == "silent":
                    # One report at a time: the first one is never answered.
                    self.assertEqual(run.nodes, ["inst"])
                else:
                    self.assertEqual(run.nodes, [])


if __name__ == "__main__":
    unittest.main()
