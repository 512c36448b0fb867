"""A short pass over the launcher, end to end, for a build that this machine runs only
slowly: the 32-bit bramblequill.exe under qemu-user where the kernel runs no 32-bit
programs. Each start of an emulated program costs about a minute, so the launcher is
started twice, once as on NT and once told it runs on Windows 98, and does much each
time; the driver, the drag source and the other test programs are 64-bit and run at full
speed in the same prefix. scripts/test.sh runs it so, scripts/check-package.sh on the
unpacked release:

    BQ_WINDOWS_BUILD_DIR=$PWD/build/windows64 BQ_E2E_PROGRAM_DIR=$PWD/build/windows \\
      scripts/emulate32.sh python3 -m unittest -v tests/e2e/smoke.py

It reads the launcher's windows, files, tray tip and screen, never its menu's handles
(only a probe of the launcher's own kind could read those): its popup is compared pixel
for pixel with the one the 64-bit launcher of the tools' build shows for the same
entries, whose items the probe can read. Any build runs it (natively it takes seconds);
it is not one of the suite's test_*.py files, which cover all of this and more."""

import json
import os
import sys
import unittest
from pathlib import Path

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from harness import drawn_box, region_colors, region_pixels, to_wine_path, wait_for, wait_value  # noqa: E402
from settings_support import (DROPEFFECT_COPY, INI_NAME, SETTINGS_CLASS, WM_RBUTTONUP, DragNotReturned,  # noqa: E402
                              Launcher, drag, launch_items, settings_file)

REGISTERED = "登録成功"
# The tray tip holds 63 bytes of CP932 and a NUL: the title is cut before the first
# character that would not fit (3 + 2 + 6 + 2 * 26 bytes are kept).
TITLE = "ﾄﾚｲのテスト" + "長" * 30
TIP = "ﾄﾚｲのテスト" + "長" * 26
PLACEHOLDER_COLORS = {"#FF0000", "#000000"}  # the face of an entry without an icon
POINTER_REST = (600, 300)  # where the pointer is when a popup opens: on none of its items
RPC_S_CALL_FAILED = 0x800706BE
# Tests run again, one line each, for the summary scripts/smoke32.sh writes.
AGAIN = harness.E2E_DIR / "smoke-again.txt"


class StoppedInDrop(AssertionError):
    """Under qemu-user, on any build and on a busy machine most, the launcher was seen now
    and then to stop inside a drop: DoDragDrop in the drag source never returned, or failed
    with RPC_S_CALL_FAILED as the launcher's process went. Wine's log of the launcher then
    told of a fault no real processor raises ("Got unexpected trap -1": no trap number) or
    qemu of a signal the program could not take. A test that meets it runs once more; a
    second stop fails it."""

session: harness.WineSession


def setUpModule():
    global session
    session = harness.WineSession.shared()


def popup_rect(pid: int) -> list[int]:
    return session.wait_window(cls="#32768", pid=pid, timeout=30)["rect"]


def shift(rect, left, top) -> list[int]:
    return [rect[0] + left, rect[1] + top, rect[2] + left, rect[3] + top]


