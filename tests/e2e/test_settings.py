"""The settings window of the real bramblequill.exe under Wine, worked from outside as a
user works it: opened from the tray menu, its controls read and clicked, and every change
checked in the settings file, the status line, the list and the tray menu."""

import json
import os
import shutil
import subprocess
import sys
import unittest
from pathlib import Path

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from harness import region_stats, to_wine_path, wait_for, wait_value  # noqa: E402
from settings_support import (INI_NAME, LB_GETITEMHEIGHT, SETTINGS_CLASS, WS_EX_TOOLWINDOW,  # noqa: E402
                              WS_EX_TOPMOST, Launcher, assert_faces_follow, settings_file)

WS_CAPTION, WS_SYSMENU, WS_THICKFRAME = 0xC00000, 0x80000, 0x40000
WS_MINIMIZEBOX, WS_MAXIMIZEBOX, WS_BORDER = 0x20000, 0x10000, 0x800000
BS_TYPEMASK, BS_PUSHBUTTON, BS_AUTOCHECKBOX = 0xF, 0x0, 0x3
WM_SYSCOMMAND, SC_CLOSE = 0x0112, 0xF060

FIRST_FILE = b"TITLE = Bramblequill\r\nDEFLT = 1 0\r\n\r\n"
GUIDE_NAME = "はじめにお読みください.txt"


def cannot_write_prompt(folder: str) -> str:
    """What a start says in a program folder it cannot write to, instead of asking for the set-up."""
    return ("このフォルダーには書き込めないため、設定を保存できません。\r\n\r\n" + folder + "\r\n\r\n"
            "ランチャーのファイルを、ご自分で作ったフォルダー（例：C:\\Tools\\Bramblequill）に移してから起動して下さい。")
SET_UP_PROMPT = ("初期設定を行って下さい\r\n\r\nＯＫを押すとランチャーに登録するリストを表示します\r\n"
                 "登録したいファイル・タスクを、リストにドラッグして下さい")
MOVE_NO_SELECTION = "移動失敗：移動するデータを選択して下さい。"
LAUNCH_MISSING = "起動失敗：起動するタスクが無いみたい？"

# The window and its controls as designed, in twips: caption, Left, Top, Width, Height, class.
FORM_SIZE = (6360, 7830)
DESIGN = {
    "Label1(0)": ("新規登録：ドラッグ＆ドロップで登録する。", 120, 90, 5535, 255, "Static"),
    "Label1(1)": ("削除\u3000\u3000：リスト選択後、削除を選択する。", 120, 300, 5175, 255, "Static"),
    "Check1": ("デフォルト起動", 120, 600, 1935, 195, "Button"),
    "DEF": ("", 2100, 600, 10335, 255, "Static"),
    "Command5": ("ヘルプ", 5040, 40, 1215, 495, "Button"),
    "List1": ("", 0, 900, 6135, 5910, "ListBox"),
    "B_DWN": ("↓", 120, 6960, 375, 495, "Button"),
    "B_UP": ("↑", 600, 6960, 375, 495, "Button"),
    "Command4": ("バージョン", 1080, 6960, 1215, 495, "Button"),
    "Command3": ("起動", 2400, 6960, 1215, 495, "Button"),
    "Command2": ("削除", 3720, 6960, 1215, 495, "Button"),
    "Command1": ("閉じる", 5040, 6960, 1215, 495, "Button"),
    "STATES": ("", 0, 7560, 6375, 255, "Static"),
}
BOTTOM_BUTTONS = ("B_DWN", "B_UP", "Command4", "Command3", "Command2", "Command1")
TIPS = {
    "Check1": "チェック有りで、ランチャー起動時に右のタスクを一緒に起動します。",
    "DEF": "左ダブルクリックだけで起動するタスクです。",
    "Command5": "ヘルプを表示します。",
    "List1": "起動するタスクリストです。",
    "B_DWN": "リストを選択後、↓を押して下さい。",
    "B_UP": "リストを選択後、↑を押して下さい。",
    "Command4": "バージョン情報を表示します。",
    "Command3": "リストを選択後、起動を押して下さい。",
    "Command2": "リストを選択後、削除を押して下さい。",
    "Command1": "設定画面を閉じます。",
    "STATES": "実行結果を表示します。",
}

session: harness.WineSession


def setUpModule():
    global session
    session = harness.WineSession.shared()


