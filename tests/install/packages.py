"""Packages for the install-engine tests, made with Python's zipfile, Info-ZIP zip,
7-Zip (LZMA without an end marker) and the vendor's packer (LZMA with one)."""
import os
import random
import shutil
import struct
import sys
import subprocess
import tempfile
import zipfile
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "servers"))
from package_signing import packer  # noqa: E402

# Entries with hostile names and the name each must land under in the install folder.
HOSTILE_NAMES = {
    "../evil1.txt": "evil1.txt",
    "..\\evil2.txt": "evil2.txt",
    "a/../../evil3.txt": "evil3.txt",
    "C:/evil4.txt": "evil4.txt",
    "C:\\evil5.txt": "evil5.txt",
    "/evil6.txt": "evil6.txt",
    "\\evil7.txt": "evil7.txt",
    "//server/share/evil8.txt": "server\\share\\evil8.txt",
    "keep/../inside/evil9.txt": "inside\\evil9.txt",
    "C:../evil10.txt": "evil10.txt",
    "sub/.. ./evil11.txt": "evil11.txt",
    # Made safe, these name the install folder itself: nothing to write.
    "..": None,
    "/": None,
    "C:": None,
    ".\\": None,
}
PRODUCT_MARKER = b"\0package-version-2"

# Entry names Windows could read as something else: each makes its own package
# (after one good entry) that must be refused whole.
REFUSED_NAMES = [
    "a.txt:evil", "bin/a.txt::$DATA", "CON", "con.txt", "nul.txt", "Nul .txt", "aux.tar.gz",
    "PRN", "COM1", "com9.log", "LPT1", "lpt9.txt", "bin/NUL/x.txt", "name.", "name ",
    "dir./x.txt", "dir /x.txt", "CLIPMO~1.EXE", "bin/PROGRA~12/x.txt", "a<b.txt", "a>b.txt",
    'a"b.txt', "a|b.txt", "a?b.txt", "a*b.txt", "tab\tname.txt",
]

# Unusual names that must still install, in archive order: the two spellings of
# readme.txt name one file, so the later entry's data is what stays.
ALLOWED_ENTRIES = [
    ("console.txt", b"console"), ("com10.txt", b"com10"), ("nullsoft.dll", b"nullsoft"),
    ("a~b.txt", b"tilde"), ("My Apps/read me.txt", b"spaces"),
    ("中文目录/视频.txt", "视频".encode("utf-8")), (".hidden", b"dot"),
    ("Readme.txt", b"first"), ("README.TXT", b"second"),
]


def _pad_to(path, size):
    """Grows a zip archive to exactly SIZE bytes with its comment."""
    with zipfile.ZipFile(path, "a") as archive:
        archive.comment = b""
    missing = size - os.path.getsize(path)
    assert missing >= 0, (path, os.path.getsize(path))
    with zipfile.ZipFile(path, "a") as archive:
        archive.comment = b"#" * missing
    assert os.path.getsize(path) == size, (path, os.path.getsize(path))


def _dir_entry(archive, name):
    info = zipfile.ZipInfo(name, date_time=(2021, 3, 4, 5, 6, 8))
    info.external_attr = (0o40755 << 16) | 0x10
    archive.writestr(info, b"")


def _file_entry(archive, name, data, date_time=(2021, 3, 4, 5, 6, 8), dos_attributes=0x20,
                compress=zipfile.ZIP_DEFLATED):
    info = zipfile.ZipInfo(name, date_time=date_time)
    info.external_attr = (0o100644 << 16) | dos_attributes
    info.compress_type = compress
    archive.writestr(info, data)


def make_nested_py(path):
    with zipfile.ZipFile(path, "w") as z:
        _dir_entry(z, "bin/")
        _dir_entry(z, "bin/tools/")
        _file_entry(z, "bin/tools/a.txt", b"alpha")
        _file_entry(z, "docs/readme.txt", b"readme text\r\n" * 100)
        _file_entry(z, "empty.txt", b"")
        _file_entry(z, "res/deep/empty.dat", b"")
        _dir_entry(z, "bin/empty_dir/")
        _file_entry(z, "docs/readonly.txt", b"ro", date_time=(2020, 5, 17, 10, 30, 42),
                    dos_attributes=0x01 | 0x20)
        _file_entry(z, "docs/hidden.txt", b"hidden", dos_attributes=0x02)


