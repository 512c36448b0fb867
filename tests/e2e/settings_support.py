"""What the end-to-end tests of the launcher share: the launcher started in a folder of
its own, its tray icon and popup menu with the fixed commands, its settings window worked
from outside, and an OLE drag of files from another process with the real pointer.

    launcher = Launcher.start(self, "name", ini=settings_file(entries=[...]))
    window = launcher.open_settings()
    window.click(ID["Command2"]); window.wait_status("削除成功")
"""

from __future__ import annotations

import json
import os
from pathlib import Path
from typing import Optional, Sequence

import harness
from harness import WM_MOUSEMOVE, to_wine_path, wait_for, wait_value

RESIDENT_CLASS = "BramblequillResident"
SETTINGS_CLASS = "BramblequillSettings"
INI_NAME = "Bramblequill.ini"
WM_RBUTTONUP = 517  # what the tray icon reports in the mouse-move message's X

# Control ids of the settings window (GetDlgItem), as the program gives them.
ID = {
    "Label1(0)": 101, "Label1(1)": 102, "Check1": 103, "DEF": 104, "Command5": 105, "List1": 106,
    "B_DWN": 107, "B_UP": 108, "Command4": 109, "Command3": 110, "Command2": 111, "Command1": 112,
    "STATES": 113,
}
# Command ids of the tray menu: launch item k is P_TSK0 + k. The fixed commands follow
# the launch items and a separator, with these texts.
P_TSK0, P_SMALL, P_SET, P_END = 1000, 1100, 1101, 1102
FIXED_COMMANDS = [(P_SMALL, " 全ｳｨﾝﾄﾞｳを最小化"), (P_SET, " 設定"), (P_END, " 終了")]
# A failed launch's box: its title and its text.
LAUNCH_FAILED = ("起動失敗", "起動に失敗しました。\n再登録してみて下さい。")

WS_EX_TOPMOST = 0x8
WS_EX_TOOLWINDOW = 0x80
LB_GETITEMHEIGHT = 0x1A1
LB_GETTOPINDEX = 0x18E
BM_GETCHECK = 0xF0

DROPEFFECT_COPY, DROPEFFECT_LINK = 1, 4
DRAGDROP_S_DROP, DRAGDROP_S_CANCEL = 0x40100, 0x40101


def settings_file(entries: Sequence[str] = (), default: str = "", flags: str = "1 0",
                  title: str = "Bramblequill") -> bytes:
    """A settings file as the program writes it: CP932, every line ended by CR LF."""
    lines = [f"TITLE = {title}", f"DEFLT = {flags}", default, *entries]
    return "".join(line + "\r\n" for line in lines).encode("cp932")


def face_width(name: str) -> int:
    """Width of a launch item's bitmap. The item shows the inner area of its picture box,
    which is 6 px per byte of the name in Shift-JIS plus 30 px wide outside and has a 2 px
    border on each side: 6 * bytes + 30 - 4; the outside never wider than the largest
    16-bit width, 32767."""
    return min(6 * len(name.encode("cp932")) + 30, 32767) - 4


def assert_faces_follow(test, items: Sequence[dict], entries: Sequence[str]):
    """The launch items show `entries` in this order: each carries as its text a name that
    is a file's name in its entry (its "\\" before and the "." after), and its face is as
    wide as that name asks."""
    shown = [(i.get("text", ""), i["bitmap_size"][0]) for i in items]
    test.assertEqual(len(shown), len(entries), f"one launch item per entry: {shown}")
    for (name, width), entry in zip(shown, entries):
        test.assertTrue(name and f"\\{name}." in entry, f"the item {name!r} stands where {entry!r} belongs: {shown}")
        test.assertEqual(width, face_width(name), f"the face of {name!r}")


def launch_items(items: Sequence[dict]) -> list[dict]:
    """The popup's launch items, top to bottom: owner-drawn items that show their faces as
    bitmaps and carry their short names as their texts."""
    return [i for i in items if P_TSK0 <= i["id"] < P_SMALL]


def centre(rect: Sequence[int]) -> tuple[int, int]:
    return (rect[0] + rect[2]) // 2, (rect[1] + rect[3]) // 2


