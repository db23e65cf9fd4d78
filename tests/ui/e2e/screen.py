"""The X display as the user sees it: windows found by title, clicks and keys
through the real input path (XTEST via xdotool), screenshots as pixels."""
import ctypes
import os
import subprocess
import time

# Native windows carry a 14-pixel drop shadow around the layout area.
SHADOW = 14


def _xdotool(*args, check=True):
    result = subprocess.run(["xdotool", *args], capture_output=True, text=True)
    if check and result.returncode != 0:
        raise RuntimeError(f"xdotool {' '.join(args)}: {result.stderr.strip()}")
    return result.stdout


def display_size():
    width, height = _xdotool("getdisplaygeometry").split()
    return int(width), int(height)


def _search(*args):
    """Window ids from `xdotool search`. This xdotool gives up on the whole
    search when any window on the display goes away while it looks (BadWindow),
    which other programs' short-lived windows cause now and then: such a search
    is made again."""
    for _ in range(20):
        result = subprocess.run(["xdotool", "search", *args], capture_output=True, text=True)
        if "BadWindow" not in result.stderr:
            return [w for w in result.stdout.split() if w]
        time.sleep(0.01)
    raise RuntimeError(f"xdotool search {' '.join(args)}: {result.stderr.strip()}")


def visible_windows(title):
    """Ids of the mapped windows whose title matches `title` exactly."""
    return _search("--onlyvisible", "--name", f"^{title}$")


def windows_named(title):
    """Ids of the windows whose title matches `title` exactly, mapped or not."""
    return _search("--name", f"^{title}$")


def visible_titles():
    """Titles of every mapped window, for a failure message."""
    return [_xdotool("getwindowname", wid, check=False).strip()
            for wid in _search("--onlyvisible", "--name", ".")]


def wait_for_window(title, timeout=30.0, poll=0.05):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        found = visible_windows(title)
        if found:
            return Window(found[-1])
        time.sleep(poll)
    raise TimeoutError(f"no visible window titled {title!r} after {timeout} s")


def wait_until_gone(title, timeout=10.0, poll=0.05):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if not visible_windows(title):
            return True
        time.sleep(poll)
    return False


class Window:
    """A top-level window; coordinates are those of its layout area."""

    def __init__(self, wid):
        self.wid = wid

    def geometry(self):
        out = _xdotool("getwindowgeometry", "--shell", self.wid)
        values = dict(line.split("=", 1) for line in out.split() if "=" in line)
        return int(values["X"]), int(values["Y"]), int(values["WIDTH"]), int(values["HEIGHT"])

    def origin(self):
        """Screen position of the layout area's top-left pixel."""
        x, y, _, _ = self.geometry()
        return x + SHADOW, y + SHADOW

    def move_to(self, lx, ly):
        ox, oy = self.origin()
        # No --sync: it waits for a motion event, which never comes when the
        # pointer is already there.
        _xdotool("mousemove", str(ox + lx), str(oy + ly))
        time.sleep(0.05)

    def click(self, lx, ly):
        self.move_to(lx, ly)
        time.sleep(0.05)
        _xdotool("click", "1")

    def mouse_down(self, lx, ly):
        self.move_to(lx, ly)
        time.sleep(0.05)
        _xdotool("mousedown", "1")

    def mouse_up(self):
        _xdotool("mouseup", "1")

    def key(self, keys):
        """Keys to the window with the input focus, as a user would type them."""
        self.take_focus()
        _xdotool("key", *keys.split())

    def take_focus(self):
        """Gives the window the input focus, as a user switching back to it would."""
        _xdotool("windowfocus", self.wid, check=False)
        time.sleep(0.1)

    def park_mouse(self):
        """Moves the pointer off the window so that nothing is hot."""
        x, y, w, h = self.geometry()
        _xdotool("mousemove", str(x + w + 40), str(y + h + 40))
        time.sleep(0.05)

    def shot(self, save_as=None):
        x, y, w, h = self.geometry()
        return screenshot(save_as, crop=(x, y, w, h))


