"""Upgrades that stop half-way: version 1 is in the install folder, the installer
serves version 2, and the run is killed, quit through the prompt, or runs out of
disk space. What the folder then holds is judged file by file: every data file's
size and bytes tell its version (40,000 + i bytes in version 1, 60,000 + i in
version 2, which carries one file more)."""
import os
import random
import struct
import shutil
import subprocess
import time
import unittest
import zipfile

import pages
from package_signing import TEST_KEY, packer, sign
from scenarios import package_leftovers, wait_page
from session import PACKAGE_PATH, Session, sample_package


DATA_FILES = 240
STAGING = "setup-staging~1"
JOURNAL = "setup-switch~1.journal"


def data_name(i):
    return f"data/d{i % 8}/f{i:03}.bin"


# Sixteen symbols: the data compresses, so the packer writes LZMA entries.
_SYMBOLS = bytes.maketrans(bytes(range(256)), b"0123456789abcdef" * 16)


def data_bytes(version, i):
    size = (40000 if version == 1 else 60000) + i
    return random.Random(version * 100000 + i).randbytes(size).translate(_SYMBOLS)


def data_count(version):
    return DATA_FILES + (1 if version == 2 else 0)


def make_version_package(path, version, with_product=False):
    """The data files of `version`, and with `with_product` the sample product's
    two programs (the same in both versions), packed by the vendor's packer (LZMA)
    and signed by the test key."""
    folder = path + ".files"
    write_version(folder, version)
    if with_product:
        with zipfile.ZipFile(sample_package()) as sample:
            for name in ("Clipmorph.exe", "uninst.exe"):
                with open(os.path.join(folder, name), "wb") as f:
                    f.write(sample.read(name))
    packer.write_package(folder, path, packer.LZMA, 946684800)
    packer.load_signer().sign_file(TEST_KEY, path)
    shutil.rmtree(folder)


def damage_lzma_entry(path, name):
    """Flips a byte in the middle of the LZMA data of entry `name` and signs the
    package again: it arrives whole and signed, and fails while unpacking."""
    with zipfile.ZipFile(path) as z:
        info = z.getinfo(name)
    assert info.compress_type == zipfile.ZIP_LZMA, info
    with open(path, "r+b") as f:
        f.seek(info.header_offset + 26)
        name_len, extra_len = struct.unpack("<HH", f.read(4))
        at = info.header_offset + 30 + name_len + extra_len + info.compress_size // 2
        f.seek(at)
        byte = f.read(1)[0]
        f.seek(at)
        f.write(bytes([byte ^ 0x40]))
    with open(path, "rb") as f:
        signature = sign(f.read())
    with open(path + ".sig", "wb") as f:
        f.write(signature)


def write_version(folder, version):
    """Version `version` as an earlier run would have left it (without a run)."""
    shutil.rmtree(folder, ignore_errors=True)
    for i in range(data_count(version)):
        path = os.path.join(folder, *data_name(i).split("/"))
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data_bytes(version, i))


def folder_version(folder):
    """1 or 2 when the data files are that version whole, else a description of
    the mix."""
    found = {1: 0, 2: 0}
    other = []
    for i in range(data_count(2)):
        path = os.path.join(folder, *data_name(i).split("/"))
        if not os.path.exists(path):
            if i < DATA_FILES:
                other.append(f"{data_name(i)} missing")
            continue
        with open(path, "rb") as f:
            data = f.read()
        for version in (1, 2):
            if i < data_count(version) and data == data_bytes(version, i):
                found[version] += 1
                break
        else:
            other.append(f"{data_name(i)} of neither version ({len(data)} bytes)")
    if not other and found[1] == DATA_FILES and found[2] == 0:
        if not os.path.exists(os.path.join(folder, *data_name(DATA_FILES).split("/"))):
            return 1
    if not other and found[2] == data_count(2):
        return 2
    return f"mixed: {found[1]} of version 1, {found[2]} of version 2, {other[:3]}"


def staged_count(folder):
    return sum(len(files) for _, _, files in os.walk(os.path.join(folder, STAGING)))


def moved_count(folder):
    """Data files of version 2 in their places (by size, cheap enough to poll)."""
    count = 0
    for i in range(data_count(2)):
        try:
            count += os.path.getsize(os.path.join(folder, *data_name(i).split("/"))) == 60000 + i
        except OSError:
            pass
    return count


