"""The tray menu follows the system's dark mode: where the user's programs are dark (the
value AppsUseLightTheme = 0 under HKCU\\...\\Themes\\Personalize) the whole popup is dark,
its launch items, fixed commands, separator, chosen item and background, with every text
readable (a contrast of 4.5:1 at least) and the chosen item standing out; where the value
is 1 or absent the menu is, pixel for pixel, the reference picture of test_menu_names.py.
The launcher reads the value at every opening: a switch while it runs shows at the next
one, whether or not the system tells its windows (dark-*.png among the screenshots)."""

import os
import sys
import unittest
from collections import Counter

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
import test_resident  # noqa: E402
from harness import differs_from_reference, region_pixels, region_stats, wait_for  # noqa: E402
from settings_support import FIXED_COMMANDS, P_END, Launcher, launch_items  # noqa: E402
from test_resident import copy_marker, settings_file, target_dir  # noqa: E402

PERSONALIZE = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Themes\Personalize"
WM_CLOSE = 0x0010
WM_SETTINGCHANGE = 0x001A

session: harness.WineSession


def setUpModule():
    global session
    test_resident.setUpModule()
    session = test_resident.session


def set_theme(value):
    """AppsUseLightTheme as the system's settings write it; None: no such value (9x to 8.1)."""
    session.reg_dword(PERSONALIZE, "AppsUseLightTheme", value)


def luminance(rgb) -> float:
    def channel(v):
        c = v / 255
        return c / 12.92 if c <= 0.03928 else ((c + 0.055) / 1.055) ** 2.4
    r, g, b = rgb
    return 0.2126 * channel(r) + 0.7152 * channel(g) + 0.0722 * channel(b)


def contrast(a, b) -> float:
    la, lb = luminance(a), luminance(b)
    return (max(la, lb) + 0.05) / (min(la, lb) + 0.05)


def item_colours(png, item: dict, is_launch_item: bool) -> tuple[tuple, tuple, int]:
    """An item's ground (its commonest colour), its text's colour (the commonest other
    colour where the text stands: after the icon on a launch item, the 16 pixel icon and
    its 4 pixel gap at 96 DPI) and how many pixels show that text."""
    left, top, right, bottom = item["rect"]
    data = region_pixels(png, item["rect"])
    width = right - left
    pixels = [tuple(data[i:i + 3]) for i in range(0, len(data), 3)]
    ground = Counter(pixels).most_common(1)[0][0]
    first = 0
    if is_launch_item:
        drawn = [i % width for i, p in enumerate(pixels) if p != ground]
        first = min(drawn) + 20 if drawn else width
    text = Counter(p for i, p in enumerate(pixels) if i % width >= first and p != ground)
    colour, count = text.most_common(1)[0] if text else (ground, 0)
    return ground, colour, count


