"""Entries on a network drive, end to end: Wine maps a drive letter to a folder and
declares it "network", so that the launcher looks up and launches its entries on threads of
their own. A share that answers at once shows its entries' icons in the menu and starts
them as a local drive does. A share that does not answer (a FUSE mirror whose look-ups
wait for a minute while the test says so) holds up neither the tray icon, nor the menu,
nor the settings window, nor the other entries' launches, nor the exit; its entries show
the placeholder until it answers again. A share that fails its look-ups with an I/O error
(one that is reconnecting) holds a settings file that cannot be read, not a missing one,
and shows it once it answers again.

Drive types are read when Wine's server starts, so this module restarts the server of the
session once it has declared the drive, and takes the declaration and the letter away
again at the end, also after a failure (its own Python process, as every e2e file)."""

import json
import os
import sys
import unittest
from pathlib import Path

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
import test_resident  # noqa: E402
from settings_support import P_END, P_TSK0, Launcher, drag, launch_items  # noqa: E402
from test_resident import (PLACEHOLDER_COLORS, copy_marker, one_start, region_colors, settings_file,  # noqa: E402
                           target_dir)

session: harness.WineSession
SHARE = "s"
HANGING = "t"  # a share whose look-ups wait while the test makes them
# How long one look-up on the hanging share waits at most: far beyond every bound below, so
# that a launcher that waits for one fails them.
HANG_SECONDS = 60
drives: harness.NetworkDrives | None = None
hanging_share: harness.HangingShare


def setUpModule():
    global session, drives, hanging_share
    test_resident.setUpModule()
    session = test_resident.session
    drives = harness.NetworkDrives(session, harness.E2E_DIR / "share", answering=[SHARE], hanging=[HANGING],
                                   seconds=HANG_SECONDS)
    hanging_share = drives.hanging[HANGING]
    try:
        copy_marker(drives.folder(HANGING) / "Apps")
    except BaseException:
        tearDownModule()
        raise


def tearDownModule():
    if drives:
        drives.close()


class AnsweringShareTest(unittest.TestCase):
    def test_an_entry_on_the_share_shows_its_icon_and_starts(self):
        copy_marker(drives.folder(SHARE) / "Apps")
        entry = f"{SHARE.upper()}:\\Apps\\marker.exe -x"
        launcher = Launcher.start(self, "share_answers", settings_file([entry]))
        launcher.wait_icon()

        menu = launcher.pop_up_menu()
        shot = session.screenshot("share-menu")
        (item,) = launch_items(menu["items"])
        self.assertEqual(item.get("text"), "marker")
        self.assertFalse(PLACEHOLDER_COLORS <= region_colors(shot, item["rect"]), "the share's program shows its icon")
        session.keys("down", "enter")
        session.popup_gone()
        started = one_start(drives.folder(SHARE) / "Apps", launcher.pid, launcher.hwnd)
        self.assertEqual(started["cmdline"], f'"{SHARE.upper()}:\\Apps\\marker.exe" -x')


class FailingShareTest(unittest.TestCase):
    def test_a_settings_file_on_a_share_that_fails_is_unreadable_until_it_answers(self):
        # bqctl.exe looks at a launcher's folder on the share: while the share answers every
        # look-up with EIO, the list cannot be read, which is no empty list; once it answers,
        # the same command shows it.
        hanging_share.hang(False)
        self.addCleanup(hanging_share.fail, False)
        ini = drives.folder(HANGING) / "ctl" / "Bramblequill.ini"
        ini.parent.mkdir(parents=True, exist_ok=True)
        ini.write_bytes("TITLE = 共有\r\nDEFLT = 1 0\r\n\r\nC:\\one.exe\r\n".encode("cp932"))
        bqctl = session.program_dir("share_fails", [harness.windows_exe("bqctl.exe")]) / "bqctl.exe"
        where = f"{HANGING.upper()}:\\ctl"
        hanging_share.fail(True)
        failing = session.run_console(bqctl, "--dir", where, "show", "--json")
        self.assertEqual(failing.returncode, 1, failing)
        self.assertIn(b"cannot read the settings file", failing.stderr)
        hanging_share.fail(False)
        shown = session.run_console(bqctl, "--dir", where, "show", "--json")
        self.assertEqual(shown.returncode, 0, shown)
        listed = json.loads(shown.stdout.decode("utf-8"))
        self.assertEqual((listed["title"], listed["entries"]), ("共有", ["C:\\one.exe"]), listed)


