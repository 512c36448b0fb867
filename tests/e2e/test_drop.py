"""Registration by drag and drop: files dragged with the real pointer from another
process (dragsource.exe, an OLE drag source as the shell is one) onto the settings
window of the real bramblequill.exe under Wine."""

import os
import shutil
import sys
import unittest
from pathlib import Path

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from harness import to_wine_path, wait_for  # noqa: E402
from settings_support import (DRAGDROP_S_CANCEL, DRAGDROP_S_DROP, DROPEFFECT_COPY, DROPEFFECT_LINK,  # noqa: E402
                              Launcher, assert_faces_follow, drag, settings_file)

REGISTERED = "登録成功"
REGISTERED_COPY = "登録成功：ネットワークデータはショートカットから起動します。"
DUPLICATE = "登録中止：既に登録されています。"
SHARED = Path(os.environ.get("BQ_SHARED_DIR", Path(__file__).resolve().parents[3] / "shared"))
REAL_NETWORK_SHORTCUT = SHARED / "lnk" / "strayge-pylnk-net_folder1_file1.lnk"

# The display scales the status line is measured at (BQ_E2E_DPIS names fewer).
DPIS = tuple(int(d) for d in os.environ.get("BQ_E2E_DPIS", "96 120 144 192").split())
# The most lines the status line grows to.
STATUS_MOST_LINES = 3
# Every text the status line shows: each action with each outcome and reason.
ACTIONS = ("登録", "移動", "削除", "設定", "読込")
STATUS_TEXTS = (
    [REGISTERED, REGISTERED_COPY, DUPLICATE, "登録失敗：登録ＭＡＸは３０にしてま～す！",
     "登録失敗：ショートカットを読めません。", "登録失敗：ショートカットをコピーできません。",
     "登録失敗：この名前はシステムの文字コードで表せません。",
     "移動失敗：移動するデータを選択して下さい。", "削除失敗：削除するデータを選択して下さい。",
     "起動失敗：起動するデータを選択して下さい。", "起動失敗：起動するタスクが無いみたい？", "削除成功", "起動成功",
     "登録待ち：「ネットワーク上のショートカット.lnk」の応答を待っています。"]
    + [f"{a}失敗：設定ファイルに書き込めません。" for a in ACTIONS]
    + [f"{a}失敗：設定ファイルが使用中です。" for a in ACTIONS]
    + [f"{a}中止：リストが他で変更されました。" for a in ACTIONS]
    + [f"{a}失敗：設定ファイルを読めません。" for a in ACTIONS])
WHY_CUT = "」と表示されます（フォルダー名に「.」があるため）。"

session: harness.WineSession


def setUpModule():
    global session
    session = harness.WineSession.shared()


def network_shortcut() -> bytes:
    """A small shortcut-like file whose second line names a share, as a shortcut into the
    network holds its target in ANSI."""
    return b"L\x00\x00\x00\x01\x14\x02\x00 header\r\n\\\\server\\share\\report.doc\x00\r\nend\r\n"


