"""A launcher on a USB stick follows its drive letter, end to end: Wine maps two drive
letters to folders, the launcher's one declared removable; entries that name the other
letter, where the files are not, show and start the files of the same paths on the
launcher's own drive, while the settings file keeps them as registered; a file that is
where its entry says is the one started.

Drive types are read when Wine's server starts, so this module restarts the server of
the session once it has declared the drive, and takes the declaration away again at the
end (its own Python process, as every e2e file)."""

import os
import shutil
import sys
import unittest
from pathlib import Path

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
import test_resident  # noqa: E402
from settings_support import LAUNCH_FAILED, RESIDENT_CLASS, launch_items  # noqa: E402
from test_resident import PLACEHOLDER_COLORS, copy_marker, one_start, region_colors, settings_file  # noqa: E402

session: harness.WineSession
STICK, OLD = "m", "n"  # the launcher's drive, and the letter its entries were registered under
FIXED = "o"  # the same folder as the stick, as a drive of no declared type (a fixed one)
ROOT = harness.E2E_DIR / "usb"


def setUpModule():
    global session
    test_resident.setUpModule()
    session = test_resident.session
    # The letters are this file's own in the prefix the harness made: whatever stands
    # there is what a killed run left, and goes first.
    session.drop_drive_letters((STICK, OLD, FIXED))
    if ROOT.exists():
        shutil.rmtree(ROOT)
    (ROOT / "stick").mkdir(parents=True)
    session.add_drive_letter(STICK, ROOT / "stick", "floppy")
    session.add_drive_letter(FIXED, ROOT / "stick")
    session.end_server()
    session.start_server()


def tearDownModule():
    session.drop_drive_letters((STICK, OLD, FIXED))
    session.start_server()


class StickTest(unittest.TestCase):
    def launcher_on_stick(self, entries: list[str], letter: str = STICK) -> tuple[Path, int, int]:
        """The launcher in M:\\Bramblequill (or the same folder through another drive letter)
        with these entries: its folder, pid and window."""
        folder = ROOT / "stick" / "Bramblequill"
        if folder.exists():
            shutil.rmtree(folder)
        folder.mkdir()
        shutil.copy2(harness.windows_exe("bramblequill.exe"), folder / "bramblequill.exe")
        (folder / "Bramblequill.ini").write_bytes(settings_file(entries))
        started = session.drive1("start", f"{letter.upper()}:\\Bramblequill\\bramblequill.exe")
        pid = started["pid"]
        self.addCleanup(lambda: session.drive("kill", pid, check=False))
        window = session.wait_window(cls=RESIDENT_CLASS, pid=pid, all=True, timeout=session.first_window_timeout)
        harness.wait_for(lambda: session.drive1("tray-icon", window["hwnd"], 1)["registered"], 15, "the tray icon")
        return folder, pid, window["hwnd"]

    def open_menu(self, pid: int, hwnd: int) -> dict:
        session.post(hwnd, harness.WM_MOUSEMOVE, 0, test_resident.WM_RBUTTONUP)
        return session.popup(pid=pid)

    def test_an_entry_on_a_missing_drive_shows_and_starts_the_file_on_the_stick(self):
        copy_marker(ROOT / "stick" / "Apps")
        entries = [f"{OLD.upper()}:\\Apps\\marker.exe -x", f"{OLD.upper()}:\\Apps\\absent.exe"]
        folder, pid, hwnd = self.launcher_on_stick(entries)
        stored = (folder / "Bramblequill.ini").read_bytes()

        menu = self.open_menu(pid, hwnd)
        shot = session.screenshot("usb-menu")
        found, absent = launch_items(menu["items"])
        self.assertEqual((found.get("text"), absent.get("text")), ("marker", "absent"))
        self.assertFalse(PLACEHOLDER_COLORS <= region_colors(shot, found["rect"]), "the stick's program shows its icon")
        self.assertLessEqual(PLACEHOLDER_COLORS, region_colors(shot, absent["rect"]))
        session.keys("down", "enter")
        session.popup_gone()
        started = one_start(ROOT / "stick" / "Apps", pid, hwnd)
        self.assertEqual(started["cmdline"], f'"{STICK.upper()}:\\Apps\\marker.exe" -x')
        self.assertEqual((folder / "Bramblequill.ini").read_bytes(), stored, "the entries stay as registered")

    def test_a_file_that_is_on_its_drive_is_the_one_started(self):
        copy_marker(ROOT / "stick" / "Apps")
        copy_marker(ROOT / "old" / "Apps")
        session.dosdevice(OLD).symlink_to(ROOT / "old")
        self.addCleanup(session.dosdevice(OLD).unlink)
        folder, pid, hwnd = self.launcher_on_stick([f"{OLD.upper()}:\\Apps\\marker.exe -x"])
        self.open_menu(pid, hwnd)
        session.keys("down", "enter")
        session.popup_gone()
        started = one_start(ROOT / "old" / "Apps", pid, hwnd)
        self.assertEqual(started["cmdline"], f'"{OLD.upper()}:\\Apps\\marker.exe" -x')
        self.assertFalse((ROOT / "stick" / "Apps" / "marker.txt").exists(), "the stick's copy was started too")

    def test_a_launcher_on_a_fixed_drive_does_not_follow(self):
        copy_marker(ROOT / "stick" / "Apps")
        folder, pid, hwnd = self.launcher_on_stick([f"{OLD.upper()}:\\Apps\\marker.exe -x"], letter=FIXED)
        self.open_menu(pid, hwnd)
        session.keys("down", "enter")
        box = session.msgbox(pid=pid, title=LAUNCH_FAILED[0])
        self.assertEqual(box["texts"], [LAUNCH_FAILED[1]])
        session.click(box["buttons"][0]["hwnd"])
        session.wait_gone(box["hwnd"])
        self.assertFalse((ROOT / "stick" / "Apps" / "marker.txt").exists(), "the stick's copy was started")


if __name__ == "__main__":
    unittest.main()
