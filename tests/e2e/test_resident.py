"""The resident launcher end to end: bramblequill.exe under Wine, worked from outside as a
user works it: the tray icon's messages, the popup menu with its launch items and fixed
commands, the message boxes, a second start, the settings file, bqctl.exe beside it."""

import json
import os
import re
import shutil
import struct
import sys
import unittest
from pathlib import Path

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from harness import WM_MOUSEMOVE, drawn_box, region_colors, region_pixels, to_wine_path, wait_for, wait_value  # noqa: E402
from settings_support import (FIXED_COMMANDS, LAUNCH_FAILED, P_END as ID_END, P_SET as ID_SET,  # noqa: E402
                              P_SMALL as ID_SMALL, P_TSK0 as ID_TASK0, RESIDENT_CLASS, SETTINGS_CLASS, Launcher,
                              face_width, launch_items)

# What the notification area sends in lParam of the icon's callback message.
WM_LBUTTONDOWN, WM_LBUTTONDBLCLK, WM_RBUTTONDOWN, WM_RBUTTONUP = 0x201, 0x203, 0x204, 0x205

DOUBLE_START = ("２重起動エラー", "常駐してます！\n２重起動です！")
FIRST_RUN_FILE = b"TITLE = Bramblequill\r\nDEFLT = 1 0\r\n\r\n"

IDOK = 1
COLOR_BTNFACE, GREEN = 15, "#00FF00"
SEM_FAILCRITICALERRORS = 0x1
SEE_MASK_NOASYNC = 0x100  # SEE_MASK_FLAG_DDEWAIT too
STM_GETICON = 0x171
SS_TYPEMASK, SS_ICON = 0x1F, 0x3
WS_MINIMIZE = 0x20000000

# The placeholder face of an entry without an icon: a red "?" on black.
PLACEHOLDER_COLORS = {"#FF0000", "#000000"}
# Colours of the built-in tray icon that nothing else on the taskbar has.
TRAY_ICON_COLORS = {"#FF00FF", "#800080"}
ICON, PLACEHOLDER = "icon", "placeholder"

session: harness.WineSession
BQCTL: Path


def setUpModule():
    global session, BQCTL
    BQCTL = harness.windows_exe("bqctl.exe")
    session = harness.WineSession.shared()


FACE_HEIGHT = 20 - 4  # 300 twips high outside, the same border


def settings_file(lines, title="テスト", flags="1 0") -> bytes:
    """The settings file as the program writes it: Shift-JIS, CR LF; `lines` starts with
    the default task line."""
    return "".join(f"{line}\r\n" for line in [f"TITLE = {title}", f"DEFLT = {flags}", *lines]).encode("cp932")


def marker_lines(folder: Path) -> list[dict]:
    """The starts marker.exe in `folder` has recorded: only whole lines, as it creates its
    file before it writes its line."""
    path = folder / "marker.txt"
    if not path.exists():
        return []
    text = path.read_text("utf-8")
    return [json.loads(line) for line in text[:text.rfind("\n") + 1].splitlines()]


def wait_markers(folder: Path, count: int, timeout: float = 15) -> list[dict]:
    """Waits until marker.exe in `folder` has recorded `count` starts; fails on more."""
    lines = wait_for(lambda: (lambda l: l if len(l) >= count else None)(marker_lines(folder)), timeout,
                     f"{count} start(s) recorded in {folder / 'marker.txt'}")
    if len(lines) != count:
        raise AssertionError(f"{folder / 'marker.txt'}: {len(lines)} starts, expected {count}: {lines}")
    return lines


# The names of every copy of marker.exe this process has put in place (copy_marker): the
# programs a test can start, each of which a count of starts must wait for.
_startable = {"marker.exe"}


def startable_running() -> list[str]:
    """The copies of marker.exe, under any of the names they were given, that still run."""
    return sorted(p["exe"] for p in session.processes() if p["exe"].casefold() in _startable)


def settle_launcher(pid: int, hwnd: int):
    """Returns once the launcher (its pid and resident window) has handled every message
    posted to it so far and no copy of marker.exe (`メモ帳.exe`, `app.exe`, ...) still runs,
    so that a count of starts is final: its menu opens only after the messages ahead of the
    click in its queue, and marker.exe writes its line before it ends."""
    what = f"every program the test put in place ({', '.join(sorted(_startable))}) to end"
    wait_value(startable_running, [], 15, what)
    session.post(hwnd, WM_MOUSEMOVE, 0, WM_RBUTTONUP)
    session.popup(pid=pid)
    session.keys("escape")
    session.popup_gone()
    wait_value(startable_running, [], 15, what)


def settle(launcher: "Launcher"):
    settle_launcher(launcher.pid, launcher.hwnd)


def one_start(folder: Path, pid: int, hwnd: int, timeout: float = 15) -> dict:
    """The one start marker.exe in `folder` recorded for a launch: waits for its line, lets
    the launcher (pid, resident window) settle, and fails on none or more than one."""
    wait_for(lambda: marker_lines(folder), timeout, f"a start recorded in {folder / 'marker.txt'}")
    settle_launcher(pid, hwnd)
    lines = marker_lines(folder)
    if len(lines) != 1:
        raise AssertionError(f"{folder / 'marker.txt'}: {len(lines)} starts, expected one: {lines}")
    return lines[0]


def copy_marker(folder: Path, name: str = "marker.exe") -> Path:
    folder.mkdir(parents=True, exist_ok=True)
    _startable.add(name.casefold())
    shutil.copy2(harness.tool("marker.exe"), folder / name)
    return folder / name


def target_dir(test: unittest.TestCase, name: str) -> tuple[Path, str]:
    """A fresh folder on drive C: for what a launcher starts, and its Windows path. Entries
    there hold no "." before their file names, wherever the source tree lives, so the
    menu's names are just the file names."""
    folder = session.prefix / "drive_c" / "bq-e2e" / name
    if folder.exists():
        shutil.rmtree(folder)
    folder.mkdir(parents=True)
    test.addCleanup(shutil.rmtree, folder, True)
    return folder, f"C:\\bq-e2e\\{name}"


def icon_file(rgb: tuple[int, int, int]) -> bytes:
    """An icon file with one 32 x 32 image of one opaque colour."""
    size = 32
    pixels = bytes([rgb[2], rgb[1], rgb[0], 255]) * (size * size)
    mask = bytes(size * 4)  # 1 bit a pixel, rows padded to 4 bytes; 0 = drawn
    header = struct.pack("<IiiHHIIiiII", 40, size, 2 * size, 1, 32, 0, len(pixels) + len(mask), 0, 0, 0, 0)
    image = header + pixels + mask
    return struct.pack("<HHH", 0, 1, 1) + struct.pack("<BBBBHHII", size, size, 0, 0, 1, 32, len(image), 22) + image


def box_icon(box: dict) -> int:
    """The icon a message box shows (0 for none): the handle in its icon control."""
    icons = [c for c in session.children(box["hwnd"]) if c["class"].lower() == "static"
             and c["style"] & SS_TYPEMASK == SS_ICON]
    return session.send(icons[0]["hwnd"], STM_GETICON) if icons else 0


