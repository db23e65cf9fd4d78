"""A private Wine prefix per scenario, cloned from a template that has the
Chinese font substitute and the test CA, so runs never see each other's
registry, files, mutex or wineserver."""
import fcntl
import os
import pty
import re
import shutil
import struct
import subprocess
import termios
import time

SOURCE_DIR = os.environ.get("VX_SOURCE_DIR") or os.path.abspath(
    os.path.join(os.path.dirname(__file__), "..", "..", ".."))


X11_DRIVER_KEY = r"HKCU\Software\Wine\X11 Driver"


def _base_env():
    env = dict(os.environ)
    # No Mono/Gecko prompts, and no menu entries or file associations written
    # into the host's home when the installer creates its shortcuts.
    env.update(WINEARCH="win64", WINEDEBUG=env.get("WINEDEBUG", "-all"),
               WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d")
    return env


def make_template(path, build_dir):
    """Creates the template prefix at `path` with the project's own set-up script."""
    os.makedirs(os.path.dirname(path), exist_ok=True)
    env = _base_env()
    env.update(VX_WINEPREFIX=path, VX_BUILD=build_dir)
    subprocess.run(["bash", os.path.join(SOURCE_DIR, "scripts", "wine-prefix.sh"), "create"],
                   env=env, check=True, stdout=subprocess.DEVNULL)
    user_reg = os.path.join(path, "user.reg")
    if not os.path.exists(user_reg) or "SystemCertificates" not in open(user_reg).read():
        raise RuntimeError(f"prefix set-up did not make {path} with the test CA trusted")
    # No window manager on the virtual display: unmanaged windows, so that Wine
    # does not wait (2 s) for a manager to withdraw each window it destroys.
    env["WINEPREFIX"] = path
    subprocess.run(["wine", "reg", "add", X11_DRIVER_KEY, "/v", "Managed", "/d", "N", "/f"],
                   env=env, check=True, capture_output=True)
    subprocess.run(["wineserver", "-w"], env=env, check=True)
    detach_host_folders(path)
    with open(os.path.join(path, ".vx-template"), "w") as stamp:
        stamp.write("ok\n")


def detach_host_folders(path):
    """Wine links Desktop, Documents... to the host user's folders; the runs
    put shortcuts there, so each becomes a folder of the prefix's own."""
    users = os.path.join(path, "drive_c", "users")
    for user in os.listdir(users):
        user_dir = os.path.join(users, user)
        for name in os.listdir(user_dir):
            folder = os.path.join(user_dir, name)
            if os.path.islink(folder):
                os.remove(folder)
                os.makedirs(folder)


def template_ready(path):
    return os.path.exists(os.path.join(path, ".vx-template"))


class Prefix:
    def __init__(self, path):
        self.path = path

    @classmethod
    def clone(cls, template, path):
        if os.path.exists(path):
            cls(path).kill()
            shutil.rmtree(path)
        # The system files are shared as hard links (nothing writes them in
        # place); the registry files and the user folders are real copies.
        shutil.copytree(template, path, symlinks=True, copy_function=os.link,
                        ignore=shutil.ignore_patterns("*.reg", "users"))
        for name in os.listdir(template):
            if name.endswith(".reg"):
                shutil.copy2(os.path.join(template, name), os.path.join(path, name))
        shutil.copytree(os.path.join(template, "drive_c", "users"),
                        os.path.join(path, "drive_c", "users"), symlinks=True)
        return cls(path)

    def env(self, extra=None):
        env = _base_env()
        env["WINEPREFIX"] = self.path
        if extra:
            env.update(extra)
        return env

    def popen(self, program, args=(), extra_env=None, **kwargs):
        return subprocess.Popen(["wine", program, *args], env=self.env(extra_env),
                                start_new_session=True, **kwargs)

    def run(self, args, check=True):
        return subprocess.run(args, env=self.env(), capture_output=True, check=check)

    def drive_c(self, *parts):
        return os.path.join(self.path, "drive_c", *parts)

    def user_dir(self, *parts):
        users = self.drive_c("users")
        name = next(n for n in sorted(os.listdir(users)) if n not in ("Public", "Default"))
        return os.path.join(users, name, *parts)

    def add_user_profile(self, name):
        """The profile folders of another user, as Windows makes them from a template
        profile at the first logon. Wine makes them only for the user that created
        the prefix; for any other $USER it makes a few on demand, and its revocation
        cache (cryptnet) crashes the program when AppData\\LocalLow is missing."""
        source = self.user_dir()
        target = self.drive_c("users", name)
        for folder, _, _ in os.walk(source):
            os.makedirs(os.path.join(target, os.path.relpath(folder, source)), exist_ok=True)

    def windows_path(self, host_path):
        """C: is the prefix's drive_c, Z: the host's root (as Wine maps them)."""
        host_path = os.path.abspath(host_path)
        drive_c = self.drive_c()
        if host_path == drive_c or host_path.startswith(drive_c + os.sep):
            return "C:" + (host_path[len(drive_c):] or "\\").replace("/", "\\")
        return "Z:" + host_path.replace("/", "\\")

    def host_path(self, windows_path):
        drive, rest = windows_path[:2].upper(), windows_path[2:].replace("\\", "/")
        if drive == "C:":
            return self.drive_c() + rest
        if drive == "Z:":
            return rest
        raise ValueError(windows_path)

    def run_in_terminal(self, args):
        """Runs a Wine console program on a pseudo-terminal: Wine then writes its
        text as UTF-8, where a pipe gets the OEM code page ("视频" became "??").
        Returns (exit code, text without the terminal's cursor codes)."""
        pid, fd = pty.fork()
        if pid == 0:
            # Wide enough that no value is wrapped (Wine redraws wrapped lines).
            fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", 50, 4000, 0, 0))
            os.execvpe(args[0], args, self.env())
        out = b""
        while True:
            try:
                chunk = os.read(fd, 4096)
            except OSError:
                break
            if not chunk:
                break
            out += chunk
        os.close(fd)
        _, status = os.waitpid(pid, 0)
        text = re.sub(rb"\x1b\[[0-9;?]*[A-Za-z]", b"", out).decode("utf-8", "replace")
        return os.waitstatus_to_exitcode(status), text

    def reg_values(self, key):
        """Values of one registry key as {name: (type, data)}; None when it is missing."""
        code, text = self.run_in_terminal(["wine", "reg", "query", key])
        if code != 0:
            return None
        values = {}
        for line in text.splitlines():
            parts = line.strip().split(None, 2) if line.startswith("    ") else None
            if parts and len(parts) >= 2 and parts[1].startswith("REG_"):
                values[parts[0]] = (parts[1], parts[2] if len(parts) > 2 else "")
        return values

    def wait_idle(self, timeout=30):
        """Waits until every program of the prefix has ended."""
        try:
            subprocess.run(["wineserver", "-w"], env=self.env(), timeout=timeout)
            return True
        except subprocess.TimeoutExpired:
            return False

    def set_managed_windows(self, managed):
        """Managed windows suit a display with a window manager (the user's)."""
        self.run(["wine", "reg", "add", X11_DRIVER_KEY, "/v", "Managed", "/d",
                  "Y" if managed else "N", "/f"])

    def kill(self):
        """Ends every program of this prefix (and only of this prefix)."""
        subprocess.run(["wineserver", "-k"], env=self.env(), capture_output=True)
        time.sleep(0.2)
