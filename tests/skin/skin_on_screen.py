#!/usr/bin/env python3
"""The skin as the real installer draws it under Wine: one screenshot of each
wizard page and of the prompt, each checked at pixels that only our artwork
gives (the pictures are drawn 1:1, so the screen must repeat them exactly where
no control covers them).

Runs on the end-to-end harness of tests/ui/e2e (private prefix, loopback
package and statistics servers, real clicks). Screenshots go to
$VX_SKIN_SHOTS_DIR, default <build>/skin-shots; the ones in docs/ come from
    VX_SKIN_SHOTS_DIR=docs python3 tests/skin/skin_on_screen.py
"""
import os
import sys
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE_DIR = os.environ.get("VX_SOURCE_DIR") or os.path.abspath(os.path.join(HERE, "..", ".."))
sys.path.insert(0, os.path.join(SOURCE_DIR, "tests", "ui", "e2e"))
import screen  # noqa: E402
from session import Session, build_dir  # noqa: E402

SKIN = os.path.join(SOURCE_DIR, "skin", "themes", "default", "clipmorph")
PAGE_FILES = {
    "welcome": "page-1-welcome.png",
    "custom": "page-2-custom.png",
    "progress": "page-3-progress.png",
    "finish": "page-4-finish.png",
    "licence": "page-5-licence.png",
    "prompt": "prompt.png",
}
# Layout points the test clicks.
CLICK = {
    "custom link": (540, 382),
    "back": (28, 14),
    "licence link": (80, 382),
    "top row close": (585, 10),
    "prompt cancel": (270, 150),
    "licence install": (300, 334),
    "finish close": (585, 15),
}
INSTALL_WELCOME = (191, 283)
OPENMAIN = (191, 265)
# Largest channel difference allowed between the screen and a picture drawn 1:1.
TOLERANCE = 10


def shots_dir():
    return os.environ.get("VX_SKIN_SHOTS_DIR") or os.path.join(build_dir(), "skin-shots")


def grid(x0, y0, x1, y1, step):
    return [(x, y) for y in range(y0, y1, step) for x in range(x0, x1, step)]


def picture(name):
    return screen.read_image(os.path.join(SKIN, name))


def worst_difference(shot, name, points, offset=(0, 0)):
    """Largest difference between the screen at layout `points` and picture
    `name` at point - offset, with the point where it occurs."""
    pic = picture(name)
    return max((screen.distance(shot.pixel(x, y), pic.pixel(x - offset[0], y - offset[1])), (x, y))
               for x, y in points)


def button_frame(shot, origin):
    """The frame of bt2.png (rows 0-64 normal, 64-128 pushed, 128-192 hot) that
    the large button at layout `origin` shows, judged left of its label."""
    points = [(x, y) for x in range(10, 44, 3) for y in range(8, 46, 3)]
    scores = {frame: worst_difference(shot, "bt2.png", [(origin[0] + x, origin[1] + y)
                                                        for x, y in points],
                                      (origin[0], origin[1] - top))[0]
              for frame, top in (("normal", 0), ("pushed", 64), ("hot", 128))}
    best = min(scores, key=scores.get)
    return best if scores[best] <= TOLERANCE else None


def separator_row(shot):
    return all(screen.distance(shot.pixel(x, 259), (0xF1, 0xF1, 0xF1)) <= 3 for x in (10, 300, 590))


# What tells each page apart on screen: its own picture, drawn 1:1.
PAGE_SIGNS = {
    "welcome": lambda s: worst_difference(s, "bg.png", grid(40, 45, 330, 200, 15))[0] <= TOLERANCE,
    "progress": lambda s: worst_difference(s, "bg2.png", grid(10, 40, 590, 236, 20))[0] <= TOLERANCE,
    "finish": lambda s: worst_difference(s, "bg4.png", grid(100, 50, 500, 236, 15))[0] <= TOLERANCE,
    "custom": lambda s: worst_difference(s, "xk1.png", grid(50, 145, 56, 181, 3),
                                         (50, 145))[0] <= TOLERANCE,
    "licence": separator_row,
}