def settings_file_changed(launcher: "Launcher"):
    """What bqctl.exe sends the running launcher after it rewrote the file: it rebuilds."""
    msg = session.drive1("register-message", "Bramblequill.SettingsFileChanged")["msg"]
    session.post(launcher.hwnd, msg)


def tray_tips() -> list[str]:
    """The tips of the icons in the notification area."""
    return [tool["text"] for tip in session.drive("tooltips") for tool in tip["tools"]]


def tray_area() -> list[int]:
    """Where the taskbar's notification area shows its icons: its right end."""
    tray = next(w for w in session.windows(all=True) if w["class"] == "Shell_TrayWnd")
    left, top, right, bottom = tray["rect"]
    return [right - 60, top, right, bottom] if tray["visible"] else []


def drawn_at(shot: Path, area: list[int], color: str) -> tuple[int, int]:
    """The screen point at the centre of the pixels of one colour in a rectangle of a
    screenshot."""
    left, top, right, _ = area
    pixels = region_pixels(shot, area)
    width = right - left
    points = [divmod(k // 3, width) for k in range(0, len(pixels), 3)
              if "#%02X%02X%02X" % tuple(pixels[k:k + 3]) == color]
    if not points:
        raise AssertionError(f"nothing of {color} in {area}")
    ys, xs = [p[0] for p in points], [p[1] for p in points]
    return left + (min(xs) + max(xs)) // 2, top + (min(ys) + max(ys)) // 2


class LaunchMenuTest(unittest.TestCase):
    """The popup menu: one picture item per entry in file order, the fixed commands below;
    choosing an item launches its entry."""

    def prepare(self, name):
        """Entries of every kind, with what the menu shows for each and what choosing it does."""
        c_drive, c_path = target_dir(self, name)
        copy_marker(c_drive / "bin")
        copy_marker(c_drive / "plain")
        copy_marker(c_drive / "My Tools")
        # 表 and ソ end in byte 0x5C in Shift-JIS, the code of "\".
        copy_marker(c_drive / "表示ソフト", "メモ帳.exe")
        (c_drive / "memo.txt").write_text("memo\r\n", "ascii")
        (c_drive / "data.bqx").write_text("no program opens this\r\n", "ascii")
        (c_drive / "フォルダ").mkdir()
        (c_drive / "form").mkdir()
        shutil.copy2(harness.tool("form.exe"), c_drive / "form" / "form.exe")

        # (entry, name in the menu, its picture, what choosing it does). A program started
        # with arguments runs in the launcher's folder (cwd None); the shell opens one without
        # them in its own folder.
        return c_drive, [
            (f'{c_path}\\bin\\marker.exe -a "二 語"', "marker", ICON,
             ("started", "bin", f'"{c_path}\\bin\\marker.exe" -a "二 語"', None)),
            (f"{c_path}\\none\\missing.exe -q", "missing", PLACEHOLDER, ("fails",)),
            (f"{c_path}\\memo.txt", "memo", ICON, ("opens", "notepad.exe", "Notepad", "memo.txt")),
            (f"{c_path}\\フォルダ", "フォルダ", ICON, ("opens", "explorer.exe", None, "フォルダ")),
            (f'{c_path}\\My Tools\\marker.exe -b "x y"', "marker", ICON,
             ("started", "My Tools", f'"{c_path}\\My Tools\\marker.exe" -b "x y"', None)),
            (f"{c_path}\\表示ソフト\\メモ帳.exe 引数 表", "メモ帳", ICON,
             ("started", "表示ソフト", f'"{c_path}\\表示ソフト\\メモ帳.exe" 引数 表', None)),
            (f"{c_path}\\plain\\marker.exe", "marker", ICON,
             ("started", "plain", f'"{c_path}\\plain\\marker.exe"', f"{c_path}\\plain")),
            # A program with a window: started shown and active (window style 1).
            (f"{c_path}\\form\\form.exe -x", "form", ICON, ("opens", "form.exe", "BqTestForm", "テスト用フォーム")),
            (f"{c_path}\\data.bqx", "data", ICON, ("fails",)),          # no program opens it
            (f"{c_path}\\gone.txt", "gone", PLACEHOLDER, ("fails",)),   # no such document
        ]

    def test_popup_lists_one_face_per_entry_then_the_fixed_commands(self):
        c_drive, table = self.prepare("menu")
        launcher = Launcher.start(self, "menu", settings_file([row[0] for row in table]))
        self.assertFalse(launcher.resident["visible"])
        self.assertEqual(launcher.resident["title"], "テスト")
        launcher.wait_icon()

        menu = launcher.pop_up_menu()
        # While its menu is up the window is shown, out of sight.
        (shown,) = session.windows(cls=RESIDENT_CLASS, pid=launcher.pid)
        self.assertTrue(shown["rect"][2] <= 0 and shown["rect"][3] <= 0, shown["rect"])
        items = menu["items"]
        faces, separator, fixed = items[:len(table)], items[len(table)], items[len(table) + 1:]
        self.assertEqual([i["id"] for i in faces], [ID_TASK0 + k for k in range(len(table))])
        self.assertEqual(separator["type"], "separator")
        self.assertEqual([(i["type"], i["id"], i.get("text")) for i in fixed],
                         [("string", id, text) for id, text in FIXED_COMMANDS])

        shot = session.screenshot("tray-menu")
        for face, (entry, name, picture, _) in zip(faces, table):
            with self.subTest(entry=entry):
                self.assertEqual((face["type"], face.get("text")), ("ownerdraw", name))
                self.assertEqual(face["bitmap_size"], [face_width(name), FACE_HEIGHT])
                # On the screen the face is exactly as large as its bitmap.
                box = drawn_box(shot, face["rect"])
                self.assertEqual([box[2] - box[0], box[3] - box[1]], face["bitmap_size"])
                colors = region_colors(shot, face["rect"])
                if picture == PLACEHOLDER:
                    self.assertLessEqual(PLACEHOLDER_COLORS, colors, "no placeholder for a missing file")
                else:
                    self.assertNotIn("#FF0000", colors, "a placeholder where the file has an icon")
                    self.assertGreater(len(colors), 4, "an icon and a name should be drawn")
        session.keys("escape")
        session.popup_gone()
        wait_for(lambda: not session.windows(cls=RESIDENT_CLASS, pid=launcher.pid), 10, "the window to hide again")
        self.assertTrue(session.pid_alive(launcher.pid))

    def test_a_drive_the_file_system_cannot_see_shows_the_shells_icon(self):
        """The shell is asked about every entry, also one that the file system cannot look
        into, as a drive without a medium or a network server: it shows what the shell gives.
        A path that names nothing keeps the placeholder. Under Wine a drive letter mapped to
        nothing is such an object: the file system knows no such path, the shell a drive."""
        letter = next(d for d in "QRSTUVWXY" if not (session.prefix / "dosdevices" / f"{d.lower()}:").exists())
        c_drive, c_path = target_dir(self, "drive")
        launcher = Launcher.start(self, "drive",
                                  settings_file([f"{letter}:\\", f"{c_path}\\none\\missing.exe"]))
        launcher.wait_icon()
        items = launcher.pop_up_menu()["items"]
        shot = session.screenshot("tray-menu-drive")
        session.keys("escape")
        session.popup_gone()
        drive, missing = launch_items(items)
        self.assertFalse(PLACEHOLDER_COLORS <= region_colors(shot, drive["rect"]), "the drive shows the placeholder")
        self.assertGreater(len(region_colors(shot, drive["rect"])), 4, "an icon and a name should be drawn")
        self.assertLessEqual(PLACEHOLDER_COLORS, region_colors(shot, missing["rect"]))

    def test_menu_holds_the_default_task_and_30_entries(self):
        c_drive, c_path = target_dir(self, "full")
        # Names of growing length tell the items apart by their widths; the 32nd line
        # has no slot.
        names = ["a" * (k + 1) for k in range(31)]
        launcher = Launcher.start(self, "full",
                                  settings_file([f"{c_path}\\{n}" for n in names] + [f"{c_path}\\extra"]))
        launcher.wait_icon()
        items = launcher.read_menu()["items"]
        faces = launch_items(items)
        self.assertEqual([(f["id"], f["bitmap_size"]) for f in faces],
                         [(ID_TASK0 + k, [face_width(n), FACE_HEIGHT]) for k, n in enumerate(names)])
        self.assertEqual([i["id"] for i in items[31:]], [0] + [id for id, _ in FIXED_COMMANDS])

    def test_choosing_an_item_launches_its_entry(self):
        c_drive, table = self.prepare("launch")
        # "C:\Program Files\App\app.exe /x" must start app.exe, never C:\Program.exe.
        app = copy_marker(session.prefix / "drive_c" / "Program Files" / "Bramblequill e2e App", "app.exe")
        self.addCleanup(shutil.rmtree, app.parent, True)
        trap = copy_marker(session.prefix / "drive_c", "Program.exe")
        self.addCleanup(trap.unlink, True)
        self.addCleanup(lambda: (trap.parent / "marker.txt").unlink(missing_ok=True))
        (trap.parent / "marker.txt").unlink(missing_ok=True)
        app_entry = "C:\\Program Files\\Bramblequill e2e App\\app.exe /x"
        table.append((app_entry, "app", ICON,
                      ("started", app.parent, '"C:\\Program Files\\Bramblequill e2e App\\app.exe" /x', None)))

        launcher = Launcher.start(self, "launch", settings_file([row[0] for row in table]))
        launcher.wait_icon()
        here = to_wine_path(launcher.folder)
        for k, (entry, _, _, outcome) in enumerate(table):
            with self.subTest(entry=entry):
                before = launcher.children()
                launcher.choose(ID_TASK0 + k, right_click=k == 0)
                kind = outcome[0]
                if kind == "started":
                    _, folder, cmdline, cwd = outcome
                    start = one_start(folder if isinstance(folder, Path) else c_drive / folder, launcher.pid,
                                      launcher.hwnd)
                    self.assertEqual(start["cmdline"], cmdline)
                    self.assertEqual(start["cwd"], cwd or here)
                    # Started by the system or through the shell, the program gets the
                    # system's default error mode, never the launcher's.
                    self.assertEqual(start["error_mode"], 0, "the launcher's error mode reached the program")
                elif kind == "fails":
                    box = launcher.failure_box()
                    self.assertEqual(box["texts"], [LAUNCH_FAILED[1]])
                    self.assertEqual([b["id"] for b in box["buttons"]], [IDOK])
                    self.assertEqual(box_icon(box), 0, "the failure box shows no icon")
                    self.assertEqual(launcher.children(), before, "something was started")
                    session.click(box["buttons"][0]["hwnd"])
                    session.wait_gone(box["hwnd"])
                else:
                    _, exe, cls, title = outcome
                    new = wait_for(lambda: [pid for pid, name in launcher.children().items()
                                            if name.lower() == exe and pid not in before], 20,
                                   f"{exe} started by the launcher")
                    for pid in new:
                        self.addCleanup(session.drive, "kill", pid, check=False)
                    window = session.wait_window(pid=new[0], title_has=title, timeout=20,
                                                 **({"cls": cls} if cls else {}))
                    self.assertTrue(window["visible"])
                    self.assertFalse(window["style"] & WS_MINIMIZE)
                    wait_for(lambda: session.drive1("foreground")["pid"] in new, 10, f"{exe} to be in front")
                    self.assertEqual(session.windows(cls="#32770", pid=launcher.pid), [], "a failure box")
                    for pid in new:
                        session.drive("kill", pid)
        self.assertFalse((trap.parent / "marker.txt").exists(), "C:\\Program.exe was started")
        self.assertTrue(session.pid_alive(launcher.pid))

    def test_ctrl_shift_enter_starts_an_item_as_administrator_with_its_arguments(self):
        # Wine's shell starts a program with the verb "runas" as an open does, with no prompt;
        # its trace says which verb and flags the launcher passed.
        c_drive, c_path = target_dir(self, "runas")
        copy_marker(c_drive / "bin")
        copy_marker(c_drive / "plain")
        table = [(f'{c_path}\\bin\\marker.exe -a "二 語"', "bin", f'"{c_path}\\bin\\marker.exe" -a "二 語"', None),
                 (f"{c_path}\\plain\\marker.exe", "plain", f'"{c_path}\\plain\\marker.exe"', f"{c_path}\\plain")]
        launcher = Launcher.start(self, "runas", settings_file([row[0] for row in table]),
                                  wine_debug="-all,trace+exec")
        launcher.wait_icon()
        here = to_wine_path(launcher.folder)
        for k, (entry, folder, cmdline, cwd) in enumerate(table):
            with self.subTest(entry=entry):
                launcher.pop_up_menu()
                session.keys(*["down"] * (k + 1), "ctrl+shift+enter")
                session.popup_gone()
                start = one_start(c_drive / folder, launcher.pid, launcher.hwnd)
                self.assertEqual(start["cmdline"], cmdline)
                self.assertEqual(start["cwd"], cwd or here)
                # The trace doubles each backslash of a path.
                program = f"{c_path}\\{folder}\\marker.exe".replace("\\", "\\\\")
                calls = [line for line in launcher.prog.log.read_text("utf-8", "replace").splitlines()
                         if ":trace:exec:" in line and "verb=" in line and f'file=L"{program}"' in line]
                self.assertTrue(calls, f"no shell call for {program} traced")
                self.assertIn('verb=L"runas"', calls[0])
                mask = int(re.search(r"mask=0x([0-9a-f]+)", calls[0]).group(1), 16)
                self.assertEqual(mask & SEE_MASK_NOASYNC, SEE_MASK_NOASYNC, calls[0])
        self.assertEqual(session.windows(cls="#32770", pid=launcher.pid), [], "a failure box")


class FacePictureTest(unittest.TestCase):
    """How an icon lands on a menu face, on the launcher's own picture boxes."""

    def test_an_icon_painted_at_one_half_lands_as_exactly_16_by_16(self):
        # scalecheck.exe paints a 32 x 32 picture whose pixels all differ from the work box
        # onto a slot's box at one half, and compares the result with stretching exactly
        # those 32 x 32 pixels onto 16 x 16: any other scale takes other pixels somewhere.
        # With --9x the system says it is of the 9x family, which has no HALFTONE stretching
        # and may accept the mode and ignore it: the family decides, HALFTONE is never asked
        # for, and the reference is stretched in COLORONCOLOR (whole rows and columns left
        # out), not the default mode's AND of the pixels.
        for options in ([], ["--9x"]):
            with self.subTest(options=options):
                result = session.tool_answer("scalecheck", "scalecheck.exe", session.ANSWER, *options)
                self.assertEqual(result["halftone_asked"] > 0, not options)
                self.assertEqual([result["width"], result["height"]], [16, 16])
                self.assertEqual(len(set(result["expected_first_row"])), 16,
                                 "the reference should keep the pixels apart")
                self.assertEqual(result["differ"], 0, result)

    def test_a_surface_the_system_cannot_make_gives_no_picture(self):
        # CreateDIBSection fails (the 9x family's small GDI heap) when a slot's box grows:
        # its image is no picture, rather than the pixels of the smaller surface and what
        # lies past its end; once the system makes surfaces again, the box's image is whole.
        result = session.tool_answer("surface_fails", "oldsystem.exe", "surface", session.ANSWER)
        self.assertTrue(result["small"])
        self.assertGreater(result["refusals"], 0)
        self.assertFalse(result["while_failing"])
        self.assertEqual(result["afterwards"], [1196, 196])


class StartAndExitTest(unittest.TestCase):
    """Start-up with and without a settings file, the start-up launch, the icon's clicks,
    the tray icon's life, a second start and exit."""

    def test_start_up_launch_follows_the_flag_and_a_double_click_launches_item_0(self):
        c_drive, c_path = target_dir(self, "startup")
        copy_marker(c_drive / "bin")
        task = f"{c_path}\\bin\\marker.exe 既定"
        missing = f"{c_path}\\none\\missing.exe 既定"
        # (flags line, default task line and entries, what start-up launches)
        for k, (flags, lines, at_start) in enumerate([
            ("1 1", [task], 1),
            ("1 0", [task], 0),
            ("0 1", [task], 1),            # the first digit only matters to the settings window
            ("1 1", ["", task], 1),        # no default task: the first entry is item 0
            ("1 1", [missing], "fails"),   # reported, and the launcher starts all the same
        ]):
            with self.subTest(flags=flags, lines=lines):
                (c_drive / "bin" / "marker.txt").unlink(missing_ok=True)
                launcher = Launcher.start(self, f"startup{k}", settings_file(lines, flags=flags))
                if at_start == "fails":
                    box = launcher.failure_box()
                    self.assertEqual(box["texts"], [LAUNCH_FAILED[1]])
                    session.click(box["buttons"][0]["hwnd"])
                    session.wait_gone(box["hwnd"])
                    launcher.wait_icon()
                    self.assertEqual(launcher.read_menu()["items"][0]["id"], ID_TASK0)
                else:
                    launcher.wait_icon()
                    # The start-up launch comes right after the icon is added.
                    settle(launcher)
                    self.assertEqual(len(marker_lines(c_drive / "bin")), at_start, "starts at start-up")
                    # Mouse messages other than the double click do nothing; the double
                    # click launches item 0 once.
                    for message in (WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_RBUTTONDOWN, 412):
                        launcher.tray(message)
                    launcher.tray(WM_LBUTTONDBLCLK)
                    wait_markers(c_drive / "bin", at_start + 1)
                    self.assertEqual(session.windows(cls="#32768"), [], "a menu opened")
                    settle(launcher)
                    starts = marker_lines(c_drive / "bin")
                    self.assertEqual(len(starts), at_start + 1, "starts after the mouse messages")
                    self.assertEqual({s["cmdline"] for s in starts}, {f'"{c_path}\\bin\\marker.exe" 既定'})
                # The next launcher is refused while Wine still counts this one as running.
                launcher.prog.kill()
                session.wait_gone(launcher.hwnd)

    def test_first_start_writes_the_settings_file_and_opens_the_settings_window(self):
        launcher = Launcher.start(self, "first", tools=[BQCTL])
        self.assertEqual(launcher.resident["title"], "Bramblequill")
        box = session.msgbox(pid=launcher.pid, title="設定", timeout=20)
        # The settings window has written the file before it asks.
        self.assertEqual(launcher.ini, FIRST_RUN_FILE)
        session.click_text(box["hwnd"], "OK")
        settings = session.wait_window(cls=SETTINGS_CLASS, pid=launcher.pid, timeout=15)
        self.assertEqual(settings["title"], "Bramblequill")
        launcher.wait_icon()
        self.assertIn("Bramblequill", tray_tips())

        # No entries: only the separator and the fixed commands.
        menu = launcher.pop_up_menu()
        self.assertEqual([(i["type"], i["id"], i.get("text")) for i in menu["items"]],
                         [("separator", 0, None)] + [("string", id, text) for id, text in FIXED_COMMANDS])
        session.keys("escape")
        session.popup_gone()

        # The settings command shows the same window again, and no second one.
        launcher.choose(ID_SET)
        wait_for(lambda: session.windows(cls=SETTINGS_CLASS, pid=launcher.pid), 10, "the settings window")
        self.assertEqual([w["hwnd"] for w in session.windows(cls=SETTINGS_CLASS, all=True)], [settings["hwnd"]])

        # Exit takes the open settings window with it.
        launcher.choose(ID_END)
        self.assertEqual(launcher.prog.wait(15), 0)
        session.wait_gone(settings["hwnd"])
        self.assertEqual(launcher.ini, FIRST_RUN_FILE)

    def test_the_launcher_runs_with_critical_error_boxes_off(self):
        # An entry on an empty floppy or CD drive must not stop start-up or a rebuild in the
        # system's "insert a disk" box. Wine keeps a mode per thread, as Windows 7 on does:
        # the window thread has the launcher's, and the process keeps the system's default,
        # which the programs it starts inherit.
        c_drive, c_path = target_dir(self, "error_mode")
        copy_marker(c_drive / "plain")
        launcher = Launcher.start(self, "error_mode",
                                  settings_file(["", r"A:\tool.exe", f"{c_path}\\plain\\marker.exe"]))
        launcher.wait_icon()
        mode = session.drive1("error-mode", launcher.pid, launcher.hwnd)["mode"]
        self.assertTrue(mode["thread"] & SEM_FAILCRITICALERRORS, mode)
        self.assertFalse(mode["process"] & SEM_FAILCRITICALERRORS, mode)
        items = launcher.launch_items()
        launcher.choose(next(i["id"] for i in items if i.get("text") == "marker"), right_click=True)
        (start,) = wait_markers(c_drive / "plain", 1)
        self.assertEqual(start["error_mode"], 0, "the launcher's error mode reached the program")
        self.assertEqual(session.drive1("error-mode", launcher.pid, launcher.hwnd)["mode"], mode)

    def test_a_program_the_shell_starts_gets_the_default_mode_and_no_thread_of_the_launcher_loses_its_own(self):
        # Wine gives every new process the default mode whatever its parent's, so the modes
        # are read where the shell takes them from: inside the launcher's call of
        # ShellExecuteExA, which oldsystem.exe stands in for, on the window thread and on a
        # thread of work aside. Told it is Windows 98, it has no mode per thread.
        fail = SEM_FAILCRITICALERRORS
        for version in (None, "win98"):
            with self.subTest(version=version or "Wine's own"):
                if version:
                    session.app_version("oldsystem.exe", version)
                    self.addCleanup(session.app_version, "oldsystem.exe", None)
                r = session.tool_answer(f"shell_error_mode_{version}", "oldsystem.exe", "shell", session.ANSWER)
                self.assertEqual(r["answer"], 42, r)
                # Every thread of the launcher looks at files with critical errors failing at
                # once: before and after each call, and the window thread while a call aside waits.
                for key in ("before", "after", "aside_before", "window_while_aside"):
                    self.assertTrue((r[key]["process"] | r[key]["thread"]) & fail, (key, r))
                # On the window thread, with nothing aside, the program gets the default mode.
                self.assertFalse(r["during"]["process"] & fail, r)
                if version is None:
                    self.assertFalse(r["aside_during"]["process"] & fail, r)
                    self.assertTrue(r["aside_during"]["thread"] & fail, r)
                else:
                    # Lent to the process, the default would reach the window thread's look-ups.
                    self.assertTrue(r["aside_during"]["process"] & fail, r)

    def test_a_library_planted_beside_the_exe_or_in_the_current_folder_is_never_loaded(self):
        # A comctl32.dll put beside bramblequill.exe and into the folder it is started from;
        # with Wine searching as Windows does, the first run's settings window needs the
        # library, and the planted one would leave its mark.
        planted = harness.tool("planted.dll")
        folder = Launcher.prepare(session, "planted")
        shutil.copy2(planted, folder / "comctl32.dll")
        current = session.program_dir("planted_cwd")
        shutil.copy2(planted, current / "comctl32.dll")
        launcher = Launcher.start(self, "planted", folder=folder, cwd=current, dll_overrides="comctl32=n,b")
        box = session.msgbox(pid=launcher.pid, title="設定", timeout=20)
        session.click_text(box["hwnd"], "OK")
        session.wait_window(cls=SETTINGS_CLASS, pid=launcher.pid, timeout=15)
        launcher.wait_icon()
        for folder in (launcher.folder, current):
            self.assertFalse((folder / "planted.txt").exists(), (folder / "planted.txt").read_text("utf-16-le")
                             if (folder / "planted.txt").exists() else "")

    def test_tray_icon_shows_the_title_until_exit_removes_it(self):
        c_drive, c_path = target_dir(self, "exit")
        # The tip holds 63 bytes of Shift-JIS and a NUL: the title is cut before the first
        # character that would not fit (3 + 2 + 6 + 2 * 26 bytes are kept here).
        title = "ﾄﾚｲのテスト" + "長" * 30
        # Wine's traces show each notify call of the launcher's thread, the message that carries
        # it to the notification area with the window in wParam, and the shell's answer.
        launcher = Launcher.start(self, "exit", settings_file([f"{c_path}\\nothing.txt"], title=title),
                                  wine_debug="-all,trace+systray,trace+msg,trace+win")
        # Traced, the launcher is slow: the window may be found before it takes the file's title.
        wait_value(lambda: session.text(launcher.hwnd), title, 15, "the window to take the file's title")
        launcher.wait_icon()
        self.assertIn("ﾄﾚｲのテスト" + "長" * 26, tray_tips())
        shot = session.screenshot("tray-icon")
        self.assertLessEqual(TRAY_ICON_COLORS, region_colors(shot, tray_area()), "no icon in the tray")

        launcher.choose(ID_END)
        self.assertEqual(launcher.prog.wait(15), 0)
        session.wait_gone(launcher.hwnd)
        # Gone with its window, the icon would be dropped by Wine anyway: the trace shows
        # that the launcher itself deleted the icon of its window, and the shell took it,
        # before that window was destroyed.
        lines = launcher.prog.log.read_text("utf-8", "replace").splitlines()
        deletes = [k for k, line in enumerate(lines) if ":trace:systray:Shell_NotifyIconW dwMessage = 2," in line]
        self.assertEqual(len(deletes), 1, "the launcher did not delete its icon once")
        thread = lines[deletes[0]].split(":")[0]
        reply = next((k for k in range(deletes[0], len(lines)) if lines[k].startswith(f"{thread}:trace:msg:retrieve_reply")
                      and "msg 4a (WM_COPYDATA)" in lines[k]), None)
        self.assertIsNotNone(reply, "the delete never reached the notification area")
        self.assertRegex(lines[reply], rf" wp {launcher.hwnd:x} lp [0-9a-f]+ got reply 1 ")
        destroyed = [k for k, line in enumerate(lines)
                     if re.search(rf":trace:win:NtUserDestroyWindow \(0x{launcher.hwnd:x}\)", line)]
        self.assertTrue(all(k > reply for k in destroyed), "the window was destroyed before its icon was deleted")
        self.assertFalse(launcher.icon_registered())
        shot = session.screenshot("tray-after-exit")
        area = tray_area()  # the taskbar hides itself with its last icon
        self.assertFalse(area and TRAY_ICON_COLORS & region_colors(shot, area), "the icon is still shown")

    def test_the_icon_where_the_notification_area_draws_it_opens_the_menu_and_launches_item_0(self):
        """The shell finds the launcher through the icon's record alone: its window and its
        callback message. A colour no other icon has tells this launcher's icon apart."""
        c_drive, c_path = target_dir(self, "real_clicks")
        copy_marker(c_drive / "bin")
        folder = Launcher.prepare(session, "real_clicks", settings_file([f"{c_path}\\bin\\marker.exe 実物"]))
        (folder / "Bramblequill.ICO").write_bytes(icon_file((0xC0, 0x60, 0x00)))
        launcher = Launcher.start(self, "real_clicks", folder=folder)
        launcher.wait_icon()
        settle(launcher)
        self.assertEqual(marker_lines(c_drive / "bin"), [])
        x, y = drawn_at(session.screenshot("tray-icon-to-click"), tray_area(), "#C06000")

        session.click_at(x, y, right=True)
        menu = session.popup(pid=launcher.pid)
        self.assertEqual([(i["type"], i["id"]) for i in menu["items"]],
                         [("ownerdraw", ID_TASK0), ("separator", 0)] + [("string", id) for id, _ in FIXED_COMMANDS])
        session.keys("escape")
        session.popup_gone()

        session.click_at(x, y, double=True)
        (start,) = wait_markers(c_drive / "bin", 1)
        self.assertEqual(start["cmdline"], f'"{c_path}\\bin\\marker.exe" 実物')
        settle(launcher)
        self.assertEqual(len(marker_lines(c_drive / "bin")), 1, "the double click started item 0 more than once")

    def test_icon_file_beside_the_exe_becomes_the_tray_icon(self):
        folder = Launcher.prepare(session, "icon", settings_file([""]))
        (folder / "Bramblequill.ICO").write_bytes(icon_file((0x00, 0xC0, 0xC0)))
        Launcher.start(self, "icon", folder=folder).wait_icon()
        shot = session.screenshot("tray-icon-from-file")
        colors = region_colors(shot, tray_area())
        self.assertIn("#00C0C0", colors, "the icon file's picture is not in the tray")
        self.assertFalse(TRAY_ICON_COLORS & colors, "the built-in icon is still shown")

    def test_second_start_is_refused_and_the_first_keeps_running(self):
        c_drive, c_path = target_dir(self, "twice")
        launcher = Launcher.start(self, "twice", settings_file([f"{c_path}\\nothing.txt"]))
        launcher.wait_icon()
        before = launcher.ini

        second = session.start(launcher.folder / "bramblequill.exe")
        self.addCleanup(second.kill)
        box = session.msgbox(pid=second.pid, title=DOUBLE_START[0], timeout=session.first_window_timeout)
        self.assertEqual(box["texts"], [DOUBLE_START[1]])
        self.assertEqual([b["id"] for b in box["buttons"]], [IDOK])
        self.assertNotEqual(box_icon(box), 0, "the double-start box shows the critical-error icon")
        session.screenshot("double-start")
        # The refused instance registers no icon of its own.
        for window in session.windows(cls=RESIDENT_CLASS, pid=second.pid, all=True):
            self.assertFalse(session.drive1("tray-icon", window["hwnd"], 1)["registered"])

        session.click(box["buttons"][0]["hwnd"])
        self.assertEqual(second.wait(15), 0)
        self.assertEqual(session.windows(pid=second.pid, all=True), [])

        self.assertTrue(session.pid_alive(launcher.pid))
        self.assertTrue(launcher.icon_registered())
        self.assertEqual([i["id"] for i in launcher.read_menu()["items"]][:2], [ID_TASK0, 0])
        self.assertEqual(launcher.ini, before)

    def test_a_start_from_inside_a_zip_says_to_unpack_and_leaves_the_folder_as_it_was(self):
        # Explorer runs an exe double-clicked inside a zip from a copy in the user's
        # temporary folder, in a folder named after the zip.
        users = session.prefix / "drive_c" / "users"
        temps = [t for t in users.glob("*/Temp") if t.parent.name != "Public"]
        temps += [t for t in users.glob("*/AppData/Local/Temp")]
        self.assertEqual(len(temps), 1, f"the prefix's temporary folder: {temps}")
        folder = temps[0] / "Temp1_bramblequill800-win32.zip"
        if folder.exists():
            shutil.rmtree(folder)
        folder.mkdir()
        self.addCleanup(shutil.rmtree, folder, True)
        shutil.copy2(harness.windows_exe("bramblequill.exe"), folder / "bramblequill.exe")
        (folder / "はじめにお読みください.txt").write_bytes("説明\r\n".encode("cp932"))
        before = {p.name: p.read_bytes() for p in folder.iterdir()}

        started = session.start(folder / "bramblequill.exe")
        self.addCleanup(started.kill)
        box = session.msgbox(pid=started.pid, title="起動エラー", timeout=session.first_window_timeout)
        text = box["texts"][0]
        for words in ("一時フォルダー", "「すべて展開」", "Temp1_bramblequill800-win32.zip", "bramblequill.exe"):
            self.assertIn(words, text)
        self.assertEqual([b["id"] for b in box["buttons"]], [IDOK])
        session.screenshot("started-inside-a-zip")
        # No icon, no window but the box, and nothing written while the box waits.
        for window in session.windows(cls=RESIDENT_CLASS, pid=started.pid, all=True):
            self.assertFalse(session.drive1("tray-icon", window["hwnd"], 1)["registered"])
        self.assertEqual(session.windows(cls=SETTINGS_CLASS, pid=started.pid, all=True), [])
        self.assertEqual({p.name: p.read_bytes() for p in folder.iterdir()}, before)

        session.click(box["buttons"][0]["hwnd"])
        self.assertEqual(started.wait(15), 0)
        self.assertEqual({p.name: p.read_bytes() for p in folder.iterdir()}, before)

    def test_a_refused_start_brings_back_no_icon_of_its_own(self):
        launcher = Launcher.start(self, "twice_taskbar", settings_file([""]))
        launcher.wait_icon()
        second = session.start(launcher.folder / "bramblequill.exe")
        self.addCleanup(second.kill)
        box = session.msgbox(pid=second.pid, title=DOUBLE_START[0], timeout=session.first_window_timeout)
        # The shell restarts while the double-start box is up and tells every window. Sent
        # rather than posted: the call returns once the refused instance has handled it.
        taskbar_created = session.drive1("register-message", "TaskbarCreated")["msg"]
        for window in session.windows(cls=RESIDENT_CLASS, pid=second.pid, all=True):
            session.send(window["hwnd"], taskbar_created)
            self.assertFalse(session.drive1("tray-icon", window["hwnd"], 1)["registered"],
                             "the refused instance added an icon that nobody would remove")
        session.click(box["buttons"][0]["hwnd"])
        self.assertEqual(second.wait(15), 0)
        self.assertTrue(launcher.icon_registered())

    def test_com_is_ready_on_the_shells_thread_from_start_up_to_exit(self):
        c_drive, c_path = target_dir(self, "com")
        (c_drive / "memo.txt").write_text("memo\r\n", "ascii")
        # Wine's traces say which thread called what, in order: "0024:trace:ole:CoInitializeEx ...".
        launcher = Launcher.start(self, "com", settings_file([f"{c_path}\\memo.txt"]),
                                  wine_debug="-all,trace+ole,trace+shell")
        launcher.wait_icon()
        launcher.choose(ID_END)
        self.assertEqual(launcher.prog.wait(15), 0)
        calls = [m.groups() for m in (re.match(r"([0-9a-f]+):trace:(\w+):(\w+) ?(.*)", line)
                                      for line in launcher.prog.log.read_text("utf-8", "replace").splitlines()) if m]
        lookups = [k for k, (_, channel, name, _) in enumerate(calls) if (channel, name) == ("shell", "SHGetFileInfoW")]
        self.assertTrue(lookups, "no shell icon lookup traced")
        thread = calls[lookups[0]][0]
        # Apartment-threaded (COINIT_APARTMENTTHREADED, 2) on that thread before its first
        # shell call, and undone after its last.
        inits = [k for k, (t, channel, name, args) in enumerate(calls)
                 if (t, channel, name) == (thread, "ole", "CoInitializeEx") and args.endswith(", 0x2")]
        self.assertTrue(inits and inits[0] < lookups[0], "COM was not initialised before the first icon lookup")
        ends = [k for k, (t, channel, name, _) in enumerate(calls) if (t, channel, name) == (thread, "ole", "CoUninitialize")]
        self.assertTrue(ends and ends[-1] > lookups[-1], "COM was not uninitialised at exit")

    def test_taskbar_created_registers_the_icon_again(self):
        launcher = Launcher.start(self, "taskbar", settings_file([""]))
        launcher.wait_icon()
        # A shell that restarts has lost the icons; it then tells every window.
        self.assertTrue(session.drive1("tray-icon", launcher.hwnd, 1, "--delete")["deleted"])
        self.assertFalse(launcher.icon_registered())
        shot = session.screenshot("tray-icon-lost")
        area = tray_area()
        self.assertFalse(area and TRAY_ICON_COLORS & region_colors(shot, area))

        session.drive("broadcast", "TaskbarCreated")
        wait_for(launcher.icon_registered, 15, "the icon to be registered again")
        shot = session.screenshot("tray-icon-again")
        self.assertLessEqual(TRAY_ICON_COLORS, region_colors(shot, tray_area()), "no icon in the tray")
        # The icon still leads to the launcher: its menu opens.
        self.assertEqual(launcher.read_menu()["items"][-1]["id"], ID_END)


class CommandsTest(unittest.TestCase):
    """bqctl.exe telling the running launcher, and the minimize-all command."""

    def test_bqctl_changes_rebuild_the_running_launchers_menu(self):
        c_drive, c_path = target_dir(self, "bqctl")
        copy_marker(c_drive / "tool")
        (c_drive / "新しい 資料").mkdir()
        task = f"{c_path}\\tool\\marker.exe 一"
        added = f"{c_path}\\新しい 資料"
        # No default task: the first entry is item 0.
        launcher = Launcher.start(self, "bqctl", settings_file(["", task]), tools=[BQCTL])
        launcher.wait_icon()

        def faces():
            menu = launcher.read_menu()
            return [i["bitmap_size"][0] for i in launch_items(menu["items"])]

        self.assertEqual(faces(), [face_width("marker")])
        # (bqctl's arguments, the file it leaves, the faces the menu then shows)
        for args, lines, widths in [
            (["add", added], ["", task, added], [face_width("marker"), face_width("新しい 資料")]),
            (["delete", "1"], ["", task], [face_width("marker")]),
            (["delete", "0"], [""], []),
        ]:
            with self.subTest(args=args):
                done = session.start_inside(launcher.folder / "bqctl.exe", *args, wait=True)
                self.assertEqual(done["exit_code"], 0)
                self.assertEqual(launcher.ini, settings_file(lines))
                wait_value(lambda: faces(), widths, 15, f"the menu to show {len(widths)} entries")

        # Item 0 is hidden now but still holds the entry it showed last: a double click
        # starts only what the menu shows, so nothing, and shows no box. A launch would
        # start the program before the launcher handles the popup asked for after it.
        launcher.tray(WM_LBUTTONDBLCLK)
        self.assertEqual(faces(), [])
        self.assertEqual(launcher.children(), {})
        self.assertEqual(marker_lines(c_drive / "tool"), [])
        self.assertEqual(session.windows(cls="#32770", pid=launcher.pid), [], "a failure box")

    def test_a_change_while_the_menu_is_open_is_shown_once_it_has_closed(self):
        c_drive, c_path = target_dir(self, "open_menu")
        names = ["alpha", "beta", "gamma"]
        for name in names:
            copy_marker(c_drive / "bin", f"{name}.exe")
        entries = [f"{c_path}\\bin\\{name}.exe {k}" for k, name in enumerate(names)]
        launcher = Launcher.start(self, "open_menu", settings_file(["", *entries]), tools=[BQCTL])
        launcher.wait_icon()

        def faces(menu):
            return [i["bitmap_size"][0] for i in launch_items(menu["items"])]

        self.assertEqual(faces(launcher.pop_up_menu()), [face_width(n) for n in names])
        # bqctl takes alpha off the list while the menu is up, and tells the launcher.
        done = session.start_inside(launcher.folder / "bqctl.exe", "delete", "0", wait=True)
        self.assertEqual(done["exit_code"], 0)
        self.assertEqual(launcher.ini, settings_file(["", *entries[1:]]))
        # The open menu still shows what the user is choosing from; beta is its second item.
        self.assertEqual(faces(session.popup(pid=launcher.pid)), [face_width(n) for n in names])
        session.keys("down", "down", "enter")
        session.popup_gone()
        start = one_start(c_drive / "bin", launcher.pid, launcher.hwnd)
        self.assertEqual(start["cmdline"], f'"{c_path}\\bin\\beta.exe" 1', "another entry than the one chosen")

        # Once the menu has closed, it is built again from the file.
        def faces_now():
            menu = launcher.read_menu()
            return faces(menu)

        wait_value(lambda: faces_now(), [face_width("beta"), face_width("gamma")], 15, "the menu without alpha")
        self.assertEqual(len(marker_lines(c_drive / "bin")), 1)

    def test_minimize_all_sends_windows_key_and_m_and_releases_both(self):
        folder = Launcher.prepare(session, "small", settings_file([""]), tools=["form.exe"])
        form_prog = session.start(folder / "form.exe")
        self.addCleanup(form_prog.kill)
        form = session.wait_window(cls="BqTestForm", timeout=session.first_window_timeout)
        launcher = Launcher.start(self, "small", folder=folder)
        launcher.wait_icon()

        log = session.drive_background("key-log", "--count", 4, "--timeout-ms", 30000, "lwin", "m")
        self.addCleanup(log.stop)
        log.wait_line("ready")
        launcher.choose(ID_SMALL)
        events = log.result()[-1]["events"]
        self.assertEqual([(e["vk"], e["up"]) for e in events], [(0x5B, False), (0x4D, False), (0x4D, True), (0x5B, True)])
        self.assertEqual(session.drive1("key-state", "lwin", "m"), {"lwin": False, "m": False})

        # Wine's shell has no answer to Windows+M: the form stays as it was there. What
        # matters here is that the launcher goes on and its menu still opens.
        form_now = session.windows(cls="BqTestForm", all=True)[0]
        self.assertEqual(form_now["hwnd"], form["hwnd"])
        self.assertTrue(session.pid_alive(launcher.pid))
        self.assertEqual(launcher.read_menu()["items"][-1]["id"], ID_END)



class SettingsFileChangedUnderTheLauncher(unittest.TestCase):
    """The settings file deleted, unreadable or full of garbage while the launcher runs:
    the next rebuild shows what it can, and the launcher keeps running."""

    def launch_items(self, launcher):
        """The launch items of the menu as it opens: their ids and bitmap sizes."""
        menu = launcher.read_menu()
        return [(i["id"], i["bitmap_size"]) for i in menu["items"] if ID_TASK0 <= i["id"] < ID_TASK0 + 31]

    def test_the_launcher_survives_what_happens_to_its_file(self):
        c_drive, c_path = target_dir(self, "file_changes")
        (c_drive / "a.txt").write_text("a")
        launcher = Launcher.start(self, "file_changes",
                                  settings_file(["", c_path + "\\a.txt", c_path + "\\b.txt"]))
        self.assertEqual(self.launch_items(launcher),
                         [(ID_TASK0, [face_width("a"), FACE_HEIGHT]), (ID_TASK0 + 1, [face_width("b"), FACE_HEIGHT])])

        # Every byte value 40 times over: lines end only at CR (byte 13), so from the third
        # line on each begins with bytes 14 to 45, "." ending the name and no "\" before it.
        # That makes 39 entries of one name of 32 bytes; the menu shows the first 31.
        garbage_name = bytes(range(14, 46)).decode("ascii")
        cases = [
            ("garbage", lambda: launcher.ini_file.write_bytes(bytes(range(256)) * 40 + b"\xff\x81\r"),
             [(ID_TASK0 + k, [face_width(garbage_name), FACE_HEIGHT]) for k in range(31)]),
            ("a line too long for any menu", lambda: launcher.ini_file.write_bytes(
                b"TITLE = x\r\nDEFLT = 1 0\r\n\r\nC:\\" + b"n" * 70000 + b"\r\n"),
             [(ID_TASK0, [face_width("n" * 70000), FACE_HEIGHT])]),
            ("deleted", lambda: launcher.ini_file.unlink(), []),
            ("written again", lambda: launcher.ini_file.write_bytes(settings_file(["", c_path + "\\a.txt"])),
             [(ID_TASK0, [face_width("a"), FACE_HEIGHT])]),
        ]
        for name, change, items in cases:
            with self.subTest(name):
                change()
                settings_file_changed(launcher)
                # The notice and the click are posted to one queue: the menu opens rebuilt.
                self.assertEqual(self.launch_items(launcher), items)
                self.assertTrue(session.pid_alive(launcher.pid))
        self.assertTrue(launcher.icon_registered())


class KeptFacesTest(unittest.TestCase):
    """The launcher keeps each entry's face while the file it shows is unchanged: a rebuild
    shows a changed, removed or newly created file's new icon or the placeholder, and every
    other face exactly as before, as a launcher started afresh shows it. A right click shows
    the menu as last built."""

    def faces(self, launcher, shot_name) -> list[tuple[bytes, set]]:
        """Each launch item's face: its pixels and its colours."""
        items = launcher.pop_up_menu()["items"]
        shot = session.screenshot(shot_name)
        session.keys("escape")
        session.popup_gone()
        out = []
        for item in items:
            if item in launch_items(items):
                box = drawn_box(shot, item["rect"])
                self.assertEqual([box[2] - box[0], box[3] - box[1]], item["bitmap_size"])
                out.append((region_pixels(shot, box), region_colors(shot, box)))
        return out

    def test_a_rebuild_shows_the_new_icon_of_a_changed_file_and_keeps_the_others(self):
        c_drive, c_path = target_dir(self, "kept")
        copy_marker(c_drive / "same")
        copy_marker(c_drive / "removed")
        (c_drive / "swapped").mkdir()  # a folder now, a document of the same name later
        (c_drive / "memo.txt").write_text("memo\r\n", "ascii")
        entries = [f"{c_path}\\same\\marker.exe", f"{c_path}\\removed\\marker.exe -x", f"{c_path}\\swapped",
                   f"{c_path}\\created\\marker.exe", f"{c_path}\\memo.txt"]
        same, removed, swapped, created, memo = range(len(entries))
        launcher = Launcher.start(self, "kept", settings_file(entries))
        launcher.wait_icon()
        before = self.faces(launcher, "kept-before")
        self.assertLessEqual(PLACEHOLDER_COLORS, before[created][1], "a program that is not there yet")
        self.assertFalse(PLACEHOLDER_COLORS <= before[removed][1])

        shutil.rmtree(c_drive / "removed")
        (c_drive / "swapped").rmdir()
        (c_drive / "swapped").write_text("a document now\r\n", "ascii")
        copy_marker(c_drive / "created")
        settings_file_changed(launcher)
        after = self.faces(launcher, "kept-after")
        self.assertEqual(after[same], before[same])
        self.assertEqual(after[memo], before[memo])
        self.assertLessEqual(PLACEHOLDER_COLORS, after[removed][1], "a deleted program keeps its icon")
        self.assertNotEqual(after[swapped][0], before[swapped][0], "the folder's icon on a document")
        self.assertFalse(PLACEHOLDER_COLORS <= after[created][1], "a new program shows the placeholder")

        # A launcher started afresh asks the shell about every entry: the same faces.
        launcher.prog.kill()
        session.wait_gone(launcher.hwnd)
        launcher = launcher.restart(self)
        launcher.wait_icon()
        self.assertEqual(self.faces(launcher, "kept-afresh"), after)

    def test_faces_are_drawn_anew_in_the_systems_new_colours_at_the_next_build(self):
        # The user changes the colour of buttons (the faces' background): the system tells
        # every window, and the next build draws every face anew, kept ones too.
        c_drive, c_path = target_dir(self, "recoloured")
        copy_marker(c_drive / "bin")
        launcher = Launcher.start(self, "recoloured", settings_file([f"{c_path}\\bin\\marker.exe", f"{c_path}\\gone.txt"]))
        launcher.wait_icon()
        self.assertTrue(all(GREEN not in colours for _, colours in self.faces(launcher, "recoloured-before")))
        changed = session.drive1("sys-color", launcher.pid, COLOR_BTNFACE, 0x00FF00)["colour"]
        self.assertEqual(changed["new"], 0x00FF00)
        self.addCleanup(session.drive1, "sys-color", launcher.pid, COLOR_BTNFACE, changed["old"])
        settings_file_changed(launcher)
        after = self.faces(launcher, "recoloured-after")
        self.assertEqual(len(after), 2)
        for pixels, colours in after:
            self.assertIn(GREEN, colours)

    def test_a_right_click_shows_the_menu_as_last_built(self):
        c_drive, c_path = target_dir(self, "as_built")
        copy_marker(c_drive / "bin")
        launcher = Launcher.start(self, "as_built",
                                  settings_file([f"{c_path}\\bin\\marker.exe", f"{c_path}\\gone.txt"]))
        launcher.wait_icon()
        before = self.faces(launcher, "as-built-before")
        # Nothing tells the launcher: its menu is what it built, whatever the files say now.
        shutil.rmtree(c_drive / "bin")
        launcher.ini_file.write_bytes(settings_file([f"{c_path}\\gone.txt"]))
        self.assertEqual(self.faces(launcher, "as-built-after"), before)


if __name__ == "__main__":
    unittest.main()