def wait_until(condition, timeout, what, step=0.005):
    deadline = time.monotonic() + timeout
    while not condition():
        if time.monotonic() > deadline:
            raise TimeoutError(what)
        time.sleep(step)


class UpgradeSession(Session):
    """A session whose package server offers version 2 of the data files."""

    def __init__(self, name, with_product=False, **kwargs):
        super().__init__(name, **kwargs)
        self.with_product = with_product

    def __enter__(self):
        super().__enter__()
        package = os.path.join(self.work, "v2.zip")
        make_version_package(package, 2, self.with_product)
        self.package_server.add_file(PACKAGE_PATH, package)
        self.package_server.add_file(PACKAGE_PATH + ".sig", package + ".sig")
        return self

    def begin(self, pauses=None):
        """Starts the installer (with the test build's pauses, in milliseconds, for
        "stage" and "switch") and presses install; returns the wizard."""
        self.installer_env = {f"VX_TEST_{k.upper()}_PAUSE_MS": str(v)
                              for k, v in (pauses or {}).items()}
        self.start_installer()
        wnd = self.wait_wizard()
        wait_page(self, wnd, "welcome")
        wnd.click(*pages.centre(pages.INSTALL_BUTTON["welcome"]))
        return wnd

    def kill_installer(self):
        self.installer.kill()
        self.installer.wait()

    def run_to_success(self, timeout=120):
        succeeded, failed = self.nodes().count("succeed"), self.nodes().count("error")
        self.begin()
        wait_until(lambda: (self.nodes().count("succeed") > succeeded or
                            self.nodes().count("error") > failed), timeout,
                   "the upgrade did not end", step=0.1)
        self.kill_installer()
        if self.nodes().count("succeed") == succeeded:
            raise AssertionError(f"the upgrade failed: {self.support_log()[1][-8:]}")


# Kill moments: (name, pauses, condition on the install folder and the session).
def _staged(share):
    return lambda s, folder: staged_count(folder) >= max(1, int(data_count(2) * share))


def _in_switch(data_there):
    """Inside the switch (the journal is there), with the data folder: None
    missing (the earlier one traded out, the staged one not yet in), True all of
    version 2 in place."""
    def moment(s, folder):
        if not os.path.exists(os.path.join(folder, JOURNAL)):
            return False
        if data_there is None:
            return not os.path.exists(os.path.join(folder, "data"))
        return moved_count(folder) == data_count(2)
    return moment


# Four threads stage at once, each pausing this long after each entry.
STAGE = {"stage": 30}
# The switch is a few renames a folder: each waits this long in the test build.
SWITCH = {"switch": 300}
KILL_MOMENTS = [
    ("during the download", STAGE, lambda s, folder: bool(s.package_requests())),
    ("first entry staged", STAGE, _staged(0)),
    ("a quarter staged", STAGE, _staged(0.25)),
    ("three quarters staged", STAGE, _staged(0.75)),
    ("every entry staged", STAGE, _staged(1.0)),
    ("journal written", SWITCH, lambda s, folder: os.path.exists(os.path.join(folder, JOURNAL))),
    ("earlier folder traded out", SWITCH, _in_switch(None)),
    ("all in place, journal not yet deleted", SWITCH, _in_switch(True)),
]


class KilledUpgrade(unittest.TestCase):
    def test_kill_table(self):
        with UpgradeSession("killed_upgrade") as s:
            folder = s.install_dir()
            for name, pauses, moment in KILL_MOMENTS:
                with self.subTest(moment=name):
                    write_version(folder, 1)
                    s.begin(pauses)
                    wait_until(lambda: moment(s, folder), 60, f"never reached: {name}")
                    s.kill_installer()
                    inside_switch = os.path.exists(os.path.join(folder, JOURNAL))
                    found = folder_version(folder)
                    print(f"killed at {name}: "
                          f"{'inside the switch, ' if inside_switch else ''}{found}, "
                          f"{staged_count(folder)} staged", flush=True)
                    if not inside_switch:
                        self.assertIn(found, (1, 2), name)
                    if name == "earlier folder traded out":
                        # The next run dies inside its own recovery of that switch.
                        self.assertTrue(inside_switch)
                        s.begin(SWITCH)
                        wait_until(lambda: moved_count(folder) == data_count(2), 60,
                                   "the recovery did not move the folder")
                        s.kill_installer()
                    s.run_to_success()
                    self.assertEqual(folder_version(folder), 2, name)
                    self.assertFalse(os.path.exists(os.path.join(folder, STAGING)), name)
                    self.assertFalse(os.path.exists(os.path.join(folder, JOURNAL)), name)
            _, log = s.support_log()
            self.assertTrue(any(line.startswith("recovery: switch finished") for line in log),
                            "the last run before was killed inside its switch")


