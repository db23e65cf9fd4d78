"""A confirmed quit while the package server misbehaves, or while a large package
unpacks: how soon the wizard leaves the screen and the process ends after OK,
and whether the installer, started again a second after OK, shows its wizard."""
import os
import shutil
import subprocess
import threading
import time

import pages
import screen
from paced_server import SilentBodyPackageServer, TricklePackageServer
from session import PACKAGE_PATH, WIZARD_TITLE, Session, installer_exe
from test_http_server import SilentHandshakeServer

# Behaviour name -> (package server class or None for the plain one, what it does).
BEHAVIOURS = {
    "trickle": (TricklePackageServer, "16 KB every 50 ms"),
    "silent-body": (SilentBodyPackageServer, "headers, then nothing"),
    "silent-tls": (SilentHandshakeServer, "TCP accepted, TLS handshake never answered"),
    "unpack": (None, "unpacking a 2,000-entry package"),
}


class QuitTiming:
    def __init__(self, gone, ended, exit_code, nodes, package_left, restarted):
        self.gone = gone            # seconds from OK until no wizard or prompt is mapped
        self.ended = ended          # seconds from OK until the process has ended
        self.exit_code = exit_code
        self.nodes = nodes          # report nodes received before the restart
        self.package_left = package_left  # the download is still in the temporary folder
        self.restarted = restarted  # started again 1 s after OK: its wizard came up


class UnmapWatch:
    """Notes the moment an X window is unmapped or destroyed, as the X server
    reports it (a search by title every few milliseconds would cost more than
    what it measures on a busy machine)."""

    def __init__(self, wid):
        self.at = None
        self._proc = subprocess.Popen(["stdbuf", "-oL", "xev", "-id", str(wid), "-event",
                                       "structure"], stdout=subprocess.PIPE,
                                      stderr=subprocess.DEVNULL, text=True)
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self._proc.stdout:
            if self.at is None and line.startswith(("UnmapNotify", "DestroyNotify")):
                self.at = time.monotonic()

    def stop(self):
        self._proc.kill()
        self._proc.wait()


def _click_at_once(wnd, point):
    """Clicks `point` of `wnd` through an xdotool that already runs (starting one
    takes a tenth of a second on a busy machine); returns the moment the click was
    handed to it and the process, to be closed by the caller."""
    wnd.move_to(*point)
    tool = subprocess.Popen(["xdotool", "-"], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                            text=True, bufsize=1)
    tool.stdin.write("getmouselocation\n")
    tool.stdout.readline()  # running and connected
    at = time.monotonic()
    tool.stdin.write("click 1\n")
    tool.stdin.flush()
    return at, tool


def _file_count(folder):
    return sum(len(files) for _, _, files in os.walk(folder))


def _wait_until(condition, timeout, what):
    deadline = time.monotonic() + timeout
    while not condition():
        if time.monotonic() > deadline:
            raise TimeoutError(what)
        time.sleep(0.02)


def quit_during(behaviour, package=None, limit=10.0):
    """Runs the installer into `behaviour` (a key of BEHAVIOURS; "unpack" serves
    `package`, a signed package of many entries), confirms the exit prompt, and
    returns a QuitTiming."""
    server_class, _ = BEHAVIOURS[behaviour]
    # Six threads unpack the package in half a second: a pause after each entry
    # (test build) keeps the unpack going while the prompt is answered.
    pause = {"VX_TEST_STAGE_PAUSE_MS": "5"} if behaviour == "unpack" else None
    with Session("quit_" + behaviour, package_server_class=server_class,
                 installer_env=pause) as s:
        if package:
            s.package_server.add_file(PACKAGE_PATH, package)
            s.package_server.add_file(PACKAGE_PATH + ".sig", package + ".sig")
        s.start_installer()
        wnd = s.wait_wizard()
        _wait_until(lambda: pages.identify(wnd.shot()) == "welcome", 60, "no welcome page")
        s.wait_reports(1, timeout=15)
        wnd.click(*pages.centre(pages.INSTALL_BUTTON["welcome"]))
        _wait_until(lambda: pages.identify(wnd.shot()) == "progress", 30, "no progress page")
        # The prompt opens first; the run goes on behind it until OK.
        wnd.click(*pages.INERT)
        wnd.key("alt+F4")
        prompt = s.wait_prompt()
        time.sleep(0.3)
        if behaviour == "unpack":
            _wait_until(lambda: _file_count(s.install_dir()) >= 100, 300, "no unpack seen")
        elif behaviour == "silent-tls":
            _wait_until(lambda: s.package_server.connections >= 1, 30, "no connection")
            time.sleep(1.5)  # well into the handshake that never ends
        else:
            _wait_until(lambda: s.package_requests(), 30, "no package request")
            time.sleep(1.5)  # well into the transfer

        watches = [UnmapWatch(wnd.wid), UnmapWatch(prompt.wid)]
        time.sleep(0.3)  # both watching
        clicked, tool = _click_at_once(prompt, pages.centre(pages.PROMPT_OK))
        ended = None
        while time.monotonic() - clicked < limit:
            if s.installer.poll() is not None:
                ended = time.monotonic() - clicked
                break
            time.sleep(0.005)
        tool.stdin.close()
        tool.wait()
        for watch in watches:
            watch.stop()
        unmapped = [watch.at for watch in watches]
        gone = None if None in unmapped else max(unmapped) - clicked
        if gone is not None and screen.visible_windows(WIZARD_TITLE):
            gone = None  # unmapped, then shown again
        time.sleep(0.3)  # a late report would show here
        nodes = s.nodes()
        temp = s.prefix.user_dir("AppData", "Local", "Temp")
        package_left = os.path.exists(os.path.join(temp, "ZelClipmorph.zip"))

        time.sleep(max(0.0, 1.0 - (time.monotonic() - clicked)))
        restarted = False
        if gone is not None:  # else the old wizard would be taken for the new one
            exe = os.path.join(s.work, "again_" + s.installer_name)
            shutil.copyfile(installer_exe(), exe)
            again = s.prefix.popen(exe)
            try:
                screen.wait_for_window(WIZARD_TITLE, timeout=60)
                restarted = again.poll() is None
            except TimeoutError:
                pass
            finally:
                if again.poll() is None:
                    again.kill()
                    again.wait()
        return QuitTiming(gone, ended, s.installer.returncode, nodes, package_left, restarted)
