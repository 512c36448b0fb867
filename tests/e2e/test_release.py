"""The release as a user gets it: the folder that an unpacked zip makes, named by
BQ_E2E_PROGRAM_DIR. Its files and its guide as Windows shows them, and its programs under
Wine: a first start in that folder, the version box, bqctl.exe beside the launcher, the
tray menu, exit; and a shortcut registered from the folder named after the zip, as
Explorer's "Extract All" names it, keeps its own name in the menu.

scripts/check-package.sh unpacks each zip this machine can run and runs this file on it.
Without BQ_E2E_PROGRAM_DIR there is nothing to check, and it fails (CTest does not run it:
only the release check makes a release to check)."""

import json
import os
import shutil
import sys
import unittest
from pathlib import Path

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "scripts"))
import harness  # noqa: E402
import package  # noqa: E402
from harness import to_wine_path, wait_for  # noqa: E402
from settings_support import FIXED_COMMANDS, P_END, P_TSK0, RESIDENT_CLASS, Launcher, settings_file  # noqa: E402

GUIDE = "はじめにお読みください.txt"
RELEASE_FILES = {"bramblequill.exe", "bqctl.exe", GUIDE, "bqctl.txt", "LICENSE.txt", "SHA256SUMS"}
SHARED = Path(os.environ.get("BQ_SHARED_DIR", Path(__file__).resolve().parents[3] / "shared"))
# A shortcut made by Windows whose target the launcher's reading of it cannot confirm, as
# with almost every real one: it is registered through a copy in the launcher's folder.
REAL_SHORTCUT = SHARED / "lnk" / "EricZimmerman-Lnk-WinXP_Calculator.lnk"
VERSION_BOX_TITLE = "Bramblequill\u3000バージョン情報"

RELEASE = harness.program_dir()
NO_RELEASE = "BQ_E2E_PROGRAM_DIR names no unpacked release (scripts/check-package.sh sets it)"
session: harness.WineSession


def setUpModule():
    global session
    if RELEASE is None:
        raise harness.HarnessError(NO_RELEASE)
    session = harness.WineSession.shared()


class UnpackedReleaseTest(unittest.TestCase):
    def test_the_folder_holds_the_programs_the_guide_and_no_settings_file(self):
        self.assertEqual({p.name for p in RELEASE.iterdir()}, RELEASE_FILES)
        data = (RELEASE / GUIDE).read_bytes()
        text = data.decode("cp932")  # as Notepad reads it on a Japanese Windows
        self.assertEqual(text.count("\n"), text.count("\r\n"), "a line of the guide does not end in CR LF")
        self.assertEqual(text.count("\r"), text.count("\r\n"), "a line of the guide does not end in CR LF")
        self.assertIn(f"バージョン {package.box_version(package.version())}", text)

    def test_a_first_start_the_version_box_bqctl_the_tray_menu_and_exit(self):
        # The whole folder, as the user unpacked it; the launcher writes its file there.
        folder = session.program_dir("release", sorted(RELEASE.iterdir()))
        prog = session.start(folder / "bramblequill.exe")
        self.addCleanup(prog.kill)
        resident = session.wait_window(cls=RESIDENT_CLASS, pid=prog.pid, all=True,
                                       timeout=session.first_window_timeout)
        launcher = Launcher(session, folder, prog, resident)

        # No settings file came with it: the first start makes one and asks for set-up.
        box = session.msgbox(pid=prog.pid, title="設定", timeout=30)
        self.assertEqual(launcher.ini, settings_file())
        session.click_text(box["hwnd"], "OK")
        window = launcher.settings_window()

        # The version box shows the version the release is named for.
        window.press("Command4")
        box = session.msgbox(pid=prog.pid, title=VERSION_BOX_TITLE)
        version_line = f"\u3000\u3000Bramblequill\u3000\u3000バージョン\u3000{package.box_version(package.version())}"
        self.assertEqual(box["texts"][0].split("\n")[0], version_line)
        session.click_text(box["hwnd"], "OK")
        session.wait_gone(box["hwnd"])

        # bqctl.exe from the same folder registers a file and the running launcher's menu
        # shows it.
        memo = folder / "メモ.txt"
        memo.write_bytes(b"memo\r\n")
        done = session.start_inside(folder / "bqctl.exe", "add", to_wine_path(memo), wait=True)
        self.assertEqual(done["exit_code"], 0)
        self.assertEqual(launcher.ini, settings_file([to_wine_path(memo)]))
        items = wait_for(lambda: launcher.launch_items() or None, 10, "the new entry in the tray menu")
        self.assertEqual([i["id"] for i in items], [P_TSK0])

        # The tray menu: the entry, the separator, the fixed commands; exit ends it all.
        menu = launcher.pop_up_menu()
        self.assertEqual([(i["type"], i["id"], i.get("text")) for i in menu["items"][1:]],
                         [("separator", 0, None)] + [("string", id, text) for id, text in FIXED_COMMANDS])
        ids = [i["id"] for i in menu["items"] if i["type"] != "separator"]
        session.keys(*["down"] * (ids.index(P_END) + 1), "enter")
        self.assertEqual(prog.wait(15), 0)
        session.wait_gone(resident["hwnd"])
        self.assertEqual(launcher.ini, settings_file([to_wine_path(memo)]))

    def test_a_shortcut_registered_in_the_folder_named_after_the_zip_keeps_its_name(self):
        # Where "Extract All" puts it: a folder of the zip's name beside the download. A
        # menu name stops at the first "." of the whole path, so the folder lies on drive C:
        # of the prefix, where no "." in the path of this checkout can stand in it.
        zips = {Path(package.zip_name(package.version(), arch)).stem for arch in package.ARCHES}
        self.assertIn(RELEASE.name, zips, "the release was not unpacked into the folder named after its zip")
        downloads = session.prefix / "drive_c" / "users" / "Public" / "Downloads"
        folder = downloads / RELEASE.name
        shutil.rmtree(folder, ignore_errors=True)
        self.addCleanup(shutil.rmtree, folder, ignore_errors=True)
        shutil.copytree(RELEASE, folder)

        # A shortcut on the desktop, named as a user names one.
        desktop = session.prefix / "drive_c" / "users" / "Public" / "Desktop"
        desktop.mkdir(parents=True, exist_ok=True)
        shortcut = desktop / "メモ帳.lnk"
        shutil.copyfile(REAL_SHORTCUT, shortcut)
        self.addCleanup(shortcut.unlink, missing_ok=True)

        bqctl = folder / "bqctl.exe"
        added = session.run_console(bqctl, "add", "C:\\users\\Public\\Desktop\\メモ帳.lnk")
        self.assertEqual(added.returncode, 0, added)
        self.assertTrue((folder / "メモ帳.lnk").is_file(), "the shortcut was not copied into the launcher's folder")
        shown = session.run_console(bqctl, "menu", "--json")
        self.assertEqual(shown.returncode, 0, shown)
        items = json.loads(shown.stdout.decode("utf-8"))["items"]
        self.assertEqual([i["name"] for i in items], ["メモ帳"], items)
        self.assertTrue(items[0]["tag"].endswith(f"\\{RELEASE.name}\\メモ帳.lnk"), items)


if __name__ == "__main__":
    unittest.main(verbosity=2)
