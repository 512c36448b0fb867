"""Several writers of one settings file under Wine: the settings window of the real
bramblequill.exe, bqctl.exe beside it and the native bqctl on the same folder. No change
is lost, the file stays whole, and nothing is left beside it but its lock file; a reader
holding the file open delays a save but does not fail it; bqctl.exe finds the running
launcher also where the system lacks QueryFullProcessImageNameW."""

import fcntl
import os
import subprocess
import sys
import unittest
from pathlib import Path

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from harness import to_wine_path, wait_for, wait_value  # noqa: E402
from settings_support import INI_NAME, Launcher, settings_file  # noqa: E402

NATIVE_BQCTL = Path(os.environ.get("BQCTL", harness.BUILD_DIR / "native" / "bqctl"))
BQCTL_EXE = harness.windows_exe("bqctl.exe")
LOCK_NAME = INI_NAME + ".lock"
# bqctl's status line when an entry's save fails.
SAVE_FAILED = "登録失敗：設定ファイルに書き込めません。"

session: harness.WineSession


def setUpModule():
    global session
    session = harness.WineSession.shared()


def entries_of(ini: bytes) -> list[str]:
    return ini.decode("cp932").split("\r\n")[3:-1]


class WindowAndBqctlTest(unittest.TestCase):
    """The settings window open on [A] while bqctl changes the file beside it: the
    window's next action applies to the file as it is then."""

    def start_with_a(self, name):
        folder = Launcher.prepare(session, name, tools=[BQCTL_EXE])
        a = folder / "a.txt"
        b = folder / "b.txt"
        for f in (a, b):
            f.write_bytes(b"x")
        (folder / INI_NAME).write_bytes(settings_file([to_wine_path(a)]))
        launcher = Launcher.start(self, name, folder=folder)
        window = launcher.open_settings()
        self.assertEqual(window.items(), [to_wine_path(a)])
        return launcher, window, to_wine_path(a), to_wine_path(b)

    def test_bqctl_exe_adds_while_the_window_is_open_and_the_check_box_keeps_it(self):
        launcher, window, a, b = self.start_with_a("writers_bqctl_exe")
        done = session.start_inside(launcher.folder / "bqctl.exe", "add", b, wait=True)
        self.assertEqual(done["exit_code"], 0)
        # At once: whether or not the launcher has taken bqctl's word yet.
        window.click("Check1")
        wait_value(lambda: launcher.ini, settings_file([a, b], flags="1 1"), 15, "A, B and the flag in the file")
        wait_value(lambda: window.items(), [a, b], 10, "the window to show A and B")
        self.assertTrue(window.checked())

    def test_a_native_bqctl_change_is_not_lost_by_the_windows_next_save(self):
        # The native bqctl cannot tell the launcher: the window still shows [A].
        launcher, window, a, b = self.start_with_a("writers_native")
        added = subprocess.run([str(NATIVE_BQCTL), "--dir", str(launcher.folder), "add", str(harness.from_wine_path(b))],
                               capture_output=True, timeout=60)
        self.assertEqual(added.returncode, 0, added.stderr)
        self.assertEqual(entries_of(launcher.ini), [a, b])
        self.assertEqual(window.items(), [a])
        window.click("Check1")
        wait_value(lambda: launcher.ini, settings_file([a, b], flags="1 1"), 15, "A, B and the flag in the file")
        self.assertEqual(window.items(), [a, b])
        self.assertTrue(window.checked())
        # A deletion the native bqctl made is not brought back either.
        removed = subprocess.run([str(NATIVE_BQCTL), "--dir", str(launcher.folder), "delete", "0"],
                                 capture_output=True, timeout=60)
        self.assertEqual(removed.returncode, 0, removed.stderr)
        window.click("Check1")
        wait_value(lambda: launcher.ini, settings_file([b], flags="1 0"), 15, "B alone and the flag off")
        self.assertEqual(window.items(), [b])


