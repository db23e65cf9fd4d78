#!/usr/bin/env python3
"""The loopback host names of every build that runs here, written into a Wine
prefix's hosts file (c-ares and Wine's resolver read it), so that HTTPS tests
can name a host that their certificates name while every address stays
127.0.0.1 and no name reaches the machine's resolver.

Usage: loopback_hosts.py PREFIX   (or import ensure_loopback_hosts)
"""
import os
import sys

# proxied.vexaro.test is the host the proxy tests send through a proxy (and,
# without one, straight to 127.0.0.1); no other test uses it.
LOOPBACK_HOSTS = ("pkg.vexaro.test", "stats.vexaro.test", "proxied.vexaro.test")


def hosts_file(prefix):
    return os.path.join(prefix, "drive_c", "windows", "system32", "drivers", "etc", "hosts")


def ensure_loopback_hosts(prefix=None):
    """Adds the missing names; False when the prefix has no Windows folder yet."""
    prefix = prefix or os.environ.get("WINEPREFIX") or os.path.expanduser("~/.wine")
    path = hosts_file(prefix)
    if not os.path.isdir(os.path.join(prefix, "drive_c", "windows", "system32")):
        return False
    text = open(path, encoding="latin-1").read() if os.path.exists(path) else ""
    known = {word for line in text.splitlines() for word in line.split("#")[0].split()[1:]}
    missing = [name for name in LOOPBACK_HOSTS if name not in known]
    if missing:
        if text and not text.endswith("\n"):
            text += "\n"
        text += "".join(f"127.0.0.1 {name}\n" for name in missing)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        # A new file, never a write in place: cloned prefixes share the template's
        # system files as hard links.
        with open(path + ".new", "w", encoding="latin-1", newline="\r\n") as f:
            f.write(text)
        os.replace(path + ".new", path)
    return True


if __name__ == "__main__":
    sys.exit(0 if ensure_loopback_hosts(sys.argv[1] if len(sys.argv) > 1 else None) else 1)