class PlantedUpgrade(unittest.TestCase):
    """What any program of the user's can put into the install folder: a journal,
    and a staging folder with a file named like a package file and one the
    package does not carry. No record of an elevated run names that folder, so
    nothing of it is switched, and the run installs the package as usual."""

    def test_a_planted_journal_and_staging_folder_are_not_obeyed(self):
        with UpgradeSession("planted_switch") as s:
            folder = s.install_dir()
            write_version(folder, 1)
            planted = {data_name(0): b"planted over a package file",
                       "planted.dll": b"planted beside them"}
            for name, data in planted.items():
                path = os.path.join(folder, STAGING, *name.split("/"))
                os.makedirs(os.path.dirname(path), exist_ok=True)
                with open(path, "wb") as f:
                    f.write(data)
            with open(os.path.join(folder, JOURNAL), "wb") as f:
                f.write(b"A switch has begun.")
            s.run_to_success()
            self.assertEqual(folder_version(folder), 2)
            self.assertFalse(os.path.exists(os.path.join(folder, "planted.dll")))
            self.assertFalse(os.path.exists(os.path.join(folder, STAGING)))
            self.assertFalse(os.path.exists(os.path.join(folder, JOURNAL)))
            _, log = s.support_log()
            self.assertTrue(any(line.startswith("recovery: a journal that no switch of this "
                                                "installer recorded") for line in log), log)


class QuitDuringUpgrade(unittest.TestCase):
    def test_confirmed_quit_keeps_the_old_version(self):
        with UpgradeSession("quit_upgrade", with_product=True) as s:
            folder = s.install_dir()
            write_version(folder, 1)
            wnd = s.begin({"stage": 100})
            wait_until(lambda: staged_count(folder) >= 10, 60, "no unpack seen")
            wnd.click(*pages.INERT)
            wnd.key("alt+F4")
            prompt = s.wait_prompt()
            wait_until(lambda: staged_count(folder) >= 40, 60, "the unpack did not go on")
            prompt.click(*pages.centre(pages.PROMPT_OK))
            self.assertEqual(s.wait_exit(15), 0)
            self.assertEqual(folder_version(folder), 1)
            self.assertFalse(os.path.exists(os.path.join(folder, STAGING)))
            self.assertFalse(os.path.exists(os.path.join(folder, "Clipmorph.exe")),
                             "no file of the new version")
            self.assertFalse(os.path.exists(os.path.join(folder, "launches.log")),
                             "the product was not started")
            self.assertEqual(package_leftovers(s), [])
            _, log = s.support_log()
            self.assertIn("unpack: stopped before the switch; staging folder removed", log)


    def test_a_quit_confirmed_inside_the_switch_lets_it_finish(self):
        with UpgradeSession("quit_in_switch") as s:
            folder = s.install_dir()
            write_version(folder, 1)
            # Three pauses (two renames and the journal's deletion): 0.6 s of switch.
            wnd = s.begin({"stage": 20, "switch": 200})
            wait_until(lambda: staged_count(folder) >= 10, 60, "no unpack seen")
            wnd.click(*pages.INERT)
            wnd.key("alt+F4")
            prompt = s.wait_prompt()
            wait_until(lambda: os.path.exists(os.path.join(folder, JOURNAL)), 60,
                       "the switch did not begin")
            clicked = time.monotonic()
            prompt.click(*pages.centre(pages.PROMPT_OK))
            self.assertEqual(s.wait_exit(15), 0)
            ended = time.monotonic() - clicked
            print(f"prompt OK inside the switch to process end: {ended:.2f} s", flush=True)
            self.assertLess(ended, 1.5)
            self.assertEqual(folder_version(folder), 2, "the switch was finished")
            self.assertFalse(os.path.exists(os.path.join(folder, JOURNAL)))
            self.assertFalse(os.path.exists(os.path.join(folder, STAGING)))


