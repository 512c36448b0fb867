"""Runs the built bqctl on temporary program folders and checks what it prints, its
exit status and the exact bytes of the settings file it leaves."""
import fcntl
import json
import os
import shutil
import subprocess
import tempfile
import unittest

BQCTL = os.path.abspath(os.environ.get("BQCTL", "build/native/bqctl"))
SHARED = os.environ.get("BQ_SHARED_DIR", os.path.join(os.path.dirname(__file__), "..", "..", "..", "shared"))


def zpath(host):
    return "Z:" + os.path.abspath(host).replace("/", "\\")


class Folder(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="bqctl-")
        self.addCleanup(shutil.rmtree, self.dir, True)

    def path(self, *parts):
        return os.path.join(self.dir, *parts)

    def touch(self, *parts, data=b"x"):
        p = self.path(*parts)
        os.makedirs(os.path.dirname(p), exist_ok=True)
        with open(p, "wb") as f:
            f.write(data)
        return p

    def ctl(self, *args, expect=None, cwd=None):
        r = subprocess.run([BQCTL, "--dir", self.dir, *args], capture_output=True, timeout=60, cwd=cwd)
        if expect is not None:
            self.assertEqual(r.returncode, expect, (args, r.stdout.decode(), r.stderr.decode()))
        return r.returncode, r.stdout.decode("utf-8"), r.stderr.decode("utf-8")

    def ini(self):
        with open(self.path("Bramblequill.ini"), "rb") as f:
            return f.read()

    def write_ini(self, text):
        with open(self.path("Bramblequill.ini"), "wb") as f:
            f.write(text.encode("cp932"))