class HangingShareTest(unittest.TestCase):
    """Three entries, the middle one on a share that does not answer while the test says so."""

    def start(self, name: str) -> tuple[Launcher, Path, list[str]]:
        """A launcher started while the share hangs, with its icon: it, the folder of its
        local programs and its entries. The share answers again at the test's end."""
        c_drive, c_path = target_dir(self, name)
        copy_marker(c_drive / "one")
        copy_marker(c_drive / "two")
        # The share is read-only: its program records its starts in a local folder.
        (c_drive / "share").mkdir()
        entries = [f"{c_path}\\one\\marker.exe",
                   f"{HANGING.upper()}:\\Apps\\marker.exe -s --record-to {c_path}\\share\\marker.txt",
                   f"{c_path}\\two\\marker.exe"]
        hanging_share.hang(True)
        # On drive C:, where no "." of the clone's path stands in the folder of the shortcut
        # copies the drops make.
        folder = Launcher.prepare(session, name, settings_file(entries), drive_c=True)
        launcher = Launcher.start(self, name, folder=folder)
        # Before the launcher is killed: no process ends while one of its threads waits for
        # an answer the FUSE server already took (the kernel waits it out).
        self.addCleanup(hanging_share.hang, False)
        # A launcher that waits on the share shows its icon a minute late, at the earliest.
        launcher.wait_icon()
        return launcher, c_drive, entries

    def faces(self, launcher: Launcher, shot_name: str) -> list[bool]:
        """Whether each launch item shows the placeholder; the menu must open at once."""
        items = launch_items(launcher.pop_up_menu()["items"])
        shot = session.screenshot(shot_name)
        session.keys("escape")
        session.popup_gone()
        return [PLACEHOLDER_COLORS <= region_colors(shot, item["rect"]) for item in items]

    def test_icon_and_menu_come_at_once_and_the_shares_face_follows_its_answer(self):
        launcher, _, _ = self.start("share_hangs")
        self.assertEqual(self.faces(launcher, "share-hangs"), [False, True, False],
                         "the local programs' icons, the placeholder for the one the share holds")

        hanging_share.hang(False)
        # No user action but opening the menu again: the answer's face is there.
        harness.wait_for(lambda: self.faces(launcher, "share-answers") == [False, False, False], 20,
                         "the share's program to show its icon")

    def test_a_move_in_the_settings_window_is_saved_at_once(self):
        launcher, _, entries = self.start("share_move")
        window = launcher.open_settings()
        before = launcher.ini
        window.select(window.items().index(entries[1]))
        window.press("B_DWN")
        after = harness.wait_for(lambda: (lambda now: now if now != before else None)(launcher.ini), 5,
                                 "the moved entry to be saved")
        self.assertEqual(after, settings_file([entries[0], entries[2], entries[1]]))
        # The window and the menu, built anew with the moved entry, answer at once too.
        self.assertEqual(window.items(), [entries[2], entries[1]])
        self.assertEqual(self.faces(launcher, "share-moved"), [False, False, True])

    def test_a_shortcut_dropped_from_the_share_registers_when_it_answers_and_the_window_works_meanwhile(self):
        launcher, c_drive, entries = self.start("share_drop")
        # A shortcut into the network: the share's file is read, and registered through a copy.
        shortcut = b"L\x00\x00\x00 header\r\n\\\\server\\share\\report.doc\x00\r\nend\r\n"
        (drives.folder(HANGING) / "links").mkdir(exist_ok=True)
        (drives.folder(HANGING) / "links" / "net.lnk").write_bytes(shortcut)
        # Dropped with it, behind it, a local program.
        copy_marker(c_drive / "three")
        local = entries[0].replace("\\one\\", "\\three\\")
        window = launcher.open_settings()
        drag(self, session, [f"{HANGING.upper()}:\\links\\net.lnk", local], window.control("List1")["screen"])
        # The local program is registered at once, and the status line says what waits.
        with_local = settings_file(entries + [local])
        harness.wait_value(lambda: launcher.ini, with_local, 5, "the local program to be registered")
        harness.wait_value(window.status, "登録待ち：「net.lnk」の応答を待っています。", 5,
                           "the status line to say that the shortcut waits")
        # The window moves an entry and saves it while the share still holds the shortcut.
        window.select(window.items().index(entries[1]))
        window.press("B_DWN")
        moved = harness.wait_for(lambda: (lambda now: now if now != with_local else None)(launcher.ini), 5,
                                 "the moved entry to be saved")
        self.assertEqual(moved, settings_file([entries[0], entries[2], entries[1], local]))
        self.assertFalse((launcher.folder / "net.lnk").exists())

        hanging_share.hang(False)
        registered = settings_file([entries[0], entries[2], entries[1], local, launcher.path("net.lnk")])
        harness.wait_value(lambda: launcher.ini, registered, 20, "the dropped shortcut to be registered")
        self.assertEqual((launcher.folder / "net.lnk").read_bytes(), shortcut)
        self.assertEqual(window.items(), [entries[2], entries[1], local, launcher.path("net.lnk")])
        self.assertEqual(window.status(), "登録成功：ネットワークデータはショートカットから起動します。")

    def test_while_a_launch_from_the_share_waits_another_entry_starts(self):
        launcher, c_drive, _ = self.start("share_launch")
        launcher.choose(P_TSK0 + 1)
        launcher.choose(P_TSK0 + 2)
        started = one_start(c_drive / "two", launcher.pid, launcher.hwnd)
        self.assertIn("two", started["cmdline"])
        self.assertEqual(test_resident.marker_lines(c_drive / "one"), [])

    def test_the_same_entry_chosen_twice_while_it_waits_starts_once(self):
        launcher, c_drive, _ = self.start("share_twice")
        launcher.choose(P_TSK0 + 1)
        launcher.choose(P_TSK0 + 1)
        # Both choices are in the launcher's hands while the share still holds the first.
        test_resident.settle_launcher(launcher.pid, launcher.hwnd)
        self.assertEqual(test_resident.marker_lines(c_drive / "share"), [])
        hanging_share.hang(False)
        started = one_start(c_drive / "share", launcher.pid, launcher.hwnd)
        self.assertIn("Apps\\marker.exe", started["cmdline"])

    def test_exit_is_not_held_by_a_pending_look_up(self):
        launcher, _, _ = self.start("share_exit")
        launcher.choose(P_END)
        # Wine counts the process as ended at once; Linux ends it only when the thread that
        # waits in the FUSE server's hands gets its answer, as the kernel waits that out.
        self.assertTrue(session.wait_exit(launcher.pid, 10)["exited"])
        hanging_share.hang(False)
        self.assertEqual(launcher.prog.wait(15), 0)

    def test_exit_while_a_launch_waits_on_the_share_lets_a_new_start_run(self):
        launcher, _, _ = self.start("share_exit_launch")
        launcher.choose(P_TSK0 + 1)
        test_resident.settle_launcher(launcher.pid, launcher.hwnd)
        launcher.choose(P_END)
        self.assertTrue(session.wait_exit(launcher.pid, 10)["exited"])
        # Started again at once, while the share still holds the old launcher's thread: it is
        # the launcher, not a second instance.
        again = launcher.restart(self)
        again.wait_icon()
        self.assertEqual(session.windows(cls="#32770", pid=again.pid), [], "a box at the new start")
        hanging_share.hang(False)
        self.assertEqual(launcher.prog.wait(15), 0)
        self.assertTrue(session.pid_alive(again.pid))


if __name__ == "__main__":
    unittest.main()
