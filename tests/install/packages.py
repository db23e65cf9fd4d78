"""Packages for the install-engine tests, made with Python's zipfile and Info-ZIP zip."""
import os
import shutil
import subprocess
import zipfile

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
}
PRODUCT_MARKER = b"\0package-version-2"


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
    make_exact512(p("exact512.zip"))
    make_product(p("product.zip"), record_launch)
    return {name: p(name) for name in os.listdir(out_dir)}