class RegistrationSession(Folder):
    def test_a_session_of_changes_leaves_exactly_the_expected_file(self):
        a = self.touch("docs", "a.txt")
        b = self.touch("docs", "メモ帳.txt")
        prog = self.touch("bin", "tool.exe")

        _, out, _ = self.ctl("add", a, b, expect=0)
        self.assertEqual(out, "登録成功\n登録成功\n")
        header = "TITLE = Bramblequill\r\nDEFLT = 1 0\r\n\r\n"
        self.assertEqual(self.ini(), (header + f"{zpath(a)}\r\n{zpath(b)}\r\n").encode("cp932"))

        # The same file in other letter case is a duplicate; the whole call then fails.
        _, out, _ = self.ctl("add", zpath(a).upper(), expect=1)
        self.assertEqual(out, "登録中止：既に登録されています。\n")

        self.ctl("default", prog, expect=0)
        self.ctl("autolaunch", "on", expect=0)
        self.ctl("down", "0", expect=0)
        self.assertEqual(self.ini(), (f"TITLE = Bramblequill\r\nDEFLT = 1 1\r\n{zpath(prog)}\r\n"
                                      f"{zpath(b)}\r\n{zpath(a)}\r\n").encode("cp932"))
        _, out, _ = self.ctl("delete", "1", expect=0)
        self.assertEqual(out, "削除成功\n")
        self.ctl("autolaunch", "off", expect=0)
        self.assertEqual(self.ini(), (f"TITLE = Bramblequill\r\nDEFLT = 1 0\r\n{zpath(prog)}\r\n"
                                      f"{zpath(b)}\r\n").encode("cp932"))
        self.assertTrue(os.path.exists(a), "deleting an entry never deletes the user's file")

        _, out, _ = self.ctl("show", "--json", expect=0)
        self.assertEqual(json.loads(out), {"title": "Bramblequill", "defaultShown": True, "autoLaunch": 0,
                                           "default": zpath(prog), "entries": [zpath(b)]})

    def test_the_list_takes_thirty_entries(self):
        files = [self.touch("f", f"{i:02}.txt") for i in range(32)]
        code, out, _ = self.ctl("add", *files)
        self.assertEqual(code, 1)
        self.assertEqual(out.splitlines(), ["登録成功"] * 30 + ["登録失敗：登録ＭＡＸは３０にしてま～す！"] * 2)
        header = "TITLE = Bramblequill\r\nDEFLT = 1 0\r\n\r\n"
        self.assertEqual(self.ini(), (header + "".join(f"{zpath(f)}\r\n" for f in files[:30])).encode("cp932"))

    def test_a_path_that_is_not_there_is_refused_unless_forced(self):
        there = self.touch("docs", "a.txt")
        gone = self.path("docs", "typo.txt")
        # Nothing changes, not even a first run's settings file, while one path is missing.
        for verb in ("add", "default"):
            code, out, err = self.ctl(verb, there, gone)
            self.assertEqual((code, out), (1, ""), verb)
            self.assertEqual(err, f"bqctl: {gone}: no such file or folder; nothing was registered "
                                  "(--force registers a path that does not exist)\n", verb)
            self.assertEqual(os.listdir(self.dir), ["docs"], verb)
        self.ctl("add", there, expect=0)
        before = self.ini()
        code, out, err = self.ctl("add", gone)
        self.assertEqual((code, out), (1, ""))
        self.assertIn("no such file or folder", err)
        self.assertEqual(self.ini(), before)
        # A folder is there to be registered; --force takes the user's word for the rest.
        _, out, _ = self.ctl("add", self.path("docs"), expect=0)
        self.assertEqual(out, "登録成功\n")
        _, out, _ = self.ctl("add", "--force", gone, expect=0)
        self.assertEqual(out, "登録成功\n")
        _, out, _ = self.ctl("default", gone, "--force", expect=0)
        self.assertEqual(out, "登録成功\n")
        self.assertEqual(self.ini(), (f"TITLE = Bramblequill\r\nDEFLT = 1 0\r\n{zpath(gone)}\r\n{zpath(there)}\r\n"
                                      f"{zpath(self.path('docs'))}\r\n{zpath(gone)}\r\n").encode("cp932"))

    def test_refusals_and_usage_errors(self):
        self.ctl("add", self.touch("a.txt"), expect=0)
        for args in (["delete", "5"], ["up", "3"]):
            code, _, err = self.ctl(*args)
            self.assertEqual(code, 1, args)
            self.assertIn("no entry", err)
        for args in ([], ["frob"], ["delete"], ["delete", "x"], ["autolaunch", "maybe"], ["add"],
                     ["add", "--json", "x"], ["show", "extra"], ["resolve", "--family", "me", "x"],
                     ["show", "--force"], ["delete", "0", "--force"]):
            code, _, err = self.ctl(*args)
            self.assertEqual(code, 2, args)
            self.assertEqual(len(err.strip().splitlines()), 1, err)
        # Moving the first entry up is nothing to do, not a failure.
        self.ctl("up", "0", expect=0)

    def test_a_shortcut_is_registered_through_a_copy_and_deleting_removes_the_copy(self):
        lnk = self.touch("links", "net.lnk", data=b"L\x00\x00\x00\r\n\\\\server\\share\\x.exe\r\n")
        _, out, _ = self.ctl("add", lnk, expect=0)
        self.assertEqual(out, "登録成功：ネットワークデータはショートカットから起動します。\n")
        copy = self.path("net.lnk")
        self.assertTrue(os.path.exists(copy))
        self.assertIn(zpath(copy).encode("cp932"), self.ini())
        self.ctl("delete", "0", expect=0)
        self.assertFalse(os.path.exists(copy))
        self.assertTrue(os.path.exists(lnk))

    def test_a_hidden_default_task_cannot_be_changed(self):
        # The settings window hides and disables the default-task field and the start-up
        # box when the flags line begins "DEFLT = 0": no more can be done here.
        prog = self.touch("bin", "tool.exe")
        for flags, saved in (("0 0", "0 0"), ("0 1", "0 1"), ("x 1", "0 1")):
            text = f"TITLE = T\r\nDEFLT = {flags}\r\nC:\\old.exe\r\nC:\\a.exe\r\n"
            self.write_ini(text)
            for args in (["default", prog], ["autolaunch", "on"], ["autolaunch", "off"]):
                code, out, err = self.ctl(*args)
                self.assertEqual(code, 1, (flags, args))
                self.assertEqual(out, "", (flags, args))
                self.assertIn("hides the default task", err)
                self.assertEqual(self.ini(), text.encode("cp932"), (flags, args))
            # The list itself is still the user's to change.
            self.ctl("add", prog, expect=0)
            self.assertEqual(self.ini(), (f"TITLE = T\r\nDEFLT = {saved}\r\nC:\\old.exe\r\nC:\\a.exe\r\n"
                                          f"{zpath(prog)}\r\n").encode("cp932"), flags)

    def test_a_name_the_code_page_cannot_hold_is_refused(self):
        self.ctl("add", self.touch("a.txt"), expect=0)
        before = self.ini()
        _, out, _ = self.ctl("add", self.touch("한국.txt"), expect=1)
        self.assertEqual(out, "登録失敗：この名前はシステムの文字コードで表せません。\n")
        self.assertEqual(self.ini(), before)