def twips_per_pixel() -> tuple[float, float]:
    screen = session.drive1("screen")
    return 1440 / screen["dpi_x"], 1440 / screen["dpi_y"]


def laid_out(width: float, height: float) -> dict:
    """Where the controls are, in twips, once the window of outer size width x height has
    been laid out: the list and the status line follow the width, the list's height, the
    bottom buttons and the status line follow the height; the rest stays as designed."""
    places = {name: list(d[1:5]) for name, d in DESIGN.items()}
    if width > 120:
        places["List1"][2] = places["STATES"][2] = width - 120
    if height > 2135:
        places["List1"][3] = height - 2135
        for name in BOTTOM_BUTTONS:
            places[name][1] = height - 1200
        places["STATES"][1] = height - 1200 + 590
    return places


class LayoutMixin:
    def assert_tips(self, launcher, window, names):
        """The pointer resting on each control brings up its tip."""
        for name in names:
            with self.subTest(tip_of=name):
                left, top, right, bottom = window.control(name)["screen"]
                right = min(right, window.win["rect"][2] - 8)  # DEF reaches past the window
                session.xdotool("mousemove", (left + right) // 2, (top + bottom) // 2)

                def tip():
                    shown = session.windows(cls="tooltips_class32", pid=launcher.prog.pid)
                    return shown and session.text(shown[0]["hwnd"])
                wait_value(lambda: tip(), TIPS[name], 10, f"the tip of {name}")

    def assert_laid_out(self, window, tpp):
        """Every control's client rectangle against the design, at most 1 px off each way
        (twips / twips-per-pixel, rounded): the program rounds halves to even, Wine's
        metrics may round otherwise. The list box keeps whole lines (no
        LBS_NOINTEGRALHEIGHT, as the designed list): its height is the designed one cut
        down to a multiple of the item height plus its 2 px edges."""
        win = window.refresh()
        outer = (win["rect"][2] - win["rect"][0], win["rect"][3] - win["rect"][1])
        expected = laid_out(outer[0] * tpp[0], outer[1] * tpp[1])
        item_height = session.send(window.hwnd_of("List1"), LB_GETITEMHEIGHT)
        for name, (left, top, width, height) in expected.items():
            with self.subTest(control=name):
                rect = window.control(name)["rect"]
                got = (rect[0], rect[1], rect[2] - rect[0], rect[3] - rect[1])
                want = (left / tpp[0], top / tpp[1], width / tpp[0], height / tpp[1])
                if name == "List1":
                    self.assertEqual(got[3] % item_height, 4 % item_height, f"{got}: not whole lines")
                    self.assertTrue(want[3] - item_height - 1 <= got[3] <= want[3] + 1, f"{got} vs {want}")
                    got, want = got[:3], want[:3]
                for g, w in zip(got, want):
                    self.assertLessEqual(abs(g - w), 1, f"{name}: {got} vs designed {tuple(round(v, 2) for v in want)}")


class FirstRunTest(unittest.TestCase):
    """A first start in an empty folder: the file, the set-up box, then the window."""

    def test_first_start_writes_the_file_asks_for_set_up_and_shows_the_window(self):
        # On drive C:: a "." in the clone's path would add its own paragraph to the box.
        folder = Launcher.prepare(session, "settings_first_run", drive_c=True)
        launcher = Launcher.start(self, "settings_first_run", folder=folder)
        box = session.msgbox(pid=launcher.prog.pid, timeout=30)
        # The file is there, exactly, by the time the box asks; the window waits behind it.
        self.assertEqual(launcher.ini, FIRST_FILE)
        self.assertEqual((box["title"], box["texts"]), ("設定", [SET_UP_PROMPT]))
        self.assertEqual([b["id"] for b in box["buttons"]], [1])
        hidden = launcher.settings_windows()
        self.assertEqual([w["visible"] for w in hidden], [False], "the window shows before the box is answered")

        session.click_text(box["hwnd"], "OK")
        window = launcher.settings_window()
        win = window.win
        self.assertEqual((win["class"], win["title"], win["hwnd"]), (SETTINGS_CLASS, "Bramblequill", hidden[0]["hwnd"]))
        self.assertTrue(win["exstyle"] & WS_EX_TOPMOST, "not topmost")
        self.assertTrue(win["exstyle"] & WS_EX_TOOLWINDOW, "not a tool window")
        self.assertEqual(win["style"] & (WS_CAPTION | WS_SYSMENU | WS_THICKFRAME), WS_CAPTION | WS_SYSMENU | WS_THICKFRAME)
        self.assertFalse(win["style"] & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX))
        # Centred on the screen at its designed size.
        tpp = twips_per_pixel()
        left, top, right, bottom = win["rect"]
        self.assertEqual((right - left, bottom - top), (round(FORM_SIZE[0] / tpp[0]), round(FORM_SIZE[1] / tpp[1])))
        self.assertLessEqual(abs((left + right) - harness.SCREEN[0]), 1)
        self.assertLessEqual(abs((top + bottom) - harness.SCREEN[1]), 1)

        # Nothing registered: an empty list, an empty default task, no launch items.
        self.assertEqual((window.items(), window.default_task(), window.status()), ([], "", ""))
        self.assertFalse(window.checked())
        self.assertEqual(launcher.launch_items(), [])
        self.assertEqual(launcher.ini, FIRST_FILE, "opening the menu or the window wrote the file again")

        shot = session.screenshot("settings-first-run")
        lst = window.control("List1")["screen"]
        self.assertGreater(region_stats(shot, lst)["mean"], 0.9, "the empty list is not drawn white")
        self.assertGreater(region_stats(shot, window.control("Command1")["screen"])["colors"], 2,
                           "the close button shows no caption")


