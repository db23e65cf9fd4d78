"""One run of the real installer under Wine: a private prefix, the loopback
package server and statistics endpoint, the desktop-shell stand-in, the
installer process and its windows."""
import errno
import fcntl
import os
import shutil
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import prefix as prefix_mod  # noqa: E402
import screen  # noqa: E402

SOURCE_DIR = prefix_mod.SOURCE_DIR
sys.path.insert(0, os.path.join(SOURCE_DIR, "tests", "servers"))
sys.path.insert(0, os.path.join(SOURCE_DIR, "tests", "harness"))
from loopback_hosts import ensure_loopback_hosts  # noqa: E402

WIZARD_TITLE = "Vexaro -安装程序"
PROMPT_TITLE = "info"
PACKAGE_PATH = "/dl/clipmorph/package.zip"
PACKAGE_PORT = 18443
STATS_PORT = 18444
INSTALL_NAME = "ZelClipmorph"
UNINSTALL_KEY = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\ZelClipmorph"
MAKER_KEY = r"HKCU\Software\ZELQRN"


def build_dir():
    return os.environ.get("VX_BUILD_DIR") or os.path.join(SOURCE_DIR, "build", "x86_64")


def installer_exe():
    return os.path.join(build_dir(), "app", "VexaroSetup.exe")


def sample_package():
    return os.path.join(build_dir(), "tests", "ui", "product", "package.zip")


def template_dir():
    return os.path.join(build_dir(), "ui-e2e", "template-prefix")


def ensure_template():
    path = template_dir()
    if not prefix_mod.template_ready(path):
        prefix_mod.make_template(path, build_dir())
    ensure_loopback_hosts(path)  # templates made before the loopback host names
    return path