class Writers(Folder):
    def test_twenty_at_once_keep_every_entry_and_leave_only_the_lock_file(self):
        files = [self.touch("f", f"{i:02}.txt") for i in range(20)]
        runs = [subprocess.Popen([BQCTL, "--dir", self.dir, "add", f], stdout=subprocess.DEVNULL,
                                 stderr=subprocess.PIPE) for f in files]
        for r in runs:
            _, err = r.communicate(timeout=120)
            self.assertEqual(r.returncode, 0, err)
        ini = self.ini()
        header = b"TITLE = Bramblequill\r\nDEFLT = 1 0\r\n\r\n"
        self.assertTrue(ini.startswith(header) and ini.endswith(b"\r\n"), ini[:80])
        self.assertEqual(sorted(ini[len(header):].decode("cp932").split("\r\n")[:-1]), sorted(map(zpath, files)))
        self.assertEqual(sorted(os.listdir(self.dir)), ["Bramblequill.ini", "Bramblequill.ini.lock", "f"])

    def test_a_lock_held_for_the_whole_wait_fails_with_its_own_status_and_writes_nothing(self):
        self.write_ini("TITLE = T\r\nDEFLT = 1 0\r\n\r\nC:\\a.exe\r\n")
        before = self.ini()
        # Another program's lock: byte 0 of the lock file, as Wine takes it for LockFile.
        with open(self.path("Bramblequill.ini.lock"), "wb") as lock:
            fcntl.lockf(lock, fcntl.LOCK_EX | fcntl.LOCK_NB, 1, 0)
            for args in (["add", self.touch("b.txt")], ["delete", "0"], ["autolaunch", "on"]):
                code, out, err = self.ctl("--wait", "1", *args)
                self.assertEqual((code, out), (3, ""), args)
                self.assertIn("locked for 1 s; nothing was written", err)
                self.assertEqual(self.ini(), before, args)
            # Reading the menu needs no lock.
            self.ctl("menu", expect=0)
        self.ctl("--wait", "1", "autolaunch", "on", expect=0)


class Menu(Folder):
    def test_menu_json_follows_the_file(self):
        self.write_ini("TITLE = \r\nDEFLT = 1 1\r\n\r\nC:\\Tools\\Editor.exe -n\r\n\r\nC:\\メモ\\メモ帳.txt\r\n"
                       "C:\\AへのB\\x.txt\r\n")
        _, out, _ = self.ctl("menu", "--json", expect=0)
        self.assertEqual(json.loads(out), {
            "title": "Bramblequill", "autoLaunch": 1, "items": [
                {"slot": 0, "tag": "C:\\Tools\\Editor.exe -n", "name": "Editor", "bytes": 6, "width": 66,
                 "icon": "C:\\Tools\\Editor.exe"},
                {"slot": 1, "tag": "C:\\メモ\\メモ帳.txt", "name": "メモ帳", "bytes": 6, "width": 66,
                 "icon": "C:\\メモ\\メモ帳.txt"},
                {"slot": 2, "tag": "C:\\AへのB\\x.txt", "name": "C:\\AへのB\\x.txt", "bytes": 15, "width": 120,
                 "icon": "C:\\AへのB\\x.txt"}]})

    def test_menu_without_a_file_and_with_a_hand_edited_one(self):
        _, out, _ = self.ctl("menu", "--json", expect=0)
        self.assertEqual(json.loads(out), {"title": "Bramblequill", "autoLaunch": 0, "items": []})
        self.assertFalse(os.path.exists(self.path("Bramblequill.ini")), "looking writes nothing")
        self.write_ini("TITLE = 道具\r\nDEFLT\r\n" + "".join(f"C:\\e{i}.txt\r\n" for i in range(40)))
        _, out, _ = self.ctl("menu", "--json", expect=0)
        menu = json.loads(out)
        # The default task line and the first 30 entries fill the 31 slots; the rest stays out.
        self.assertEqual((menu["title"], menu["autoLaunch"]), ("道具", 0))
        self.assertEqual([(i["slot"], i["tag"]) for i in menu["items"]], [(k, f"C:\\e{k}.txt") for k in range(31)])