class LoadFailureTest(unittest.TestCase):
    """A failure met while the window loads is still in its status line once the window
    is shown, although the first showing lays the window out (which clears the line)."""

    def test_a_folder_under_the_settings_files_name_is_a_file_that_cannot_be_read(self):
        folder = Launcher.prepare(session, "settings_folder_named_ini")
        # Something stands under the file's name: no first run, no box; the window says the
        # file cannot be read, and the folder stays as it is.
        (folder / INI_NAME).mkdir()
        launcher = Launcher.start(self, "settings_folder_named_ini", folder=folder)
        launcher.wait_icon()
        # The menu opens only once the start-up is over: a first run would have shown its
        # window and box by then.
        window = launcher.open_settings()
        window.wait_status("読込失敗：設定ファイルを読めません。")
        self.assertEqual(session.windows(cls="#32770", pid=launcher.prog.pid), [], "no box")
        self.assertEqual(len(launcher.settings_windows()), 1)
        self.assertTrue((folder / INI_NAME).is_dir())
        self.assertEqual(list((folder / INI_NAME).iterdir()), [])

    def test_a_read_only_program_folder_is_named_once_a_start_and_nothing_is_written(self):
        # As the launcher meets Program Files: a folder it may read and not write. A
        # read-only bind mount refuses root as well.
        folder = Launcher.prepare(session, "settings_read_only_folder")
        subprocess.run(["mount", "--bind", "-o", "ro", str(folder), str(folder)], check=True)
        self.addCleanup(self.unmount, folder)  # after the launcher's own cleanup has ended it
        with self.assertRaises(OSError):
            (folder / "probe").write_bytes(b"")
        for start in (1, 2):
            with self.subTest(start=start):
                launcher = Launcher.start(self, "settings_read_only_folder", folder=folder)
                box = session.msgbox(pid=launcher.prog.pid, timeout=30)
                self.assertEqual((box["title"], box["texts"]),
                                 ("設定", [cannot_write_prompt(launcher.path("").rstrip("\\"))]))
                if start == 1:
                    session.screenshot("read-only-program-folder")
                session.click_text(box["hwnd"], "OK")
                window = launcher.settings_window()
                window.wait_status("登録失敗：設定ファイルに書き込めません。")
                # The one box of this start: the set-up prompt never follows.
                self.assertEqual(session.windows(cls="#32770", pid=launcher.prog.pid), [])
                self.assertEqual(os.listdir(folder), ["bramblequill.exe"])
                self.assertTrue(session.pid_alive(launcher.prog.pid))
                launcher.prog.kill()
                session.wait_exit(launcher.prog.pid)

    @staticmethod
    def unmount(folder):
        # Wine may still be letting go of the exe: a lazy unmount as the last resort.
        if subprocess.run(["umount", str(folder)], capture_output=True).returncode != 0:
            subprocess.run(["umount", "-l", str(folder)], check=True)

    def test_a_settings_file_that_cannot_be_read_says_so(self):
        content = settings_file(["C:\\keep.exe"], default="C:\\def.exe", flags="1 1")
        folder = Launcher.prepare(session, "settings_unreadable", ini=content)
        # Another program holds the file open and shares it with nobody.
        hold = session.drive_background("hold", to_wine_path(folder / INI_NAME), "--timeout-ms", "120000")
        self.addCleanup(hold.stop)
        hold.wait_line("held")
        launcher = Launcher.start(self, "settings_unreadable", folder=folder)
        window = launcher.open_settings()
        window.wait_status("読込失敗：設定ファイルを読めません。")
        self.assertEqual((window.items(), window.default_task()), ([], ""))
        hold.stop()
        self.assertEqual(launcher.ini, content)


