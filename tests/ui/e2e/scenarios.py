"""End-to-end runs of the real installer under Wine on the virtual display:
every step goes through real clicks and keys, and every check looks at what a
user or the machine would see (screen, disk, registry, reports)."""
import os
import re
import time
import unittest

import pages
import quit_run
import records
import screen
from session import MAKER_KEY, UNINSTALL_KEY, Session, build_dir

SHELL_FOLDERS = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Explorer\Shell Folders"
PACKAGE_FILES = ["Clipmorph.exe", "uninst.exe", "readme.txt", "docs/guide.txt",
                 "res/lang/zh_CN.ini", "res/empty.dat"]


def record_timing(name, seconds):
    path = os.path.join(build_dir(), "ui-e2e", "timings.txt")
    with open(path, "a") as out:
        out.write(f"{name}\t{seconds:.3f}\n")
    print(f"timing: {name} = {seconds:.3f} s", flush=True)


def wait_page(session, wnd, page, timeout=30, shot_name=None):
    """Waits until the wizard shows `page`; returns the screenshot."""
    deadline = time.monotonic() + timeout
    seen = None
    while True:
        image = wnd.shot()
        seen = pages.identify(image)
        if seen == page:
            if shot_name:
                wnd.shot(os.path.join(session.shots, shot_name))
            return image
        if time.monotonic() > deadline:
            wnd.shot(os.path.join(session.shots, f"unexpected-{page}.png"))
            raise AssertionError(f"expected the {page} page, the screen shows {seen}")
        time.sleep(0.1)


def stays_on(test, wnd, page, seconds=1.0):
    time.sleep(seconds)
    test.assertEqual(pages.identify(wnd.shot()), page)


def open_prompt_and_check(test, session, wnd, how, shot_name=None):
    """Asks to close (by button or Alt+F4); the prompt must open over a disabled wizard."""
    if how == "alt+F4":
        wnd.click(*pages.INERT)  # as a user would: the window in front first
        wnd.key("alt+F4")
    else:
        wnd.click(*how)
    prompt = session.wait_prompt()
    time.sleep(0.3)
    image = prompt.shot(os.path.join(session.shots, shot_name) if shot_name else None)
    test.assertTrue(pages.prompt_shown(image), "the prompt's icon and buttons are drawn")
    test.assertEqual(len(screen.visible_windows("info")), 1, "exactly one prompt")
    return prompt


def support_log(test, session, machine_id=None, last=None, timeout=10):
    """The run's support log (once it holds the line `last`: a report's line follows
    the server's answer), checked for what it must never hold; its lines."""
    from stats_server import read_sign_text
    deadline = time.monotonic() + timeout
    data, lines = session.support_log()
    while last and last not in lines and time.monotonic() < deadline:
        time.sleep(0.1)
        data, lines = session.support_log()
    test.assertTrue(lines, "the installer wrote its support log")
    test.assertFalse(data.startswith(b"\xef\xbb\xbf"), "no byte order mark")
    for line in data.decode("utf-8").split("\r\n")[:-1]:
        test.assertRegex(line, r"^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} \S")
    test.assertNotIn(read_sign_text(build_dir()).encode(), data)
    test.assertNotIn(b"/api/count/flow?", data)
    if machine_id:
        test.assertNotIn(machine_id.encode(), data)
        test.assertRegex(lines[0], rf", machine {machine_id[:8]}$")
    return lines