class LookingWritesNothing(Folder):
    def test_the_commands_that_only_look_leave_a_folder_without_settings_as_it_was(self):
        self.touch("s.lnk", data=b"C:\\Tools\\ed.exe\r\n")
        self.touch("net.lnk", data=b"L\x00\x00\x00\r\n\\\\server\\share\\x.exe\r\n")
        cases = [(["show"], "title: Bramblequill\ndefault task field: shown\nlaunch at start-up: off\n"
                            "default task: \n"),
                 (["show", "--json"], '{"title":"Bramblequill","defaultShown":true,"autoLaunch":0,"default":"",'
                                      '"entries":[]}\n'),
                 (["menu"], "title: Bramblequill\nlaunch at start-up: 0\n"),
                 (["resolve", "--family", "9x", self.path("s.lnk")], "kind: 1\ntext: C:\\Tools\\ed.exe\n"),
                 (["resolve", self.path("net.lnk")], f"kind: -1\ntext: {zpath(self.path('net.lnk'))}\n"),
                 (["plan", "memo.txt"], f"shell: memo.txt\nfolder: {zpath(self.dir)}\n")]
        for args, expected in cases:
            _, out, _ = self.ctl(*args, expect=0)
            self.assertEqual(out, expected, args)
            self.assertEqual(sorted(os.listdir(self.dir)), ["net.lnk", "s.lnk"], args)


class Resolve(Folder):
    def test_every_shared_shortcut_resolves_without_error(self):
        folder = os.path.join(SHARED, "lnk")
        names = sorted(n for n in os.listdir(folder) if n.endswith(".lnk"))
        self.assertGreater(len(names), 50)
        for name in names:
            for family in ("9x", "nt"):
                code, out, err = self.ctl("resolve", "--family", family, os.path.join(folder, name), "--json")
                self.assertEqual(code, 0, (name, err))
                got = json.loads(out)
                # None of these holds a line that begins with a drive path: each is
                # registered through a copy of itself.
                self.assertEqual(got, {"kind": -1, "text": zpath(os.path.join(folder, name))}, name)

    def test_resolve_kinds(self):
        plain = self.touch("doc.txt")
        local = self.touch("s.lnk", data=b"C:\\Tools\\ed.exe\r\n$x\r\n-n\r\n1\r\n2\r\nQQ\r\n")
        cases = [(["resolve", plain], {"kind": 4, "text": zpath(plain)}),
                 (["resolve", local], {"kind": 3, "text": "C:\\Tools\\ed.exe-n QQ"}),
                 (["resolve", "--family", "9x", local], {"kind": 1, "text": "C:\\Tools\\ed.exe"})]
        for args, expected in cases:
            _, out, _ = self.ctl(*args, "--json", expect=0)
            self.assertEqual(json.loads(out), expected, args)
        code, out, _ = self.ctl("resolve", self.path("gone.lnk"), "--json")
        self.assertEqual((code, json.loads(out)), (1, {"kind": 0, "text": None}))


class Plan(Folder):
    def test_launch_plans(self):
        cases = [
            ("C:\\Tools\\edit.exe C:\\memo.txt", {"way": "command", "program": "C:\\Tools\\edit.exe",
                                                "arguments": " C:\\memo.txt"}),
            ("c:\\tools\\edit.EXE -n", {"way": "command", "program": "c:\\tools\\edit.EXE", "arguments": " -n"}),
            ("C:\\Tools\\edit.exe", {"way": "shell", "folder": "C:\\Tools"}),
            ("C:\\Data\\", {"way": "shell", "folder": "C:\\Data"}),
            ("memo.txt", {"way": "shell", "folder": zpath(self.dir)}),
            ("C:\\a.exe b\\c.exe d", {"way": "command", "program": "C:\\a.exe b\\c.exe", "arguments": " d"}),
        ]
        for entry, expected in cases:
            _, out, _ = self.ctl("plan", entry, "--json", expect=0)
            self.assertEqual(json.loads(out), expected, entry)


