"""The settings file as the Win32 backend's files and code page treat it, through bqctl.exe
(the settings window's rules): a rewrite keeps bytes that are no character of code page
932, a name that code page cannot hold is not registered, a hidden, system or read-only
settings file is shown as the list it is and never written over, and a folder under the
settings file's name is a file that cannot be read, not an empty list."""

import json
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402

session: harness.WineSession


def setUpModule():
    global session
    session = harness.WineSession.shared()


class CodePageBytes(unittest.TestCase):
    def test_a_rewrite_keeps_bytes_the_code_page_lacks(self):
        folder = session.program_dir("bytes_kept", [harness.windows_exe("bqctl.exe")])
        lines = [
            b"TITLE = \x83e\x83X\x83g",          # テスト
            b"DEFLT = 1 0",
            b"C:\\\x81 odd\\\xff.txt",            # a lead byte with a blank after it; 0xFF alone
            b"C:\\\x85\x40pair\\x.txt",          # a pair inside the lead range that is no character
            b"C:\\\xee\x67\\\xfb\x84.txt",        # one character with two codes (see below)
            b"C:\\\x95\\\\x.exe -a",             # 表: a trail byte that looks like a backslash
            b"C:\\end\x82",                        # a lead byte at the very end of a line
        ]
        (folder / "Bramblequill.ini").write_bytes(b"".join(l + b"\r\n" for l in lines))
        done = session.start_inside(folder / "bqctl.exe", "autolaunch", "on", cwd=folder, wait=True)
        self.assertEqual(done["exit_code"], 0, done)
        expected = list(lines)
        expected[1] = b"DEFLT = 1 1"
        # 0xEE67 and 0xFB84 are one character to the system, and it writes that character
        # as 0xFB84: the name stays the same (the file system sees the same character),
        # only its byte code is the system's own.
        expected[4] = b"C:\\\xfb\x84\\\xfb\x84.txt"
        self.assertEqual((folder / "Bramblequill.ini").read_bytes(), b"".join(l + b"\r\n" for l in expected))


    def test_a_settings_file_the_user_protected_is_never_written_over(self):
        # Hidden, system-marked or read-only, it is the user's list: shown as it is, and
        # never written over. Where it cannot be written for its hidden or system mark, the
        # words say that, not that the folder cannot be written to.
        content = "TITLE = 隠し\r\nDEFLT = 1 0\r\n\r\nC:\\keep.exe\r\n".encode("cp932")
        for attributes in (["hidden"], ["system"], ["readonly"], ["hidden", "readonly"]):
            with self.subTest(attributes=attributes):
                folder = session.program_dir("kept_" + "_".join(attributes), [harness.windows_exe("bqctl.exe")])
                ini = folder / "Bramblequill.ini"
                ini.write_bytes(content)
                done = session.drive1("set-attributes", harness.to_wine_path(ini), *attributes)
                self.assertTrue(done.get("ok"), done)
                shown = session.run_console(folder / "bqctl.exe", "show", "--json")
                self.assertEqual(shown.returncode, 0, shown)
                listed = json.loads(shown.stdout.decode("utf-8"))
                self.assertEqual((listed["title"], listed["entries"]), ("隠し", ["C:\\keep.exe"]), listed)
                added = session.run_console(folder / "bqctl.exe", "add", r"C:\windows\notepad.exe")
                self.assertEqual(added.returncode, 1, added)
                said = added.stdout.decode("cp932", errors="replace")
                if attributes == ["readonly"]:
                    self.assertIn("設定ファイルに書き込めません", said)
                else:
                    self.assertIn("隠しファイルかシステムファイルのため書き込めません", said)
                self.assertEqual(ini.read_bytes(), content)
                self.assertEqual([p.name for p in folder.glob("Bramblequill.ini.*") if p.suffix != ".lock"], [],
                                 "nothing was left beside it")

    def test_a_save_beside_the_file_removes_every_slots_leftovers_and_nothing_else(self):
        # What cut-off saves left in any slot, past free ones too, found in one listing of
        # the folder; the user's own files beside it stay.
        folder = session.program_dir("leftovers_cleared", [harness.windows_exe("bqctl.exe")])
        (folder / "Bramblequill.ini").write_bytes(b"TITLE = T\r\nDEFLT = 1 0\r\n\r\n")
        stale = ["Bramblequill.ini.3.new", "Bramblequill.ini.7.old", "Bramblequill.ini.12.part",
                 "bramblequill.INI.98.NEW", "Bramblequill.ini.99.old"]
        users = ["Bramblequill.ini.new", "Bramblequill.ini.1.bak", "Bramblequill.ini.x.old", "Bramblequill.ini.100.new"]
        for name in stale + users:
            (folder / name).write_bytes(b"stale")
        added = session.run_console(folder / "bqctl.exe", "add", r"C:\windows\notepad.exe")
        self.assertEqual(added.returncode, 0, added)
        left = sorted(p.name for p in folder.iterdir() if p.name.lower().startswith("bramblequill.ini."))
        self.assertEqual(left, sorted(users + ["Bramblequill.ini.lock"]))

    def test_a_folder_under_the_settings_files_name_is_no_empty_list(self):
        # Nothing is shown, with exit 1, and nothing is made or registered there.
        folder = session.program_dir("folder_named_ini", [harness.windows_exe("bqctl.exe")])
        (folder / "Bramblequill.ini").mkdir()
        for command in ("show", "menu"):
            with self.subTest(command=command):
                shown = session.run_console(folder / "bqctl.exe", command)
                self.assertEqual(shown.returncode, 1, shown)
                self.assertIn(b"cannot read the settings file", shown.stderr)
        added = session.run_console(folder / "bqctl.exe", "add", r"C:\windows\notepad.exe")
        self.assertEqual(added.returncode, 1, added)
        self.assertTrue((folder / "Bramblequill.ini").is_dir())
        self.assertEqual([p.name for p in (folder / "Bramblequill.ini").iterdir()], [])
        self.assertEqual(sorted(p.name for p in folder.glob("Bramblequill.ini.*") if p.suffix != ".lock"), [])

    def test_a_name_the_code_page_cannot_hold_is_registered_by_its_short_name(self):
        # Stored in code page 932, such a name would come back as another path: the
        # system's short (8.3) form, which the code page holds, is stored instead. A name
        # the code page holds is stored as it is.
        folder = session.program_dir("names_held", [harness.windows_exe("bqctl.exe")])
        ini = folder / "Bramblequill.ini"
        content = "TITLE = 名前\r\nDEFLT = 1 0\r\n\r\n".encode("cp932")
        ini.write_bytes(content)
        names = ("café.txt", "한글.txt", "\U0001F600.txt", "メモ帳.txt")
        for name in names:
            with self.subTest(name=name):
                (folder / name).write_bytes(b"x")
                added = session.start_inside(folder / "bqctl.exe", "add", harness.to_wine_path(folder / name),
                                             cwd=folder, wait=True)
                self.assertEqual(added["exit_code"], 0, added)
        lines = ini.read_bytes().split(b"\r\n")
        self.assertEqual(b"\r\n".join(lines[:3]) + b"\r\n", content)
        entries = [line.decode("cp932") for line in lines[3:] if line]
        self.assertEqual(len(entries), len(names), entries)
        for entry in entries[:3]:
            self.assertTrue(entry.isascii() and "~" in entry and entry.upper().endswith(".TXT"), entry)
        self.assertEqual(len(set(entries)), len(entries), entries)
        self.assertEqual(entries[3], harness.to_wine_path(folder / "メモ帳.txt"))