class DropTest(unittest.TestCase):
    def start(self, name, entries=(), default=""):
        """A launcher whose folder holds `in/`, the user's files to drag (`entries` and
        `default` name files there); returns the launcher, its open window and a function
        that gives a file of `in/` as the program sees it. The folder is on drive C: of the
        prefix: a "." in the path of wherever this tree was cloned would otherwise end the
        menu's name of every shortcut copied into it, and the status line would say so."""
        folder = Launcher.prepare(session, name, drive_c=True)
        incoming = folder / "in"
        incoming.mkdir()

        def user_file(name):
            return to_wine_path(incoming / name)
        (folder / "Bramblequill.ini").write_bytes(
            settings_file([user_file(e) for e in entries], default=user_file(default) if default else ""))
        launcher = Launcher.start(self, name, folder=folder)
        window = launcher.open_settings()
        return launcher, window, user_file

    def target(self, window, control):
        """The part of a control that shows inside the window (DEF reaches past its edge)."""
        left, top, right, bottom = window.control(control)["screen"]
        return [left, top, min(right, window.win["rect"][2] - 8), bottom]

    def drop(self, window, control, paths, **options):
        return drag(self, session, paths, self.target(window, control), **options)

    def assert_copied(self, result):
        """The source learned that its files were copied."""
        self.assertEqual((result["done"]["hr"], result["done"]["effect"]), (DRAGDROP_S_DROP, DROPEFFECT_COPY))
        self.assertIn(DROPEFFECT_COPY, [f["effect"] for f in result["feedback"]])

    def assert_tray(self, launcher, lines):
        """One launch item per non-empty line after line 2, in file order."""
        assert_faces_follow(self, launcher.launch_items(), lines)

    def test_two_files_dropped_on_the_list_are_added_at_its_end(self):
        launcher, window, user_file = self.start("drop_two_files", entries=["a.txt"])
        window.click_item(0)
        new = [user_file("bb.txt"), user_file("日本語の文書.txt")]
        result = self.drop(window, "List1", new)
        self.assert_copied(result)
        self.assertEqual(result["done"]["files"], new)
        window.wait_status(REGISTERED)
        entries = [user_file("a.txt"), *new]
        self.assertEqual(launcher.ini, settings_file(entries))
        shown = window.list()
        self.assertEqual((shown["items"], shown["current"]), (entries, 0), "the selection moved")
        self.assert_tray(launcher, entries)
        session.screenshot("drop-two-files")

    def test_a_path_registered_in_other_letter_case_is_refused(self):
        launcher, window, user_file = self.start("drop_duplicate", entries=["a.txt", "Report.doc"])
        before = launcher.ini
        result = self.drop(window, "List1", [user_file("Report.doc").upper()])
        self.assert_copied(result)
        window.wait_status(DUPLICATE)
        self.assertEqual(launcher.ini, before)
        self.assertEqual(window.items(), [user_file("a.txt"), user_file("Report.doc")])

    def test_an_entry_holding_a_nul_stands_for_the_path_before_it(self):
        """The list box shows a line of the file only as far as its first NUL, and a drop of
        that path is the same entry: refused, the file as it was."""
        folder = Launcher.prepare(session, "drop_nul_entry", drive_c=True)
        (folder / "in").mkdir()

        def user_file(name):
            return to_wine_path(folder / "in" / name)
        (folder / "Bramblequill.ini").write_bytes(
            settings_file([user_file("a.txt"), user_file("Report.doc") + "\x00tail"]))
        launcher = Launcher.start(self, "drop_nul_entry", folder=folder)
        window = launcher.open_settings()
        self.assertEqual(window.items(), [user_file("a.txt"), user_file("Report.doc")])
        before = launcher.ini
        self.assert_copied(self.drop(window, "List1", [user_file("Report.doc")]))
        window.wait_status(DUPLICATE)
        self.assertEqual(launcher.ini, before)

    def test_files_dropped_on_the_default_task_replace_it_one_after_the_other(self):
        launcher, window, user_file = self.start("drop_default", entries=["a.txt"], default="old.exe")
        self.assertEqual(window.default_task(), user_file("old.exe"))
        result = self.drop(window, "DEF", [user_file("first.exe"), user_file("second.txt")])
        self.assert_copied(result)
        window.wait_status(REGISTERED)
        self.assertEqual(window.default_task(), user_file("second.txt"))
        self.assertEqual(launcher.ini, settings_file([user_file("a.txt")], default=user_file("second.txt")))
        self.assertEqual(window.items(), [user_file("a.txt")])
        self.assert_tray(launcher, [user_file("second.txt"), user_file("a.txt")])

        # A shortcut into the network becomes the default task through its copy.
        (launcher.folder / "in" / "share.lnk").write_bytes(network_shortcut())
        self.assert_copied(self.drop(window, "DEF", [user_file("share.lnk")]))
        window.wait_status(REGISTERED_COPY)
        self.assertEqual(window.default_task(), launcher.path("share.lnk"))
        self.assertEqual((launcher.folder / "share.lnk").read_bytes(), network_shortcut())
        self.assertEqual(launcher.ini, settings_file([user_file("a.txt")], default=launcher.path("share.lnk")))

    def test_shortcuts_register_their_target_or_a_copy_of_themselves(self):
        launcher, window, user_file = self.start("drop_shortcuts", entries=["a.txt"])
        incoming = launcher.folder / "in"
        (incoming / "share.lnk").write_bytes(network_shortcut())
        shutil.copyfile(REAL_NETWORK_SHORTCUT, incoming / "realnet.lnk")
        # Read as lines: a drive path (cut at the group separator), confirmed by a "$"
        # line, then the line after it and the fourth one after that: what a shortcut
        # made on the NT family holds, and Wine answers as NT.
        (incoming / "tool.lnk").write_bytes(
            b"L\x00\x00\x00 hdr\r\nC:\\Tools\\app.exe\x1d\x00junk\r\nx\r\n$\r\n -n\r\na\r\nb\r\nQ1\r\nend\r\n")
        entries = [user_file("a.txt")]
        for name, status, entry in (("share.lnk", REGISTERED_COPY, launcher.path("share.lnk")),
                                    ("realnet.lnk", REGISTERED_COPY, launcher.path("realnet.lnk")),
                                    ("tool.lnk", REGISTERED, "C:\\Tools\\app.exe -n Q1")):
            with self.subTest(shortcut=name):
                self.assertFalse((launcher.folder / name).exists())
                result = self.drop(window, "List1", [user_file(name)])
                self.assert_copied(result)
                window.wait_status(status)
                copied = (launcher.folder / name).exists()
                self.assertEqual(copied, status == REGISTERED_COPY, "copied into the program folder")
                if copied:
                    self.assertEqual((launcher.folder / name).read_bytes(), (incoming / name).read_bytes())
                entries.append(entry)
                self.assertEqual(launcher.ini, settings_file(entries))
                self.assertEqual(window.items(), entries)
        self.assert_tray(launcher, entries)

        # The same shortcut again, from elsewhere: its copy is registered already.
        (incoming / "again").mkdir()
        (incoming / "again" / "share.lnk").write_bytes(network_shortcut())
        self.drop(window, "List1", [to_wine_path(incoming / "again" / "share.lnk")])
        window.wait_status(DUPLICATE)
        self.assertEqual(launcher.ini, settings_file(entries))
        # Another shortcut of that name gets a copy of its own beside the first.
        (incoming / "other").mkdir()
        (incoming / "other" / "share.lnk").write_bytes(b"\\\\other\\share\r\n")
        self.drop(window, "List1", [to_wine_path(incoming / "other" / "share.lnk")])
        window.wait_status(REGISTERED_COPY)
        self.assertEqual((launcher.folder / "share.lnk").read_bytes(), network_shortcut(), "the copy was replaced")
        self.assertEqual((launcher.folder / "share (2).lnk").read_bytes(), b"\\\\other\\share\r\n")
        entries.append(launcher.path("share (2).lnk"))
        self.assertEqual(launcher.ini, settings_file(entries))

    def test_a_copy_never_replaces_a_file_of_its_name_in_the_program_folder(self):
        launcher, window, user_file = self.start("drop_name_taken", entries=["a.txt"])
        folder = launcher.folder
        # The user's own files under the names the copies would take: one plain, one hidden
        # (which the directory lookup does not show).
        (folder / "report.lnk").write_bytes(b"the user's report shortcut")
        (folder / "memo.lnk").write_bytes(b"the user's hidden memo shortcut")
        self.assertTrue(session.drive1("set-attributes", launcher.path("memo.lnk"), "hidden").get("ok"))
        for name in ("report.lnk", "memo.lnk"):
            (folder / "in" / name).write_bytes(network_shortcut())
        self.assert_copied(self.drop(window, "List1", [user_file("report.lnk")]))
        window.wait_status(REGISTERED_COPY)
        self.assert_copied(self.drop(window, "DEF", [user_file("memo.lnk")]))
        window.wait_status(REGISTERED_COPY)
        self.assertEqual(launcher.ini, settings_file([user_file("a.txt"), launcher.path("report (2).lnk")],
                                                     default=launcher.path("memo (2).lnk")))
        self.assertEqual((folder / "report.lnk").read_bytes(), b"the user's report shortcut")
        self.assertEqual((folder / "memo.lnk").read_bytes(), b"the user's hidden memo shortcut")
        for copy in ("report (2).lnk", "memo (2).lnk"):
            self.assertEqual((folder / copy).read_bytes(), network_shortcut(), copy)

    def test_a_shortcut_from_the_launchers_own_folder_gets_a_copy_and_deleting_keeps_it(self):
        # A launcher kept on the desktop, and a desktop shortcut dropped onto its list.
        launcher, window, user_file = self.start("drop_own_folder", entries=["a.txt"])
        desktop = launcher.folder
        (desktop / "mail.lnk").write_bytes(network_shortcut())
        self.assert_copied(self.drop(window, "List1", [launcher.path("mail.lnk")]))
        window.wait_status(REGISTERED_COPY)
        entries = [user_file("a.txt"), launcher.path("mail (2).lnk")]
        self.assertEqual(launcher.ini, settings_file(entries))
        self.assertEqual(window.items(), entries)
        self.assertEqual((desktop / "mail (2).lnk").read_bytes(), network_shortcut())
        self.assert_tray(launcher, entries)

        window.click_item(1)
        window.click("Command2")
        window.wait_status("削除成功")
        self.assertEqual(launcher.ini, settings_file(entries[:1]))
        self.assertFalse((desktop / "mail (2).lnk").exists(), "the copy registration made stayed")
        self.assertEqual((desktop / "mail.lnk").read_bytes(), network_shortcut(), "the user's shortcut was deleted")

    def test_a_launcher_in_a_folder_with_a_dot_copies_its_shortcut_there_and_says_the_menus_name(self):
        # A folder named as users name them ("Tools.v2"), on drive C: of the prefix, where no
        # "." in the path of this checkout stands in the program folder's path.
        apps = session.prefix / "drive_c" / "Apps"
        shutil.rmtree(apps, ignore_errors=True)
        self.addCleanup(shutil.rmtree, apps, ignore_errors=True)
        folder = apps / "Tools.v2"
        folder.mkdir(parents=True)
        shutil.copy2(harness.windows_exe("bramblequill.exe"), folder)
        (apps / "in").mkdir()
        (apps / "in" / "mail.lnk").write_bytes(network_shortcut())
        (folder / "Bramblequill.ini").write_bytes(settings_file())
        launcher = Launcher.start(self, "drop_dotted_folder", folder=folder)
        window = launcher.open_settings()

        self.assert_copied(self.drop(window, "List1", ["C:\\Apps\\in\\mail.lnk"]))
        copy = "C:\\Apps\\Tools.v2\\mail.lnk"
        # The menu names the copy by the path's first ".", as it always has: the status line
        # says so, and the menu shows that name.
        window.wait_status(REGISTERED_COPY + "メニューには「Tools」と表示されます（フォルダー名に「.」があるため）。")
        self.assertEqual(launcher.ini, settings_file([copy]))
        self.assertEqual((folder / "mail.lnk").read_bytes(), network_shortcut())
        self.assertEqual([i.get("text") for i in launcher.launch_items()], ["Tools"])

        # The copy is the launcher's own: deleting its entry takes it away, and only it.
        window.click_item(0)
        window.click("Command2")
        window.wait_status("削除成功")
        self.assertEqual(launcher.ini, settings_file())
        self.assertFalse((folder / "mail.lnk").exists(), "the copy registration made stayed")
        self.assertEqual((apps / "in" / "mail.lnk").read_bytes(), network_shortcut(), "the user's shortcut went")

    def test_the_status_line_shows_every_text_whole_at_each_scale(self):
        # A launcher in a folder whose long name holds a ".": a shortcut copied there is
        # named after it, and the longest text of all says that name and why.
        self.addCleanup(session.set_dpi, 96)
        apps = session.prefix / "drive_c" / "Apps"
        shutil.rmtree(apps, ignore_errors=True)
        self.addCleanup(shutil.rmtree, apps, ignore_errors=True)
        long_name = "とても長い名前のフォルダーに置いたランチャーとショートカットのコピー"
        folder = apps / f"{long_name}.v2"
        folder.mkdir(parents=True)
        shutil.copy2(harness.windows_exe("bramblequill.exe"), folder)
        (apps / "in").mkdir()
        (apps / "in" / "mail.lnk").write_bytes(network_shortcut())
        for dpi in DPIS:
            with self.subTest(dpi=dpi):
                session.set_dpi(dpi)
                (folder / "Bramblequill.ini").write_bytes(settings_file())
                (folder / "mail.lnk").unlink(missing_ok=True)
                launcher = Launcher.start(self, f"status_at_{dpi}", folder=folder)
                window = launcher.open_settings()
                states = window.hwnd_of("STATES")

                def measured():
                    (child,) = [c for c in session.drive1("text-extents", window.hwnd)["children"]
                                if c["hwnd"] == states]
                    return child

                # Each text in the label's own font, broken at the label's width: within the
                # lines the status line grows to.
                for text in STATUS_TEXTS:
                    session.drive("set-text", states, text)
                    m = measured()
                    self.assertEqual(len(m["text"]), len(text), f"{text} as the label holds it: {m['text']}")
                    lines = -(-m["wrapped"][1] // m["line_height"])
                    self.assertLessEqual(m["wrapped"][0], m["client"][0], f"{dpi} DPI: {text}")
                    self.assertLessEqual(lines, STATUS_MOST_LINES, f"{dpi} DPI: {text} takes {lines} lines")
                session.drive("set-text", states, "")

                # The program's own longest text: the name gives way, the reason stays whole,
                # and the grown line holds all of it.
                self.assert_copied(self.drop(window, "List1", ["C:\\Apps\\in\\mail.lnk"]))
                wait_for(lambda: window.status().startswith(REGISTERED_COPY), 10, "the copy's status")
                shown = window.status()
                self.assertTrue(shown.endswith("…" + WHY_CUT), shown)
                kept = shown[len(REGISTERED_COPY + "メニューには「"):-len("…" + WHY_CUT)]
                self.assertTrue(kept and long_name.startswith(kept), shown)
                m = measured()
                self.assertLessEqual(m["wrapped"][0], m["client"][0], f"{dpi} DPI: {shown}")
                self.assertLessEqual(m["wrapped"][1], m["client"][1], f"{dpi} DPI: {shown}: {m}")
                session.screenshot(f"status-line-{dpi}")
                launcher.prog.kill()

    def test_a_full_list_takes_the_thirtieth_file_and_refuses_the_rest(self):
        names = [f"e{n:02}.txt" for n in range(1, 30)]
        launcher, window, user_file = self.start("drop_full_list", entries=names)
        result = self.drop(window, "List1", [user_file("new1.txt"), user_file("new2.txt"), user_file("new3.txt")])
        self.assert_copied(result)
        window.wait_status("登録失敗：登録ＭＡＸは３０にしてま～す！")
        entries = [user_file(n) for n in [*names, "new1.txt"]]
        self.assertEqual(launcher.ini, settings_file(entries))
        self.assertEqual(window.items(), entries)
        self.assert_tray(launcher, entries)

    def test_a_drag_the_window_cannot_take_shows_no_drop_and_changes_nothing(self):
        launcher, window, user_file = self.start("drop_refused", entries=["a.txt"], default="d.exe")
        before = (launcher.ini, window.items(), window.default_task(), window.status())
        # Text instead of a file list; a file list that may only be linked; a file list
        # over a part of the window that takes no drops.
        for control, options in (("List1", {"as_text": True}), ("DEF", {"as_text": True}),
                                 ("List1", {"effects": DROPEFFECT_LINK}), ("DEF", {"effects": DROPEFFECT_LINK}),
                                 ("Label1(0)", {})):
            with self.subTest(control=control, **options):
                result = self.drop(window, control, [user_file("b.txt")], **options)
                # No effect comes back. (Wine's DoDragDrop then answers DRAGDROP_S_DROP,
                # having called DragLeave instead of Drop; Windows may say CANCEL.)
                self.assertEqual(result["done"]["effect"], 0)
                self.assertIn(result["done"]["hr"], (DRAGDROP_S_DROP, DRAGDROP_S_CANCEL))
                answers = {f["effect"] for f in result["feedback"]}
                self.assertEqual(answers, {0}, "the window offered to take it")
                self.assertEqual((launcher.ini, window.items(), window.default_task(), window.status()), before)


if __name__ == "__main__":
    unittest.main()