def openers(path: Path, native_pids: list[int]) -> int:
    """How many open files of the native processes and of Wine's servers are `path`: the
    native bqctl opens its lock file itself, and Wine's server opens the file once for each
    Windows program that opens it."""
    target = str(path.resolve())
    count = 0
    for proc in Path("/proc").iterdir():
        try:
            if not proc.name.isdigit() or (int(proc.name) not in native_pids and
                                           not (proc / "comm").read_text().startswith("wineserver")):
                continue
            for fd in (proc / "fd").iterdir():
                try:
                    count += os.readlink(fd) == target
                except OSError:
                    pass
        except OSError:  # another user's process, or one that just ended
            pass
    return count


class ManyBqctlTest(unittest.TestCase):
    """bqctl processes started at once on one folder: every one's entry is kept. The test
    holds the lock itself (byte 0 of the lock file, the byte bqctl locks) until every writer
    is running and waiting for it, so that all of them meet at the lock at once."""

    def run_at_once(self, name, native: int, wine: int):
        folder = session.program_dir(name, [BQCTL_EXE])
        files = [folder / f"f{i:02}.txt" for i in range(native + wine)]
        late = folder / "late.txt"
        for f in (*files, late):
            f.write_bytes(b"x")
        lock = folder / LOCK_NAME
        held = open(lock, "wb")
        self.addCleanup(held.close)
        fcntl.lockf(held, fcntl.LOCK_EX | fcntl.LOCK_NB, 1, 0)
        names = {p.name for p in folder.iterdir()}
        wine_runs = [session.start(folder / "bqctl.exe", "--wait", "600", "add", to_wine_path(f), find_pid=False)
                     for f in files[:wine]]
        native_runs = [subprocess.Popen([str(NATIVE_BQCTL), "--dir", str(folder), "--wait", "600", "add", str(f)],
                                        stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
                       for f in files[wine:]]
        for run in wine_runs:
            self.addCleanup(run.kill)
        for run in native_runs:
            self.addCleanup(run.kill)

        def all_waiting():
            ended = [r.exe.name for r in wine_runs if not r.running()] + \
                    ["bqctl" for r in native_runs if r.poll() is not None]
            if ended:
                raise AssertionError(f"{len(ended)} writer(s) ended while the test held the lock: {ended}")
            # Each has its lock file open: it is past reading its command line and stands
            # at the lock, which the test holds.
            return openers(lock, [r.pid for r in native_runs]) >= native + wine
        wait_for(all_waiting, 120, f"all {native + wine} writers to wait for the lock", interval=0.2)
        self.assertEqual({p.name for p in folder.iterdir()}, names, "a writer wrote while the test held the lock")

        # One that waits a second only gives up, with its own status, and writes nothing.
        busy = session.start(folder / "bqctl.exe", "--wait", "1", "add", to_wine_path(late), find_pid=False)
        self.assertEqual(busy.wait(60), 3)
        self.assertEqual({p.name for p in folder.iterdir()}, names, "the writer that gave up wrote")
        self.assertTrue(all(r.running() for r in wine_runs) and all(r.poll() is None for r in native_runs),
                        "a writer ended while the test held the lock")

        fcntl.lockf(held, fcntl.LOCK_UN, 1, 0)
        held.close()
        for run in wine_runs:
            self.assertEqual(run.wait(600), 0)
        for run in native_runs:
            _, err = run.communicate(timeout=600)
            self.assertEqual(run.returncode, 0, err)
        ini = (folder / INI_NAME).read_bytes()
        self.assertTrue(ini.startswith(b"TITLE = Bramblequill\r\nDEFLT = 1 0\r\n\r\n"), ini[:60])
        self.assertTrue(ini.endswith(b"\r\n"))
        self.assertEqual(sorted(entries_of(ini)), sorted(to_wine_path(f) for f in files))
        self.assertEqual({p.name for p in folder.iterdir()} - names, {INI_NAME}, "something was left beside the file")

    def test_twenty_bqctl_exe_at_once(self):
        self.run_at_once("writers_twenty_exe", native=0, wine=20)

    def test_native_bqctl_and_bqctl_exe_at_once_exclude_each_other(self):
        # Wine makes a Windows program's LockFile a POSIX lock of the file as well, which the
        # native bqctl's lock of the same byte meets, as does the test's own.
        self.run_at_once("writers_mixed", native=10, wine=10)


class OpenReaderTest(unittest.TestCase):
    """A save meets a program that has the file open for reading, as the launcher, the
    settings window and bqctl read it (without the lock, while it stands): the system
    moves no file over it meanwhile, and the save waits that moment out."""

    def test_bqctl_exe_saves_once_a_reader_lets_the_file_go(self):
        folder = session.program_dir("writers_reader", [BQCTL_EXE])
        a = folder / "a.txt"
        a.write_bytes(b"x")
        (folder / INI_NAME).write_bytes(settings_file([]))
        hold = session.drive_background("hold", to_wine_path(folder / INI_NAME), "--reading", "--timeout-ms", "60000")
        self.addCleanup(hold.stop)
        hold.wait_line("held")
        run = session.start(folder / "bqctl.exe", "add", to_wine_path(a))
        # Its new content written whole beside the file: only the move into place is left,
        # and the reader holds that up.
        wait_for(lambda: any(p.name.endswith(".new") for p in folder.iterdir()), 30,
                 "bqctl.exe's new file beside the settings file", interval=0.02)
        hold.stop()
        self.assertEqual(run.wait(60), 0)
        self.assertEqual((folder / INI_NAME).read_bytes(), settings_file([to_wine_path(a)]))
        self.assertEqual({p.name for p in folder.iterdir()}, {"bqctl.exe", "a.txt", INI_NAME, LOCK_NAME})


    def test_a_reader_that_keeps_the_file_past_the_saves_patience_fails_the_save_cleanly(self):
        # The save waits two seconds for the move into place; the reader keeps the file
        # open for ten. The save gives up: it says so, the file is as it was, and its new
        # content is not left beside it.
        folder = session.program_dir("writers_long_reader", [BQCTL_EXE])
        a = folder / "a.txt"
        a.write_bytes(b"x")
        before = settings_file([])
        (folder / INI_NAME).write_bytes(before)
        hold = session.drive_background("hold", to_wine_path(folder / INI_NAME), "--reading", "--timeout-ms", 60_000)
        self.addCleanup(hold.stop)
        hold.wait_line("held")
        run = session.start(folder / "bqctl.exe", "add", to_wine_path(a), wine_debug="-all", find_pid=False)
        self.assertEqual(run.wait(60), 1)
        self.assertFalse(any("released" in line for line in hold.lines()) or hold.popen.poll() is not None,
                         "the reader let the file go before the save gave up")
        said = run.log.read_bytes().decode("cp932", errors="replace").splitlines()
        self.assertIn(SAVE_FAILED, said)
        self.assertEqual((folder / INI_NAME).read_bytes(), before)
        self.assertEqual({p.name for p in folder.iterdir()}, {"bqctl.exe", "a.txt", INI_NAME, LOCK_NAME})
        hold.stop()


class LauncherLookupTest(unittest.TestCase):
    def test_the_launchers_program_is_found_with_and_without_query_full_process_image_name(self):
        launcher = Launcher.start(self, "writers_lookup", ini=settings_file([]))
        want = to_wine_path(launcher.folder / "bramblequill.exe").lower()
        for args in ((), ("--without-query",)):
            with self.subTest(args=args):
                found = session.drive1("image-path", launcher.prog.pid, *args)
                self.assertEqual(found["path"].lower(), want)


if __name__ == "__main__":
    unittest.main()
