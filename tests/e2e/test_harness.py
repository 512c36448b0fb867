"""Proves the harness and bqdrive against the small test programs of tests/e2e/tools."""

import json
import os
import subprocess
import sys
import time
import unittest
from pathlib import Path

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from harness import (WM_APP, WM_GETTEXTLENGTH, WM_RBUTTONUP, region_colors, region_stats,  # noqa: E402
                     to_wine_path, wait_for, wait_value)

MB_OKCANCEL = 0x1
MB_ICONINFORMATION = 0x40
IDOK, IDCANCEL = 1, 2

session: harness.WineSession


def setUpModule():
    global session
    session = harness.WineSession.shared()


class TrayMenuTest(unittest.TestCase):
    """mintray: hidden window, tray callback WM_APP+1, a popup menu with Exit."""

    def start_mintray(self, name):
        folder = session.program_dir(name, ["mintray.exe"])
        prog = session.start(folder / "mintray.exe")
        self.addCleanup(prog.kill)
        win = session.wait_window(cls="MinTrayWindow", all=True, timeout=session.first_window_timeout)
        self.assertEqual(win["pid"], prog.pid)
        self.assertEqual(win["title"], "mintray")
        self.assertFalse(win["visible"])
        return prog, win

    def right_click_icon(self, win):
        session.post(win["hwnd"], WM_APP + 1, 1, WM_RBUTTONUP)
        return session.popup(pid=win["pid"])

    def test_menu_lists_exit_and_choosing_it_ends_the_program(self):
        prog, win = self.start_mintray("mintray_exit")
        menu = self.right_click_icon(win)
        self.assertEqual(menu["pid"], prog.pid)
        self.assertEqual([(i["type"], i.get("text"), i["id"]) for i in menu["items"]], [("string", "Exit", 100)])
        self.assertFalse(menu["items"][0]["grayed"])

        shot = session.screenshot("mintray-popup")
        stats = region_stats(shot, menu["items"][0]["rect"])
        self.assertGreater(stats["colors"], 1, "the Exit item shows no text")
        self.assertGreater(stats["mean"], 0.5, "the menu is not drawn where Windows says it is")

        session.keys("down", "enter")
        self.assertEqual(prog.wait(10), 0)
        session.wait_gone(win["hwnd"])
        self.assertFalse(session.pid_alive(prog.pid))

    def test_escape_closes_the_menu_and_the_program_keeps_running(self):
        prog, win = self.start_mintray("mintray_escape")
        self.right_click_icon(win)
        session.keys("escape")
        session.popup_gone()
        self.assertTrue(session.pid_alive(prog.pid))
        # It still answers: the menu opens again and Exit still works.
        self.right_click_icon(win)
        session.keys("down", "enter")
        self.assertEqual(session.wait_exit(prog.pid)["exited"], True)
        self.assertEqual(prog.wait(10), 0)


