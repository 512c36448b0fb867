"""The launcher told that it runs on Windows 98 (Wine's per-program Version setting: its
GetVersionExA answers platform 1, version 4.10) takes the 9x family's way everywhere it
has one: a dropped shortcut is read by the 9x rules, the settings file is saved in steps,
and start-up, the tray menu, a launch and the settings window work as on NT.

Wine still implements the wide functions there, so this proves the program's own 9x
branches, not that it loads on 9x: tests/win9x/check_imports.py proves that."""

import json
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from harness import to_wine_path, wait_for  # noqa: E402
from settings_support import (DROPEFFECT_COPY, FIXED_COMMANDS, P_END, P_TSK0, Launcher, centre,  # noqa: E402
                              drag, settings_file)

REGISTERED = "登録成功"
EXE = "bramblequill.exe"

session: harness.WineSession


def setUpModule():
    global session
    session = harness.WineSession.shared()


class Win98Test(unittest.TestCase):
    def setUp(self):
        session.app_version(EXE, "win98")
        self.addCleanup(session.app_version, EXE, None)

    def test_start_tray_menu_launch_and_exit(self):
        folder = Launcher.prepare(session, "win98_launch", tools=["marker.exe"])
        entry = to_wine_path(folder / "marker.exe") + " 九八"
        (folder / "Bramblequill.ini").write_bytes(settings_file([entry], title="九八"))
        launcher = Launcher.start(self, "win98_launch", folder=folder)
        wait_for(lambda: session.drive1("tray-icon", launcher.resident["hwnd"], 1)["registered"], 20,
                 "the tray icon")
        self.assertEqual(session.text(launcher.resident["hwnd"]), "九八", "the title is the form's caption")

        menu = launcher.pop_up_menu()
        self.assertEqual([i["text"] for i in menu["items"] if i["id"] >= P_TSK0 + 100],
                         [text for _, text in FIXED_COMMANDS])
        item = next(i for i in menu["items"] if i["id"] == P_TSK0)
        session.click_at(*centre(item["rect"]))
        session.popup_gone()
        marker = folder / "marker.txt"

        def whole_lines():
            # marker.exe creates its file before it writes its line: wait for the line's end.
            text = marker.read_text("utf-8") if marker.exists() else ""
            return text if text.endswith("\n") else None

        text = wait_for(whole_lines, 15, "marker.exe's line, started from the tray menu")
        (start,) = [json.loads(line) for line in text.splitlines()]
        self.assertEqual(start["cmdline"], f'"{to_wine_path(folder / "marker.exe")}" 九八')

        menu = launcher.pop_up_menu()
        session.click_at(*centre(next(i for i in menu["items"] if i["id"] == P_END)["rect"]))
        wait_for(lambda: not session.pid_alive(launcher.prog.pid), 15, "the launcher to end")

    def test_a_dropped_shortcut_is_read_by_the_9x_rules_and_saved_in_steps(self):
        folder = Launcher.prepare(session, "win98_drop")
        incoming = folder / "in"
        incoming.mkdir()
        first = to_wine_path(incoming / "a.txt")
        (folder / "Bramblequill.ini").write_bytes(settings_file([first]))
        # The user's own backup under the name an older save in steps used for its old
        # copy: never read, moved or removed.
        (folder / "Bramblequill.ini.old").write_bytes(b"my backup\r\n")
        # A drive path, then a line that begins with a blank: on 9x the target and that
        # line. The NT family's rules would want a "$" line after the path, find one and
        # give "C:\Tools\app.exe -n Q1".
        (incoming / "tool.lnk").write_bytes(
            b"L\x00\x00\x00 hdr\r\nC:\\Tools\\app.exe\x1d\x00junk\r\nx\r\n$\r\n -n\r\na\r\nb\r\nQ1\r\nend\r\n")
        # A drive path and nothing after it: on 9x the target alone; on NT, with no "$"
        # line, a copy of the shortcut would be registered.
        (incoming / "bare.lnk").write_bytes(b"L\x00\x00\x00 hdr\r\nD:\\Bare\\bare.exe\r\ntail\r\n")

        launcher = Launcher.start(self, "win98_drop", folder=folder)
        window = launcher.open_settings()
        self.assertEqual(window.items(), [first])
        entries = [first]
        for name, entry in (("tool.lnk", "C:\\Tools\\app.exe -n"), ("bare.lnk", "D:\\Bare\\bare.exe")):
            with self.subTest(shortcut=name):
                result = drag(self, session, [to_wine_path(incoming / name)], window.control("List1")["screen"])
                self.assertEqual(result["done"]["effect"], DROPEFFECT_COPY)
                window.wait_status(REGISTERED)
                entries.append(entry)
                self.assertEqual(window.items(), entries)
                self.assertEqual(launcher.ini, settings_file(entries))
                self.assertFalse((folder / name).exists(), "no copy of the shortcut")
        self.assertEqual(sorted(p.name for p in folder.glob("Bramblequill.ini*")),
                         ["Bramblequill.ini", "Bramblequill.ini.lock", "Bramblequill.ini.old"],
                         "the save in steps leaves the file, its lock file and the user's backup")
        self.assertEqual((folder / "Bramblequill.ini.old").read_bytes(), b"my backup\r\n")
        self.assertEqual(len(launcher.launch_items()), len(entries))


if __name__ == "__main__":
    unittest.main()