class Launcher:
    """bramblequill.exe running from build/e2e/run/<name>/; `resident` is its hidden
    window as the driver lists it."""

    def __init__(self, session: harness.WineSession, folder: Path, prog: harness.Program, resident: dict):
        self.session = session
        self.folder = folder
        self.prog = prog
        self.resident = resident

    @classmethod
    def prepare(cls, session: harness.WineSession, name: str, ini: Optional[bytes] = None,
                tools: Sequence[str] = (), drive_c: bool = False) -> Path:
        folder = session.program_dir(name, [harness.windows_exe("bramblequill.exe"), *tools], drive_c=drive_c)
        if ini is not None:
            (folder / INI_NAME).write_bytes(ini)
        return folder

    @classmethod
    def start(cls, test, name: str, ini: Optional[bytes] = None, tools: Sequence[os.PathLike | str] = (),
              folder: Optional[Path] = None, wine_debug: Optional[str] = None,
              cwd: Optional[os.PathLike | str] = None, dll_overrides: str = "") -> "Launcher":
        """Starts the launcher (in a fresh folder unless one is given) and waits for its
        hidden resident window. The test ends it at its cleanup. `wine_debug`: the
        WINEDEBUG of this start alone (its log is `prog.log`); `cwd` and `dll_overrides`
        as `WineSession.start` takes them."""
        session = harness.WineSession.shared()
        folder = folder or cls.prepare(session, name, ini, tools)
        prog = session.start(folder / "bramblequill.exe", wine_debug=wine_debug, cwd=cwd,
                             dll_overrides=dll_overrides)
        test.addCleanup(prog.kill)
        resident = session.wait_window(cls=RESIDENT_CLASS, pid=prog.pid, all=True,
                                       timeout=session.first_window_timeout)
        session.check_emulated(prog)
        return cls(session, folder, prog, resident)

    def restart(self, test) -> "Launcher":
        """The launcher started again in the same folder (this one has ended)."""
        return Launcher.start(test, self.folder.name, folder=self.folder)

    @property
    def pid(self) -> int:
        return self.prog.pid

    @property
    def hwnd(self) -> int:
        return self.resident["hwnd"]

    # --- files ---------------------------------------------------------------------

    @property
    def ini_file(self) -> Path:
        return self.folder / INI_NAME

    @property
    def ini(self) -> bytes:
        return self.ini_file.read_bytes()

    def path(self, name: str) -> str:
        """A file of the program folder as the program names it."""
        return to_wine_path(self.folder / name)

    # --- the tray icon and menu ------------------------------------------------------

    def icon_registered(self) -> bool:
        return self.session.drive1("tray-icon", self.hwnd, 1)["registered"]

    def wait_icon(self):
        wait_for(self.icon_registered, 15, "the launcher's tray icon")

    def tray(self, mouse_message: int):
        """What the notification area sends when the mouse acts on the icon."""
        self.session.post(self.hwnd, WM_MOUSEMOVE, 0, mouse_message)

    def pop_up_menu(self) -> dict:
        """Plays the tray icon's right click and reads the popup menu."""
        self.tray(WM_RBUTTONUP)
        return self.session.popup(pid=self.pid)

    def read_menu(self) -> dict:
        """The popup as it opens, closed again with Escape."""
        menu = self.pop_up_menu()
        self.session.keys("escape")
        self.session.popup_gone()
        return menu

    def launch_items(self) -> list[dict]:
        """The launch items of the tray menu, top to bottom; the menu is closed again."""
        return launch_items(self.read_menu()["items"])

    def choose(self, item_id: int, right_click: bool = False) -> dict:
        """Opens the popup and chooses an item with the keys, or with a right click on it
        (the menu takes either button), as a user would."""
        menu = self.pop_up_menu()
        if right_click:
            self.session.click_at(*centre(next(i["rect"] for i in menu["items"] if i["id"] == item_id)),
                                  right=True)
        else:
            ids = [i["id"] for i in menu["items"] if i["type"] != "separator"]
            self.session.keys(*["down"] * (ids.index(item_id) + 1), "enter")
        self.session.popup_gone()
        return menu

    def children(self) -> dict[int, str]:
        """The running programs the launcher started."""
        return {p["pid"]: p["exe"] for p in self.session.processes() if p["ppid"] == self.pid}

    def failure_box(self) -> dict:
        return self.session.msgbox(pid=self.pid, title=LAUNCH_FAILED[0])

    def open_settings(self) -> "SettingsWindow":
        """Chooses " 設定" in the tray menu with a real click on its item."""
        menu = self.pop_up_menu()
        item = next(i for i in menu["items"] if i["id"] == P_SET)
        assert item.get("text") == " 設定", item
        self.session.click_at(*centre(item["rect"]))
        self.session.popup_gone()
        return self.settings_window()

    def settings_window(self) -> "SettingsWindow":
        win = self.session.wait_window(cls=SETTINGS_CLASS, pid=self.prog.pid, timeout=10)
        return SettingsWindow(self.session, win)

    def settings_windows(self) -> list[dict]:
        """Every settings window of the launcher, hidden ones included."""
        return self.session.windows(cls=SETTINGS_CLASS, pid=self.prog.pid, all=True)


