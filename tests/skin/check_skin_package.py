#!/usr/bin/env python3
"""Host-side checks of the skin package sources and the packed archive.

Usage: check_skin_package.py SKIN_SOURCE_DIR [BUILT_SKIN_ZIP [ZOPFLIPNG]]
"""
import os
import re
import struct
import subprocess
import sys
import tempfile
import unittest
import xml.dom.minidom
import zipfile

SKIN_DIR = None
BUILT_ZIP = None
ZOPFLIPNG = None

THEME = "themes/default"
CLIP = THEME + "/clipmorph"

# (entry, width, height): the images the layouts and classes rely on, at the
# pixel sizes their source rectangles, nine-grids and frame layouts assume.
IMAGE_SIZES = [
    (CLIP + "/bg.png", 600, 400),
    (CLIP + "/bg2.png", 600, 400),
    (CLIP + "/bg4.png", 600, 400),
    (CLIP + "/logo.png", 24, 24),
    (CLIP + "/guanbi.png", 10, 20),
    (CLIP + "/guanbi2.png", 10, 20),
    (CLIP + "/bt2.png", 219, 192),
    (CLIP + "/bt3.png", 94, 114),
    (CLIP + "/bt1.png", 13, 39),
    (CLIP + "/common_choose.png", 16, 32),
    (CLIP + "/xk1.png", 348, 108),
    (CLIP + "/tishi.png", 36, 36),
    (CLIP + "/Pb_Bkg_Green.png", 76, 12),
    (CLIP + "/Pb_Green.png", 76, 12),
    (CLIP + "/shadow.png", 150, 150),
    (THEME + "/public/bk/bk_shadow.png", 68, 68),
]

REQUIRED_FOLDERS = ["lang/", "lang/en_US/", "lang/zh_CN/", "themes/", THEME + "/",
                    CLIP + "/", THEME + "/public/", THEME + "/public/bk/",
                    THEME + "/public/vscrollbar/", THEME + "/public/hscrollbar/",
                    THEME + "/shadow/"]
REQUIRED_FILES = [THEME + "/global.xml", CLIP + "/controls.xml", CLIP + "/popwnd.xml",
                  THEME + "/public/bk/bg_image_mask.png", THEME + "/shadow/shadow.xml"]

LAYOUTS = [CLIP + "/controls.xml", CLIP + "/popwnd.xml"]
IMAGE_ATTRIBUTES = {"bkimage", "normalimage", "hotimage", "pushedimage", "disabledimage",
                    "selectednormalimage", "progressimage", "thumbnormalimage",
                    "thumbhotimage", "bkhotimage"}


def png_size(data):
    if data[:8] != b"\x89PNG\r\n\x1a\n" or data[12:16] != b"IHDR":
        return None
    return struct.unpack(">II", data[16:24])


def image_file(value):
    """File named by an image attribute value (the mini-language's file key)."""
    match = re.search(r"(?:file|res)='([^']*)'", value)
    return match.group(1) if match else value


def entry_name(path):
    """Relative package path -> entry name, resolving '.' and '..' segments."""
    parts = []
    for segment in path.replace("\\", "/").split("/"):
        if segment in ("", "."):
            continue
        if segment == "..":
            parts.pop()
        else:
            parts.append(segment)
    return "/".join(parts)


def pack(out_path):
    extra = ["--zopflipng", ZOPFLIPNG] if ZOPFLIPNG else []
    subprocess.run([sys.executable, os.path.join(SKIN_DIR, "pack_skin.py"), SKIN_DIR, out_path,
                    *extra], check=True)


def rgba_pixels(path):
    """Pixels as ImageMagick decodes them: 16-bit RGBA, whatever the PNG's colour type."""
    return subprocess.run(["convert", path, "-depth", "16", "rgba:-"], check=True,
                          capture_output=True).stdout


