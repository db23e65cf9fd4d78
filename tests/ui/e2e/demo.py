#!/usr/bin/env python3
"""The installer from start to finish, as a user would see it: serves the
sample product over HTTPS on 127.0.0.1, runs the report collector
(build/server/collector) as the statistics server, runs VexaroSetup.exe under
Wine in a private prefix on the display in $DISPLAY, clicks through every page,
saves a screenshot of each under OUT (default build/demo), and ends with the
reports the collector stored, the funnel of this install and the dashboard's
address."""
import argparse
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pages  # noqa: E402
import records  # noqa: E402
import screen  # noqa: E402
from demo_collector import DemoCollector  # noqa: E402
from session import STATS_PORT, Session, build_dir  # noqa: E402


def show_collector(collector):
    """What the collector stored and what its dashboard shows for this install."""
    print("reports stored by the collector (signature and time checked):", flush=True)
    for node, fathernode, pos, bdvid in collector.reports():
        print(f"  node={node!r} fathernode={fathernode!r} pos={pos!r} bdvid={bdvid!r}",
              flush=True)
    rows = collector.funnel()
    print("funnel of this install (machines per step, from the dashboard's CSV export):")
    for row in rows:
        print("  " + " | ".join(row), flush=True)
    print(f"dashboard       {collector.dashboard_url()}  (user admin, token in "
          f"{collector.token_file}; the host resolves inside the Wine prefix: from here use "
          f"https://127.0.0.1:{collector.port}/dashboard)", flush=True)
    print(f"serve it again  bash scripts/collector.sh --config={collector.config}", flush=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--out", default=None)
    parser.add_argument("--pause", type=float, default=1.5, help="seconds on each page")
    parser.add_argument("--managed", action="store_true",
                        help="the display has a window manager (the user's own display)")
    args = parser.parse_args()
    out = args.out or os.path.join(os.environ["VX_SOURCE_DIR"], "build", "demo")
    pause = args.pause

    def shot(wnd, name):
        path = os.path.join(out, "shots", name)
        wnd.shot(path)
        print(f"  screenshot {path}", flush=True)

    def page(wnd, name, file_name, timeout=60):
        deadline = time.monotonic() + timeout
        while pages.identify(wnd.shot()) != name:
            if time.monotonic() > deadline:
                raise RuntimeError(f"the {name} page did not appear")
            time.sleep(0.1)
        print(f"page: {name} ({time.monotonic() - begin:.1f} s)", flush=True)
        shot(wnd, file_name)
        time.sleep(pause)

    begin = time.monotonic()

    # A paced download keeps the progress page up for a few seconds.
    # The collector takes the statistics port while the session holds the ports' lock.
    with Session("run", work_root=out, pace_seconds=4, stats=False) as s, \
            DemoCollector(os.environ["VX_SOURCE_DIR"], build_dir(), out, STATS_PORT) as collector:
        print(f"package server  https://pkg.vexaro.test:{s.package_server.port}/dl/clipmorph/package.zip"
              " (+ .sig, signed with the test key by scripts/sign-package.py)")
        print(f"statistics      https://stats.vexaro.test:{STATS_PORT}/api/count/flow"
              f" (the report collector; its files in {collector.folder})")
        print(f"wine prefix     {s.prefix.path}", flush=True)
        if args.managed:
            s.prefix.set_managed_windows(True)
        s.start_installer()
        wnd = s.wait_wizard()
        print(f"window shown after {time.monotonic() - s.started_at:.2f} s", flush=True)
        page(wnd, "welcome", "1-welcome.png")
        wnd.click(*pages.LICENCE_LINK)
        page(wnd, "licence", "5-licence.png")
        wnd.click(*pages.BACK)
        page(wnd, "welcome", "1-welcome-again.png")
        wnd.click(*pages.CUSTOM_LINK)
        page(wnd, "custom", "2-custom.png")
        wnd.click(*pages.TOP_ROW_CLOSE)
        prompt = s.wait_prompt()
        time.sleep(0.5)
        print("prompt: exit?", flush=True)
        shot(prompt, "6-prompt.png")
        time.sleep(pause)
        prompt.click(*pages.centre(pages.PROMPT_CANCEL))
        screen.wait_until_gone("info")
        wnd.move_to(*pages.centre(pages.INSTALL_BUTTON["custom"]))
        time.sleep(0.6)
        shot(wnd, "2-custom-hot.png")
        started = time.monotonic()
        wnd.click(*pages.centre(pages.INSTALL_BUTTON["custom"]))
        page(wnd, "progress", "3-progress.png", timeout=30)
        page(wnd, "finish", "4-finish.png", timeout=120)
        print(f"install pressed to finish page: {time.monotonic() - started:.2f} s", flush=True)
        collector.wait_reports(3, timeout=15)
        wnd.click(*pages.centre(pages.OPENMAIN))
        code = s.wait_exit(20)
        print(f"installer ended with code {code}", flush=True)
        screen.wait_for_window("Clipmorph", timeout=20)
        time.sleep(1)
        path = os.path.join(out, "shots", "7-product.png")
        screen.screenshot(path)
        print(f"the product runs: screenshot {path}", flush=True)
        launches = records.read_launches(s.install_dir("launches.log"))
        print(f"product launches recorded: {len(launches)}", flush=True)
        for launch in launches:
            print(f"  {launch}", flush=True)
        print(f"installed into {s.install_dir()}", flush=True)
        print(f"package downloads: {len(s.package_requests())}", flush=True)
        show_collector(collector)
        time.sleep(pause)
    print("demo finished; everything it started has been stopped", flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
