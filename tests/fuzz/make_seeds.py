"""Seed corpora for the fuzz targets, one folder per target, from the real skin
layouts, the install tests' packages and the hostile-name tables.

Usage: make_seeds.py OUT_DIR
"""
import hashlib
import os
import re
import sys
import tempfile
import xml.etree.ElementTree as ET
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "tests", "install"))
import packages  # noqa: E402

# Names a package must never place outside the install folder or under a name
# Windows reads differently (streams, devices, trailing dots, short names).
HOSTILE_NAMES = list(dict.fromkeys(list(packages.HOSTILE_NAMES) + [
    "a.txt:evil", "dir/file.txt::$DATA", "CON", "nul.txt", "COM1", "lpt9.log", "aux/x.txt",
    "name.", "name ", "dir./x", "CLIPMO~1.EXE", "docs/READ~12.TXT", "a\x01b.txt", "tab\tname",
    "a<b>.txt", 'q"uote', "pipe|x", "what?.txt", "star*.txt", "..", "...", ". .", "./.\\..",
    "C:", "c:\\", "\\\\?\\C:\\x", "\\\\.\\PhysicalDrive0", "//server/share/x", "a/b/c/",
    "中文目录/视频转换.txt", "\u202etxt.exe", "a\u3000b", "x/\u2024\u2024/y", "C:..\\..\\x",
]))

REPORT_FIELDS = [
    ["clipmorph", "0123456789abcdef0123456789abcdef", "1.0.3.27", "", "inst", "web", "", "1700000000"],
    ["clipmorph", "0123456789abcdef0123456789abcdef", "1.0.3.27", "install", "inst",
     "Clipmorph_Web#1_778", "b d", "1700000000"],
    ["a&b", "m%20", "1+1", 'f"x', "n\\y", "视频转换", "c (1)", "1"],
    ["", "", "", "", "", "", "", ""],
]

# The collector's parser: "\0" + a query, or "\1" + report values as above.
COLLECTOR_QUERIES = [
    'data={"appid":"clipmorph","mac":"0123456789abcdef0123456789abcdef","appver":"1.0.3.27",'
    '"fathernode":"","node":"inst","time":"1700000000","pos":"web#1","sign":"0",'
    '"bdvid":"7&8%20+%"}',
    "data=%7B%22appid%22%3A%22a%22%2C%22mac%22%3A%22m%22%7D",
    'v=1&data={"appid":"a\\u0009","pos":"q\\"x"}',
    "data=", "", "data={", "data=%", "data=%4",
]

URLS = [
    "https://127.0.0.1:18443/dl/clipmorph/package.zip", "127.0.0.1:18444/api/count/flow?data={}",
    "  http://user@host.test:80/path ", "http://", "ftp://x/y", "https://a.test", "://",
]

MD5_MESSAGES = [b"", b"a", b"abc", b"message digest", b"abcdefghijklmnopqrstuvwxyz",
                b"1234567890" * 8, bytes(range(256)) * 3]


def write(out, target, name, data):
    folder = os.path.join(out, target)
    os.makedirs(folder, exist_ok=True)
    if isinstance(data, str):
        data = data.encode("utf-8")
    if not name:
        name = hashlib.sha1(data).hexdigest()[:16]
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def layouts():
    for base in ("skin", os.path.join("tests", "toolkit", "fixtures")):
        for folder, _, files in os.walk(os.path.join(ROOT, base)):
            for name in sorted(files):
                if name.endswith(".xml"):
                    yield os.path.join(folder, name)


def add_packages(out, zips):
    made = [
        ("nested_py.zip", packages.make_nested_py), ("hostile.zip", packages.make_hostile),
        ("chinese.zip", packages.make_chinese), ("corrupt.zip", packages.make_corrupt),
        ("exact512.zip", packages.make_exact512),
        ("ten.zip", lambda p: packages.make_counted(p, 10)),
        ("none_padded.zip", lambda p: packages.make_counted(p, 0, pad_to=600)),
    ]
    for name, make in made:
        make(os.path.join(zips, name))
    # Small LZMA entries, with and without the end marker, beside deflate and stored.
    text = b"an LZMA entry of a few lines\r\n" * 40
    with open(os.path.join(zips, "lzma_mixed.zip"), "wb") as f:
        f.write(packages._raw_zip([
            packages._entry("marker.txt", text, zipfile.ZIP_LZMA),
            packages._entry("no-marker.bin", packages.lcg_bytes(5, 600) + text, zipfile.ZIP_LZMA,
                            marker=False),
            packages._entry("empty.dat", b"", zipfile.ZIP_LZMA),
            packages._entry("deflated.txt", text, zipfile.ZIP_DEFLATED),
            packages._entry("stored.txt", b"stored", zipfile.ZIP_STORED)]))
    with zipfile.ZipFile(os.path.join(zips, "refused_names.zip"), "w") as z:
        for name in HOSTILE_NAMES:
            z.writestr(name, name.encode("utf-8"))
    for name in sorted(os.listdir(zips)):
        with open(os.path.join(zips, name), "rb") as f:
            write(out, "zip_fuzz", name, f.read())
        with zipfile.ZipFile(os.path.join(zips, name)) as z:
            for entry in z.namelist():
                write(out, "entry_name_fuzz", None, entry)


def main(out):
    skin_paths = set()
    for path in layouts():
        with open(path, "rb") as f:
            text = f.read()
        rel = os.path.relpath(path, ROOT).replace(os.sep, "_")
        write(out, "xml_fuzz", rel, text)
        write(out, "layout_fuzz", rel, text)
        for element in ET.fromstring(text).iter():
            for value in element.attrib.values():
                write(out, "attr_fuzz", None, value)
                for image in re.findall(r"file='([^']*)'", value):
                    skin_paths.add(image)
    for folder, _, files in os.walk(os.path.join(ROOT, "skin", "themes")):
        for name in files:
            skin_paths.add(os.path.relpath(os.path.join(folder, name), os.path.join(ROOT, "skin")))
    for path in sorted(skin_paths) + ["..\\public\\bk\\bk_shadow.png", "a//b\\\\c/./d/../e",
                                      "C:\\skin\\x.png", "\\\\server\\x"]:
        write(out, "skin_entry_name_fuzz", None, path)
        write(out, "skin_entry_name_fuzz", None, path.replace("/", "\\"))

    for name in HOSTILE_NAMES:
        write(out, "entry_name_fuzz", None, name)
    with tempfile.TemporaryDirectory() as zips:
        add_packages(out, zips)

    for fields in REPORT_FIELDS:
        write(out, "report_url_fuzz", None, "\0".join(fields))
    for fields in REPORT_FIELDS:
        write(out, "collector_report_fuzz", None, "\1" + "\0".join(fields))
    for query in COLLECTOR_QUERIES:
        write(out, "collector_report_fuzz", None, "\0" + query)
    for url in URLS:
        write(out, "url_rules_fuzz", None, url)
    for i, message in enumerate(MD5_MESSAGES):
        write(out, "md5_fuzz", None, bytes([i * 37 % 256]) + message)


if __name__ == "__main__":
    main(sys.argv[1])
