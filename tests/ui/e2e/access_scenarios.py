"""The installer as a screen reader and a keyboard user meet it: an MSAA client
in another process reads every page (roles, names, values, states) and drives
the install through default actions; a keyboard-only run goes from the welcome
page to the started product with keys alone."""
import os
import re
import time
import unittest

import access
import pages
import screen
from scenarios import FullInstallation, wait_page
from session import SOURCE_DIR, Session

F, D, C, RO = "focusable", "default", "checked", "read-only"
FOCUSED_MAIN = {F, D, "focused"}


def licence_start():
    """The licence's title line (the client prints line breaks as spaces)."""
    with open(os.path.join(SOURCE_DIR, "skin", "license.txt"), encoding="utf-8") as f:
        return f.readline().strip()


# Per page: the shown objects below the client, in order, as
# (depth, role, name, value pattern, states); patterns are regular expressions.
EXPECTED = {
    "welcome": [
        (1, "grouping", "欢迎", "", set()),
        (2, "static text", "Vexaro", "", {RO}),
        (2, "push button", "关闭", "", {F}),
        (2, "push button", "立即安装", "", FOCUSED_MAIN),
        (2, "check button", "我已阅读并同意", "", {F, C}),
        (2, "push button", "《用户使用许可协议》", "", {F}),
        (2, "push button", "自定义", "", {F}),
    ],
    "licence": [
        (1, "grouping", "许可协议", "", set()),
        (2, "push button", "<返回", "", {F}),
        (2, "push button", "关闭", "", {F}),
        (2, "document", "用户使用许可协议", re.escape(licence_start()) + ".*", {F, RO}),
        (2, "push button", "立即安装", "", FOCUSED_MAIN),
    ],
    "custom": [
        (1, "grouping", "自定义安装", "", set()),
        (2, "push button", "<返回", "", {F}),
        (2, "push button", "关闭", "", {F}),
        (2, "static text", "自定义安装", "", {RO}),
        (2, "static text", "安装路径：", "", {RO}),
        (2, "static text", "安装路径", r"C:\\.*\\ZelClipmorph\\?", {RO}),
        (2, "push button", "浏览", "", {F}),
        (2, "static text", "所需空间：.*可用空间：.*", "", {RO}),
        (2, "push button", "立即安装", "", FOCUSED_MAIN),
    ],
    "progress": [
        (1, "grouping", "正在安装", "", set()),
        (2, "progress bar", "安装进度", r"\d+%", {RO}),
        (2, "static text", "正在.*", "", {RO}),
    ],
    "finish": [
        (1, "grouping", "安装成功", "", set()),
        (2, "static text", "Vexaro", "", {RO}),
        (2, "push button", "关闭", "", {F}),
        (2, "push button", "安装完成", "", FOCUSED_MAIN),
    ],
    "prompt": [
        (1, "static text", "提示", "", {RO}),
        (1, "push button", "关闭", "", {F}),
        (1, "static text", "您确定要退出安装吗？", "", {RO}),
        (1, "push button", "确定", "", {F}),
        (1, "push button", "取消", "", FOCUSED_MAIN),
    ],
}


class ScreenReader(unittest.TestCase):
    def check_page(self, s, page, window_class=access.WIZARD_CLASS, title="Vexaro -安装程序"):
        tree = access.tree(s, window_class)
        access.record_table(tree, page)
        shown = tree.shown()
        self.assertEqual((shown[0].role, shown[0].name), ("client", title))
        if page != "progress":  # its texts change between the two walks
            self.assertTrue(tree.navigation_same, "accNavigate agrees with the child order")
        # The window's own object (Wine 8 answers no role for it, Windows "window").
        self.assertIn(tree.parent_role, ("window", "0"))
        rows = [(n.depth, n.role, n.name, n.value, set(n.states - {"offscreen", "hot"}))
                for n in shown[1:]]
        expected = EXPECTED[page]
        self.assertEqual(len(rows), len(expected), f"{page}: {rows}")
        for row, (depth, role, name, value, states) in zip(rows, expected):
            with self.subTest(page=page, name=name):
                self.assertEqual(row[:2], (depth, role))
                self.assertRegex(row[2], "^" + name + "$")
                self.assertRegex(row[3], "^" + value + "$")
                self.assertEqual(row[4], states)
        # Every object of the other pages is there, marked invisible.
        hidden_pages = [n.name for n in tree.nodes if n.depth == 1 and not n.shown]
        if window_class == access.WIZARD_CLASS:
            self.assertEqual(len(hidden_pages), 4, hidden_pages)
        return tree

    def act(self, s, name, window_class=access.WIZARD_CLASS):
        self.assertTrue(access.do_default_action(s, name, window_class), name)

    def test_every_page_and_an_install_through_msaa(self):
        with Session("screen_reader", pace_seconds=20) as s:
            s.start_installer()
            wnd = s.wait_wizard()
            wnd.park_mouse()
            wait_page(s, wnd, "welcome")
            tree = self.check_page(s, "welcome")
            self.assertEqual(access.focus(s), ("push button", "立即安装"))
            # Locations are on the screen and hit tests find the button there.
            x, y, w, h = tree.find("立即安装").rect
            ox, oy = wnd.origin()
            self.assertEqual((x - ox, y - oy, w, h), (191, 283, 219, 64))
            inside = pages.centre(pages.INSTALL_BUTTON["welcome"])
            self.assertEqual(access.hit(s, inside[0] + screen.SHADOW, inside[1] + screen.SHADOW),
                             ("push button", "立即安装"))
            s.wait_reports(1, timeout=15)

            # The close cross by its name: the exit prompt, read and dismissed.
            self.act(s, "关闭")
            s.wait_prompt()
            time.sleep(0.3)
            self.check_page(s, "prompt", access.PROMPT_CLASS, title="info")
            self.act(s, "取消", access.PROMPT_CLASS)
            self.assertTrue(screen.wait_until_gone("info"))

            self.act(s, "《用户使用许可协议》")
            wait_page(s, wnd, "licence")
            self.check_page(s, "licence")
            self.act(s, "<返回")
            wait_page(s, wnd, "welcome")
            self.act(s, "自定义")
            wait_page(s, wnd, "custom")
            self.check_page(s, "custom")

            # The install button's default action starts the installation.
            self.assertNotIn("install", s.nodes())
            self.act(s, "立即安装")
            events = s.wait_reports(2, timeout=15)
            self.assertEqual([e.fields["node"] for e in events], ["inst", "install"])
            wait_page(s, wnd, "progress")
            self.check_page(s, "progress")
            seen = []
            for _ in range(5):
                value = access.value(s, "安装进度")
                if value is None:  # the page has gone
                    break
                seen.append(int(value.rstrip("%")))
                time.sleep(1)
            self.assertGreaterEqual(len(seen), 3, seen)
            self.assertEqual(seen, sorted(seen), "the value only grows")
            self.assertGreater(seen[-1], seen[0], f"the value follows the download: {seen}")
            self.assertLess(seen[-1], 100)

            wait_page(s, wnd, "finish", timeout=120)
            s.wait_reports(3)
            # The started product took the focus; the user closes it and is back.
            access.dismiss_product(s)
            self.check_page(s, "finish")
            FullInstallation.wait_launches(self, s, 1)
            self.act(s, "安装完成")
            self.assertEqual(s.wait_exit(20), 0)
            self.assertEqual(len(FullInstallation.wait_launches(self, s, 2)), 2)


