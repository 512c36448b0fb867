"""Entries on a network drive, end to end: Wine maps a drive letter to a folder and
declares it "network", so that the launcher looks up and launches its entries on threads of
their own. A share that answers at once shows its entries' icons in the menu and starts
them as a local drive does.

Drive types are read when Wine's server starts, so this module restarts the server of the
session once it has declared the drive, and takes the declaration and the letter away
again at the end, also after a failure (its own Python process, as every e2e file)."""

import os
import shutil
import sys
import unittest
from pathlib import Path

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
import test_resident  # noqa: E402
from settings_support import RESIDENT_CLASS, launch_items  # noqa: E402
from test_resident import PLACEHOLDER_COLORS, copy_marker, region_colors, settings_file, wait_markers  # noqa: E402

session: harness.WineSession
DRIVES_KEY = r"HKLM\Software\Wine\Drives"
SHARE = "s"
ROOT = harness.E2E_DIR / "share"


def dosdevice() -> Path:
    return session.prefix / "dosdevices" / f"{SHARE}:"


def restart_server():
    session._run_quiet(["wineserver", "-k"], timeout=60)
    session._run_quiet(["wineserver", "-w"], timeout=60)
    session._run_quiet(["wineserver", "-p"], timeout=30)
    session._warm_up()


def setUpModule():
    global session
    test_resident.setUpModule()
    session = test_resident.session
    if dosdevice().is_symlink() or dosdevice().exists():
        raise unittest.SkipTest(f"drive {SHARE}: is in use in {session.prefix}")
    if ROOT.exists():
        shutil.rmtree(ROOT)
    (ROOT / "server").mkdir(parents=True)
    dosdevice().symlink_to(ROOT / "server")
    try:
        session._run_quiet([session.loader, "reg", "add", DRIVES_KEY, "/v", f"{SHARE}:", "/d", "network", "/f"],
                           timeout=120)
        restart_server()
    except BaseException:
        tearDownModule()
        raise


def tearDownModule():
    if dosdevice().is_symlink():
        dosdevice().unlink()
    session._run_quiet([session.loader, "reg", "delete", DRIVES_KEY, "/v", f"{SHARE}:", "/f"], timeout=120)
    session._run_quiet(["wineserver", "-k"], timeout=60)
    session._run_quiet(["wineserver", "-w"], timeout=60)
    session._run_quiet(["wineserver", "-p"], timeout=30)


class AnsweringShareTest(unittest.TestCase):
    def test_an_entry_on_the_share_shows_its_icon_and_starts(self):
        copy_marker(ROOT / "server" / "Apps")
        entry = f"{SHARE.upper()}:\\Apps\\marker.exe -x"
        folder = ROOT / "launcher"
        if folder.exists():
            shutil.rmtree(folder)
        folder.mkdir()
        shutil.copy2(harness.windows_exe("bramblequill.exe"), folder / "bramblequill.exe")
        (folder / "Bramblequill.ini").write_bytes(settings_file([entry]))
        pid = session.drive1("start", harness.to_wine_path(folder / "bramblequill.exe"))["pid"]
        self.addCleanup(lambda: session.drive("kill", pid, check=False))
        window = session.wait_window(cls=RESIDENT_CLASS, pid=pid, all=True, timeout=session.first_window_timeout)
        harness.wait_for(lambda: session.drive1("tray-icon", window["hwnd"], 1)["registered"], 15, "the tray icon")

        session.post(window["hwnd"], harness.WM_MOUSEMOVE, 0, test_resident.WM_RBUTTONUP)
        menu = session.popup(pid=pid)
        shot = session.screenshot("share-menu")
        (item,) = launch_items(menu["items"])
        self.assertEqual(item.get("text"), "marker")
        self.assertFalse(PLACEHOLDER_COLORS <= region_colors(shot, item["rect"]), "the share's program shows its icon")
        session.keys("down", "enter")
        session.popup_gone()
        (started,) = wait_markers(ROOT / "server" / "Apps", 1)
        self.assertEqual(started["cmdline"], f'"{SHARE.upper()}:\\Apps\\marker.exe" -x')


if __name__ == "__main__":
    unittest.main()