class LayoutTest(LayoutMixin, unittest.TestCase):
    """Captions and rectangles of every control, at first showing and after a resize."""

    def test_controls_are_where_and_what_they_were_designed(self):
        launcher = Launcher.start(self, "settings_layout", ini=FIRST_FILE)
        window = launcher.open_settings()
        tpp = twips_per_pixel()
        # At first showing the window had its designed size, so the layout rule already
        # moved the list's and status line's edges and the bottom row.
        self.assert_laid_out(window, tpp)
        for name, (caption, *_rest, cls) in DESIGN.items():
            with self.subTest(control=name):
                c = window.control(name)
                self.assertEqual((c["class"], c["text"]), (cls, caption))
                self.assertEqual(c["visible"], name != "Command5", "visibility")
        kinds = {name: window.control(name)["style"] & BS_TYPEMASK for name in ("Check1", *BOTTOM_BUTTONS)}
        self.assertEqual(kinds, {"Check1": BS_AUTOCHECKBOX, **{b: BS_PUSHBUTTON for b in BOTTOM_BUTTONS}})
        self.assertTrue(all(window.control(n)["style"] & WS_BORDER for n in ("DEF", "STATES")), "borders")
        self.assert_tips(launcher, window, [n for n in TIPS if n != "Command5"])

        # A user makes the window bigger: the rule runs again, and the status line is cleared.
        window.press("B_DWN")
        window.wait_status(MOVE_NO_SELECTION)
        session.drive("set-pos", window.hwnd, 100, 60, 500, 600)
        window.wait_status("")
        self.assert_laid_out(window, tpp)
        self.assertEqual(window.control("List1")["rect"][2], round((500 * tpp[0] - 120) / tpp[0]))

    def test_help_button_shows_only_with_a_help_file_and_opens_it_through_the_shell(self):
        folder = Launcher.prepare(session, "settings_help", ini=FIRST_FILE)
        (folder / "Bramblequill.hlp").write_bytes(b"?_\x03\x00 not a real help file\r\n")
        launcher = Launcher.start(self, "settings_help", folder=folder)
        window = launcher.open_settings()
        self.assertTrue(window.control("Command5")["visible"])
        self.assert_laid_out(window, twips_per_pixel())
        self.assert_tips(launcher, window, ["Command5"])

        window.press("Command2")  # something in the status line, which help clears
        window.wait_status("削除失敗：削除するデータを選択して下さい。")
        viewers_before = {p["pid"] for p in session.processes("winhlp32.exe")}
        window.click("Command5")
        window.wait_status("")
        # Wine's shell opens .hlp with winhlp32, which cannot read this file and says so,
        # naming the very path the program handed over.
        viewer = wait_for(lambda: [p for p in session.processes("winhlp32.exe") if p["pid"] not in viewers_before],
                          20, "the help viewer to start")[0]
        self.addCleanup(lambda: session.drive("kill", viewer["pid"], check=False))
        box = session.msgbox(pid=viewer["pid"], timeout=20)
        self.assertIn(launcher.path("Bramblequill.hlp"), "".join(box["texts"]).replace("\r", "").replace("\n", ""))
        session.click_text(box["hwnd"], "OK")
        session.wait_exit(viewer["pid"], timeout=20)
        # The launcher lives on, and its window still answers.
        self.assertTrue(session.pid_alive(launcher.prog.pid))
        window.press("B_UP")
        window.wait_status(MOVE_NO_SELECTION)


