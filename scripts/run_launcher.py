#!/usr/bin/env python3
"""Starts bramblequill.exe under Wine with the Japanese locale, in a Wine virtual desktop,
from the program folder build/run/launcher (its Bramblequill.ini stays there between runs).

With a display, the desktop opens on it and this waits until the launcher is ended from
its tray menu. Without one, it runs under Xvfb, saves screenshots once the launcher is
up (the first-run box and settings window, or the open tray menu) and stops again."""
import os
import shutil
import subprocess
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "tests" / "e2e"))
import harness  # noqa: E402

RUN_DIR = harness.BUILD_DIR / "run"
FOLDER = RUN_DIR / "launcher"
# Wine's symbol font, as Debian's fonts-wine installs it.
SYMBOL_FONT = Path("/usr/share/wine/fonts/marlett.ttf")
WM_MOUSEMOVE, WM_RBUTTONUP = 0x200, 0x205


def usable_display():
    display = os.environ.get("DISPLAY")
    if not display or not shutil.which("xdpyinfo"):
        return None
    ok = subprocess.run(["xdpyinfo", "-display", display], stdout=subprocess.DEVNULL,
                        stderr=subprocess.DEVNULL).returncode == 0
    return display if ok else None


class RunSession(harness.WineSession):
    """The test harness's Wine set-up, with a prefix of its own, on the user's display when
    there is one."""

    def __init__(self, display):
        super().__init__(prefix=RUN_DIR / f"wineprefix{harness.build_bits()}")
        self.user_display = display

    def _ensure_prefix(self):
        super()._ensure_prefix()
        # Wine draws the title bar's buttons with its symbol font. Debian ships it apart
        # (fonts-wine) and Wine looks for it among the prefix's fonts only, so without a
        # copy there a close button shows the letter "r". The tests' prefixes keep Wine's
        # look as it is, which their reference pictures were made with.
        fonts = self.prefix / "drive_c" / "windows" / "Fonts"
        if not (fonts / SYMBOL_FONT.name).is_file():
            if not SYMBOL_FONT.is_file():
                print(f"run_launcher: {SYMBOL_FONT} is missing (fonts-wine): the title bar's "
                      "buttons show letters", file=sys.stderr)
                return
            fonts.mkdir(parents=True, exist_ok=True)
            shutil.copy2(SYMBOL_FONT, fonts / SYMBOL_FONT.name)

    def _start_xvfb(self):
        if self.user_display:
            self.display = self.user_display
        else:
            super()._start_xvfb()


def main():
    display = usable_display()
    FOLDER.mkdir(parents=True, exist_ok=True)
    for exe in ("bramblequill.exe", "bqctl.exe"):
        shutil.copy2(harness.windows_exe(exe), FOLDER / exe)
    first_run = not (FOLDER / "Bramblequill.ini").exists()

    session = RunSession(display)
    session.open()
    try:
        print(f"Program folder: {FOLDER} ({session.bits}-bit build, through {session.loader})")
        launcher = session.start(FOLDER / "bramblequill.exe")
        resident = session.wait_window(cls="BramblequillResident", all=True,
                                       timeout=session.first_window_timeout)
        if display:
            print("Bramblequill runs in the Wine desktop: right-click its tray icon; choose 終了 to end it.")
            launcher.popen.wait()
            return 0
        shots = []
        if first_run:
            box = session.msgbox(title="設定", timeout=60)
            shots.append(session.screenshot("run-first-start"))
            session.click_text(box["hwnd"], "OK")
            session.wait_window(cls="BramblequillSettings", timeout=60)
            shots.append(session.screenshot("run-settings-window"))
        else:
            session.post(resident["hwnd"], WM_MOUSEMOVE, 0, WM_RBUTTONUP)
            session.popup(pid=resident["pid"])
            shots.append(session.screenshot("run-tray-menu"))
            session.keys("escape")
        for shot in shots:
            print(f"Screenshot: {shot}")
        return 0
    finally:
        session.close()


if __name__ == "__main__":
    sys.exit(main())