class SkinOnScreen(unittest.TestCase):
    def assert_repeats(self, shot, name, points, offset=(0, 0)):
        """The screen at layout `points` equals picture `name` at point - offset."""
        worst, where = worst_difference(shot, name, points, offset)
        self.assertLessEqual(worst, TOLERANCE, f"{name} differs at layout point {where}")

    def settle_and_shoot(self, wnd, page, timeout=30, ready=lambda shot: True):
        """Waits, with the pointer parked off the window and any hot fade run
        out, until the screen shows `page` and `ready` holds; keeps that shot."""
        wnd.park_mouse()
        time.sleep(0.4)
        path = os.path.join(shots_dir(), PAGE_FILES[page])
        deadline = time.monotonic() + timeout
        while True:
            shot = wnd.shot(path)
            if PAGE_SIGNS[page](shot) and ready(shot):
                return shot
            if time.monotonic() > deadline:
                os.replace(path, os.path.join(shots_dir(), f"unexpected-{page}.png"))
                self.fail(f"the {page} page did not appear")
            time.sleep(0.1)

    def test_every_page_and_the_prompt(self):
        with Session("skin_on_screen", pace_seconds=20) as s:
            s.start_installer()
            wnd = s.wait_wizard()

            # Welcome: banner with name, slogan and illustration; normal button frame.
            shot = self.settle_and_shoot(wnd, "welcome")
            self.assert_repeats(shot, "bg.png", grid(40, 45, 590, 200, 6))
            self.assert_repeats(shot, "bg.png", grid(0, 250, 600, 280, 10))
            self.assertEqual(button_frame(shot, INSTALL_WELCOME), "normal")
            self.assert_repeats(shot, "common_choose.png", grid(21, 373, 35, 387, 2), (20, 356))

            # Custom page: input frame drawn 1:1 at its edges, small blue button.
            wnd.click(*CLICK["custom link"])
            shot = self.settle_and_shoot(wnd, "custom")
            self.assert_repeats(shot, "xk1.png", grid(50, 145, 56, 181, 1), (50, 145))
            self.assert_repeats(shot, "xk1.png", grid(392, 145, 398, 181, 1), (50, 145))
            self.assertTrue(screen.is_blue(shot.pixel(412, 150)))
            self.assertTrue(screen.is_white(shot.pixel(300, 100)))

            # Licence page: text in the box, separator row 259 in bk_main_wnd_Color.
            wnd.click(*CLICK["back"])
            self.settle_and_shoot(wnd, "welcome")
            wnd.click(*CLICK["licence link"])
            shot = self.settle_and_shoot(wnd, "licence")
            dark = [p for p in grid(45, 45, 555, 120, 1) if max(shot.pixel(*p)) < 140]
            self.assertGreater(len(dark), 200, "licence text in the box")
            for x in (10, 300, 590):
                self.assertTrue(screen.is_white(shot.pixel(x, 262), tolerance=2))

            # Prompt over the licence page: information sign 1:1, blue cancel button.
            wnd.click(*CLICK["top row close"])
            prompt = s.wait_prompt()
            prompt.park_mouse()
            time.sleep(0.5)
            shot = prompt.shot(os.path.join(shots_dir(), PAGE_FILES["prompt"]))
            self.assert_repeats(shot, "tishi.png", grid(40, 60, 76, 96, 2), (40, 60))
            self.assertTrue(screen.is_blue(shot.pixel(236, 141)), "cancel button face")
            self.assertLessEqual(screen.distance(shot.pixel(140, 160), (0xFA, 0xFA, 0xFA)), 3)
            prompt.click(*CLICK["prompt cancel"])
            self.assertTrue(screen.wait_until_gone("info"))

            # Progress page while the paced download runs.
            wnd.click(*CLICK["licence install"])
            # Shot once a fifth of the bar is filled with the blue fill picture.
            shot = self.settle_and_shoot(wnd, "progress",
                                         ready=lambda shot: screen.is_blue(shot.pixel(160, 285)))
            self.assert_repeats(shot, "bg2.png", grid(10, 40, 590, 236, 8))
            track = shot.pixel(543, 285)
            self.assertLessEqual(screen.distance(track, (0xE3, 0xEC, 0xF5)), 16, track)

            # Finish page: the check-mark badge, the completion words, the button.
            shot = self.settle_and_shoot(wnd, "finish", timeout=120)
            self.assert_repeats(shot, "bg4.png", grid(100, 50, 500, 236, 5))
            r, g, b = shot.pixel(326, 118)  # badge disc
            self.assertTrue(g - r > 80 and g > b, (r, g, b))
            self.assertTrue(screen.is_white(shot.pixel(295, 108), tolerance=30))  # check stroke
            self.assertEqual(button_frame(shot, OPENMAIN), "normal")

            wnd.click(*CLICK["finish close"])
            self.assertEqual(s.wait_exit(timeout=30), 0)


if __name__ == "__main__":
    unittest.main(verbosity=2)
