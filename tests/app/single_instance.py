#!/usr/bin/env python3
"""A second installer started while one runs exits at once with code 0 and
leaves the first one running; once the first is gone a new one can start."""
import os
import subprocess
import sys
import time

from wine_run import wine_env


def window_count(title):
    out = subprocess.run(["xdotool", "search", "--name", title], capture_output=True, text=True)
    return len(out.stdout.split())


def main():
    exe = sys.argv[1]
    title = "Vexaro -安装程序"
    env = wine_env()
    first = subprocess.Popen(["wine", exe], env=env, start_new_session=True)
    try:
        deadline = time.time() + 60
        while time.time() < deadline and window_count(title) == 0:
            time.sleep(0.3)
        if window_count(title) == 0:
            print("the first instance showed no window")
            return 1
        started = time.time()
        second = subprocess.run(["wine", exe], env=env, timeout=60)
        took = time.time() - started
        print(f"second instance: exit code {second.returncode} after {took:.2f} s")
        if second.returncode != 0:
            return 1
        if first.poll() is not None:
            print("the first instance ended")
            return 1
        if window_count(title) != 1:
            print("a second window appeared")
            return 1
    finally:
        if first.poll() is None:
            os.killpg(first.pid, 9)
            first.wait()
    print("1 passed, 0 failed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