def make_nested_infozip(path, stage):
    shutil.rmtree(stage, ignore_errors=True)
    os.makedirs(os.path.join(stage, "bin", "tools"))
    os.makedirs(os.path.join(stage, "emptydir"))
    os.makedirs(os.path.join(stage, "文档"))
    files = {
        "bin/tools/a.txt": b"alpha",
        "docs/readme.txt": b"readme text\n" * 100,
        "empty.txt": b"",
        "文档/说明.txt": "你好".encode("utf-8"),
    }
    for name, data in files.items():
        full = os.path.join(stage, name)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "wb") as f:
            f.write(data)
    if os.path.exists(path):
        os.remove(path)
    env = dict(os.environ, LC_ALL="C.UTF-8", LANG="C.UTF-8")
    subprocess.run(["zip", "-q", "-r", os.path.abspath(path), "."], cwd=stage, env=env,
                   check=True)


def make_hostile(path):
    with zipfile.ZipFile(path, "w") as z:
        for name in HOSTILE_NAMES:
            _file_entry(z, name, name.encode("utf-8"))


def make_chinese(path):
    with zipfile.ZipFile(path, "w") as z:
        _file_entry(z, "中文目录/视频转换.txt", "你好".encode("utf-8"))


def make_counted(path, count, pad_to=None):
    with zipfile.ZipFile(path, "w") as z:
        for i in range(count):
            _file_entry(z, f"f{i}.txt", f"file {i}\n".encode() * 20)
    if pad_to:
        _pad_to(path, pad_to)


def make_corrupt(path):
    """good.txt, then bad.bin stored with one data byte flipped (a CRC error)."""
    with zipfile.ZipFile(path, "w") as z:
        _file_entry(z, "good.txt", b"good" * 200)
        _file_entry(z, "bad.bin", bytes(range(256)) * 8, compress=zipfile.ZIP_STORED)
    with zipfile.ZipFile(path) as z:
        info = z.getinfo("bad.bin")
    with open(path, "r+b") as f:
        f.seek(info.header_offset + 26)
        name_len = int.from_bytes(f.read(2), "little")
        extra_len = int.from_bytes(f.read(2), "little")
        data_at = info.header_offset + 30 + name_len + extra_len + 100
        f.seek(data_at)
        byte = f.read(1)[0]
        f.seek(data_at)
        f.write(bytes([byte ^ 0xFF]))


def _declare_larger(path, name, extra):
    """Raises the declared unpacked size of the archive's only entry NAME by
    EXTRA bytes in both of its headers, leaving its data and CRC as they are:
    the entry then ends early."""
    with zipfile.ZipFile(path) as z:
        local = z.getinfo(name).header_offset
    with open(path, "rb") as f:
        data = bytearray(f.read())
    central = struct.unpack_from("<I", data, data.rindex(b"PK\x05\x06") + 16)[0]
    for size_at in (local + 22, central + 24):
        struct.pack_into("<I", data, size_at, struct.unpack_from("<I", data, size_at)[0] + extra)
    with open(path, "wb") as f:
        f.write(data)


def make_short(deflated_path, stored_path):
    """One entry each whose data holds fewer bytes than declared: a complete
    deflate stream, and stored data followed by the archive's directory. Their
    data does not compress, so that a download of either passes the size check."""
    data = random.Random(23).randbytes(4096)
    with zipfile.ZipFile(deflated_path, "w") as z:
        _file_entry(z, "short.bin", data)
    _declare_larger(deflated_path, "short.bin", 1000)
    with zipfile.ZipFile(stored_path, "w") as z:
        _file_entry(z, "short.bin", data, compress=zipfile.ZIP_STORED)
    _declare_larger(stored_path, "short.bin", 1000)


def make_under_link(path):
    """A first entry in a folder that does not exist yet, below bin/."""
    with zipfile.ZipFile(path, "w") as z:
        _file_entry(z, "bin/fresh/x.txt", b"must not land outside")


def make_one_folder(path, count=6):
    """COUNT files in sub/: the folder a test swaps for a link after the first."""
    with zipfile.ZipFile(path, "w") as z:
        for i in range(count):
            _file_entry(z, f"sub/a{i}.txt", b"must not land outside")