class PackedArchive(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        cls.first = os.path.join(cls.tmp.name, "a.zip")
        # The build's own archive is the second packing when there is one.
        cls.second = BUILT_ZIP if BUILT_ZIP and os.path.exists(BUILT_ZIP) else \
            os.path.join(cls.tmp.name, "sub", "b.zip")
        pack(cls.first)
        if cls.second != BUILT_ZIP:
            pack(cls.second)
        cls.archive = zipfile.ZipFile(cls.first)
        cls.names = cls.archive.namelist()

    @classmethod
    def tearDownClass(cls):
        cls.archive.close()
        cls.tmp.cleanup()

    def test_packing_is_reproducible(self):
        with open(self.first, "rb") as a, open(self.second, "rb") as b:
            self.assertEqual(a.read(), b.read(), "differs from " + self.second)

    def test_images_keep_the_pixels_of_their_sources(self):
        pngs = [n for n in self.names if n.endswith(".png")]
        self.assertGreater(len(pngs), 20)
        for name in pngs:
            with self.subTest(image=name):
                packed = os.path.join(self.tmp.name, "packed.png")
                with open(packed, "wb") as f:
                    f.write(self.archive.read(name))
                self.assertEqual(rgba_pixels(packed), rgba_pixels(os.path.join(SKIN_DIR, name)))

    def test_entries_are_sorted_with_folders_first_and_fixed_times(self):
        self.assertEqual(self.names, sorted(self.names, key=lambda n: n.rstrip("/").split("/")))
        for info in self.archive.infolist():
            self.assertEqual(info.date_time, (1980, 1, 1, 0, 0, 0), info.filename)
            self.assertFalse(info.flag_bits & 0x1, info.filename + " is encrypted")
            self.assertIn(info.compress_type, (zipfile.ZIP_STORED, zipfile.ZIP_DEFLATED))

    def test_folder_table_is_present(self):
        for name in REQUIRED_FOLDERS + REQUIRED_FILES:
            self.assertIn(name, self.names)
        # The language folders are empty: no string file is shipped.
        self.assertFalse([n for n in self.names if n.startswith("lang/") and
                          not n.endswith("/")])
        # Nothing but the package tree (no sources, no git placeholders).
        self.assertFalse([n for n in self.names if not n.startswith(("lang/", "themes/"))])
        self.assertFalse([n for n in self.names if os.path.basename(n.rstrip("/"))
                          .startswith(".")])

    def test_images_have_their_stated_pixel_sizes(self):
        for name, width, height in IMAGE_SIZES:
            with self.subTest(image=name):
                self.assertEqual(png_size(self.archive.read(name)), (width, height))

    def test_every_image_a_layout_or_scroll_bar_names_is_in_the_package(self):
        wanted = []
        for layout in LAYOUTS:
            doc = xml.dom.minidom.parseString(self.archive.read(layout))
            for element in doc.getElementsByTagName("*"):
                for attr, value in element.attributes.items():
                    if attr in IMAGE_ATTRIBUTES and value:
                        wanted.append((layout, CLIP + "/" + image_file(value)))
        global_doc = xml.dom.minidom.parseString(self.archive.read(THEME + "/global.xml"))
        for element in global_doc.getElementsByTagName("Class"):
            if element.getAttribute("name") in ("vscrollbar", "hscrollbar"):
                for attr, value in element.attributes.items():
                    if attr in IMAGE_ATTRIBUTES:
                        wanted.append(("global.xml", CLIP + "/" + image_file(value)))
        self.assertGreater(len(wanted), 20)
        for where, path in wanted:
            with self.subTest(image=path):
                name = entry_name(path)
                self.assertIn(name, self.names, where)
                self.assertIsNotNone(png_size(self.archive.read(name)), name)


class SkinTexts(unittest.TestCase):
    def read(self, rel):
        with open(os.path.join(SKIN_DIR, rel), "rb") as f:
            return f.read()

    def test_skin_xml_files_are_in_the_toolkit_subset(self):
        for rel in [THEME + "/global.xml", THEME + "/shadow/shadow.xml"] + LAYOUTS:
            with self.subTest(file=rel):
                data = self.read(rel)
                self.assertFalse(data.startswith(b"\xef\xbb\xbf"), "no byte-order mark")
                xml.dom.minidom.parseString(data)
                # The toolkit only reads double-quoted attribute values.
                outside_values = re.sub(rb'"[^"]*"', b'""', data)
                self.assertIsNone(re.search(rb"=\s*'", outside_values))

    def test_global_tables(self):
        doc = xml.dom.minidom.parseString(self.read(THEME + "/global.xml"))
        fonts = doc.getElementsByTagName("Font")
        colours = doc.getElementsByTagName("TextColor")
        classes = doc.getElementsByTagName("Class")
        self.assertEqual((len(fonts), len(colours), len(classes)), (32, 47, 42))
        font_ids = [f.getAttribute("id") for f in fonts]
        self.assertEqual(len(set(font_ids)), 32)
        self.assertEqual([f.getAttribute("id") for f in fonts
                          if f.getAttribute("default") == "true"], ["system_12"])
        for font in fonts:
            face, *_, size = font.getAttribute("id").split("_")
            self.assertEqual(font.getAttribute("name"), face, font.getAttribute("id"))
            self.assertEqual(font.getAttribute("size"), size)
            self.assertEqual(font.getAttribute("bold") == "true", "_bold_" in font.getAttribute("id"))
            self.assertEqual(font.getAttribute("underline") == "true",
                             "_underline_" in font.getAttribute("id"))
        for colour in colours:
            # Alpha must be spelled out: six digits would give a transparent colour.
            self.assertRegex(colour.getAttribute("value"), r"^#[0-9A-Fa-f]{8}$")

        # Every font and colour a layout names is defined.
        colour_names = {c.getAttribute("name") for c in colours}
        for layout in LAYOUTS:
            layout_doc = xml.dom.minidom.parseString(self.read(layout))
            for element in layout_doc.getElementsByTagName("*"):
                for attr, value in element.attributes.items():
                    if attr == "font":
                        self.assertIn(value, font_ids, layout)
                    elif attr.endswith("color") or attr == "bkcolor":
                        self.assertIn(value, colour_names, layout)

    def test_licence_text_resource(self):
        data = self.read("license.txt")
        self.assertFalse(data.startswith(b"\xef\xbb\xbf"))
        text = data.decode("utf-8")
        self.assertNotIn("\n", text.replace("\r\n", ""), "CRLF line ends only")
        self.assertEqual(text.count("\r\n"), 31)
        self.assertTrue(2800 <= len(data) <= 3200, len(data))

    def test_icon_group_sizes(self):
        data = self.read("icon/app.ico")
        reserved, kind, count = struct.unpack("<HHH", data[:6])
        self.assertEqual((reserved, kind), (0, 1))
        sizes = []
        for i in range(count):
            w, h, _, _, _, bits, size, offset = struct.unpack("<BBBBHHII", data[6 + 16 * i:22 + 16 * i])
            self.assertLessEqual(offset + size, len(data))
            self.assertEqual(bits, 32)
            sizes.append(w or 256)
        self.assertEqual(sorted(sizes), [16, 32, 48, 256])


if __name__ == "__main__":
    SKIN_DIR = os.path.abspath(sys.argv[1])
    BUILT_ZIP = sys.argv[2] if len(sys.argv) > 2 else None
    ZOPFLIPNG = sys.argv[3] if len(sys.argv) > 3 else None
    unittest.main(argv=[sys.argv[0], "-v"])
