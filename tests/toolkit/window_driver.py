#!/usr/bin/env python3
"""Runs the window click test: starts the program under Wine in the fixture
folder, waits for its window, clicks the points it prints with xdotool (the
real X input path) and returns the program's exit code."""
import os
import subprocess
import sys
import time

from wine_run import wine_env


def xdotool(*args):
    return subprocess.run(["xdotool", *args], capture_output=True, text=True, timeout=20)


def main():
    program = sys.argv[1]
    fixture = os.path.join(os.environ["VX_SOURCE_DIR"], "tests", "toolkit", "fixtures", "window")
    proc = subprocess.Popen(["wine", program], cwd=fixture, env=wine_env(),
                            stdout=subprocess.PIPE, text=True, start_new_session=True)
    points = {}
    try:
        for line in proc.stdout:
            print(line, end="", flush=True)
            if line.startswith("CLICK "):
                _, name, x, y = line.split()
                points[name] = (int(x), int(y))
            if line.startswith("READY"):
                break
        deadline = time.time() + 20
        while time.time() < deadline and not xdotool("search", "--name", "toolkit click test").stdout:
            time.sleep(0.2)
        for name in ("ok", "closebtn"):
            x, y = points[name]
            xdotool("mousemove", str(x), str(y))
            xdotool("mousemove", str(x + 1), str(y))
            time.sleep(1.5 if name == "ok" else 0.3)  # long enough for the tooltip
            xdotool("click", "1")
            time.sleep(0.5)
        for line in proc.stdout:
            print(line, end="", flush=True)
        return proc.wait(timeout=60)
    except Exception as error:  # report and stop what we started
        print(f"window_driver: {error}", flush=True)
        os.killpg(proc.pid, 9)
        proc.wait()
        return 1


if __name__ == "__main__":
    sys.exit(main())