class GuideTest(unittest.TestCase):
    """The release ships the guide beside the exe and no WinHelp file (which no system from
    Vista on opens): the help button opens the guide as any document, and the version box
    points to it."""

    def test_help_opens_the_guide_and_the_version_box_names_it(self):
        folder = Launcher.prepare(session, "settings_guide", ini=FIRST_FILE)
        guide = "■ 概要\r\nBramblequill の説明書です。\r\n"
        (folder / GUIDE_NAME).write_bytes(guide.encode("cp932"))
        launcher = Launcher.start(self, "settings_guide", folder=folder)
        window = launcher.open_settings()
        self.assertTrue(window.control("Command5")["visible"])

        window.press("Command4")
        box = session.msgbox(pid=launcher.prog.pid, title="Bramblequill\u3000バージョン情報")
        text = box["texts"][0]
        self.assertIn("「はじめにお読みください.txt」", text)
        self.assertIn("MIT ライセンス：無保証、再配布自由", text)
        self.assertNotIn("example.org", text)
        session.screenshot("version-box")
        session.click_text(box["hwnd"], "OK")
        session.wait_gone(box["hwnd"])

        window.press("Command2")  # something in the status line, which help clears
        window.wait_status("削除失敗：削除するデータを選択して下さい。")
        before = set(launcher.children())
        window.click("Command5")
        window.wait_status("")
        new = wait_for(lambda: [pid for pid, name in launcher.children().items()
                                if name.lower() == "notepad.exe" and pid not in before], 20,
                       "Notepad started for the guide")
        for pid in new:
            self.addCleanup(session.drive, "kill", pid, check=False)
        shown = session.wait_window(pid=new[0], title_has="はじめにお読みください", timeout=20)
        self.assertTrue(shown["visible"])
        session.screenshot("help-button-guide")
        self.assertTrue(session.pid_alive(launcher.prog.pid))

    def test_with_neither_guide_nor_help_file_the_button_is_hidden(self):
        launcher = Launcher.start(self, "settings_no_guide", ini=FIRST_FILE)
        window = launcher.open_settings()
        self.assertFalse(window.control("Command5")["visible"])