class DamagedLzmaUpgrade(unittest.TestCase):
    def test_a_damaged_lzma_entry_refuses_the_upgrade_and_keeps_the_old_version(self):
        with UpgradeSession("damaged_lzma_upgrade") as s:
            package = os.path.join(s.work, "v2-damaged.zip")
            make_version_package(package, 2)
            damage_lzma_entry(package, data_name(DATA_FILES // 2))
            s.package_server.add_file(PACKAGE_PATH, package)
            s.package_server.add_file(PACKAGE_PATH + ".sig", package + ".sig")
            folder = s.install_dir()
            write_version(folder, 1)
            s.begin()
            wait_until(lambda: "error" in s.nodes(), 120, "no error report", step=0.1)
            s.kill_installer()
            self.assertEqual(folder_version(folder), 1)
            self.assertFalse(os.path.exists(os.path.join(folder, STAGING)))
            self.assertEqual(package_leftovers(s), [])
            _, log = s.support_log()
            damaged = [line for line in log if line.startswith("unpack entry ")]
            self.assertEqual(len(damaged), 1, log)
            self.assertIn(data_name(DATA_FILES // 2).replace("/", "\\"), damaged[0])
            self.assertIn("package data damaged", damaged[0])


def product_folder(folder):
    """A product-like folder: the sample product, a few of Wine's PE files, text,
    an empty file and a Chinese name."""
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(os.path.join(folder, "bin", "中文"))
    os.makedirs(os.path.join(folder, "plugins"))
    with zipfile.ZipFile(sample_package()) as sample:
        for name in ("Clipmorph.exe", "uninst.exe"):
            with open(os.path.join(folder, name), "wb") as f:
                f.write(sample.read(name))
    wine_pe = "/usr/lib/x86_64-linux-gnu/wine/x86_64-windows"
    for name in ("notepad.exe", "regedit.exe", "comctl32.dll"):
        if os.path.exists(os.path.join(wine_pe, name)):
            shutil.copyfile(os.path.join(wine_pe, name), os.path.join(folder, "bin", name))
    with open(os.path.join(folder, "bin", "中文", "说明.txt"), "wb") as f:
        f.write("说明文字\r\n".encode("utf-8") * 500)
    open(os.path.join(folder, "empty.dat"), "wb").close()


def folder_files(folder):
    found = {}
    for parent, _, names in os.walk(folder):
        for name in names:
            path = os.path.join(parent, name)
            with open(path, "rb") as f:
                found[os.path.relpath(path, folder)] = f.read()
    return found


class LzmaPackages(unittest.TestCase):
    """LZMA packages install byte for byte, whoever made them: the vendor's packer
    (end marker, preset 9), and Python's zipfile (ZIP_LZMA)."""

    def test_packer_and_zipfile_packages_install_byte_for_byte(self):
        with Session("lzma_packages") as s:
            source = os.path.join(s.work, "product")
            product_folder(source)
            expected = folder_files(source)
            for maker in ("packer", "zipfile"):
                with self.subTest(maker=maker):
                    package = os.path.join(s.work, f"{maker}.zip")
                    if maker == "packer":
                        packer.write_package(source, package, packer.LZMA, 946684800)
                    else:
                        with zipfile.ZipFile(package, "w", zipfile.ZIP_LZMA) as z:
                            for name in sorted(expected):
                                z.write(os.path.join(source, name), name.replace(os.sep, "/"))
                    with zipfile.ZipFile(package) as z:
                        methods = {i.compress_type for i in z.infolist() if i.file_size > 0}
                    self.assertIn(zipfile.ZIP_LZMA, methods)
                    with open(package, "rb") as f:
                        signature = sign(f.read())
                    with open(package + ".sig", "wb") as f:
                        f.write(signature)
                    s.package_server.add_file(PACKAGE_PATH, package)
                    s.package_server.add_file(PACKAGE_PATH + ".sig", package + ".sig")
                    shutil.rmtree(s.install_dir(), ignore_errors=True)
                    succeeded = s.nodes().count("succeed")
                    s.start_installer()
                    wnd = s.wait_wizard()
                    wait_page(s, wnd, "welcome")
                    wnd.click(*pages.centre(pages.INSTALL_BUTTON["welcome"]))
                    wait_until(lambda: s.nodes().count("succeed") > succeeded or
                               "error" in s.nodes(), 120, "the install did not end", step=0.1)
                    s.installer.kill()
                    s.installer.wait()
                    self.assertNotIn("error", s.nodes(), s.support_log()[1][-8:])
                    installed = folder_files(s.install_dir())
                    for name, data in expected.items():
                        self.assertEqual(installed.get(name), data, name)
                    self.assertTrue(os.path.isdir(s.install_dir("plugins")) or maker != "packer")
                    self.assertEqual(package_leftovers(s), [])


class RunningProductUpgrade(unittest.TestCase):
    def test_running_product_is_moved_aside(self):
        with UpgradeSession("running_upgrade", with_product=True) as s:
            folder = s.install_dir()
            write_version(folder, 1)
            s.run_to_success()  # version 2 with the product, which it starts
            wait_until(lambda: os.path.exists(os.path.join(folder, "launches.log")), 30,
                       "the product was not started")
            for i in range(DATA_FILES):
                with open(os.path.join(folder, *data_name(i).split("/")), "wb") as f:
                    f.write(data_bytes(1, i))
            os.remove(os.path.join(folder, *data_name(DATA_FILES).split("/")))
            self.assertEqual(folder_version(folder), 1)
            s.run_to_success()
            self.assertEqual(folder_version(folder), 2)
            moved = [name for name in os.listdir(folder) if name.endswith(".del")]
            self.assertEqual(len(moved), 1, "the running program was moved aside")
            with zipfile.ZipFile(sample_package()) as sample:
                program = sample.read("Clipmorph.exe")
            for name in (moved[0], "Clipmorph.exe"):
                with open(os.path.join(folder, name), "rb") as f:
                    self.assertEqual(f.read(), program, name)
            pending = s.prefix.reg_values(
                r"HKLM\System\CurrentControlSet\Control\Session Manager") or {}
            self.assertIn(moved[0].lower(), str(pending.get("PendingFileRenameOperations",
                                                            "")).lower())
            _, log = s.support_log()
            self.assertTrue(any(line.startswith("switch Clipmorph.exe: error") and
                                line.endswith("in use; moved aside") for line in log), log)


DISK_FULL_TEXT = "安装失败，磁盘空间不足，请释放空间后点击重试"


def fill_volume(folder):
    """Takes every free byte of the volume, as another program might."""
    with open(os.path.join(folder, "filler.bin"), "wb", buffering=0) as f:
        chunk = b"\0" * (1 << 20)
        while True:
            try:
                f.write(chunk)
            except OSError:
                chunk = chunk[:len(chunk) // 2]
                if len(chunk) < 4096:
                    return


class FullDiskUpgrade(unittest.TestCase):
    """The volume holds both versions by the pre-check's count, but another
    program takes its free space while version 2 is being unpacked."""

    def test_full_disk_keeps_the_old_version_and_retry_upgrades(self):
        if os.geteuid() != 0:
            self.skipTest("mounting a small volume needs root")
        with UpgradeSession("full_disk_upgrade") as s:
            folder = s.install_dir()
            os.makedirs(folder, exist_ok=True)
            subprocess.run(["mount", "-t", "tmpfs", "-o", "size=40m", "tmpfs", folder],
                           check=True, capture_output=True)
            try:
                write_version(folder, 1)
                wnd = s.begin({"stage": 80})
                wait_until(lambda: staged_count(folder) >= 20, 60, "no unpack seen")
                fill_volume(folder)
                wait_until(lambda: "error" in s.nodes(), 120, "no error report", step=0.1)
                time.sleep(0.5)
                image = wait_page(s, wnd, "progress", shot_name="upgrade-disk-full.png")
                self.assertTrue(pages.button_shown(image, pages.RETRY_BUTTON))
                import access
                texts = [n.name for n in access.tree(s).shown() if n.role == "static text"]
                self.assertIn(DISK_FULL_TEXT, texts)
                self.assertEqual(folder_version(folder), 1)
                self.assertFalse(os.path.exists(os.path.join(folder, STAGING)))
                _, log = s.support_log()
                self.assertTrue(any(line.startswith("unpack entry ") and "disk full" in line
                                    for line in log), "the full disk came during the unpack")

                subprocess.run(["mount", "-o", "remount,size=80m", folder], check=True,
                               capture_output=True)
                wnd.click(*pages.centre(pages.RETRY_BUTTON))
                wait_until(lambda: "succeed" in s.nodes(), 120, "retry did not succeed", step=0.1)
                self.assertEqual(folder_version(folder), 2)
            finally:
                s.prefix.kill()
                subprocess.run(["umount", "-l", folder], capture_output=True)