class PopupMenuTest(unittest.TestCase):
    """menus.exe: the popup description covers every kind of item, and keys choose them."""

    def open_menu(self, name):
        folder = session.program_dir(name, ["menus.exe"])
        prog = session.start(folder / "menus.exe")
        self.addCleanup(prog.kill)
        win = session.wait_window(cls="BqMenuTest", all=True, timeout=session.first_window_timeout)
        session.post(win["hwnd"], WM_APP + 1, 0, WM_RBUTTONUP)
        return prog, session.popup(pid=prog.pid)

    def test_items_are_described_and_drawn(self):
        prog, menu = self.open_menu("menus_describe")
        top = [i for i in menu["items"] if len(i["path"]) == 1]
        self.assertEqual([(i["type"], i.get("text")) for i in top], [
            ("string", "開く(&O)"), ("separator", None), ("bitmap", None), ("string", "アイコン付き"),
            ("string", "無効"), ("string", "チェック"), ("string", "その他"), ("separator", None),
            ("string", "終了(&X)")])
        self.assertEqual([i["id"] for i in top if i["type"] != "separator" and "submenu" not in i],
                         [11, 12, 13, 14, 15, 99])
        flags = {i.get("text"): (i["default"], i["grayed"], i["checked"]) for i in top if i["type"] == "string"}
        self.assertEqual(flags["開く(&O)"], (True, False, False))
        self.assertEqual(flags["無効"], (False, True, False))
        self.assertEqual(flags["チェック"], (False, False, True))
        self.assertEqual((top[2]["bitmap_size"], top[3]["bitmap_size"]), ([24, 16], [16, 16]))
        self.assertNotIn("bitmap", top[0])
        sub = [i for i in menu["items"] if len(i["path"]) == 2]
        self.assertEqual([(i["path"], i["text"], i["id"]) for i in sub], [([6, 0], "サブ項目", 21)])
        self.assertIn("submenu", top[6])

        # Items are stacked top to bottom inside the popup window.
        left, top_edge, right, bottom = menu["rect"]
        for upper, lower in zip(top, top[1:]):
            self.assertEqual(upper["rect"][3], lower["rect"][1])
        self.assertTrue(all(left <= i["rect"][0] and i["rect"][2] <= right for i in top))
        self.assertTrue(top_edge <= top[0]["rect"][1] and top[-1]["rect"][3] <= bottom)

        shot = session.screenshot("menus-popup")
        self.assertIn("#C80000", region_colors(shot, top[2]["rect"]), "the bitmap item is not drawn")
        self.assertIn("#00A000", region_colors(shot, top[3]["rect"]), "the item's bitmap is not drawn")

        session.keys("escape")
        session.popup_gone()
        self.assertTrue(prog.running())

    def test_keys_walk_into_a_submenu_and_choose_by_mnemonic(self):
        prog, menu = self.open_menu("menus_submenu")
        # Down skips the separator: 開く, bitmap, アイコン付き, 無効, チェック, その他.
        session.keys(*["down"] * 6, "right")
        inner = wait_for(lambda: (lambda m: m if m["open_popups"] == 2 else None)(session.popup(pid=prog.pid)),
                         10, "the submenu to open")
        self.assertEqual([(i["text"], i["hilite"]) for i in inner["items"]], [("サブ項目", True)])
        self.assertNotEqual(inner["hwnd"], menu["hwnd"])
        session.keys("enter")
        self.assertEqual(prog.wait(10), 21)

        prog, menu = self.open_menu("menus_mnemonic")
        session.keys("x")
        self.assertEqual(prog.wait(10), 99)


class ProcessStartTest(unittest.TestCase):
    """marker.exe started with CreateProcessW from inside Wine records what it received."""

    def read_marker(self, folder, count):
        path = folder / "marker.txt"
        lines = wait_for(lambda: path.exists() and len(path.read_text("utf-8").splitlines()) >= count and
                         path.read_text("utf-8").splitlines(), 10, f"{count} marker lines")
        self.assertEqual(len(lines), count)
        return [json.loads(line) for line in lines]

    def test_marker_records_japanese_arguments_and_folder(self):
        folder = session.program_dir("marker", ["marker.exe"])
        work = folder / "作業 フォルダ"
        work.mkdir()
        exe = folder / "marker.exe"
        # 表 and ソ end in byte 0x5C in Shift-JIS: they break code that splits paths bytewise.
        args = ["日本語 引数", "表示ソフト.txt", "", "a\\b\\"]
        started = session.start_inside(exe, *args, cwd=work, wait=True)
        self.assertEqual(started["exit_code"], 0)
        self.assertEqual(started["cmdline"], subprocess.list2cmdline([to_wine_path(exe), *args]))

        raw = f'"{to_wine_path(exe)}"  日本語  "x y" 表\\ '
        session.drive("start", "--raw", "--wait", raw)

        first, second = self.read_marker(folder, 2)
        self.assertEqual(first["cmdline"], started["cmdline"])
        self.assertEqual(first["cwd"], to_wine_path(work))
        self.assertEqual(first["pid"], started["pid"])
        self.assertEqual(second["cmdline"], raw)

    def test_driver_arguments_and_output_keep_japanese_text(self):
        args = ["半角ｶﾅと全角", "①②", "𠮷野家", "--not-an-option", 'quote"d', "tab\there"]
        self.assertEqual(session.drive1("echo", *args)["args"], args)


