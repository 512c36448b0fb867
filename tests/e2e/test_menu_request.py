"""bramblequill.exe /menu end to end: a start that asks for the launcher's menu, as a
shortcut key on a shortcut to it does. With a launcher running from another folder, that
launcher's menu pops up at the pointer and the new start ends without the double-start
box; with none, the start becomes the launcher and opens its menu once it has started."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
import test_resident  # noqa: E402
from harness import wait_for  # noqa: E402
from settings_support import FIXED_COMMANDS, RESIDENT_CLASS, Launcher, launch_items  # noqa: E402
from test_resident import copy_marker, one_start, settings_file, target_dir  # noqa: E402

session: harness.WineSession


def setUpModule():
    global session
    test_resident.setUpModule()
    session = test_resident.session


def no_boxes() -> bool:
    return not session.windows(cls="#32770")


class MenuRequestTest(unittest.TestCase):
    def assert_launcher_in_front(self, launcher: Launcher):
        """While its menu is up the launcher's window is the foreground window, as a tray
        menu's owner must be for a click elsewhere to close the menu on Windows."""
        front = session.drive1("foreground")
        self.assertEqual(front.get("pid"), launcher.pid, f"the foreground window is not the launcher's: {front}")
        self.assertEqual(session.windows(cls="#32768")[0]["pid"], launcher.pid, "the menu closed meanwhile")

    def test_a_second_start_with_menu_opens_the_running_launchers_menu(self):
        c_drive, c_path = target_dir(self, "asked")
        copy_marker(c_drive / "bin")
        launcher = Launcher.start(self, "asked", settings_file([f"{c_path}\\bin\\marker.exe -a"]))
        launcher.wait_icon()

        # From another folder, with the option in capitals: the launcher of this desktop answers.
        other = session.program_dir("asked_other", [harness.windows_exe("bramblequill.exe")])
        second = session.start(other / "bramblequill.exe", "/MENU")
        self.addCleanup(second.kill)
        menu = session.popup(pid=launcher.pid, timeout=30)
        self.assert_launcher_in_front(launcher)
        self.assertEqual(second.wait(30), 0)
        self.assertTrue(no_boxes(), "no double-start box")
        self.assertEqual([i.get("text") for i in launch_items(menu["items"])], ["marker"])
        self.assertEqual([(i["id"], i.get("text")) for i in menu["items"][-3:]], FIXED_COMMANDS)

        # The keys work the menu as after a right click: Enter on the item starts it.
        session.keys("down", "enter")
        session.popup_gone()
        started = one_start(c_drive / "bin", launcher.pid, launcher.hwnd)
        self.assertEqual(started["cmdline"], f'"{c_path}\\bin\\marker.exe" -a')
        self.assertTrue(session.pid_alive(launcher.pid))
        wait_for(lambda: not session.windows(cls=RESIDENT_CLASS, pid=launcher.pid), 10, "the window to hide again")

    def test_a_typed_letter_starts_the_one_item_it_begins_and_an_ampersand_makes_no_key(self):
        c_drive, c_path = target_dir(self, "typed")
        copy_marker(c_drive / "lab", "R&D.exe")
        copy_marker(c_drive / "memo", "Memo.exe")
        launcher = Launcher.start(self, "typed", settings_file([f"{c_path}\\lab\\R&D.exe",
                                                                 f"{c_path}\\memo\\Memo.exe -m"]))
        launcher.wait_icon()
        other = session.program_dir("typed_other", [harness.windows_exe("bramblequill.exe")])
        second = session.start(other / "bramblequill.exe", "/menu")
        self.addCleanup(second.kill)
        menu = session.popup(pid=launcher.pid, timeout=30)
        self.assertEqual(second.wait(30), 0)
        # "d" follows the "&" of "R&D" but begins no name: the menu stays open.
        session.keys("d")
        self.assertEqual(len(launch_items(session.popup(pid=launcher.pid)["items"])), 2)
        # "m" begins one name: that item starts at once.
        session.keys("m")
        session.popup_gone()
        started = one_start(c_drive / "memo", launcher.pid, launcher.hwnd)
        self.assertEqual(started["cmdline"], f'"{c_path}\\memo\\Memo.exe" -m')
        self.assertFalse((c_drive / "lab" / "marker.txt").exists(), "R&D.exe was started")
        self.assertTrue(no_boxes())
        # The item's text has its "&" doubled: it shows as itself and makes no key.
        self.assertEqual([i.get("text") for i in launch_items(menu["items"])], ["R&&D", "Memo"])

    def test_with_no_launcher_running_it_starts_one_and_opens_its_menu(self):
        folder = Launcher.prepare(session, "asked_first", settings_file([]))
        prog = session.start(folder / "bramblequill.exe", "-menu")
        self.addCleanup(prog.kill)
        resident = session.wait_window(cls=RESIDENT_CLASS, pid=prog.pid, all=True,
                                       timeout=session.first_window_timeout)
        launcher = Launcher(session, folder, prog, resident)
        menu = session.popup(pid=launcher.pid, timeout=30)
        self.assertTrue(launcher.icon_registered(), "the menu opens once start-up is done")
        self.assertEqual([(i["id"], i.get("text")) for i in menu["items"][-3:]], FIXED_COMMANDS)
        self.assert_launcher_in_front(launcher)
        # A click elsewhere closes it, as a tray menu must. (Wine's menu closes on any click
        # outside whatever window is in front, so the check above is what tells the owner
        # came to the front.)
        left, top, right, bottom = menu["rect"]
        session.click_at(40 if left > 200 else harness.SCREEN[0] - 40, 40 if top > 200 else harness.SCREEN[1] - 200)
        session.popup_gone()
        self.assertTrue(session.pid_alive(launcher.pid))
        self.assertTrue(no_boxes())


if __name__ == "__main__":
    unittest.main()
