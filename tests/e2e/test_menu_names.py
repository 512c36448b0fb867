"""Launch items a screen reader can name: each launch item of the tray menu carries the
short name drawn on its face as its text, read from inside the launcher's process as a
screen reader reads it (GetMenuItemInfo with a string), while the open menu looks exactly
as it did when its items were bare bitmaps: the screen is compared with pictures of the
menu taken from such a build, at 96 DPI."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
import test_resident  # noqa: E402
from harness import differs_from_reference, wait_for  # noqa: E402
from settings_support import Launcher, launch_items  # noqa: E402
from test_resident import copy_marker, settings_file, target_dir  # noqa: E402

session: harness.WineSession


def setUpModule():
    global session
    test_resident.setUpModule()
    session = test_resident.session


class MenuNamesTest(unittest.TestCase):
    def test_each_launch_item_reads_as_its_display_name_and_looks_as_before(self):
        c_drive, c_path = target_dir(self, "names")
        copy_marker(c_drive / "bin")
        (c_drive / "メモ").mkdir()
        (c_drive / "メモ" / "メモ帳.txt").write_text("memo\r\n", "ascii")
        # A program with arguments, a missing one (the placeholder), a document with a
        # Japanese name, and a name long enough to make its item the widest of the menu.
        table = [(f"{c_path}\\bin\\marker.exe -a", "marker"),
                 (f"{c_path}\\none\\missing.exe -q", "missing"),
                 (f"{c_path}\\メモ\\メモ帳.txt", "メモ帳"),
                 (f"{c_path}\\とても長い名前の書類です.txt", "とても長い名前の書類です")]
        launcher = Launcher.start(self, "names", settings_file([entry for entry, _ in table]))
        launcher.wait_icon()

        menu = launcher.pop_up_menu()
        shot = session.screenshot("names-menu")
        # The first item chosen with the keys is drawn as the system draws a chosen picture.
        session.keys("down")
        wait_for(lambda: launch_items(session.popup(pid=launcher.pid)["items"])[0]["hilite"], 10, "item 0 to be highlighted")
        chosen = session.screenshot("names-menu-chosen")
        session.keys("escape")
        session.popup_gone()

        # Both compared (or both written) before either fails.
        differences = [differs_from_reference(shot, menu["rect"], "menu-96dpi"),
                       differs_from_reference(chosen, menu["rect"], "menu-96dpi-chosen")]
        self.assertEqual(differences, [None, None])
        self.assertEqual([i.get("text") for i in launch_items(menu["items"])], [name for _, name in table])
        # Drawn by the launcher from the picture in its own data: no item carries a bitmap
        # that the system would count toward the menu's bitmap column.
        self.assertEqual([(i["type"], "own_bitmap" in i, "bitmap" in i) for i in launch_items(menu["items"])],
                         [("ownerdraw", False, True)] * len(table))


if __name__ == "__main__":
    unittest.main()