def make_many_small(path, count=400):
    """COUNT files of one byte: a few hundred bytes in all, but each file takes a
    block of its volume."""
    with zipfile.ZipFile(path, "w") as z:
        for i in range(count):
            _file_entry(z, f"small/{i:03d}.txt", b"x", compress=zipfile.ZIP_STORED)


def make_exact512(path):
    with zipfile.ZipFile(path, "w") as z:
        _file_entry(z, "readme.txt", b"small package")
    _pad_to(path, 512)


def make_product(path, record_launch):
    with open(record_launch, "rb") as f:
        program = f.read()
    with zipfile.ZipFile(path, "w") as z:
        _file_entry(z, "Clipmorph.exe", program + PRODUCT_MARKER)
        _file_entry(z, "uninst.exe", program)
        _dir_entry(z, "plugins/")
        _file_entry(z, "bin/data.txt", b"data" * 1000)
        _file_entry(z, "res/empty.dat", b"")
        _file_entry(z, "docs/说明.txt", "说明".encode("utf-8"))


def make_refused(out_dir):
    os.makedirs(out_dir, exist_ok=True)
    for index, name in enumerate(REFUSED_NAMES):
        with zipfile.ZipFile(os.path.join(out_dir, f"refused{index:02}.zip"), "w") as z:
            _file_entry(z, "a-first.txt", b"written before the bad name")
            _file_entry(z, name, b"must not be written")


def make_allowed(path):
    with zipfile.ZipFile(path, "w") as z:
        for name, data in ALLOWED_ENTRIES:
            _file_entry(z, name, data)


def _stored_zip(entries):
    """A zip archive built by hand: (name, data, declared size or None). A declared
    size is written as a zip64 extra field instead of the data's real size."""
    body = b""
    directory = b""
    for name, data, declared in entries:
        name_bytes = name.encode("utf-8")
        crc = zlib.crc32(data)
        size32 = 0xFFFFFFFF if declared else len(data)
        extra = struct.pack("<HHQQ", 1, 16, declared, len(data)) if declared else b""
        offset = len(body)
        body += struct.pack("<IHHHHHIIIHH", 0x04034B50, 45, 0, 0, 0, 0x5264, crc,
                            size32, size32, len(name_bytes), len(extra)) + name_bytes + extra + data
        directory += struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 45, 45, 0, 0, 0, 0x5264, crc,
                                 size32, size32, len(name_bytes), len(extra), 0, 0, 0, 0x20,
                                 offset) + name_bytes + extra
    end = struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, len(entries), len(entries),
                      len(directory), len(body), 0)
    return body + directory + end


def make_huge_size(path):
    """One small entry, then one that declares 2**60 unpacked bytes."""
    with open(path, "wb") as f:
        f.write(_stored_zip([("a-first.txt", b"small", None), ("huge.bin", b"x" * 10, 2**60)]))


def make_huge_count(path):
    """A valid one-entry archive whose zip64 end record declares 2**60 entries."""
    data = _stored_zip([("a.txt", b"one entry", None)])
    directory_size, directory_at = struct.unpack("<II", data[-10:-2])
    count = 2**60
    record_at = directory_at + directory_size
    record = struct.pack("<IQHHIIQQQQ", 0x06064B50, 44, 45, 45, 0, 0, count, count,
                         directory_size, directory_at)
    locator = struct.pack("<IIQI", 0x07064B50, 0, record_at, 1)
    end = struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, 0xFFFF, 0xFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0)
    with open(path, "wb") as f:
        f.write(data[:record_at] + record + locator + end)


def _version_entries(version):
    """Files whose size tells their version: 40,000 + i bytes in version 1,
    60,000 + i in version 2 (which carries one file more), in two folders."""
    rng = random.Random(version)
    count = 12 if version == 1 else 13
    base = 40000 if version == 1 else 60000
    for i in range(count):
        name = f"f{i:02}.bin" if i % 2 == 0 else f"sub/deep/f{i:02}.bin"
        yield name, bytes(rng.getrandbits(8) for _ in range(base + i))