class DialogTest(unittest.TestCase):
    """Message boxes and ordinary controls in another process."""

    def test_message_box_text_is_read_exactly_and_each_button_answers(self):
        title = "確認（テスト）"
        text = "一行目です。\n二行目：表示"
        # OK is found by its caption, Cancel (キャンセル under ja_JP) by its id.
        for caption, expected in (("OK", IDOK), (None, IDCANCEL)):
            with self.subTest(expected=expected):
                folder = session.program_dir(f"msgbox_{expected}", ["msgbox.exe"])
                prog = session.start(folder / "msgbox.exe", title, text.replace("\n", "\\n"),
                                     str(MB_OKCANCEL | MB_ICONINFORMATION))
                self.addCleanup(prog.kill)
                box = session.msgbox(pid=prog.pid, timeout=session.first_window_timeout)
                self.assertEqual(box["title"], title)
                self.assertEqual(box["texts"], [text])
                ids = sorted(b["id"] for b in box["buttons"])
                self.assertEqual(ids, [IDOK, IDCANCEL])
                if caption:
                    session.click_text(box["hwnd"], caption)
                else:
                    session.click(next(b["hwnd"] for b in box["buttons"] if b["id"] == IDCANCEL))
                session.wait_gone(box["hwnd"])
                self.assertEqual(prog.wait(10), expected)

    def test_form_controls_are_listed_read_and_worked(self):
        folder = session.program_dir("form", ["form.exe"])
        prog = session.start(folder / "form.exe")
        self.addCleanup(prog.kill)
        form = session.wait_window(cls="BqTestForm", title="テスト用フォーム", timeout=session.first_window_timeout)
        self.assertTrue(form["visible"])

        children = {c["id"]: c for c in session.children(form["hwnd"])}
        self.assertEqual({c["class"].lower() for c in children.values()}, {"listbox", "edit", "button"})
        listbox, edit, show, ok = children[101], children[102], children[103], children[IDOK]
        self.assertEqual(show["text"], "表示(&S)")
        self.assertEqual(listbox["rect"], [10, 10, 210, 110])
        # Screen and client rectangles differ by the form's client origin, the same for all.
        origin = (listbox["screen"][0] - listbox["rect"][0], listbox["screen"][1] - listbox["rect"][1])
        self.assertGreater(origin[0], form["rect"][0])
        self.assertEqual((edit["screen"][0] - edit["rect"][0], edit["screen"][1] - edit["rect"][1]), origin)

        # Typing goes where a click put the focus; a surrogate pair arrives whole.
        session.set_text(edit["hwnd"], "消える")
        self.assertEqual(session.text(edit["hwnd"]), "消える")
        session.set_text(edit["hwnd"], "")
        session.click_at((edit["screen"][0] + edit["screen"][2]) // 2, (edit["screen"][1] + edit["screen"][3]) // 2)
        session.type_text("abc 日本語𠮷")
        wait_value(lambda: session.text(edit["hwnd"]), "abc 日本語𠮷", 10, "the typed text in the edit field")

        items = session.list_items(listbox["hwnd"])
        self.assertEqual(items["items"], ["りんご", "みかん", "ぶどう（巨峰）"])
        self.assertEqual((items["current"], items["selected"]), (-1, []))

        session.list_select(listbox["hwnd"], 2)
        wait_value(lambda: session.text(edit["hwnd"]), "ぶどう（巨峰）", 10, "the form to copy the choice")
        items = session.list_items(listbox["hwnd"])
        self.assertEqual((items["current"], items["selected"]), (2, [2]))
        self.assertEqual(session.send(edit["hwnd"], WM_GETTEXTLENGTH), len("ぶどう（巨峰）"))

        # A modal box opened by a click: the driver is not blocked, and the box is owned by the form.
        session.click_text(form["hwnd"], "表示(S)")
        box = session.msgbox(pid=prog.pid)
        self.assertEqual((box["title"], box["texts"], box["owner"]), ("選択", ["ぶどう（巨峰）"], form["hwnd"]))
        session.click(next(b["hwnd"] for b in box["buttons"] if b["id"] == IDCANCEL))
        session.wait_gone(box["hwnd"])

        session.click(ok["hwnd"])
        self.assertEqual(prog.wait(10), 2)



class ScreenshotFolderTest(unittest.TestCase):
    """A process's screenshots lie in the Wine home it holds: a file run at the same time
    in the other home (CTest runs e2e32.test_x beside e2e64.test_x, or beside another
    file) never writes the picture this one reads back."""

    def test_a_process_in_another_home_writes_its_pictures_elsewhere(self):
        builds = {b for b in (harness.windows_build_dir(), harness.BUILD_DIR / "windows",
                              harness.BUILD_DIR / "windows64") if (b / "bramblequill.exe").exists()}
        ours = harness.screenshot_dir()
        self.assertTrue(ours.is_relative_to(harness.E2E_DIR), ours)
        for build in sorted(builds):
            with self.subTest(build=build):
                other_home = harness.BUILD_DIR / "e2e" / "screenshot-check"
                code = "import sys; sys.path.insert(0, 'tests/e2e'); import harness; print(harness.screenshot_dir())"
                env = {**os.environ, "BQ_E2E_HOME": str(other_home), "BQ_WINDOWS_BUILD_DIR": str(build)}
                env.pop("BQ_E2E_PROGRAM_DIR", None)
                theirs = subprocess.run([sys.executable, "-c", code], env=env, cwd=harness.SOURCE_DIR, check=True,
                                        capture_output=True, text=True, timeout=60).stdout.strip()
                self.assertNotEqual(Path(theirs), ours)
                self.assertTrue(Path(theirs).is_relative_to(other_home), theirs)


class DriverRerunTest(unittest.TestCase):
    """When the harness runs the driver again: only a run that Wine lost (no word, not even
    the driver's own error line), any command when it lost it before its first step, only a
    command that looks after it; a few times a session at most. The driver's runs are
    played by a stand-in that answers as told."""

    def session_answering(self, *answers):
        """A session, never opened, whose driver runs end as `answers` say, in turn:
        (exit status, lines, began). The commands it was run with are in `.runs`."""
        fake = harness.WineSession()
        fake.runs = []
        queue = list(answers)

        def drive_once(args, timeout):
            fake.runs.append(str(args[0]))
            status, lines, began = queue.pop(0)
            return lines, status, "", began
        fake._drive_once = drive_once
        return fake

    LOST_BEFORE, LOST_AFTER = (1, [], False), (1, [], True)
    ANSWERED = (0, [{"ok": True}], True)

    def test_which_runs_are_made_again(self):
        LOST_BEFORE, LOST_AFTER, ANSWERED = self.LOST_BEFORE, self.LOST_AFTER, self.ANSWERED
        cases = [
            # (command, how the first run ended, run again)
            (("text", 5), LOST_AFTER, True),
            (("tray-icon", 5, 1), LOST_AFTER, True),
            (("tray-icon", 5, 1, "--delete"), LOST_AFTER, False),
            (("sys-color", 5, 15, 0xFF00), LOST_AFTER, False),
            (("click-at", 5, 5), LOST_AFTER, False),
            (("click-at", 5, 5), LOST_BEFORE, True),
            (("sys-color", 5, 15, 0xFF00), LOST_BEFORE, True),
            (("text", 5), (1, [{"error": "no such window"}], True), False),
            (("text", 5), ANSWERED, False),
        ]
        for args, first, again in cases:
            with self.subTest(args=args, first=first):
                fake = self.session_answering(first, self.ANSWERED)
                try:
                    lines = fake.drive(*args)
                except harness.HarnessError:
                    lines = None
                self.assertEqual(len(fake.runs), 2 if again else 1)
                self.assertEqual(fake.reruns, 1 if again else 0)
                if again or first == self.ANSWERED:
                    self.assertEqual(lines, [{"ok": True}])
                else:
                    self.assertIsNone(lines, "a failed run that is not made again fails")

    def test_more_than_a_few_reruns_fail_the_session(self):
        limit = harness.WineSession.MAX_RERUNS
        fake = self.session_answering(*[self.LOST_AFTER, self.ANSWERED] * limit, self.LOST_AFTER, self.ANSWERED)
        for _ in range(limit):
            self.assertEqual(fake.drive("text", 5), [{"ok": True}])
        self.assertEqual(fake.reruns, limit)
        with self.assertRaisesRegex(harness.HarnessError, "runs of the driver were lost"):
            fake.drive("text", 5)
        self.assertEqual(len(fake.runs), 2 * limit + 1, "run again past the limit")

    def test_the_run_past_the_limit_ends_a_wait_at_once(self):
        """A wait takes a failed driver run for "not yet" and polls again, but not the run
        that the session may no longer make again: that ends the wait before its bound."""
        limit = harness.WineSession.MAX_RERUNS
        for poll in ("popup_gone", "wait_value"):
            with self.subTest(poll):
                fake = self.session_answering(*[self.LOST_BEFORE] * 100)
                began = time.monotonic()
                with self.assertRaisesRegex(harness.SessionBroken, "runs of the driver were lost"):
                    if poll == "popup_gone":
                        fake.popup_gone(timeout=20)
                    else:
                        harness.wait_value(lambda: fake.text(5), "a", 20, "a text")
                self.assertLess(time.monotonic() - began, 10)
                # Each poll before: a lost run made again and lost again; then the one past the limit.
                self.assertEqual(len(fake.runs), 2 * limit + 1)


if __name__ == "__main__":
    unittest.main()