class EntriesTest(unittest.TestCase):
    """A launcher with entries: selecting, moving, deleting, launching, the start-up flag,
    the version box, closing and opening again."""

    # Face names of distinct lengths, so that the tray menu's item faces tell the order.
    # 表 and ソ end in byte 0x5C ("\\") in CP932: the file must keep them whole.
    NAMES = ["zzzz.exe -x", "a.txt", "表.txt", "ccc.txt", "gone5.txt", "lnkcopy.lnk", "LOUDCOPY.LNK",
             "marker.exe alpha"]
    ON_DISK = ["a.txt", "表.txt", "ccc.txt", "lnkcopy.lnk", "LOUDCOPY.LNK"]
    TITLE = "表示ソフト"

    def file(self, entries, **fields):
        return settings_file(entries, title=self.TITLE, **fields)

    def start(self, name, default="", flags="1 0"):
        """A launcher whose list holds NAMES, files of its own folder; `default` names
        one more for the default task."""
        folder = Launcher.prepare(session, name, tools=["marker.exe"])
        for f in self.ON_DISK:
            (folder / f).write_bytes(f.encode())
        entries = [to_wine_path(folder / n) for n in self.NAMES]
        default = to_wine_path(folder / default) if default else ""
        (folder / "Bramblequill.ini").write_bytes(self.file(entries, default=default, flags=flags))
        launcher = Launcher.start(self, name, folder=folder)
        return launcher, entries

    def file_state(self, launcher):
        path = launcher.folder / "Bramblequill.ini"
        return path.read_bytes(), path.stat().st_mtime_ns

    def assert_registered(self, launcher, window, entries, selected=None):
        """The file, the list and the tray menu all hold `entries`, in this order."""
        self.assertEqual(launcher.ini, self.file(entries))
        shown = window.list()
        self.assertEqual(shown["items"], entries)
        self.assertEqual(shown["current"], -1 if selected is None else selected)
        assert_faces_follow(self, launcher.launch_items(), entries)

    def test_buttons_ask_for_a_selection_and_change_nothing_without_one(self):
        launcher, entries = self.start("settings_no_selection")
        window = launcher.open_settings()
        before = self.file_state(launcher)
        for button, text in (("B_DWN", MOVE_NO_SELECTION), ("B_UP", MOVE_NO_SELECTION),
                             ("Command2", "削除失敗：削除するデータを選択して下さい。"),
                             ("Command3", "起動失敗：起動するデータを選択して下さい。")):
            with self.subTest(button=button):
                window.press(button)
                window.wait_status(text)
                self.assertEqual(self.file_state(launcher), before)
                window.select(-1)  # a click on the list clears the status: each text is new
                window.wait_status("")
                self.assertEqual(window.list()["current"], -1)
        self.assertEqual(window.items(), entries)

    def test_moving_entries_and_the_ends_of_the_list(self):
        launcher, entries = self.start("settings_move")
        window = launcher.open_settings()

        # ↓ then ↑ with real clicks: the entry moves, stays selected, the status is empty.
        window.click_item(1)
        window.click("B_DWN")
        moved = entries[:1] + [entries[2], entries[1]] + entries[3:]
        wait_value(lambda: window.list()["current"], 2, 10, "the moved entry to stay selected")
        self.assertEqual(window.status(), "")
        self.assert_registered(launcher, window, moved, selected=2)
        window.press("B_UP")
        wait_value(lambda: window.list()["current"], 1, 10, "the entry to move back up")
        self.assert_registered(launcher, window, entries, selected=1)

        # At the ends nothing moves or is written; the status line is cleared. A launch
        # puts a text there first, and leaves the selection.
        for index, button, launch_text in ((0, "B_UP", LAUNCH_MISSING),
                                           (len(entries) - 1, "B_DWN", "起動成功")):
            with self.subTest(button=button):
                window.click_item(index)
                window.press("Command3")
                window.wait_status(launch_text)
                before = self.file_state(launcher)
                window.press(button)
                window.wait_status("")
                self.assertEqual(self.file_state(launcher), before)
                self.assertEqual(window.list()["current"], index)
        self.assertEqual(window.items(), entries)

    def test_launching_the_selected_entry(self):
        launcher, entries = self.start("settings_launch", default="marker.exe")
        window = launcher.open_settings()
        self.assertEqual(window.default_task(), launcher.path("marker.exe"))
        marker = launcher.folder / "marker.txt"
        for name, status in (("marker.exe alpha", "起動成功"), ("zzzz.exe -x", LAUNCH_MISSING),
                             ("gone5.txt", LAUNCH_MISSING)):
            with self.subTest(entry=name):
                index = self.NAMES.index(name)
                window.click_item(index)
                window.press("Command3")
                window.wait_status(status)
                self.assertEqual(window.list()["current"], index)
        lines = wait_for(lambda: marker.exists() and marker.read_text("utf-8").splitlines(), 10, "marker.txt")
        self.assertEqual(len(lines), 1)
        self.assertEqual(json.loads(lines[0])["cmdline"], f'"{launcher.path("marker.exe")}" alpha')
        # A failed launch keeps the entry.
        self.assertEqual(launcher.ini, self.file(entries, default=launcher.path("marker.exe")))

        session.screenshot("settings-with-entries")

    def test_deleting_entries_removes_only_shortcut_copies_from_disk(self):
        launcher, entries = self.start("settings_delete")
        window = launcher.open_settings()
        left = list(entries)
        # A copy that registration made (".lnk" in the program folder) goes with its entry;
        # a name in capitals is no such copy, and a program is never deleted.
        for name, file, stays in (("lnkcopy.lnk", "lnkcopy.lnk", False), ("LOUDCOPY.LNK", "LOUDCOPY.LNK", True),
                                  ("marker.exe alpha", "marker.exe", True)):
            with self.subTest(entry=name):
                index = left.index(launcher.path(name))
                window.click_item(index)
                window.click("Command2")
                window.wait_status("削除成功")
                del left[index]
                self.assert_registered(launcher, window, left)
                self.assertEqual((launcher.folder / file).exists(), stays)

    def test_a_file_that_hides_the_default_task_keeps_it_hidden_through_a_rewrite(self):
        launcher, entries = self.start("settings_hidden_default", default="ccc.txt", flags="0 1")
        window = launcher.open_settings()
        shown = {n: (window.control(n)["visible"], window.control(n)["enabled"]) for n in ("DEF", "Check1")}
        self.assertEqual(shown, {"DEF": (False, False), "Check1": (False, False)})
        self.assertEqual((window.default_task(), window.checked()), (launcher.path("ccc.txt"), True))
        window.click_item(1)
        window.press("Command2")
        window.wait_status("削除成功")
        self.assertEqual(launcher.ini, self.file(entries[:1] + entries[2:], default=launcher.path("ccc.txt"),
                                                 flags="0 1"))

    def test_a_start_up_digit_other_than_one_shows_unchecked_and_is_never_saved_as_one(self):
        # Only 1 launches the default task at start-up; a hand-made 7 launches nothing,
        # and no save may turn it into 1 unless the user checks the box.
        launcher, entries = self.start("settings_start_up_digit", flags="1 7")
        window = launcher.open_settings()
        self.assertFalse(window.checked())
        window.click_item(1)
        window.click("Command2")
        window.wait_status("削除成功")
        del entries[1]
        self.assertEqual(launcher.ini, self.file(entries, flags="1 0"))
        self.assertFalse(window.checked())
        window.click("Check1")
        wait_value(lambda: launcher.ini, self.file(entries, flags="1 1"), 10, "DEFLT = 1 1")
        self.assertTrue(window.checked())

    def test_start_up_flag_version_box_and_closing(self):
        launcher, entries = self.start("settings_flag_version_close")
        window = launcher.open_settings()
        self.assertEqual(window.win["title"], self.TITLE, "the caption is not the file's title")

        # The check box writes the flag at once, and nothing else changes: not the
        # selection, not the status line.
        window.click_item(0)
        window.press("Command3")
        window.wait_status(LAUNCH_MISSING)
        for checked, flags in ((True, "1 1"), (False, "1 0")):
            with self.subTest(checked=checked):
                window.click("Check1")
                wait_value(lambda: launcher.ini, self.file(entries, flags=flags), 10, f"DEFLT = {flags}")
                self.assertEqual(window.checked(), checked)
                self.assertEqual((window.status(), window.list()["current"]), (LAUNCH_MISSING, 0))

        # The version box: the window lets go of topmost while it is open.
        window.press("Command4")
        box = session.msgbox(pid=launcher.prog.pid, title="Bramblequill\u3000バージョン情報")
        self.assertEqual(box["owner"], window.hwnd)
        self.assertEqual(len(box["texts"]), 1)
        self.assertTrue(box["texts"][0].startswith("\u3000\u3000Bramblequill\u3000\u3000バージョン\u30008.00\n\n"),
                        box["texts"][0])
        self.assertEqual([b["id"] for b in box["buttons"]], [1])
        self.assertFalse(window.refresh()["exstyle"] & WS_EX_TOPMOST, "topmost over its own message box")
        session.click_text(box["hwnd"], "OK")
        session.wait_gone(box["hwnd"])
        wait_for(lambda: window.refresh()["exstyle"] & WS_EX_TOPMOST, 10, "the window to be topmost again")

        # The settings command again while the window is open: still one window.
        again = launcher.open_settings()
        self.assertEqual(again.hwnd, window.hwnd)
        self.assertEqual(len(launcher.settings_windows()), 1)

        # 閉じる and the close box end the window, not the launcher; the menu opens it anew.
        for how in ("閉じる", "close box"):
            with self.subTest(closed_by=how):
                if how == "閉じる":
                    window.click("Command1")
                else:
                    session.post(window.hwnd, WM_SYSCOMMAND, SC_CLOSE, 0)
                session.wait_gone(window.hwnd)
                self.assertEqual(launcher.settings_windows(), [])
                self.assertTrue(session.pid_alive(launcher.prog.pid))
                self.assertEqual(len(launcher.launch_items()), len(entries))
                window = launcher.open_settings()
                self.assertEqual(window.win["title"], self.TITLE)
                self.assertEqual((window.items(), window.status(), window.list()["current"]), (entries, "", -1))
        self.assertEqual(launcher.ini, self.file(entries))


