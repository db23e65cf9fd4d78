#!/usr/bin/env python3
"""Runs install_test with its packages and loopback servers, then reads back
from the host what the engine left in Wine's registry, in main.ini and in the
shortcut files.

Usage: install_driver.py install_test.exe MARKER_DLL [gtest args...]
"""
import configparser
import os
import re
import shutil
import socket
import subprocess
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(1, os.path.join(HERE, "..", "servers"))
sys.path.insert(1, os.path.join(HERE, "..", "harness"))
import packages  # noqa: E402
import package_signing  # noqa: E402
from certs import server_context  # noqa: E402
from loopback_http import LoopbackServer, QuietHandler  # noqa: E402
from stats_server import StatsServer  # noqa: E402
from wine_run import run_wine, to_windows_path, wine_env  # noqa: E402

UNINSTALL_KEY = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\ZelClipmorph"
STATS_PORT = 18444  # the build's statistics host for every build that runs here


class _SequenceHandler(QuietHandler):
    """/seq/NAME answers with the next step of NAME's script (the last one repeats);
    /swap-staged/midway swaps a staged folder for a link (swap_staged_folder);
    /seq/NAME.sig with the test key's signature of the package NAME sent last, or
    as NAME's signature script says ("good", "wrong": of other bytes, "missing":
    404; the last one repeats); /count/NAME tells how many requests NAME has had."""

    def do_GET(self):
        server = self.server
        parts = self.path.split("/")
        if len(parts) == 3 and parts[1] == "count":
            with server.lock:
                body = str(server.counts.get(parts[2], 0)).encode()
            return self._send(200, body)
        if len(parts) == 3 and parts[1] == "sent":
            with server.lock:
                body = (f"{server.body_bytes.get(parts[2], 0)}\t"
                        f"{','.join(server.ranges.get(parts[2], []))}").encode()
            return self._send(200, body)
        if len(parts) == 3 and parts[1] == "swap-staged" and parts[2] == "midway":
            swap_staged_folder(server.links, parts[2])
            return self._send(200, b"swapped")
        if len(parts) == 3 and parts[1] == "seq" and parts[2].endswith(".sig"):
            return self._send_signature(parts[2][:-len(".sig")])
        if len(parts) != 3 or parts[1] != "seq" or parts[2] not in server.scripts:
            return self._send(404, b"no such script")
        name = parts[2]
        with server.lock:
            index = server.counts.get(name, 0)
            server.counts[name] = index + 1
        script = server.scripts[name]
        kind, *args = script[min(index, len(script) - 1)]
        if kind == "status":
            return self._send(args[0], b"<html><body>page</body></html>")
        if kind in ("file", "slow", "resumable", "swaptemp"):
            with server.lock:
                server.sent[name] = args[0]
        if kind == "file":
            return self._send(200, args[0])
        if kind == "resumable":  # a cut first half; a Range guarded by the ETag gets the rest
            return self._send_resumable(name, args[0])
        if kind == "swaptemp":  # half the body, then the temporary folder re-pointed
            data, links = args
            self.send_response(200)
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            self.wfile.write(data[:len(data) // 2])
            self.wfile.flush()
            swap_temp_link(links)
            self.wfile.write(data[len(data) // 2:])
            return
        if kind == "slow":  # data, piece size, seconds between pieces
            data, piece, pause = args
            self.send_response(200)
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            for at in range(0, len(data), piece):
                if server.stopping.wait(pause):
                    return
                self.wfile.write(data[at:at + piece])
                self.wfile.flush()

    def _send_resumable(self, name, data):
        ranged = self.headers.get("Range", "")
        start = 0
        if ranged.startswith("bytes=") and self.headers.get("If-Range") == '"pkg1"':
            start = int(ranged[len("bytes="):].split("-")[0])
        body = data[start:] if ranged else data[:len(data) // 2]
        with self.server.lock:
            self.server.ranges.setdefault(name, []).append(ranged or "-")
            self.server.body_bytes[name] = self.server.body_bytes.get(name, 0) + len(body)
        self.send_response(206 if start else 200)
        self.send_header("Content-Length", str(len(data) - start))
        if start:
            self.send_header("Content-Range", f"bytes {start}-{len(data) - 1}/{len(data)}")
        self.send_header("ETag", '"pkg1"')
        self.end_headers()
        self.wfile.write(body)
        self.wfile.flush()
        if not ranged:
            self.close_connection = True

    def _send_signature(self, name):
        server = self.server
        with server.lock:
            index = server.sig_counts.get(name, 0)
            server.sig_counts[name] = index + 1
            modes = server.sig_scripts.get(name, ["good"])
            mode = modes[min(index, len(modes) - 1)]
            sent = server.sent.get(name)
        if mode == "missing" or sent is None:
            return self._send(404, b"no signature")
        return self._send(200, package_signing.sign(sent if mode == "good" else sent + b"x"))

    def _send(self, status, body):
        self.send_response(status)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)


class SequenceServer(LoopbackServer):
    def __init__(self, scripts, sig_scripts, links):
        super().__init__(_SequenceHandler, 0, server_context("server"))
        self.links = links
        self.scripts = scripts
        self.sig_scripts = sig_scripts
        self.sent = {}
        self.sig_counts = {}
        self.body_bytes = {}
        self.ranges = {}
        self.counts = {}
        self.lock = threading.Lock()


def read(path):
    with open(path, "rb") as f:
        return f.read()


def swap_temp_link(links):
    """Re-points links/swap-temp (a temporary folder in use) from swap-a to swap-b,
    where a folder of the name the installer's package folder has in swap-a now
    waits, with files at the package's and the signature's names."""
    started, other = os.path.join(links, "swap-a"), os.path.join(links, "swap-b")
    for name in os.listdir(started):
        if name.startswith("ZelClipmorph-"):
            os.makedirs(os.path.join(other, name), exist_ok=True)
            for planted in ("ZelClipmorph.zip", "ZelClipmorph.zip.sig"):
                with open(os.path.join(other, name, planted), "wb") as f:
                    f.write(b"canary")
    fresh = os.path.join(links, "swap-temp.new")
    os.symlink(other, fresh)
    os.replace(fresh, os.path.join(links, "swap-temp"))


def swap_staged_folder(links, layout):
    """Moves links/LAYOUT/ZelClipmorph/setup-staging~1/sub aside (an unpack is
    writing into it) and puts a link to links/outside/dir at its name."""
    staged = os.path.join(links, layout, "ZelClipmorph", "setup-staging~1")
    os.rename(os.path.join(staged, "sub"), os.path.join(staged, "sub-moved"))
    os.symlink(os.path.join(links, "outside", "dir"), os.path.join(staged, "sub"))


def scripts_for(pkg, links):
    product = read(pkg["product.zip"])
    exact512 = read(pkg["exact512.zip"])
    return {
        "ok": [("file", product)],
        "empty": [("file", read(pkg["none_padded.zip"]))],
        "first512": [("file", exact512)],
        "retry512": [("status", 404), ("file", exact512)],
        "retrystop": [("status", 404), ("file", exact512), ("file", product)],
        "always404": [("status", 404)],
        "small": [("status", 404), ("file", b"x" * 100)],
        "notzip": [("file", read(pkg["notzip.bin"]))],
        "corrupt": [("file", read(pkg["corrupt.zip"]))],
        "short": [("file", read(pkg["short_deflated.zip"]))],
        "lzmadamaged": [("file", read(os.path.join(pkg["lzma_failures"], "flipped.zip")))],
        "unknownmethod": [("file", read(pkg["unknown_method.zip"]))],
        "slow": [("slow", product, 8192, 0.1)],
        "ten": [("file", read(pkg["ten.zip"]))],
        "fulldisk": [("file", read(pkg["ten.zip"]))],
        "stoplate": [("file", product)],
        "badsig": [("file", product)],
        "nosig": [("file", product)],
        "badsigonce": [("file", product)],
        "sigonce": [("file", product)],
        "templink": [("file", product)],
        "swaptemp": [("swaptemp", product, links)],
        "viaproxy": [("file", product)],
        "resume": [("resumable", product)],
    }


# How /seq/NAME.sig answers (every other NAME: the good signature).
SIGNATURE_SCRIPTS = {
    "badsig": ["wrong"],
    "nosig": ["missing"],
    "badsigonce": ["wrong", "good"],
    "sigonce": ["missing", "good"],
}


def stats_server():
    """The statistics double on the build's fixed port; other tests may hold the
    port for a while, so wait for it."""
    deadline = time.monotonic() + 300
    waited = False
    while True:
        try:
            return StatsServer(port=STATS_PORT)
        except OSError:
            if time.monotonic() > deadline:
                raise
            if not waited:
                print(f"waiting for port {STATS_PORT} (statistics double) to be free", flush=True)
                waited = True
            time.sleep(1)


def closed_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wine(*args):
    return subprocess.run(["wine", *args], env=wine_env(), capture_output=True)


def seed_earlier_install(readback_dir):
    """An earlier installation: old uninstall values and a main.ini with foreign keys."""
    os.makedirs(readback_dir, exist_ok=True)
    with open(os.path.join(readback_dir, "main.ini"), "w", newline="\r\n") as f:
        f.write("[info]\nInstDt=2001-01-01 00:00:00 000\nforeign=kept\n"
                "[custom]\nnote=from the product\n")
    wine("reg", "add", UNINSTALL_KEY, "/v", "DisplayVersion", "/d", "0.9", "/f")


def check_readback(work, failures):
    """Registry, main.ini and shortcuts as HostReadBack left them."""
    install_dir = to_windows_path(os.path.join(work, "readback", "ZelClipmorph")) + "\\"
    query = wine("reg", "query", UNINSTALL_KEY).stdout.decode("utf-8", "replace")
    values = dict(re.findall(r"^\s+(\S+)\s+REG_SZ\s+(.*?)\r?$", query, re.M))
    expected = {
        "DisplayName": "Vexaro",
        "UninstallString": '"' + install_dir + 'uninst.exe"',
        "DisplayIcon": install_dir + "Clipmorph.exe",
        "DisplayVersion": "2024.102.1708.20",
        "Publisher": "Quillmere",
    }
    if values != expected:
        failures.append(f"uninstall entry: {values} != {expected}")

    ini = configparser.ConfigParser(interpolation=None)
    ini.optionxform = str
    ini.read(os.path.join(work, "readback", "ZelClipmorph", "main.ini"), encoding="latin-1")
    want = {
        ("info", "setup"): "Clipmorph_Web01_778", ("info", "packdt"): "1.0.3.27",
        ("info", "bdvid"): "778", ("uinfo", "mid"): "0123456789abcdef0123456789abcdef",
        ("uinfo", "pos"): "web01", ("uinfo", "os"): "win7", ("uinfo", "ver"): "1.0.3.27",
        ("uinfo", "app"): "clipmorph", ("info", "foreign"): "kept",
        ("custom", "note"): "from the product",
    }
    for (section, key), value in want.items():
        got = ini.get(section, key, fallback=None)
        if got != value:
            failures.append(f"main.ini [{section}] {key}: {got!r} != {value!r}")
    inst_dt = ini.get("info", "InstDt", fallback="")
    if not re.fullmatch(r"\d{4}-\d\d-\d\d \d\d:\d\d:\d\d \d{3}", inst_dt) or inst_dt.startswith("2001"):
        failures.append(f"main.ini InstDt not renewed: {inst_dt!r}")

    links = {}
    with open(os.path.join(work, "readback", "links.txt"), encoding="utf-8") as f:
        for line in f:
            key, _, value = line.rstrip("\n").partition("=")
            links[key] = value
    product = install_dir + "Clipmorph.exe"
    targets = {"desktop": product, "programs": product, "shared": product,
               "uninstall": install_dir + "uninst.exe"}
    for name, target in targets.items():
        unix = subprocess.run(["winepath", "-u", links[name]], env=wine_env(),
                              capture_output=True, text=True).stdout.strip()
        info = subprocess.run(["lnkinfo", unix], capture_output=True, text=True).stdout
        fields = dict((k.strip(), v.strip()) for k, _, v in
                      (line.partition(":") for line in info.splitlines() if ":" in line))
        working = target.rsplit("\\", 1)[0]
        path_ok = target in (fields.get("Local path"), fields.get("Relative path"))
        if not path_ok or fields.get("Working directory") != working:
            failures.append(f"{name} shortcut {links[name]}: {info}")
    shared_dir = os.path.dirname(subprocess.run(
        ["winepath", "-u", links["shared"]], env=wine_env(), capture_output=True,
        text=True).stdout.strip())
    shutil.rmtree(shared_dir, ignore_errors=True)


def plant_links(links):
    """Unix symbolic links to folders, which Wine shows as reparse points, all
    leading into links/outside (see unpack_test.cpp and shortcuts_test.cpp).
    Wine shows a link to a file as a plain file, which only a check of the opened
    file's final path finds: two such links stand where a package writes f0.txt,
    one to a file outside and one to a name outside that does not exist yet."""
    outside = os.path.join(links, "outside")
    os.makedirs(os.path.join(outside, "dir"))
    with open(os.path.join(outside, "victim.txt"), "wb") as f:
        f.write(b"must stay as it is")
    with open(os.path.join(outside, "dir", "keep.txt"), "wb") as f:
        f.write(b"must stay too")
    planted = ["top/ZelClipmorph/bin", "sub/ZelClipmorph/bin/tools", "self/ZelClipmorph",
               "shell/Programs/Vexaro"]
    for link in planted:
        path = os.path.join(links, *link.split("/"))
        os.makedirs(os.path.dirname(path), exist_ok=True)
        os.symlink(os.path.join(outside, "dir"), path)
    os.makedirs(os.path.join(links, "shell", "Desktop"))
    # A temporary folder that is a link to another folder, where files stand at
    # the names a package and its signature would have.
    elsewhere = os.path.join(links, "temp-target")
    os.makedirs(elsewhere)
    for name in ("ZelClipmorph.zip", "ZelClipmorph.zip.sig"):
        with open(os.path.join(elsewhere, name), "wb") as f:
            f.write(b"canary")
    os.symlink(elsewhere, os.path.join(links, "temp"))
    # A temporary folder that the package server re-points mid-download (swaptemp).
    for name in ("swap-a", "swap-b"):
        os.makedirs(os.path.join(links, name))
    os.symlink(os.path.join(links, "swap-a"), os.path.join(links, "swap-temp"))
    for layout, target in (("file", "victim.txt"), ("dangling", "created.txt")):
        folder = os.path.join(links, layout, "ZelClipmorph")
        os.makedirs(folder)
        os.symlink(os.path.join(outside, target), os.path.join(folder, "f0.txt"))
    # Where the engine stages a package: a link in the staging folder's place, and
    # a staging folder left behind with links at the names it would stage.
    staged = os.path.join(links, "staging", "ZelClipmorph")
    os.makedirs(staged)
    os.symlink(os.path.join(outside, "dir"), os.path.join(staged, "setup-staging~1"))
    left = os.path.join(links, "left", "ZelClipmorph", "setup-staging~1")
    os.makedirs(left)
    os.symlink(os.path.join(outside, "dir"), os.path.join(left, "sub"))
    os.symlink(os.path.join(outside, "victim.txt"), os.path.join(left, "f0.txt"))
    # A file of the install folder with a second name outside it (a hard link).
    with open(os.path.join(outside, "hard.txt"), "wb") as f:
        f.write(b"the other name's bytes")
    hard = os.path.join(links, "hard", "ZelClipmorph")
    os.makedirs(hard)
    os.link(os.path.join(outside, "hard.txt"), os.path.join(hard, "f0.txt"))


def main():
    test_exe, marker_dll, *gtest_args = sys.argv[1:]
    build = os.environ["VX_BUILD_DIR"]
    work = os.path.join(os.path.dirname(os.path.abspath(test_exe)), "install-work")
    for volume in ("small-volume", "full"):
        if os.path.ismount(os.path.join(work, volume)):
            unmount(os.path.join(work, volume))  # left by a run that was killed
    shutil.rmtree(work, ignore_errors=True)
    harness_bin = os.path.join(build, "tests", "harness")
    pkg = packages.make_all(os.path.join(work, "packages"),
                            os.path.join(harness_bin, "record_launch.exe"))
    plant_links(os.path.join(work, "links"))

    env = {
        "VX_INSTALL_WORK": to_windows_path(work),
        "VX_HARNESS_BIN": to_windows_path(harness_bin),
        "VX_MARKER_DLL": to_windows_path(marker_dll),
        "VX_STATS_BASE": f"https://stats.vexaro.test:{STATS_PORT}",
        "VX_CLOSED_PORT": str(closed_port()),
        "VX_PRODUCT_SIZE": str(os.path.getsize(pkg["product.zip"])),
    }
    # Two full disks: one for the support log's test, one for the unpack's.
    small_volume = mount_small_volume(os.path.join(work, "small-volume"))
    full_volume = mount_small_volume(os.path.join(work, "full"))
    if small_volume:
        env["VX_SMALL_VOLUME"] = to_windows_path(small_volume)
    if full_volume:
        env["VX_FULL_VOLUME"] = to_windows_path(full_volume)
    failures = []
    try:
        status = run_all(test_exe, gtest_args, env, pkg, work, failures)
    finally:
        for volume in (small_volume, full_volume):
            if volume:
                unmount(volume)
    for failure in failures:
        print("FAILED (host read-back):", failure)
    if not failures:
        print("host read-back: uninstall entry, main.ini and the four shortcuts as expected")
    sys.exit(status or (1 if failures else 0))


def unmount(path):
    # The test program has ended; lazily when Wine still holds something there.
    if subprocess.run(["umount", path], capture_output=True).returncode != 0:
        subprocess.run(["umount", "-l", path], capture_output=True)


def mount_small_volume(path):
    """A 1 MB tmpfs that a test can fill up (a full disk); None when mounting is
    not allowed (not root)."""
    os.makedirs(path, exist_ok=True)
    result = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=1m", "tmpfs", path],
                            capture_output=True, text=True)
    if result.returncode != 0:
        print(f"no small volume: {result.stderr.strip()}", flush=True)
        return None
    return path


def run_all(test_exe, gtest_args, env, pkg, work, failures):
    links = os.path.join(work, "links")
    scripts = scripts_for(pkg, links)
    with SequenceServer(scripts, SIGNATURE_SCRIPTS, links) as server, stats_server():
        env["VX_PKG_BASE"] = env["VX_PKG_ADMIN"] = f"https://pkg.vexaro.test:{server.port}"
        status = run_wine(test_exe, ["--gtest_filter=-HostReadBack.*", *gtest_args], env)

        seed_earlier_install(os.path.join(work, "readback", "ZelClipmorph"))
        if run_wine(test_exe, ["--gtest_filter=HostReadBack.*"], env) != 0:
            failures.append("HostReadBack failed")
        else:
            check_readback(work, failures)
    return status


if __name__ == "__main__":
    main()
