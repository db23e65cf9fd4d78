"""The signed installer started from a downloads folder that also holds a DLL
under the name of every DLL outside Windows' KnownDLLs list that a full run
loads, each set native-first (as Windows treats such names): the licence text
shows, the installation completes and none of the planted DLLs is loaded. The same run is traced
(WINEDEBUG=+loaddll,+module): no DLL is searched for with the downloads folder
in its search path, except KnownDLLs, which Windows never takes from there."""
import os
import re
import shutil
import subprocess
import sys
import time
import unittest

import pages
from session import Session, build_dir, installer_exe

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "app"))
import code_signing  # noqa: E402
from check_binary import KNOWN_DLLS  # noqa: E402

# Measured with WINEDEBUG=+loaddll over a full run (welcome page to finish page,
# the licence page's rich edit added): every DLL the installer's process loads,
# without the KnownDLLs (Windows never takes those from a program's folder) and
# without the ones only Wine's own DLLs load (win32u, ucrtbase, zlib1, combase's
# actxprxy, windowscodecs behind Wine's GDI+, propsys behind Wine's shell32,
# kerberos, msv1_0 and netapi32 behind Wine's secur32, version behind Wine's
# user32). rsaenh is left out too: Wine's advapi32 loads it by its full path.
# So is crypt32: the first to load it is Wine's secur32 (Windows' does not import
# it), through a delay import that Wine resolves with its own default search path
# ("in (null)" in the trace), program folder first, whatever the program set.
PLANTED = [
    "bcrypt", "comctl32", "cryptnet", "dnsapi", "gdiplus", "iphlpapi", "msimg32", "riched20",
    "schannel", "secur32", "uxtheme",
]

# The loader's trace of a search: the name, then the search path ("(null)", the
# imports of Wine's own DLLs, shows none).
SEARCH = re.compile(r'load_dll looking for L"([^"]+)" in L"([^"]*)"')


def searched_in(trace, folder):
    """Names looked for with FOLDER in the search path (names with a path of
    their own are not searched for)."""
    folder = folder.lower().rstrip("\\")
    found = set()
    for name, path in SEARCH.findall(trace):
        name, path = name.replace("\\\\", "\\").lower(), path.replace("\\\\", "\\").lower()
        if "\\" not in name and folder in (p.rstrip("\\") for p in path.split(";")):
            found.add(name)
    return found


class PlantedDlls(unittest.TestCase):
    def test_signed_installer_loads_nothing_from_its_folder(self):
        with Session("planted_dlls", installer_name="VexaroSetup.exe") as s:
            downloads = os.path.join(s.work, "Downloads")
            shutil.rmtree(downloads, ignore_errors=True)
            os.makedirs(downloads)
            exe = os.path.join(downloads, "VexaroSetup.exe")
            shutil.copyfile(installer_exe(), exe)
            _, cert, key = code_signing.make_certificate(os.path.join(s.work, "signing"))
            code_signing.sign(exe, cert, key)
            planted = os.path.join(build_dir(), "tests", "sys", "planted_dll.dll")
            for name in PLANTED:
                shutil.copyfile(planted, os.path.join(downloads, name + ".dll"))

            overrides = ";".join(f"{name}=n,b" for name in PLANTED)
            env = s.prefix.env({
                "WINEDLLOVERRIDES": f"mscoree,mshtml=;winemenubuilder.exe=d;{overrides}",
                "WINEDEBUG": "+loaddll,+module"})
            log_path = os.path.join(s.work, "installer.log")
            log = open(log_path, "wb")
            s.started_at = time.monotonic()
            s.installer = subprocess.Popen(["wine", exe], env=env, cwd=downloads,
                                           start_new_session=True, stdout=log,
                                           stderr=subprocess.STDOUT)
            log.close()
            wnd = s.wait_wizard()
            deadline = time.monotonic() + 30
            while pages.identify(wnd.shot()) != "welcome" and time.monotonic() < deadline:
                time.sleep(0.1)
            s.wait_reports(1, timeout=15)
            # The licence page loads the rich edit's DLL; its text shows it is the real one.
            wnd.click(*pages.LICENCE_LINK)
            deadline = time.monotonic() + 30
            while pages.identify(wnd.shot()) != "licence" and time.monotonic() < deadline:
                time.sleep(0.1)
            self.assertIsNotNone(pages.ink_extent(wnd.shot(), pages.LICENCE_BOX),
                                 "the licence text is drawn")
            wnd.click(*pages.centre(pages.INSTALL_BUTTON["licence"]))
            deadline = time.monotonic() + 120
            while pages.identify(wnd.shot()) != "finish" and time.monotonic() < deadline:
                time.sleep(0.2)
            self.assertEqual(pages.identify(wnd.shot()), "finish")
            self.assertTrue(os.path.isfile(s.install_dir("Clipmorph.exe")))
            loaded = sorted(n for n in os.listdir(downloads) if n.endswith(".loaded"))
            self.assertEqual(loaded, [], "planted DLLs were loaded")
            with open(log_path, encoding="utf-8", errors="replace") as f:
                searched = searched_in(f.read(), s.prefix.windows_path(downloads))
            self.assertEqual(sorted(searched - KNOWN_DLLS), [],
                             "searched for with the downloads folder first (installer.log)")