class Image:
    """RGB pixels of a screenshot, addressed in layout coordinates when it is a
    window shot (the shadow margin is skipped)."""

    def __init__(self, width, height, data, offset=0):
        self.width, self.height, self.data, self.offset = width, height, data, offset

    def pixel(self, x, y):
        x += self.offset
        y += self.offset
        i = (y * self.width + x) * 3
        return tuple(self.data[i:i + 3])

    def region(self, x0, y0, x1, y1):
        """Pixels of [x0, x1) x [y0, y1)."""
        return [self.pixel(x, y) for y in range(y0, y1) for x in range(x0, x1)]


def _read_ppm(raw):
    # P6 header: magic, width, height, maxval, each followed by white space.
    fields = []
    pos = 0
    while len(fields) < 4:
        while raw[pos:pos + 1].isspace():
            pos += 1
        start = pos
        while not raw[pos:pos + 1].isspace():
            pos += 1
        fields.append(raw[start:pos])
    pos += 1
    assert fields[0] == b"P6" and fields[3] == b"255", fields
    return int(fields[1]), int(fields[2]), raw[pos:]


def screenshot(save_as=None, crop=None):
    """The screen (or the rectangle crop = (x, y, w, h)) as it is now."""
    args = ["import", "-silent", "-window", "root"]
    if crop:
        args += ["-crop", "%dx%d+%d+%d" % (crop[2], crop[3], crop[0], crop[1]), "+repage"]
    raw = subprocess.run(args + ["-depth", "8", "ppm:-"], capture_output=True, check=True).stdout
    width, height, data = _read_ppm(raw)
    if save_as:
        os.makedirs(os.path.dirname(os.path.abspath(save_as)), exist_ok=True)
        subprocess.run(["convert", "ppm:-", save_as], input=raw, check=True)
    return Image(width, height, data, SHADOW if crop else 0)


def read_image(path):
    """An image file (PNG of the skin) as RGB pixels, transparency over white."""
    raw = subprocess.run(["convert", path, "-background", "white", "-flatten", "-depth", "8", "ppm:-"],
                         capture_output=True, check=True).stdout
    width, height, data = _read_ppm(raw)
    return Image(width, height, data)


# Colour classes used to tell pages and states apart without knowing the artwork.
def is_white(rgb, tolerance=12):
    return all(c >= 255 - tolerance for c in rgb)


def is_blue(rgb):
    r, g, b = rgb
    return b >= 120 and b - r >= 50


def distance(a, b):
    return max(abs(x - y) for x, y in zip(a, b))


class _XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.c_void_p),
                ("byte_order", ctypes.c_int), ("bitmap_unit", ctypes.c_int),
                ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int),
                ("bits_per_pixel", ctypes.c_int)]


class WindowPixels:
    """Shots of a window straight from the X server, in a few milliseconds (an
    `import` process takes a few hundred on a busy machine, too coarse to time a
    page switch)."""

    def __init__(self, wnd):
        self._wnd = wnd
        self._x = x = ctypes.CDLL("libX11.so.6")
        x.XOpenDisplay.restype = ctypes.c_void_p
        x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x.XDefaultRootWindow.restype = ctypes.c_ulong
        x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x.XGetImage.restype = ctypes.POINTER(_XImage)
        x.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        x.XDestroyImage.argtypes = [ctypes.POINTER(_XImage)]
        x.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self._display = x.XOpenDisplay(None)
        if not self._display:
            raise RuntimeError("no X display")
        self._root = x.XDefaultRootWindow(self._display)
        self._rect = wnd.geometry()

    def shot(self):
        x, y, w, h = self._rect
        image = self._x.XGetImage(self._display, self._root, x, y, w, h, 0xFFFFFFFF, 2)
        if not image:
            raise RuntimeError("XGetImage failed")
        try:
            info = image.contents
            stride = info.bytes_per_line
            raw = ctypes.string_at(info.data, stride * h)
        finally:
            self._x.XDestroyImage(image)
        rows = b"".join(raw[r * stride:r * stride + w * 4] for r in range(h))
        rgb = bytearray(w * h * 3)
        rgb[0::3], rgb[1::3], rgb[2::3] = rows[2::4], rows[1::4], rows[0::4]
        return Image(w, h, bytes(rgb), SHADOW)

    def close(self):
        self._x.XCloseDisplay(self._display)