def make_versions(v1_path, v2_path, damaged_path):
    """Two versions of one product, and a second version whose last entry is damaged."""
    for version, path in ((1, v1_path), (2, v2_path)):
        with zipfile.ZipFile(path, "w") as z:
            for name, data in _version_entries(version):
                _file_entry(z, name, data)
    with zipfile.ZipFile(damaged_path, "w") as z:
        for name, data in _version_entries(2):
            _file_entry(z, name, data, compress=zipfile.ZIP_STORED)
    with zipfile.ZipFile(damaged_path) as z:
        info = z.infolist()[-1]
    with open(damaged_path, "r+b") as f:
        f.seek(info.header_offset + 26)
        name_len = int.from_bytes(f.read(2), "little")
        extra_len = int.from_bytes(f.read(2), "little")
        data_at = info.header_offset + 30 + name_len + extra_len + 100
        f.seek(data_at)
        byte = f.read(1)[0]
        f.seek(data_at)
        f.write(bytes([byte ^ 0xFF]))


def lcg_bytes(seed, size):
    """Bytes that do not compress, the same as LcgBytes in test_support.cpp."""
    out = bytearray(size)
    x = seed
    for i in range(size):
        x = (x * 1103515245 + 12345) & 0x7FFFFFFF
        out[i] = (x >> 16) & 0xFF
    return bytes(out)


def lzma_without_end_marker(data):
    """Zip method 14 data whose stream stops at the size, as 7-Zip writes it with
    eos=off (Python's lzma always writes the end marker)."""
    with tempfile.TemporaryDirectory() as work:
        with open(os.path.join(work, "d"), "wb") as f:
            f.write(data)
        subprocess.run(["7z", "a", "-tzip", "-mm=LZMA:eos=off", "d.zip", "d"], cwd=work,
                       check=True, capture_output=True)
        with zipfile.ZipFile(os.path.join(work, "d.zip")) as z:
            info = z.getinfo("d")
        assert info.compress_type == zipfile.ZIP_LZMA and not info.flag_bits & 2, info
        with open(os.path.join(work, "d.zip"), "rb") as f:
            raw = f.read()
    name_len, extra_len = struct.unpack_from("<HH", raw, info.header_offset + 26)
    at = info.header_offset + 30 + name_len + extra_len
    return raw[at:at + info.compress_size]


def _raw_zip(entries):
    """A zip archive built by hand from (name, method, flags, packed data, CRC,
    unpacked size) with the UTF-8 flag on every entry."""
    body = b""
    directory = b""
    for name, method, flags, packed, crc, size in entries:
        name_bytes = name.encode("utf-8")
        flags |= 0x800
        external = (0o40755 << 16) | 0x10 if name.endswith("/") else (0o100644 << 16) | 0x20
        offset = len(body)
        body += struct.pack("<IHHHHHIIIHH", 0x04034B50, 63, flags, method, 0, 0x5264, crc,
                            len(packed), size, len(name_bytes), 0) + name_bytes + packed
        directory += struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 63, 63, flags, method, 0,
                                 0x5264, crc, len(packed), size, len(name_bytes), 0, 0, 0, 0,
                                 external, offset) + name_bytes
    end = struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, len(entries), len(entries),
                      len(directory), len(body), 0)
    return body + directory + end


def _entry(name, data, method, marker=True):
    if method == zipfile.ZIP_LZMA:
        packed = packer.lzma_pack(data) if marker else lzma_without_end_marker(data)
        return name, 14, 2 if marker else 0, packed, zlib.crc32(data), len(data)
    if method == zipfile.ZIP_DEFLATED:
        return name, 8, 0, packer.deflate_pack(data), zlib.crc32(data), len(data)
    return name, 0, 0, data, zlib.crc32(data), len(data)


# The entries of mixed_methods.zip, as zip_reader_test.cpp expects them.
MIXED_METHODS = [
    ("stored.txt", b"stored entry\r\n" * 50, zipfile.ZIP_STORED, True),
    ("docs/", b"", zipfile.ZIP_STORED, True),
    ("docs/deflated.txt", b"deflated entry\r\n" * 400, zipfile.ZIP_DEFLATED, True),
    ("bin/marker.bin", lcg_bytes(1, 300000) + b"lzma" * 1000, zipfile.ZIP_LZMA, True),
    ("bin/no-marker.bin", lcg_bytes(2, 200000) + b"lzma" * 1000, zipfile.ZIP_LZMA, False),
    ("bin/empty.dat", b"", zipfile.ZIP_LZMA, True),
]


def make_mixed_methods(path):
    with open(path, "wb") as f:
        f.write(_raw_zip([_entry(*entry) for entry in MIXED_METHODS]))