class SettingsWindow:
    def __init__(self, session: harness.WineSession, win: dict):
        self.session = session
        self.win = win
        self.hwnd = win["hwnd"]
        self.controls = {c["id"]: c for c in session.children(self.hwnd)}

    def control(self, name: str) -> dict:
        return self.controls[ID[name]]

    def hwnd_of(self, name: str) -> int:
        return self.control(name)["hwnd"]

    def refresh(self) -> dict:
        self.controls = {c["id"]: c for c in self.session.children(self.hwnd)}
        self.win = next(w for w in self.session.windows(cls=SETTINGS_CLASS, all=True) if w["hwnd"] == self.hwnd)
        return self.win

    # --- reading --------------------------------------------------------------------

    def status(self) -> str:
        return self.session.text(self.hwnd_of("STATES"))

    def wait_status(self, text: str, timeout: float = 10) -> str:
        wait_value(self.status, text, timeout, f"the status line to read {text!r}")
        return text

    def default_task(self) -> str:
        return self.session.text(self.hwnd_of("DEF"))

    def list(self) -> dict:
        return self.session.list_items(self.hwnd_of("List1"))

    def items(self) -> list[str]:
        return self.list()["items"]

    def checked(self) -> bool:
        return self.session.send(self.hwnd_of("Check1"), BM_GETCHECK) == 1

    # --- working --------------------------------------------------------------------

    def press(self, name: str):
        """BM_CLICK on a button, posted."""
        self.session.click(self.hwnd_of(name))

    def click(self, name: str):
        """A real click in the middle of a control."""
        self.session.click_at(*centre(self.control(name)["screen"]))

    def select(self, index: int):
        """Selects a list item by message and tells the window as a click would (-1: none)."""
        self.session.list_select(self.hwnd_of("List1"), index)

    def click_item(self, index: int):
        """A real click on a list item, as a user picks an entry."""
        box = self.control("List1")
        height = self.session.send(box["hwnd"], LB_GETITEMHEIGHT)
        top = self.session.send(box["hwnd"], LB_GETTOPINDEX)
        inner_top = box["screen"][1] + 2  # the sunken edge
        self.session.click_at(box["screen"][0] + 40, inner_top + (index - top) * height + height // 2)
        wait_value(lambda: self.list()["current"], index, 10, f"list item {index} to be selected")


# --- dragging files from another process ------------------------------------------------

_drags = 0


class DragNotReturned(harness.HarnessError):
    """The drop's target never let DoDragDrop return within the bound."""


def drag(test, session: harness.WineSession, paths: Sequence[str], target: Sequence[int],
         effects: Optional[int] = None, as_text: bool = False, steps: int = 8) -> dict:
    """Drags `paths` (as the program will see them) from dragsource.exe onto the screen
    rectangle `target` with the real pointer: press on the source, move there in steps,
    release once the source has seen the target's answer at that place. Returns the
    source's log: {"done": {...}, "feedback": [...]} (effect and HRESULT of DoDragDrop,
    and every answer on the way)."""
    global _drags
    _drags += 1
    log = harness.E2E_DIR / f"drag-{_drags}.jsonl"
    log.unlink(missing_ok=True)
    args = ["--log", to_wine_path(log)]
    if effects is not None:
        args += ["--effects", str(effects)]
    if as_text:
        args += ["--format", "text"]
    source = session.start(harness.tool("dragsource.exe"), *args, *paths, find_pid=False)
    test.addCleanup(source.kill)

    def events(kind: str) -> list[dict]:
        if not log.exists():
            return []
        found = [json.loads(line) for line in log.read_text("utf-8").splitlines() if line.strip()]
        return [e for e in found if e["event"] == kind]

    ready = wait_for(lambda: events("ready"), session.first_window_timeout, "the drag source's window")[0]
    session.wait_window(cls="BqDragSource", pid=ready["pid"], timeout=10)
    start = centre(ready["client"])
    end = centre(target)
    session.xdotool("mousemove", *start)
    session.xdotool("mousedown", 1)
    try:
        wait_for(lambda: events("dragging"), 10, "DoDragDrop to begin")
        for i in range(1, steps + 1):
            session.xdotool("mousemove", start[0] + (end[0] - start[0]) * i // steps,
                            start[1] + (end[1] - start[1]) * i // steps, "sleep", "0.03")

        def answered_at_end():
            here = [e for e in events("feedback") if (e["x"], e["y"]) == end]
            if not here:
                # OLE asks the target again when the pointer moves: nudge it there.
                session.xdotool("mousemove", end[0] + 1, end[1], "mousemove", *end)
            return here
        wait_for(answered_at_end, session.drag_timeout, "the target's answer under the pointer")
    finally:
        session.xdotool("mouseup", 1)
    try:
        done = wait_for(lambda: events("done"), session.drag_timeout, "DoDragDrop to return")[0]
    except harness.HarnessError as e:
        raise DragNotReturned(str(e)) from e
    source.wait(10)
    return {"done": done, "feedback": events("feedback")}