class Smoke(unittest.TestCase):
    def entries_folder(self, name: str) -> tuple[Path, list[str]]:
        """Entries both launchers show: a program that records its starts, a document, and
        a file that is not there (the placeholder's face)."""
        # On drive C:, where no "." of the clone's path stands in a folder of the entries.
        folder = session.program_dir(f"{name}_targets", ["marker.exe"], drive_c=True)
        (folder / "memo.txt").write_bytes(b"memo\r\n")
        return folder, [to_wine_path(folder / "marker.exe") + " 一 二", to_wine_path(folder / "memo.txt"),
                        to_wine_path(folder / "missing.exe")]

    def open_popup(self, launcher: Launcher) -> list[int]:
        """Plays the tray's right click with the pointer out of the way; the popup's place."""
        session.xdotool("mousemove", *POINTER_REST)
        launcher.tray(WM_RBUTTONUP)
        return popup_rect(launcher.pid)

    def reference_faces(self, name: str, entries: list[str]) -> list[tuple[list[int], bytes]]:
        """The faces the tools' own launcher shows for `entries`: each one's place inside
        its popup and its pixels, read with the probe of that launcher's kind."""
        folder = session.program_dir(f"{name}_reference", [harness.windows_build_dir() / "bramblequill.exe"])
        # A title of its own: killed, it leaves its icon and tip behind in the notification
        # area, and the emulated launcher's tip must be told from it.
        (folder / INI_NAME).write_bytes(settings_file(entries, title="参照"))
        reference = Launcher.start(self, f"{name}_reference", folder=folder)
        menu = reference.pop_up_menu()
        shot = session.screenshot(f"{name}-reference-popup")
        session.keys("escape")
        session.popup_gone()
        left, top = menu["rect"][:2]
        faces = []
        for item in launch_items(menu["items"]):
            box = drawn_box(shot, item["rect"])
            self.assertEqual([box[2] - box[0], box[3] - box[1]], item["bitmap_size"])
            faces.append((shift(box, -left, -top), region_pixels(shot, box)))
        self.assertEqual(len(faces), len(entries))
        self.assertLessEqual(PLACEHOLDER_COLORS, region_colors(shot, shift(faces[2][0], left, top)))
        reference.prog.kill()
        session.wait_gone(reference.resident["hwnd"])
        return faces

    def choose(self, launcher: Launcher, position: int):
        """Opens the popup and chooses the item at `position` among those the keys reach
        (the separator is skipped): faces first, then the fixed commands."""
        self.open_popup(launcher)
        session.keys(*["down"] * (position + 1), "enter")
        session.popup_gone()

    def settings_window(self, launcher: Launcher, entries: list[str]):
        self.choose(launcher, len(entries) + 1)  # after the faces and " 全ｳｨﾝﾄﾞｳを最小化"
        window = launcher.settings_window()
        wait_value(lambda: window.items(), entries, 30, "the list to show the entries")
        return window

    def exit(self, launcher: Launcher, entries: list[str]):
        # The exit code as Windows has it, read by a driver that holds the process open
        # from before the choice: under qemu the 32-bit Wine process may still fault in its
        # own teardown after the program has ended, so the Linux status says nothing.
        ended = session.drive_background("wait-exit", launcher.pid, "--timeout-ms", 60_000)
        self.addCleanup(ended.stop)
        self.choose(launcher, len(entries) + 2)
        self.assertEqual(ended.result(60)[-1].get("exit_code"), 0)
        session.wait_gone(launcher.hwnd)

    def drop(self, window, path: Path):
        try:
            result = drag(self, session, [to_wine_path(path)], window.control("List1")["screen"])
        except DragNotReturned as e:
            if session.emulated:
                raise StoppedInDrop(str(e)) from e
            raise
        if session.emulated and result["done"]["hr"] == RPC_S_CALL_FAILED:
            raise StoppedInDrop(f"DoDragDrop failed with RPC_S_CALL_FAILED: {result['done']}")
        self.assertEqual(result["done"]["effect"], DROPEFFECT_COPY)
        window.wait_status(REGISTERED)

    def again_if_stopped_in_drop(self, body):
        try:
            body()
        except StoppedInDrop as first:
            # The stopped launcher and the drag source end as at a test's end.
            self.doCleanups()
            note = f"{self.id().rsplit('.', 1)[-1]} ran again: the emulated launcher stopped inside a drop"
            with open(AGAIN, "a", encoding="utf-8") as f:
                f.write(note + "\n")
            print(f"\n{note} ({first})", file=sys.stderr)
            body()

    def test_as_nt(self):
        """Start-up with entries, the tray tip, the popup's faces, a launch from it, the
        settings window (a move saved, a drop registered), exit."""
        self.again_if_stopped_in_drop(self.as_nt)

    def as_nt(self):
        targets, entries = self.entries_folder("smoke")
        expected = self.reference_faces("smoke", entries)
        launcher = Launcher.start(self, "smoke", ini=settings_file(entries, title=TITLE))
        hwnd = launcher.resident["hwnd"]
        self.assertEqual(session.text(hwnd), TITLE)
        wait_for(lambda: session.drive1("tray-icon", hwnd, 1)["registered"], 30, "the tray icon")
        tips = lambda: [tool["text"] for tip in session.drive("tooltips") for tool in tip["tools"]]  # noqa: E731
        wait_for(lambda: TIP in tips(), 30, f"the tray tip {TIP!r}")

        # The popup's faces, pixel for pixel those of the tools' launcher.
        rect = self.open_popup(launcher)

        def faces_as_expected():
            shot = session.screenshot("smoke-popup")
            return all(region_pixels(shot, shift(box, *rect[:2])) == pixels for box, pixels in expected)
        wait_for(faces_as_expected, 60, "the popup's faces to be drawn as the reference's")
        # The first face launches its entry.
        session.keys("down", "enter")
        session.popup_gone()
        start = wait_for(lambda: (targets / "marker.txt").exists() and (targets / "marker.txt").read_text("utf-8"),
                         30, "marker.exe started from the popup")
        self.assertEqual(json.loads(start)["cmdline"], f'"{to_wine_path(targets / "marker.exe")}" 一 二')

        # The settings window: an entry moved up is saved; a dropped file is registered.
        window = self.settings_window(launcher, entries)
        window.select(1)
        window.press("B_UP")
        moved = [entries[1], entries[0], entries[2]]
        wait_value(lambda: launcher.ini, settings_file(moved, title=TITLE), 30, "the move to be saved")
        dropped = targets / "落とした.txt"
        dropped.write_bytes(b"dropped\r\n")
        self.drop(window, dropped)
        entries = moved + [to_wine_path(dropped)]
        self.assertEqual(window.items(), entries)
        self.assertEqual(launcher.ini, settings_file(entries, title=TITLE))

        self.exit(launcher, entries)
        self.assertEqual(session.windows(cls=SETTINGS_CLASS, pid=launcher.prog.pid, all=True), [])

    def test_as_windows_98(self):
        """Told it runs on Windows 98: a dropped shortcut read by the 9x rules, saved in steps."""
        self.again_if_stopped_in_drop(self.as_windows_98)

    def as_windows_98(self):
        session.app_version("bramblequill.exe", "win98")
        self.addCleanup(session.app_version, "bramblequill.exe", None)
        folder = Launcher.prepare(session, "smoke98")
        first = to_wine_path(folder / "a.txt")
        (folder / INI_NAME).write_bytes(settings_file([first]))
        # The user's own backup beside the file: the save in steps, the 9x family's, moves
        # the old file aside under a name of its own and leaves this one as it is.
        (folder / f"{INI_NAME}.old").write_bytes(b"my backup\r\n")
        # A drive path, then a line that begins with a blank: on 9x the target and that
        # line; the NT family's rules would look for a "$" line and give "... -n Q1".
        shortcut = folder / "tool.lnk"
        shortcut.write_bytes(
            b"L\x00\x00\x00 hdr\r\nC:\\Tools\\app.exe\x1d\x00junk\r\nx\r\n$\r\n -n\r\na\r\nb\r\nQ1\r\nend\r\n")
        launcher = Launcher.start(self, "smoke98", folder=folder)
        wait_for(lambda: session.drive1("tray-icon", launcher.resident["hwnd"], 1)["registered"], 30,
                 "the tray icon")
        window = self.settings_window(launcher, [first])
        self.drop(window, shortcut)
        entries = [first, "C:\\Tools\\app.exe -n"]
        self.assertEqual(window.items(), entries)
        self.assertEqual(launcher.ini, settings_file(entries))
        self.assertEqual(sorted(p.name for p in folder.glob(f"{INI_NAME}*")),
                         [INI_NAME, f"{INI_NAME}.lock", f"{INI_NAME}.old"],
                         "the save in steps leaves the file, its lock file and the user's backup")
        self.assertEqual((folder / f"{INI_NAME}.old").read_bytes(), b"my backup\r\n")
        self.exit(launcher, entries)


if __name__ == "__main__":
    unittest.main()