def make_lzma_failures(out_dir):
    """One LZMA entry after a good one, each failing its own way: a stated size
    1000 bytes above or below its stream's (with and without the end marker), a
    flipped byte in the stream, and LZMA properties that are not LZMA's."""
    os.makedirs(out_dir, exist_ok=True)
    data = lcg_bytes(3, 100000) + b"tail" * 5000
    first = _entry("a-first.txt", b"written before the bad entry", zipfile.ZIP_DEFLATED)
    for marker in (True, False):
        name, method, flags, packed, crc, size = _entry("b-lzma.bin", data, zipfile.ZIP_LZMA,
                                                        marker)
        for label, change in (("larger", 1000), ("smaller", -1000)):
            kind = "marker" if marker else "nomarker"
            with open(os.path.join(out_dir, f"size_{kind}_{label}.zip"), "wb") as f:
                f.write(_raw_zip([first, (name, method, flags, packed, crc, size + change)]))
    name, method, flags, packed, crc, size = _entry("b-lzma.bin", data, zipfile.ZIP_LZMA)
    flipped = bytearray(packed)
    flipped[len(packed) // 2] ^= 0x40
    with open(os.path.join(out_dir, "flipped.zip"), "wb") as f:
        f.write(_raw_zip([first, (name, method, flags, bytes(flipped), crc, size)]))
    bad_properties = packed[:4] + b"\xff" + packed[5:]  # lc/lp/pb beyond their range
    with open(os.path.join(out_dir, "properties.zip"), "wb") as f:
        f.write(_raw_zip([first, (name, method, flags, bad_properties, crc, size)]))


def make_unknown_method(path):
    """A good entry, then one whose method (12, bzip2) the installer does not read."""
    first = _entry("a-first.txt", b"must not be written", zipfile.ZIP_DEFLATED)
    data = b"bzip2 data is not read\n" * 40  # a download must hold 512 bytes
    with open(path, "wb") as f:
        f.write(_raw_zip([first, ("b-packed.bin", 12, 0, data, zlib.crc32(data), len(data))]))


def make_lzma_damaged_v2(path):
    """Version 2 as LZMA entries, one of whose streams is damaged in its middle."""
    entries = [_entry(name, data, zipfile.ZIP_LZMA) for name, data in _version_entries(2)]
    name, method, flags, packed, crc, size = entries[5]
    flipped = bytearray(packed)
    flipped[len(packed) // 2] ^= 0x40
    entries[5] = (name, method, flags, bytes(flipped), crc, size)
    with open(path, "wb") as f:
        f.write(_raw_zip(entries))

def make_all(out_dir, record_launch):
    os.makedirs(out_dir, exist_ok=True)
    p = lambda name: os.path.join(out_dir, name)  # noqa: E731
    make_nested_py(p("nested_py.zip"))
    make_nested_infozip(p("nested_infozip.zip"), p("infozip-stage"))
    make_hostile(p("hostile.zip"))
    make_chinese(p("chinese.zip"))
    make_counted(p("one.zip"), 1)
    make_counted(p("ten.zip"), 10)
    make_counted(p("none.zip"), 0)
    make_counted(p("none_padded.zip"), 0, pad_to=600)
    with open(p("notzip.bin"), "wb") as f:
        f.write(bytes(range(256)) * 16)
    make_corrupt(p("corrupt.zip"))
    make_short(p("short_deflated.zip"), p("short_stored.zip"))
    make_under_link(p("under_link.zip"))
    make_one_folder(p("one_folder.zip"))
    make_many_small(p("many_small.zip"))
    make_exact512(p("exact512.zip"))
    make_product(p("product.zip"), record_launch)
    make_refused(p("refused"))
    make_allowed(p("allowed.zip"))
    make_huge_size(p("hugesize.zip"))
    make_huge_count(p("hugecount.zip"))
    make_versions(p("v1.zip"), p("v2.zip"), p("v2_damaged.zip"))
    make_mixed_methods(p("mixed_methods.zip"))
    make_lzma_failures(p("lzma_failures"))
    make_unknown_method(p("unknown_method.zip"))
    make_lzma_damaged_v2(p("v2_lzma_damaged.zip"))
    return {name: p(name) for name in os.listdir(out_dir)}