class CutOffSaveTest(unittest.TestCase):
    """What a save cut off by the medium leaves beside a missing settings file (a FAT stick
    pulled between a replacing move's two directory writes, the 9x family's lazy writes):
    the launcher brings it back, with no first run; and a lock file that another program
    holds open without sharing it is waited out."""

    def test_a_lone_slot_file_beside_a_missing_file_comes_back_with_no_first_run(self):
        for slot_file in ("Bramblequill.ini.1.new", "Bramblequill.ini.1.old"):
            with self.subTest(slot_file=slot_file):
                name = "cutoff_" + slot_file.rsplit(".", 1)[1]
                content = settings_file(["C:\\one.exe", "C:\\two.txt"], default="C:\\def.exe")
                folder = Launcher.prepare(session, name)
                (folder / slot_file).write_bytes(content)
                launcher = Launcher.start(self, name, folder=folder)
                wait_for(lambda: launcher.ini_file.exists(), 30, "the lone file put in place")
                self.assertEqual(launcher.ini, content)
                self.assertEqual(len(launcher.launch_items()), 3)
                self.assertEqual(launcher.settings_windows(), [], "no first run's window")
                window = launcher.open_settings()
                self.assertEqual((window.items(), window.default_task()), (["C:\\one.exe", "C:\\two.txt"], "C:\\def.exe"))
                self.assertEqual({p.name for p in folder.iterdir()},
                                 {"bramblequill.exe", INI_NAME, INI_NAME + ".lock"})
                launcher.prog.kill()  # one launcher at a time: the next would be a second instance

    def test_a_move_lands_while_the_lock_file_is_held_open_without_sharing_for_two_seconds(self):
        folder = Launcher.prepare(session, "cutoff_lockopen", ini=settings_file(["C:\\A", "C:\\B"]))
        launcher = Launcher.start(self, "cutoff_lockopen", folder=folder)
        window = launcher.open_settings()
        self.assertEqual(window.items(), ["C:\\A", "C:\\B"])
        lock = folder / (INI_NAME + ".lock")
        wait_for(lambda: lock.exists(), 10, "the lock file")
        window.click_item(0)
        button = window.hwnd_of("B_DWN")
        hold = session.drive_background("hold", to_wine_path(lock), "--timeout-ms", "2000")
        self.addCleanup(hold.stop)
        hold.wait_line("held")
        session.click(button)  # BM_CLICK, posted
        self.assertFalse(any("released" in line for line in hold.lines()),
                         "the click came only after the lock file was let go")
        hold.wait_line("released", timeout=30)
        wait_value(lambda: launcher.ini, settings_file(["C:\\B", "C:\\A"]), 30, "the move in the file")
        self.assertEqual(window.status(), "")
        self.assertEqual(window.items(), ["C:\\B", "C:\\A"])