class Session:
    """Use as a context manager; everything started is stopped on exit."""

    def __init__(self, name, package=True, stats=True, installer_name="VexaroSetup.exe",
                 work_root=None, fresh_prefix=True, pace_seconds=0, installer_env=None,
                 shell_option=None, package_server_class=None):
        self.name = name
        self.work = os.path.join(work_root or os.path.join(build_dir(), "ui-e2e"), name)
        self.shots = os.path.join(self.work, "shots")
        self.want_package = package
        self.want_stats = stats  # True, "silent" (never answers) or False (port closed)
        self.installer_name = installer_name
        self.fresh_prefix = fresh_prefix
        self.pace_seconds = pace_seconds
        self.installer_env = installer_env  # extra environment of the installer process
        # None: a shell with the limited token, as on a UAC desktop; "--elevated":
        # one with the full token, as without UAC or as the built-in Administrator.
        self.shell_option = shell_option
        # A server class taking the port, for a package server that misbehaves.
        self.package_server_class = package_server_class
        self.prefix = None
        self.package_server = None
        self.stats_server = None
        self.shell = None
        self.installer = None
        self.started_at = None
        self._shell_stop = os.path.join(self.work, "shell.stop")

    # --- set-up and tear-down ------------------------------------------------
    def __enter__(self):
        os.makedirs(self.shots, exist_ok=True)
        prefix_path = os.path.join(self.work, "prefix")
        if self.fresh_prefix or not os.path.exists(prefix_path):
            self.prefix = prefix_mod.Prefix.clone(ensure_template(), prefix_path)
        else:
            self.prefix = prefix_mod.Prefix(prefix_path)
        self._ports_lock = PortsLock()
        while True:
            try:
                if self.want_package:
                    self.start_package_server()
                if self.want_stats:
                    self.stats_server = start_stats_server(silent=self.want_stats == "silent")
                break
            except PortsBusy:
                # Never hold one port while waiting for the other.
                self.stop_package_server()
                time.sleep(1)
        self.start_shell()
        return self

    def __exit__(self, *exc):
        self.stop()

    def stop(self):
        if self.prefix:
            open(self._shell_stop, "w").close()
            self.prefix.kill()
        for proc in (self.installer, self.shell):
            if proc and proc.poll() is None:
                proc.kill()
                proc.wait()
        self.stop_package_server()
        if self.stats_server:
            self.stats_server.stop()
            self.stats_server = None
        if getattr(self, "_ports_lock", None):
            self._ports_lock.release()
            self._ports_lock = None

    def start_package_server(self):
        if self.package_server_class:
            self.package_server = bind_when_free(lambda: self.package_server_class(PACKAGE_PORT))
        elif self.pace_seconds:
            from paced_server import PacedPackageServer
            self.package_server = bind_when_free(
                lambda: PacedPackageServer(PACKAGE_PORT, self.pace_seconds))
        else:
            from test_http_server import TestHttpServer
            self.package_server = bind_when_free(lambda: TestHttpServer(port=PACKAGE_PORT))
        self.package_server.add_file(PACKAGE_PATH, sample_package())
        self.package_server.add_file(PACKAGE_PATH + ".sig", sample_package() + ".sig")

    def stop_package_server(self):
        if self.package_server:
            self.package_server.stop()
            self.package_server = None

    def start_shell(self, timeout=60):
        """Starts the shell stand-in and waits until it is the shell.

        Under Wine the first window of a fresh prefix session also starts the
        desktop process. When the installer's first window raced the shell's
        for it, both lost their windows now and then: the shell ended with an
        error and the installer idled with no window at all. So the installer
        starts only once the shell is in place."""
        ready = self._shell_stop + ".ready"
        for path in (self._shell_stop, ready):
            if os.path.exists(path):
                os.remove(path)
        shell = os.path.join(build_dir(), "tests", "harness", "shell_window.exe")
        args = [self.prefix.windows_path(self._shell_stop)]
        if self.shell_option:
            args.append(self.shell_option)
        self.shell = self.prefix.popen(shell, args)
        deadline = time.monotonic() + timeout
        retries = 2
        while not os.path.exists(ready):
            if self.shell.poll() is not None:
                # 1: the system refused the shell window. The previous test's
                # shell window can outlive its process for a moment, and the
                # system takes only one shell: try again once it is gone.
                if self.shell.returncode == 1 and retries > 0:
                    retries -= 1
                    time.sleep(0.5)
                    self.shell = self.prefix.popen(shell, args)
                    continue
                raise RuntimeError(f"the shell stand-in ended with {self.shell.returncode}")
            if time.monotonic() > deadline:
                raise TimeoutError(f"the shell stand-in was not the shell after {timeout} s")
            time.sleep(0.05)

    # --- the installer -----------------------------------------------------
    def start_installer(self):
        """Starts the installer (copied under its run name) and returns the process."""
        exe = os.path.join(self.work, self.installer_name)
        shutil.copyfile(installer_exe(), exe)
        # Its console output (libcurl's trace) goes to a log beside it.
        log = open(os.path.join(self.work, "installer.log"), "ab")
        self.started_at = time.monotonic()
        self.installer = self.prefix.popen(exe, extra_env=self.installer_env, stdout=log,
                                           stderr=subprocess.STDOUT)
        log.close()
        return self.installer

    def run_second_instance(self, timeout=30):
        """Runs another installer process to its end; returns (exit code, seconds,
        what it and Wine printed)."""
        exe = os.path.join(self.work, "second_" + self.installer_name)
        shutil.copyfile(installer_exe(), exe)
        started = time.monotonic()
        proc = self.prefix.popen(exe, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        output, _ = proc.communicate(timeout=timeout)
        return proc.returncode, time.monotonic() - started, output.decode(errors="replace")

    def wait_wizard(self, timeout=60):
        try:
            return screen.wait_for_window(WIZARD_TITLE, timeout=timeout)
        except TimeoutError as error:
            running = self.installer is not None and self.installer.poll() is None
            # Say what the screen and the process looked like: a start-up that
            # never showed its window is otherwise hard to tell apart.
            state = "running" if running else (
                f"exited with {self.installer.returncode}" if self.installer else "not started")
            detail = (f"{error}; installer {state}; windows on screen: "
                      f"{screen.visible_titles()}")
            if not running:
                raise TimeoutError(detail) from None
            detail += (f"; X windows with that title, mapped or not: "
                       f"{len(screen.windows_named(WIZARD_TITLE))}; "
                       f"reports: {[(e.fields or {}).get('node') for e in self.reports()]}")
            raise TimeoutError(f"{detail}; threads in {self.save_backtraces()}") from None

    def save_backtraces(self):
        """Every thread of the prefix's programs, as winedbg shows them; returns the file."""
        path = os.path.join(self.work, "hang-backtraces.txt")
        try:
            result = subprocess.run(["winedbg", "--command", "bt all"], env=self.prefix.env(),
                                    capture_output=True, text=True, timeout=60)
            text = result.stdout + result.stderr
        except subprocess.TimeoutExpired:
            text = "winedbg did not answer within 60 s\n"
        with open(path, "w") as out:
            out.write(text)
        # The installer's own threads, for a CI log that keeps nothing else.
        ours = [block for block in text.split("\nBacktracing for ")
                if self.installer_name.lower() in block.splitlines()[0].lower()] if text else []
        if ours:
            print("\n".join("Backtracing for " + block for block in ours)[:20000], file=sys.stderr)
        return path

    def wait_prompt(self, timeout=10):
        return screen.wait_for_window(PROMPT_TITLE, timeout=timeout)

    def wait_exit(self, timeout=30):
        """Waits for the installer process; returns its exit code or None."""
        try:
            return self.installer.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            return None

    # --- what the run left behind ----------------------------------------------
    def roaming_dir(self, *parts):
        return self.prefix.user_dir("AppData", "Roaming", *parts)

    def install_dir(self, *parts):
        return self.roaming_dir(INSTALL_NAME, *parts)

    def reports(self):
        """Reports received so far, in arrival order (stats_server.Event)."""
        return self.stats_server.events() if self.stats_server else []

    def wait_reports(self, count, timeout=30):
        return self.stats_server.wait_for(count, timeout) if self.stats_server else []

    def support_log(self, previous=False):
        """The installer's support log in the temporary folder (or the one it kept
        from the run before): its raw bytes and its lines without their time
        stamps (b"" and [] when there is none)."""
        # Wine's %TEMP% is the profile's Temp folder (Windows': AppData\Local\Temp).
        name = INSTALL_NAME + ("-setup.1.log" if previous else "-setup.log")
        found = [path for path in (self.prefix.user_dir(*parts, name)
                                   for parts in (("Temp",), ("AppData", "Local", "Temp")))
                 if os.path.exists(path)]
        if not found:
            return b"", []
        path = found[0]
        with open(path, "rb") as f:
            data = f.read()
        return data, [line[24:] for line in data.decode("utf-8").split("\r\n") if line]

    def nodes(self):
        return [(e.fields or {}).get("node") for e in self.reports()]

    def package_requests(self):
        if not self.package_server:
            return []
        return [r for r in self.package_server.requests if r[1] == PACKAGE_PATH]


class PortsBusy(Exception):
    pass


class PortsLock:
    """The installer's servers have fixed ports (they are built in), so every run
    on this machine that serves them takes this lock first: the scenarios, the
    demo and the other tests that use Session wait for each other."""

    PATH = "/tmp/vexaro-loopback-ports.lock"

    def __init__(self, timeout=1800):
        self._file = open(self.PATH, "a")
        deadline = time.monotonic() + timeout
        while True:
            try:
                fcntl.flock(self._file, fcntl.LOCK_EX | fcntl.LOCK_NB)
                return
            except BlockingIOError:
                if time.monotonic() > deadline:
                    raise TimeoutError("the loopback ports stayed busy")
                time.sleep(0.5)

    def release(self):
        fcntl.flock(self._file, fcntl.LOCK_UN)
        self._file.close()


_BUSY_SINCE = {}


def bind_when_free(make_server, timeout=900):
    """Starts a server on its fixed port; PortsBusy while a program that does not
    take PortsLock holds it (for at most `timeout` seconds in all)."""
    try:
        server = make_server().start()
        _BUSY_SINCE.clear()
        return server
    except OSError as error:
        if error.errno != errno.EADDRINUSE:
            raise
        first = _BUSY_SINCE.setdefault("since", time.monotonic())
        if time.monotonic() - first > timeout:
            raise
        raise PortsBusy() from error


def start_stats_server(silent=False):
    """The project's statistics double on its fixed loopback port (`silent`: it
    takes each report and never answers)."""
    from stats_server import StatsServer
    return bind_when_free(lambda: StatsServer(port=STATS_PORT, silent=silent))


FIELDS_SHOWN = ("node", "fathernode", "appid", "mac", "appver", "time", "pos", "bdvid", "sign")