class RefusedFlag(unittest.TestCase):
    def test_decoding_is_the_same_where_the_system_refuses_the_invalid_characters_flag(self):
        # Older systems refuse MB_ERR_INVALID_CHARS with ERROR_INVALID_FLAGS, and decode what
        # is no character into a stand-in of their own or drop it. oldsystem.exe decodes a
        # table of lines (trail bytes that are a backslash in 表, ソ and 能, bytes that are no
        # character) with the launcher's code page, then again with the system refusing the
        # flag three ways: its own stand-ins, such bytes dropped, and a stand-in that is a
        # real character. Every decoding converts back to exactly the line's bytes, and is
        # the normal one wherever that does.
        result = session.tool_answer("refused_flag", "oldsystem.exe", "decode", session.ANSWER)
        self.assertGreater(result["refusals"], 0, "the system was never asked with the flag")
        self.assertGreater(result["dropped"], 0, "no byte was dropped")
        self.assertGreater(result["marked"], 0, "no byte was given the stand-in")
        self.assertIn("8868 ", result["lines"][0]["normal"], "表 decoded normally")
        # Only the character with two codes comes back as other bytes when decoded normally.
        self.assertEqual([k for k, line in enumerate(result["lines"]) if not line["normal_keeps"]], [7])
        for k, line in enumerate(result["lines"]):
            for way in ("refused", "dropped", "marked"):
                with self.subTest(line=k, way=way):
                    self.assertTrue(line[f"{way}_keeps"], line)
                    if line["normal_keeps"]:
                        self.assertEqual(line[way], line["normal"])


if __name__ == "__main__":
    unittest.main()