class FullInstallation(unittest.TestCase):
    def test_welcome_to_finish_to_product(self):
        with Session("full_install", installer_name="Clipmorph_Web01_778.exe") as s:
            s.start_installer()
            wnd = s.wait_wizard()
            record_timing("process start to window shown", time.monotonic() - s.started_at)
            x, y, w, h = wnd.geometry()
            self.assertEqual((w, h), (628, 428), "layout 600 x 400 plus the shadow")
            screen_w, screen_h = screen.display_size()
            self.assertEqual((x, y), ((screen_w - w) // 2, (screen_h - h) // 2), "centred")
            wait_page(s, wnd, "welcome", shot_name="1-welcome.png")

            # The first report comes a second after start, before anything is pressed.
            first = s.wait_reports(1, timeout=15)
            self.assertEqual([e.fields["node"] for e in first], ["inst"])

            started = time.monotonic()
            wnd.click(*pages.centre(pages.INSTALL_BUTTON["welcome"]))
            wait_page(s, wnd, "finish", timeout=120, shot_name="4-finish.png")
            record_timing("install pressed to finish page", time.monotonic() - started)

            events = s.wait_reports(3)
            self.check_reports(s, events)
            self.check_files(s)
            self.check_registry_and_record(s, events[0].fields["mac"])
            self.check_shortcuts(s)

            launches = self.wait_launches(s, 1)
            self.assertEqual(len(launches), 1, "the worker started the product once")
            self.assertEqual(launches[0]["cwd"].lower(),
                             s.prefix.windows_path(s.install_dir()).rstrip("\\").lower())

            wnd.click(*pages.centre(pages.OPENMAIN))
            self.assertEqual(s.wait_exit(20), 0)
            self.assertEqual(len(self.wait_launches(s, 2)), 2, "openmain started it again")

            log = support_log(self, s, events[0].fields["mac"], last="report succeed: HTTP 200")
            folder = re.escape(s.prefix.windows_path(s.install_dir()).rstrip("\\") + "\\")
            self.assertRegex(log[0], r"^start: installer \d+\.\d+\.\d+\.\d+, file "
                             rf"Clipmorph_Web01_778\.exe, win\w+ (32|64)-bit, folder {folder},")
            for line in ("outcome: succeeded", "product start: started", "report inst: HTTP 200",
                         "report install: HTTP 200", "report succeed: HTTP 200"):
                self.assertIn(line, log)

    def wait_launches(self, s, count, timeout=15):
        log = s.install_dir("launches.log")
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline and len(records.read_launches(log)) < count:
            time.sleep(0.2)
        return records.read_launches(log)

    def check_reports(self, s, events):
        self.assertEqual([(e.fields["node"], e.fields["fathernode"]) for e in events],
                         [("inst", ""), ("install", "inst"), ("succeed", "install")])
        for event in events:
            self.assertTrue(event.sign_ok, event.raw_data)
            self.assertEqual(event.fields["appid"], "clipmorph")
            self.assertEqual(event.fields["pos"], "web01")
            self.assertEqual(event.fields["bdvid"], "778")
            self.assertRegex(event.fields["mac"], r"^[0-9a-f]{32}$")
            self.assertRegex(event.fields["appver"], r"^\d+\.\d+\.\d+\.\d+$")
        self.assertEqual(len({e.fields["mac"] for e in events}), 1)

    def check_files(self, s):
        for name in PACKAGE_FILES:
            self.assertTrue(os.path.isfile(s.install_dir(*name.split("/"))), name)
        self.assertEqual(os.path.getsize(s.install_dir("res", "empty.dat")), 0)
        self.assertTrue(os.path.isdir(s.install_dir("plugins")))
        self.assertEqual(package_leftovers(s), [], "the package is deleted after unpacking")

    def check_registry_and_record(self, s, machine_id):
        install_dir = s.prefix.windows_path(s.install_dir()) .rstrip("\\") + "\\"
        values = s.prefix.reg_values(UNINSTALL_KEY)
        self.assertEqual({k: v[1] for k, v in values.items()}, {
            "DisplayName": "Vexaro",
            "UninstallString": "\"" + install_dir + "uninst.exe\"",
            "DisplayIcon": install_dir + "Clipmorph.exe",
            "DisplayVersion": "2024.102.1708.20",
            "Publisher": "Quillmere",
        })
        self.assertTrue(all(v[0] == "REG_SZ" for v in values.values()))
        self.assertEqual(s.prefix.reg_values(MAKER_KEY)["mn"][1], machine_id)

        ini = records.read_ini(s.install_dir("main.ini"))
        self.assertEqual(sorted(ini["info"]), sorted(["InstDt", "setup", "packdt", "bdvid"]))
        self.assertEqual(sorted(ini["uinfo"]), sorted(["mid", "pos", "os", "ver", "app"]))
        self.assertRegex(ini["info"]["InstDt"], r"^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d \d{3}$")
        self.assertEqual(ini["info"]["setup"], "Clipmorph_Web01_778")
        self.assertEqual(ini["info"]["bdvid"], "778")
        self.assertEqual(ini["uinfo"]["pos"], "web01")
        self.assertEqual(ini["uinfo"]["mid"], machine_id)
        self.assertEqual(ini["uinfo"]["app"], "clipmorph")
        self.assertEqual(ini["uinfo"]["ver"], ini["info"]["packdt"])
        self.assertIn(ini["uinfo"]["os"], ("winXP", "win7", "win10", "win11"))

    def check_shortcuts(self, s):
        folders = s.prefix.reg_values(SHELL_FOLDERS)
        desktop = s.prefix.host_path(folders["Desktop"][1])
        programs = s.prefix.host_path(folders["Programs"][1])
        exe = s.prefix.windows_path(s.install_dir("Clipmorph.exe"))
        uninst = s.prefix.windows_path(s.install_dir("uninst.exe"))
        work = exe.rsplit("\\", 1)[0]
        expected = {
            os.path.join(desktop, "Vexaro.lnk"): exe,
            os.path.join(programs, "Vexaro", "Vexaro.lnk"): exe,
            os.path.join(programs, "Vexaro", "卸载.lnk"): uninst,
        }
        for link, target in expected.items():
            self.assertTrue(os.path.isfile(link), link)
            info = records.read_shortcut(link)
            self.assertEqual(info.get("local path", "").lower(), target.lower(), link)
            self.assertEqual(info.get("working directory", "").lower(), work.lower(), link)


class LicenceAndCustomPages(unittest.TestCase):
    def test_pages_and_the_unticked_box(self):
        with Session("licence_custom") as s:
            s.start_installer()
            wnd = s.wait_wizard()
            wait_page(s, wnd, "welcome")

            for visit in (1, 2):  # the second visit shows the text loaded the first time
                wnd.click(*pages.LICENCE_LINK)
                image = wait_page(s, wnd, "licence", shot_name=f"5-licence-{visit}.png")
                ink = pages.ink_extent(image, pages.LICENCE_BOX)
                self.assertIsNotNone(ink, "the licence text is drawn in its box")
                self.assertFalse(screen.is_white(image.pixel(300, pages.SEPARATOR_ROW)))
                wnd.click(*pages.BACK)
                wait_page(s, wnd, "welcome")

            wnd.click(*pages.CUSTOM_LINK)
            image = wait_page(s, wnd, "custom", shot_name="2-custom.png")
            self.assertIsNotNone(pages.ink_extent(image, pages.SAVEPATH), "the folder is shown")
            self.assertIsNotNone(pages.ink_extent(image, (50, 196, 550, 216)),
                                 "the space line is shown")
            wnd.click(*pages.BACK)
            wait_page(s, wnd, "welcome")

            # Without the box ticked, no install button does anything.
            wnd.click(*pages.AGREE_BOX)
            time.sleep(0.3)
            wnd.click(*pages.centre(pages.INSTALL_BUTTON["welcome"]))
            stays_on(self, wnd, "welcome")
            wnd.click(*pages.CUSTOM_LINK)
            wait_page(s, wnd, "custom")
            wnd.click(*pages.centre(pages.INSTALL_BUTTON["custom"]))
            stays_on(self, wnd, "custom")
            wnd.click(*pages.BACK)
            wait_page(s, wnd, "welcome")
            wnd.click(*pages.LICENCE_LINK)
            wait_page(s, wnd, "licence")
            wnd.click(*pages.centre(pages.INSTALL_BUTTON["licence"]))
            stays_on(self, wnd, "licence")
            self.assertNotIn("install", s.nodes())
            self.assertEqual(s.package_requests(), [])

            # Ticked again, the licence page's button starts the installation.
            wnd.click(*pages.BACK)
            wait_page(s, wnd, "welcome")
            wnd.click(*pages.AGREE_BOX)
            time.sleep(0.3)
            wnd.click(*pages.LICENCE_LINK)
            wait_page(s, wnd, "licence")
            wnd.click(*pages.centre(pages.INSTALL_BUTTON["licence"]))
            wait_page(s, wnd, "finish", timeout=120)
            self.assertIn("install", s.nodes())


class CloseFlows(unittest.TestCase):
    def test_prompt_before_installing(self):
        with Session("close_before") as s:
            s.start_installer()
            wnd = s.wait_wizard()
            wait_page(s, wnd, "welcome")

            prompt = open_prompt_and_check(self, s, wnd, pages.WELCOME_CLOSE, "6-prompt.png")
            # The wizard is disabled: a click on it changes nothing.
            wnd.click(*pages.CUSTOM_LINK)
            time.sleep(0.5)
            self.assertEqual(pages.identify(wnd.shot()), "welcome")
            prompt.click(*pages.centre(pages.PROMPT_CANCEL))
            self.assertTrue(screen.wait_until_gone("info"))
            # Enabled again.
            wnd.click(*pages.CUSTOM_LINK)
            wait_page(s, wnd, "custom")

            prompt = open_prompt_and_check(self, s, wnd, pages.TOP_ROW_CLOSE)
            prompt.click(*pages.PROMPT_CLOSE)
            self.assertTrue(screen.wait_until_gone("info"))
            stays_on(self, wnd, "custom", 0.3)

            # The licence page's close button also has the toolkit's own handler:
            # still one prompt.
            wnd.click(*pages.BACK)
            wait_page(s, wnd, "welcome")
            wnd.click(*pages.LICENCE_LINK)
            wait_page(s, wnd, "licence")
            prompt = open_prompt_and_check(self, s, wnd, pages.TOP_ROW_CLOSE)
            time.sleep(0.5)
            self.assertEqual(len(screen.visible_windows("info")), 1)
            prompt.key("alt+F4")
            self.assertTrue(screen.wait_until_gone("info"))

            prompt = open_prompt_and_check(self, s, wnd, "alt+F4")
            before = len(s.reports())
            clicked = time.monotonic()
            prompt.click(*pages.centre(pages.PROMPT_OK))
            self.assertTrue(screen.wait_until_gone(session_title(), timeout=10))
            gone_after = time.monotonic() - clicked
            self.assertEqual(s.wait_exit(10), 0)
            record_timing("prompt OK to window gone", gone_after)
            nodes = [e.fields["node"] for e in s.wait_reports(before + 1)]
            self.assertEqual(nodes.count("iclose"), 1)
            self.assertNotIn("install", nodes)

    def test_after_success_close_button_and_alt_f4(self):
        for how in ("button", "alt+F4"):
            with self.subTest(how=how), Session("close_after_" + how.replace("+", "")) as s:
                s.start_installer()
                wnd = s.wait_wizard()
                wait_page(s, wnd, "welcome")
                wnd.click(*pages.centre(pages.INSTALL_BUTTON["welcome"]))
                wait_page(s, wnd, "finish", timeout=120)
                s.wait_reports(3)  # all three in: the exit below has no report to wait for
                time.sleep(0.5)
                launches = FullInstallation.wait_launches(self, s, 1)
                pressed = time.monotonic()
                if how == "button":
                    wnd.click(*pages.FINISH_CLOSE)
                else:
                    wnd.click(*pages.INERT)
                    wnd.key("alt+F4")
                self.assertTrue(screen.wait_until_gone(session_title(), timeout=10))
                gone_after = time.monotonic() - pressed
                self.assertEqual(s.wait_exit(10), 0)
                self.assertEqual(screen.visible_windows("info"), [], "no prompt after success")
                record_timing(f"after success, {how} to window gone", gone_after)
                if how == "button":
                    self.assertGreaterEqual(gone_after, 0.3)
                time.sleep(1)
                self.assertEqual(len(records.read_launches(s.install_dir("launches.log"))),
                                 len(launches), "the product is not started again")


class ExitDuringInstall(unittest.TestCase):
    def test_confirmed_exit_stops_the_worker(self):
        with Session("exit_during_install", pace_seconds=20) as s:
            s.start_installer()
            wnd = s.wait_wizard()
            wait_page(s, wnd, "welcome")
            s.wait_reports(1, timeout=15)
            wnd.click(*pages.centre(pages.INSTALL_BUTTON["welcome"]))
            early = pages.bar_fill(wait_page(s, wnd, "progress"))
            time.sleep(5)
            later = pages.bar_fill(wnd.shot(os.path.join(s.shots, "3-progress-download.png")))
            # 5 s into a 20 s download: a quarter of the download half of the bar.
            self.assertGreater(later, early + 30, "download progress reaches the bar")
            self.assertLess(later, 245, "the download fills at most half the bar")
            prompt = open_prompt_and_check(self, s, wnd, "alt+F4")
            clicked = time.monotonic()
            prompt.click(*pages.centre(pages.PROMPT_OK))
            self.assertEqual(s.wait_exit(10), 0, "the process ends while the download runs")
            record_timing("prompt OK during download to process end", time.monotonic() - clicked)
            time.sleep(2)
            self.assertEqual([e.fields["node"] for e in s.reports()],
                             ["inst", "install", "iclose"])
            self.assertIn("quit: the user confirmed the exit",
                          support_log(self, s, last="report iclose: HTTP 200"))
            self.assertFalse(os.path.exists(s.install_dir("Clipmorph.exe")))
            temp = s.prefix.user_dir("AppData", "Local", "Temp")
            self.assertFalse(os.path.exists(os.path.join(temp, "ZelClipmorph.zip")))


class ExitWhileTheServerIsSilent(unittest.TestCase):
    """The package server sent its headers and then nothing, so no data wakes the
    transfer; the user confirms the exit. The benchmark measures the other server
    behaviours and the unpack."""

    def test_wizard_goes_at_once_and_the_installer_can_start_again(self):
        t = quit_run.quit_during("silent-body")
        self.assertIsNotNone(t.gone, "the wizard stayed on the screen")
        self.assertIsNotNone(t.ended, "the process did not end")
        record_timing("prompt OK with a silent server to wizard gone", t.gone)
        record_timing("prompt OK with a silent server to process end", t.ended)
        self.assertLessEqual(t.gone, 0.2)
        self.assertLessEqual(t.ended, 1.0)
        self.assertEqual(t.exit_code, 0)
        self.assertEqual(t.nodes, ["inst", "install", "iclose"])
        self.assertFalse(t.package_left, "the stopped download is deleted")
        self.assertTrue(t.restarted, "started again a second after OK, it shows its wizard")


class DesktopShells(unittest.TestCase):
    """The desktop shell runs with the limited token (a UAC desktop) or with the
    full one (UAC off, or the built-in Administrator): either way the worker and
    the finish page's button start the product. A program of the user has aimed
    the Programs value of Shell Folders at the system folder: nothing lands under
    C:\\windows, while the desktop shortcut is made as usual."""

    def test_product_starts_and_shortcuts_stay_out_of_windows(self):
        for option in (None, "--elevated"):
            label = "elevated" if option else "limited"
            with self.subTest(shell=label), \
                    Session("desktop_shell_" + label, shell_option=option) as s:
                s.prefix.run(["wine", "reg", "add", SHELL_FOLDERS, "/v", "Programs", "/d",
                              "C:\\windows\\system32", "/f"])
                windows = s.prefix.drive_c("windows")
                before = product_traces(windows)
                s.start_installer()
                wnd = s.wait_wizard()
                wait_page(s, wnd, "welcome")
                wnd.click(*pages.centre(pages.INSTALL_BUTTON["welcome"]))
                wait_page(s, wnd, "finish", timeout=120)
                self.assertEqual(len(FullInstallation.wait_launches(self, s, 1)), 1,
                                 "the worker started the product")
                s.wait_reports(3)
                wnd.click(*pages.centre(pages.OPENMAIN))
                self.assertEqual(s.wait_exit(20), 0)
                self.assertEqual(len(FullInstallation.wait_launches(self, s, 2)), 2,
                                 "the finish page's button started it again")

                folders = s.prefix.reg_values(SHELL_FOLDERS)
                self.assertEqual(folders["Programs"][1].lower(), "c:\\windows\\system32",
                                 "the installer saw the redirected value")
                self.assertEqual(product_traces(windows), before)
                desktop = s.prefix.host_path(folders["Desktop"][1])
                self.assertTrue(os.path.isfile(os.path.join(desktop, "Vexaro.lnk")))
                self.assertEqual(package_leftovers(s), [])


def package_leftovers(s):
    """What a run left of the package (or its folder) in the user's temporary
    folder, which Wine 8 puts at C:\\users\\NAME\\Temp. The support logs are
    meant to stay."""
    found = []
    for temp in (s.prefix.user_dir("Temp"), s.prefix.user_dir("AppData", "Local", "Temp")):
        if os.path.isdir(temp):
            found += [name for name in os.listdir(temp)
                      if name.startswith("ZelClipmorph") and not name.endswith(".log")]
    return found


def product_traces(root):
    """Paths below `root` named after the product or ending in .lnk."""
    found = set()
    for folder, dirs, files in os.walk(root):
        for name in dirs + files:
            if "vexaro" in name.lower() or name.lower().endswith(".lnk"):
                found.add(os.path.join(folder, name))
    return found


def session_title():
    from session import WIZARD_TITLE
    return WIZARD_TITLE


class SecondInstance(unittest.TestCase):
    def test_second_instance_exits_at_once(self):
        with Session("second_instance") as s:
            s.start_installer()
            wnd = s.wait_wizard()
            wait_page(s, wnd, "welcome")
            code, seconds, output = s.run_second_instance()
            self.assertEqual(code, 0, output)
            record_timing("second instance run", seconds)
            self.assertEqual(len(screen.visible_windows(session_title())), 1)
            self.assertEqual(screen.visible_windows("info"), [])
            # Only the first instance logs: the second neither starts a log nor rotates it.
            self.assertTrue(support_log(self, s)[0].startswith("start: "))
            self.assertEqual(s.support_log(previous=True), (b"", []))


class FailedDownload(unittest.TestCase):
    def test_missing_package_ten_attempts_then_error(self):
        with Session("failed_download") as s:
            from session import PACKAGE_PATH
            s.package_server.files.clear()  # 404 for the package
            s.start_installer()
            wnd = s.wait_wizard()
            wait_page(s, wnd, "welcome")
            s.wait_reports(1, timeout=15)  # "inst" first, for a fixed order
            wnd.click(*pages.centre(pages.INSTALL_BUTTON["welcome"]))
            image = wait_page(s, wnd, "progress", shot_name="3-progress.png")
            events = s.wait_reports(3, timeout=60)
            self.assertEqual([e.fields["node"] for e in events], ["inst", "install", "error"])
            self.assertEqual(events[2].fields["fathernode"], "install")
            self.assertEqual(len([r for r in s.package_server.requests if r[1] == PACKAGE_PATH]),
                             10)
            log = support_log(self, s, events[0].fields["mac"], last="report error: HTTP 200")
            attempts = [line for line in log if line.startswith(
                f"download https://pkg.vexaro.test:18443{PACKAGE_PATH} (dns ")]
            self.assertEqual(len(attempts), 10, log)
            for line in attempts:
                self.assertIn("): HTTP 404, ", line)
            self.assertIn("outcome: failed, download, no usable package after every attempt", log)
            self.assertIn("report error: HTTP 200", log)
            time.sleep(0.5)
            image = wait_page(s, wnd, "progress", shot_name="3-progress-failed.png")
            ink = pages.ink_extent(image, pages.PROGRESS_MSG)
            self.assertIsNotNone(ink)
            self.assertGreater(ink[1] - ink[0], 210, "the longer failure text replaced the value")

    def test_retry_after_failure_installs_and_counts_each_attempt(self):
        # An installer name with characters that used to cut or corrupt the reports.
        with Session("retry", installer_name="Clipmorph_Web#1_7&8 +%.exe") as s:
            from session import PACKAGE_PATH
            package = dict(s.package_server.files)
            s.package_server.files.clear()  # 404 for the package and its signature
            s.start_installer()
            wnd = s.wait_wizard()
            wait_page(s, wnd, "welcome")
            s.wait_reports(1, timeout=15)
            wnd.click(*pages.centre(pages.INSTALL_BUTTON["welcome"]))
            events = s.wait_reports(3, timeout=60)
            self.assertEqual([e.fields["node"] for e in events], ["inst", "install", "error"])
            time.sleep(0.5)
            image = wait_page(s, wnd, "progress", shot_name="3-progress-retry.png")
            self.assertTrue(pages.button_shown(image, pages.RETRY_BUTTON), "retry button drawn")

            # Closing still asks first; cancelled, the page stays as it was.
            prompt = open_prompt_and_check(self, s, wnd, "alt+F4")
            prompt.click(*pages.centre(pages.PROMPT_CANCEL))
            self.assertTrue(screen.wait_until_gone("info"))

            s.package_server.files.update(package)
            wnd.click(*pages.centre(pages.RETRY_BUTTON))
            wait_page(s, wnd, "finish", timeout=120, shot_name="4-finish-after-retry.png")
            events = s.wait_reports(5, timeout=30)
            self.assertEqual([e.fields["node"] for e in events],
                             ["inst", "install", "error", "install", "succeed"])
            for event in events:
                self.assertTrue(event.sign_ok, event.raw_data)
                self.assertEqual(event.fields["pos"], "web#1")
                self.assertEqual(event.fields["bdvid"], "7&8 +%")
            self.assertEqual(len(s.package_requests()), 11)
            for name in PACKAGE_FILES:
                self.assertTrue(os.path.exists(s.install_dir(*name.split("/"))), name)

    def test_server_down_alt_f4_on_progress_page(self):
        with Session("server_down", package=False) as s:
            s.start_installer()
            wnd = s.wait_wizard()
            wait_page(s, wnd, "welcome")
            s.wait_reports(1, timeout=15)
            wnd.click(*pages.centre(pages.INSTALL_BUTTON["welcome"]))
            wait_page(s, wnd, "progress")
            prompt = open_prompt_and_check(self, s, wnd, "alt+F4")
            prompt.click(*pages.centre(pages.PROMPT_CANCEL))
            self.assertTrue(screen.wait_until_gone("info"))
            events = s.wait_reports(3, timeout=60)
            self.assertEqual([e.fields["node"] for e in events], ["inst", "install", "error"])
            wait_page(s, wnd, "progress")
            prompt = open_prompt_and_check(self, s, wnd, "alt+F4")
            prompt.click(*pages.centre(pages.PROMPT_OK))
            self.assertEqual(s.wait_exit(15), 0)
            self.assertEqual([e.fields["node"] for e in s.wait_reports(4)][-1], "iclose")


class UnicodeFolders(unittest.TestCase):
    """Install folders the code page 936 calls could not carry, read back with
    `wine reg query` (on a terminal, so that Wine prints every character)."""

    def install_and_check(self, s, wnd, button, windows_dir, host_dir):
        wnd.click(*pages.centre(pages.INSTALL_BUTTON[button]))
        wait_page(s, wnd, "finish", timeout=120)
        self.assertTrue(os.path.isfile(os.path.join(host_dir, "Clipmorph.exe")), host_dir)
        self.assertTrue(os.path.isfile(os.path.join(host_dir, "docs", "guide.txt")), host_dir)
        values = s.prefix.reg_values(UNINSTALL_KEY)
        self.assertEqual(values["UninstallString"], ("REG_SZ", f'"{windows_dir}uninst.exe"'))
        self.assertEqual(values["DisplayIcon"], ("REG_SZ", f"{windows_dir}Clipmorph.exe"))
        # The start report waits a second on a thread of its own, so a quick
        # install's "succeed" may come in before it.
        self.assertEqual(sorted(e.fields["node"] for e in s.wait_reports(3)),
                         ["inst", "install", "succeed"])

    def test_user_folder_outside_code_page_936(self):
        # Wine names the profile folder after $USER: C:\users\Łucja\AppData\...
        with Session("unicode_profile", installer_env={"USER": "Łucja"}) as s:
            s.prefix.add_user_profile("Łucja")
            s.start_installer()
            wnd = s.wait_wizard()
            wait_page(s, wnd, "welcome")
            windows_dir = "C:\\users\\Łucja\\AppData\\Roaming\\ZelClipmorph\\"
            self.install_and_check(s, wnd, "welcome", windows_dir,
                                   s.prefix.host_path(windows_dir))

    def test_folder_with_spaces_and_chinese_chosen_in_the_dialog(self):
        with Session("chosen_folder") as s:
            chosen = s.prefix.user_dir("Documents", "My Apps 视频")
            os.makedirs(chosen)
            s.start_installer()
            wnd = s.wait_wizard()
            wait_page(s, wnd, "welcome")
            wnd.click(*pages.CUSTOM_LINK)
            wait_page(s, wnd, "custom")
            wnd.click(*pages.centre(pages.SELPATH))
            # Wine's dialog ("Browse for Folder"): the title text, a tree rooted at
            # the desktop ("/", Documents, My Computer, Trash), a "Folder:" edit box
            # that follows the selected item's name, and Make New Folder, OK and
            # Cancel. The folder is picked in the tree by keyboard, as a user can.
            dialog = screen.wait_for_window("Browse for Folder", timeout=15)
            time.sleep(0.5)
            for letter in "doc":          # type-ahead: "Documents"
                dialog.key(letter)
            time.sleep(0.3)
            dialog.key("Right")           # expand it
            time.sleep(0.5)
            dialog.key("Down")            # its one folder, "My Apps 视频"
            time.sleep(0.3)
            dialog.shot(os.path.join(s.shots, "2-folder-dialog.png"))
            dialog.key("Return")
            self.assertTrue(screen.wait_until_gone("Browse for Folder"))
            wait_page(s, wnd, "custom", shot_name="2-custom-chosen.png")
            windows_dir = s.prefix.windows_path(chosen) + "\\ZelClipmorph\\"
            self.install_and_check(s, wnd, "custom", windows_dir,
                                   os.path.join(chosen, "ZelClipmorph"))


class ButtonFrames(unittest.TestCase):
    def test_install_button_normal_hot_and_pushed(self):
        frames = pages.skin_image("bt2.png")
        with Session("button_frames") as s:
            s.start_installer()
            wnd = s.wait_wizard()
            wnd.park_mouse()
            rect = pages.INSTALL_BUTTON["welcome"]
            image = wait_page(s, wnd, "welcome")
            self.assertEqual(pages.button_frame(image, rect, frames)[0], "normal")

            wnd.move_to(*pages.centre(rect))
            time.sleep(0.6)  # past the hot fade
            image = wnd.shot(os.path.join(s.shots, "1-welcome-hot.png"))
            frame, diff, scores = pages.button_frame(image, rect, frames)
            self.assertEqual(frame, "hot", scores)
            self.assertLessEqual(diff, 10, scores)

            wnd.mouse_down(*pages.centre(rect))
            time.sleep(0.4)
            image = wnd.shot(os.path.join(s.shots, "1-welcome-pushed.png"))
            frame, diff, scores = pages.button_frame(image, rect, frames)
            # Released away from the button: no click.
            wnd.park_mouse()
            wnd.mouse_up()
            self.assertEqual(frame, "pushed", scores)
            self.assertLessEqual(diff, 10, scores)
            stays_on(self, wnd, "welcome", 0.5)


from planted_dlls import PlantedDlls  # noqa: E402,F401  (a scenario of its own file)
from full_disk import FullDisk  # noqa: E402,F401  (a scenario of its own file)


if __name__ == "__main__":
    unittest.main()