class KeyboardOnly(unittest.TestCase):
    def test_welcome_licence_custom_install_finish_by_keys(self):
        with Session("keyboard_only") as s:
            s.start_installer()
            wnd = s.wait_wizard()
            wnd.park_mouse()
            image = wait_page(s, wnd, "welcome")
            rect = pages.INSTALL_BUTTON["welcome"]
            mark = (pages.centre(rect)[0], rect[1] + 8)  # the top edge of the focus mark
            self.assertTrue(screen.is_blue(image.pixel(*mark)), "no mark before any key")

            wnd.key("Tab Tab")  # install button -> check box -> licence link
            self.assertEqual(access.focus(s), ("push button", "《用户使用许可协议》"))
            wnd.key("Return")
            wait_page(s, wnd, "licence")
            self.assertEqual(access.focus(s), ("push button", "立即安装"))
            image = wnd.shot(os.path.join(s.shots, "licence-focused.png"))
            rect = pages.INSTALL_BUTTON["licence"]
            self.assertFalse(screen.is_blue(image.pixel(pages.centre(rect)[0], rect[1] + 8)),
                             "the focus mark shows after keyboard use")
            wnd.key("shift+Tab shift+Tab shift+Tab")  # document, close, back
            self.assertEqual(access.focus(s), ("push button", "<返回"))
            wnd.key("Return")
            wait_page(s, wnd, "welcome")

            wnd.key("shift+Tab shift+Tab")  # close cross, then round to "自定义"
            self.assertEqual(access.focus(s), ("push button", "自定义"))
            wnd.key("Return")
            wait_page(s, wnd, "custom")
            self.assertEqual(access.focus(s), ("push button", "立即安装"))
            wnd.key("Return")
            wait_page(s, wnd, "finish", timeout=120)
            self.assertIn("install", s.nodes())
            s.wait_reports(3)
            FullInstallation.wait_launches(self, s, 1)
            access.dismiss_product(s)
            self.assertEqual(access.focus(s), ("push button", "安装完成"))
            wnd.key("Return")
            self.assertEqual(s.wait_exit(20), 0)
            self.assertEqual(len(FullInstallation.wait_launches(self, s, 2)), 2,
                             "Enter on the finish button started the product")

    def test_escape_opens_the_exit_prompt_and_escape_closes_it(self):
        with Session("keyboard_escape") as s:
            s.start_installer()
            wnd = s.wait_wizard()
            wnd.park_mouse()
            wait_page(s, wnd, "welcome")
            for _ in range(2):
                wnd.key("Escape")
                prompt = s.wait_prompt()
                time.sleep(0.3)
                self.assertEqual(access.focus(s, access.PROMPT_CLASS), ("push button", "取消"))
                prompt.key("Escape")
                self.assertTrue(screen.wait_until_gone("info"))
                time.sleep(0.3)
                self.assertEqual(pages.identify(wnd.shot()), "welcome")
            # Enter in the prompt presses its focused Cancel button.
            wnd.key("Escape")
            prompt = s.wait_prompt()
            prompt.key("Return")
            self.assertTrue(screen.wait_until_gone("info"))
            self.assertIsNone(s.wait_exit(1), "the installer goes on")
            self.assertNotIn("iclose", s.nodes())


if __name__ == "__main__":
    unittest.main()
