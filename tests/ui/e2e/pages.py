"""Where the wizard's and the prompt's controls lie (layout coordinates of the
shipped layouts, 600 x 400 and 360 x 180) and how a screenshot tells which page
is shown."""
import os

import screen

# Rectangles (left, top, right, bottom), right and bottom exclusive.
INSTALL_BUTTON = {
    "welcome": (191, 283, 410, 347),
    "custom": (191, 286, 410, 350),
    "licence": (191, 302, 410, 366),
}
OPENMAIN = (191, 265, 410, 329)
SAVEPATH = (50, 145, 398, 181)
SELPATH = (408, 145, 502, 183)
PROGRESS_BAR = (55, 280, 545, 290)
PROGRESS_MSG = (55, 300, 545, 320)
RETRY_BUTTON = (253, 332, 347, 370)    # shown on the progress page after a failure
LICENCE_BOX = (45, 45, 555, 259)
SEPARATOR_ROW = 259
PROMPT_ICON = (40, 60, 76, 96)
PROMPT_OK = (135, 135, 215, 165)
PROMPT_CANCEL = (230, 135, 310, 165)

# Click points.
WELCOME_CLOSE = (585, 15)
TOP_ROW_CLOSE = (585, 10)      # custom and licence pages
FINISH_CLOSE = (585, 15)
BACK = (28, 14)                # "<返回" on the custom and licence pages
AGREE_BOX = (28, 380)          # the licence check box
LICENCE_LINK = (80, 382)       # "《用户使用许可协议》" right of the check box
CUSTOM_LINK = (540, 382)       # "自定义"
PROMPT_CLOSE = (345, 15)
# A point of the wizard where nothing reacts (white area below the banners):
# a click there only brings the window to the front.
INERT = (100, 262)


def centre(rect):
    return (rect[0] + rect[2]) // 2, (rect[1] + rect[3]) // 2


def button_shown(image, rect):
    """The blue button face fills the rectangle (sampled away from the text and
    the rounded corners)."""
    x0, y0, x1, y1 = rect
    upper, lower = y0 + (y1 - y0) * 3 // 10, y0 + (y1 - y0) * 6 // 10
    points = [(x0 + 14, upper), (x0 + 14, lower), (x1 - 14, upper), (x1 - 14, lower)]
    return all(screen.is_blue(image.pixel(x, y)) for x, y in points)


def ink_extent(image, rect, ink=lambda rgb: max(rgb) < 140):
    """Leftmost and rightmost columns in `rect` holding dark (text) pixels, or None."""
    x0, y0, x1, y1 = rect
    columns = [x for x in range(x0, x1) if any(ink(image.pixel(x, y)) for y in range(y0, y1))]
    return (columns[0], columns[-1]) if columns else None


def bar_fill(image):
    """Width of the progress bar's blue fill, in pixels."""
    x0, y0, x1, y1 = PROGRESS_BAR
    y = (y0 + y1) // 2
    return sum(1 for x in range(x0, x1) if screen.is_blue(image.pixel(x, y)))


def identify(image):
    """'welcome', 'custom', 'progress', 'finish', 'licence' or None."""
    banner = screen.is_blue(image.pixel(20, 200))
    if button_shown(image, OPENMAIN) and not button_shown(image, INSTALL_BUTTON["licence"]):
        return "finish"
    if banner and button_shown(image, INSTALL_BUTTON["welcome"]):
        return "welcome"
    if not banner and button_shown(image, SELPATH):
        return "custom"
    if not banner and button_shown(image, INSTALL_BUTTON["licence"]):
        return "licence"
    if banner and not button_shown(image, INSTALL_BUTTON["welcome"]):
        return "progress"
    return None


def prompt_shown(image):
    # Left of the sign's white letter, and the left part of the blue Cancel button.
    icon_y = centre(PROMPT_ICON)[1]
    return (screen.is_blue(image.pixel(PROMPT_ICON[0] + 6, icon_y))
            and screen.is_blue(image.pixel(PROMPT_CANCEL[0] + 10, centre(PROMPT_CANCEL)[1]))
            and not screen.is_blue(image.pixel(PROMPT_OK[0] + 10, centre(PROMPT_OK)[1])))


def skin_image(name):
    """A picture of the wizard's skin folder, from the sources or the build."""
    here = os.path.dirname(os.path.abspath(__file__))
    source = os.path.join(here, "..", "..", "..", "skin", "themes", "default", "clipmorph", name)
    if os.path.exists(source):
        return screen.read_image(source)
    build = os.environ.get("VX_BUILD_DIR", "")
    for root, _, files in os.walk(os.path.join(build, "skin")):
        if name in files and "clipmorph" in root:
            return screen.read_image(os.path.join(root, name))
    raise FileNotFoundError(name)


# Frames of bt2.png (219 x 192): rows 0-64 normal, 64-128 pushed, 128-192 hot.
BT2_FRAMES = {"normal": 0, "pushed": 64, "hot": 128}


def button_frame(image, rect, frames_image, frames=BT2_FRAMES):
    """Which frame of the button picture the screen shows in `rect`, and how far
    (largest channel difference) the closest frame is from the screen."""
    x0, y0, _, _ = rect
    # Columns left of the centred text, rows inside the rounded corners.
    samples = [(x, y) for x in range(16, 48, 4) for y in range(14, 42, 4)]
    scores = {}
    for frame, top in frames.items():
        scores[frame] = max(screen.distance(image.pixel(x0 + x, y0 + y),
                                            frames_image.pixel(x, top + y)) for x, y in samples)
    best = min(scores, key=scores.get)
    return best, scores[best], scores