class FatStickTest(unittest.TestCase):
    """The launcher kept on a USB stick: its folder on a FAT32 file system, whose replacing
    move is two directory writes. Saves land whole with nothing left beside the file, and
    a save's lone new file that a pulled stick left (no settings file) comes back."""

    @classmethod
    def setUpClass(cls):
        root = harness.E2E_DIR / "fat"
        cls.stick = harness.FatStick(root / "stick.img", root / "stick")

    @classmethod
    def tearDownClass(cls):
        # Every launcher has ended by now (each test's cleanup): nothing holds the stick.
        cls.stick.close()

    def on_stick(self, name: str) -> Path:
        folder = self.stick.mount / name
        folder.mkdir()
        # Contents only: FAT keeps no Unix modes to copy.
        shutil.copyfile(harness.windows_exe("bramblequill.exe"), folder / "bramblequill.exe")
        return folder

    def test_saves_on_the_stick_land_whole_and_leave_nothing_beside(self):
        folder = self.on_stick("saves")
        (folder / INI_NAME).write_bytes(settings_file(["C:\\A", "C:\\B", "C:\\C"]))
        launcher = Launcher.start(self, "fat_saves", folder=folder)
        window = launcher.open_settings()
        window.select(0)
        window.press("B_DWN")
        wait_value(lambda: launcher.ini, settings_file(["C:\\B", "C:\\A", "C:\\C"]), 30, "the first move saved")
        window.press("B_DWN")
        wait_value(lambda: launcher.ini, settings_file(["C:\\B", "C:\\C", "C:\\A"]), 30, "the second move saved")
        self.assertEqual(window.status(), "")
        self.assertEqual({p.name for p in folder.iterdir()}, {"bramblequill.exe", INI_NAME, INI_NAME + ".lock"})

    def test_a_lone_new_file_left_by_a_pulled_stick_comes_back(self):
        folder = self.on_stick("pulled")
        content = settings_file(["C:\\one.exe", "C:\\two.txt"])
        (folder / (INI_NAME + ".1.new")).write_bytes(content)
        launcher = Launcher.start(self, "fat_pulled", folder=folder)
        wait_for(lambda: launcher.ini_file.exists(), 30, "the lone file put in place")
        self.assertEqual(launcher.ini, content)
        self.assertEqual(len(launcher.launch_items()), 2)
        self.assertEqual(launcher.settings_windows(), [], "no first run's window")
        self.assertEqual({p.name for p in folder.iterdir()}, {"bramblequill.exe", INI_NAME, INI_NAME + ".lock"})


if __name__ == "__main__":
    unittest.main()
