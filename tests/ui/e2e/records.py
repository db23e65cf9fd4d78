"""Reading what an installation left in the prefix: shortcut files, main.ini,
the launch log of the sample product."""
import configparser
import subprocess


def read_ini(path):
    """main.ini as {section: {key: value}}, whatever encoding the profile writer chose."""
    raw = open(path, "rb").read()
    if raw.startswith(b"\xff\xfe"):
        text = raw[2:].decode("utf-16-le")
    elif raw.startswith(b"\xef\xbb\xbf"):
        text = raw[3:].decode("utf-8")
    else:
        text = raw.decode("gbk", "replace")
    parser = configparser.ConfigParser(strict=False, interpolation=None)
    parser.optionxform = str  # keys keep their case
    parser.read_string(text)
    return {section: dict(parser[section]) for section in parser.sections()}


def read_shortcut(path):
    """Target and working folder of a .lnk file, as lnkinfo reads them."""
    out = subprocess.run(["lnkinfo", path], capture_output=True, text=True, check=True).stdout
    found = {}
    for line in out.splitlines():
        name, sep, value = line.partition(":")
        if not sep:
            continue
        name = name.strip().lower()
        if name in ("local path", "working directory", "relative path", "command line arguments"):
            found.setdefault(name, value.strip())
    return found


def read_launches(path):
    """Lines of the sample product's launch log as dicts (cmdline, cwd, elevated)."""
    try:
        text = open(path, encoding="utf-8").read()
    except FileNotFoundError:
        return []
    launches = []
    for line in text.splitlines():
        fields = dict(part.split("=", 1) for part in line.split("\t") if "=" in part)
        launches.append(fields)
    return launches