class CommandLine(Folder):
    def test_help_prints_the_usage_on_standard_output(self):
        for args in (["--help"], ["-h"], ["help"], ["add", "--help"], ["-h", "delete", "1", "2"]):
            code, out, err = self.ctl(*args)
            self.assertEqual((code, err), (0, ""), args)
            self.assertTrue(out.startswith("usage: bqctl [--dir FOLDER]"), (args, out))
            self.assertIn("Exit status:", out, args)
            self.assertEqual(os.listdir(self.dir), [], args)

    def test_add_and_default_store_the_arguments_exactly_as_typed(self):
        # Only a relative program part is made absolute; what follows it is the program's.
        arguments = " /x http://example.com/a/../b //srv\\share .\\y"
        app = self.path("App", "app.exe")
        cases = [
            ("C:\\Program Files\\App\\app.exe" + arguments, "C:\\Program Files\\App\\app.exe" + arguments),
            ("C:/Data//memo.txt", "C:/Data//memo.txt"),  # absolute: as typed, slashes and all
            (app + arguments, zpath(app) + arguments),
            ("App/app.exe" + arguments, zpath(app) + arguments),  # relative to the current folder
            ("App/./notes.txt", zpath(self.path("App", "notes.txt"))),
        ]
        for verb in ("add", "default"):
            for typed, stored in cases:
                with self.subTest(verb=verb, typed=typed):
                    if os.path.exists(self.path("Bramblequill.ini")):
                        os.remove(self.path("Bramblequill.ini"))
                    _, out, _ = self.ctl(verb, "--force", typed, expect=0, cwd=self.dir)
                    self.assertEqual(out, "登録成功\n")
                    line = stored.encode("cp932")
                    header = b"TITLE = Bramblequill\r\nDEFLT = 1 0\r\n"
                    self.assertEqual(self.ini(), header + (b"\r\n" + line if verb == "add" else line) + b"\r\n")

    def test_registering_says_the_name_a_folders_dot_gives_in_the_menu(self):
        tool = self.touch("v1.2", "tool.exe")
        plain = self.touch("bin", "tool.exe")
        _, out, _ = self.ctl("add", tool, plain, expect=0)
        self.assertEqual(out, "登録成功：メニューには「v1」と表示されます（フォルダー名に「.」があるため）。\n登録成功\n")
        _, out, _ = self.ctl("menu", "--json", expect=0)
        self.assertEqual([i["name"] for i in json.loads(out)["items"]], ["v1", "tool"])

    def test_a_usage_error_leaves_the_folder_as_it_was(self):
        errors = (["delete", "1", "2"], ["delete"], ["up", "x"], ["down", "1", "--json"], ["autolaunch", "maybe"],
                  ["autolaunch"], ["frob"], ["show", "extra"], ["menu", "x"], ["add"], ["default"], ["plan"],
                  ["resolve", "a", "b"], ["add", "--json", "x"], ["delete", "0", "--force"], ["--wait"], [])
        # An empty folder gets no file, not even a lock file; one with settings keeps its bytes.
        for before in (None, "TITLE = T\r\nDEFLT = 1 0\r\n\r\nC:\\a.exe\r\n"):
            if before is not None:
                self.write_ini(before)
            names = sorted(os.listdir(self.dir))
            for args in errors:
                code, out, err = self.ctl(*args)
                self.assertEqual((code, out), (2, ""), args)
                self.assertEqual(len(err.strip().splitlines()), 1, (args, err))
                self.assertEqual(sorted(os.listdir(self.dir)), names, args)
                if before is not None:
                    self.assertEqual(self.ini(), before.encode("cp932"), args)


if __name__ == "__main__":
    unittest.main()