class DarkMenuTest(unittest.TestCase):
    def setUp(self):
        set_theme(None)
        self.addCleanup(set_theme, None)

    def open_menu(self, launcher: Launcher, name: str) -> tuple[dict, str, str, str]:
        """Opens the popup, photographs it as it opens, with its first item chosen by the
        keys and then its last (終了, one up from the first), and closes it: the menu read,
        and the three screenshots."""
        menu = launcher.pop_up_menu()
        shot = session.screenshot(name)
        session.keys("down")
        wait_for(lambda: launch_items(session.popup(pid=launcher.pid)["items"])[0]["hilite"], 10,
                 "item 0 to be highlighted")
        chosen = session.screenshot(f"{name}-chosen")
        session.keys("up")
        wait_for(lambda: session.popup(pid=launcher.pid)["items"][-1]["hilite"], 10, "the last item to be highlighted")
        last = session.screenshot(f"{name}-chosen-last")
        session.keys("escape")
        session.popup_gone()
        return menu, shot, chosen, last

    def assert_as_the_references(self, launcher: Launcher, name: str):
        menu, shot, chosen, _ = self.open_menu(launcher, name)
        self.assertEqual([differs_from_reference(shot, menu["rect"], "menu-96dpi"),
                          differs_from_reference(chosen, menu["rect"], "menu-96dpi-chosen")], [None, None])
        self.assertEqual([(i["type"], i.get("text")) for i in menu["items"] if i["id"] >= FIXED_COMMANDS[0][0]],
                         [("string", text) for _, text in FIXED_COMMANDS])

    def assert_dark(self, launcher: Launcher, name: str):
        menu, shot, chosen, last = self.open_menu(launcher, name)
        mean = region_stats(shot, menu["rect"])["mean"]
        self.assertLess(mean, 0.35, f"the popup's mean brightness, {shot}")
        items = [i for i in menu["items"] if i["type"] != "separator"]
        launch = launch_items(menu["items"])
        self.assertEqual(len(launch), 4)
        grounds = set()
        for item in items:
            ground, text, count = item_colours(shot, item, item in launch)
            with self.subTest(item=item.get("text")):
                self.assertGreater(count, 10, f"no text drawn in {item['rect']} of {shot}")
                self.assertGreaterEqual(contrast(ground, text), 4.5, f"{ground} / {text} in {shot}")
                self.assertLess(luminance(ground), 0.05, f"{ground}: a dark ground")
            grounds.add(ground)
        self.assertEqual(len(grounds), 1, f"one ground for every item: {grounds}")
        # The separator: a line of its own colour on the same ground.
        separator = next(i for i in menu["items"] if i["type"] == "separator")
        data = region_pixels(shot, separator["rect"])
        line = Counter(tuple(data[k:k + 3]) for k in range(0, len(data), 3))
        self.assertEqual(line.most_common(1)[0][0], next(iter(grounds)))
        self.assertGreater(len(line), 1, "the separator's line is drawn")
        # The fixed commands are drawn by the launcher, and keep their texts for screen
        # readers and keys.
        self.assertEqual([(i["type"], i.get("text")) for i in menu["items"] if i["id"] >= FIXED_COMMANDS[0][0]],
                         [("ownerdraw", text) for _, text in FIXED_COMMANDS])
        # The chosen item, a launch item or a fixed command, stands out and its text stays
        # readable.
        for png, item in ((chosen, launch[0]), (last, menu["items"][-1])):
            chosen_ground, chosen_text, count = item_colours(png, item, item in launch)
            with self.subTest(chosen=item.get("text")):
                self.assertNotEqual(chosen_ground, next(iter(grounds)), f"the chosen item in {png}")
                self.assertGreater(count, 10)
                self.assertGreaterEqual(contrast(chosen_ground, chosen_text), 4.5, f"{chosen_ground} / {chosen_text}")

    def test_the_menu_follows_the_theme_at_each_opening(self):
        c_drive, c_path = target_dir(self, "dark")
        copy_marker(c_drive / "bin")
        (c_drive / "メモ").mkdir()
        (c_drive / "メモ" / "メモ帳.txt").write_text("memo\r\n", "ascii")
        # The entries of test_menu_names.py, whose menu the reference pictures show.
        entries = [f"{c_path}\\bin\\marker.exe -a", f"{c_path}\\none\\missing.exe -q",
                   f"{c_path}\\メモ\\メモ帳.txt", f"{c_path}\\とても長い名前の書類です.txt"]
        launcher = Launcher.start(self, "dark", settings_file(entries))
        launcher.wait_icon()
        # No value, as on Windows 95 to 8.1.
        self.assert_as_the_references(launcher, "dark-absent")

        # Switched to dark while the launcher runs, with no word from the system.
        set_theme(0)
        self.assert_dark(launcher, "dark-switched")

        # Back to light, and a change of the system's settings is broadcast meanwhile (as
        # Windows broadcasts "ImmersiveColorSet"; its text cannot cross from here).
        set_theme(1)
        session.send(launcher.hwnd, WM_SETTINGCHANGE, 0, 0)
        self.assert_as_the_references(launcher, "dark-light")

        # A launcher started in dark mode is dark from its first opening.
        set_theme(0)
        session.post(launcher.hwnd, WM_CLOSE)
        session.wait_exit(launcher.pid)
        launcher = launcher.restart(self)
        launcher.wait_icon()
        self.assert_dark(launcher, "dark-started")
        # Its owner-drawn commands still work: a click on 設定 opens the settings window, and
        # 終了 chosen with the keys ends the launcher.
        launcher.open_settings()
        launcher.choose(P_END)
        session.wait_exit(launcher.pid)


if __name__ == "__main__":
    unittest.main()
