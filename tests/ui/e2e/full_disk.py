"""The install folder's volume fills up during the install: the page names the
full disk, and the retry button, pressed once space has been freed, completes
the install. The volume is a small tmpfs mounted over the install folder, which
needs root (as CI runs)."""
import os
import shutil
import subprocess
import time
import unittest
import zipfile

import access
import pages
from package_signing import sign
from scenarios import PACKAGE_FILES, wait_page
from session import PACKAGE_PATH, UNINSTALL_KEY, Session, sample_package

DISK_FULL_TEXT = "安装失败，磁盘空间不足，请释放空间后点击重试"
VOLUME_MB = 20
EXTRA_MB = 30  # incompressible bytes added to the sample package: more than the volume holds


def make_big_package(path):
    """The sample package plus one large entry, signed by the test key."""
    shutil.copyfile(sample_package(), path)
    with zipfile.ZipFile(path, "a") as z:
        z.writestr(zipfile.ZipInfo("data/big.bin", date_time=(2024, 1, 2, 3, 4, 6)),
                   os.urandom(EXTRA_MB * 1024 * 1024), compress_type=zipfile.ZIP_STORED)
    with open(path, "rb") as f:
        signature = sign(f.read())
    with open(path + ".sig", "wb") as f:
        f.write(signature)


def mount(*args):
    subprocess.run(["mount", *args], check=True, capture_output=True)


class FullDisk(unittest.TestCase):
    def test_full_disk_is_named_and_retry_completes(self):
        if os.geteuid() != 0:
            self.skipTest("mounting a small volume needs root")
        with Session("full_disk") as s:
            package = os.path.join(s.work, "big-package.zip")
            make_big_package(package)
            s.package_server.add_file(PACKAGE_PATH, package)
            s.package_server.add_file(PACKAGE_PATH + ".sig", package + ".sig")
            folder = s.install_dir()
            os.makedirs(folder, exist_ok=True)
            mount("-t", "tmpfs", "-o", f"size={VOLUME_MB}m", "tmpfs", folder)
            try:
                s.start_installer()
                wnd = s.wait_wizard()
                wait_page(s, wnd, "welcome")
                s.wait_reports(1, timeout=15)
                wnd.click(*pages.centre(pages.INSTALL_BUTTON["welcome"]))
                events = s.wait_reports(3, timeout=120)
                self.assertEqual([e.fields["node"] for e in events], ["inst", "install", "error"])
                time.sleep(0.5)
                image = wait_page(s, wnd, "progress", shot_name="3-progress-disk-full.png")
                self.assertTrue(pages.button_shown(image, pages.RETRY_BUTTON), "retry button drawn")
                texts = [n.name for n in access.tree(s).shown() if n.role == "static text"]
                self.assertIn(DISK_FULL_TEXT, texts)
                self.assertIsNone(s.prefix.reg_values(UNINSTALL_KEY), "no uninstall entry")

                # Space freed: the same volume, larger.
                mount("-o", f"remount,size={VOLUME_MB * 10}m", folder)
                wnd.click(*pages.centre(pages.RETRY_BUTTON))
                wait_page(s, wnd, "finish", timeout=180, shot_name="4-finish-after-space.png")
                events = s.wait_reports(5, timeout=30)
                self.assertEqual([e.fields["node"] for e in events],
                                 ["inst", "install", "error", "install", "succeed"])
                for name in PACKAGE_FILES + ["data/big.bin"]:
                    self.assertTrue(os.path.exists(s.install_dir(*name.split("/"))), name)
                self.assertEqual(os.path.getsize(s.install_dir("data", "big.bin")),
                                 EXTRA_MB * 1024 * 1024)
            finally:
                s.prefix.kill()
                subprocess.run(["umount", "-l", folder], capture_output=True)
