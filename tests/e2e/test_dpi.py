"""The launcher at the display scales of today's machines: 96, 120, 144 and 192 DPI (100 %
to 200 %), as Wine tells them to every program (the registry value LogPixels). At each
scale the tray menu's faces and the settings window are read and photographed
(dpi-<DPI>-menu.png, dpi-<DPI>-settings.png in the Wine home's screenshots/ folder): faces as tall as the
system's small icon with the name whole inside them, the icon drawn from the image of
that size; the settings window inside the work area, its layout the 96 DPI one scaled,
every text within its control; at 96 DPI the settings window is, pixel for pixel, the
one of the build before the program followed the scale (the menu is compared so in
test_menu_names.py).

BQ_E2E_DPIS="96 192" runs only the scales named; a value that names none fails."""

import os
import shutil
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from harness import differs_from_reference, drawn_box, region_colors  # noqa: E402
from settings_support import ID, P_TSK0, P_SMALL, Launcher, settings_file  # noqa: E402

DPIS = tuple(int(d) for d in os.environ.get("BQ_E2E_DPIS", "96 120 144 192").split())
# Where the pointer rests when the menu opens: the popup opens there, the same at every run.
POINTER = (240, 120)
# The colours of the two images of twosizes.exe's icon.
IMAGE_COLOURS = {16: "#00FF00", 32: "#0000FF"}
PLACEHOLDER_COLOURS = {"#FF0000", "#000000"}
# The controls of the settings window whose boxes overlap in the window as it always was
# (the 96 DPI reference picture): the two labels at the top run under the help button,
# and the first one's box a few pixels into the second's; at no scale may any other two
# overlap.
DESIGN_OVERLAPS = {("Label1(0)", "Label1(1)"), ("Label1(0)", "Command5"), ("Label1(1)", "Command5")}
# The settings window's controls above its list, whose places down the window scale too.
ABOVE_THE_LIST = ("Label1(0)", "Label1(1)", "Check1", "Command5")

session: harness.WineSession


def setUpModule():
    global session
    if not DPIS:
        raise AssertionError(f"BQ_E2E_DPIS={os.environ.get('BQ_E2E_DPIS')!r} names no display scale: nothing would be checked")
    # The prefix has the class of .exe files, so that a program's own icon is what its face
    # shows, as on Windows.
    session = harness.WineSession.shared()


def tearDownModule():
    # The other test files expect the prefix as it was made.
    session.set_dpi(96)


def overlaps(layout: dict) -> set[tuple[str, str]]:
    """The pairs of controls (x y w h) whose boxes overlap, in the order of ID."""
    names = list(layout)
    found = set()
    for i, a in enumerate(names):
        for b in names[i + 1:]:
            (ax, ay, aw, ah), (bx, by, bw, bh) = layout[a], layout[b]
            if ax < bx + bw and bx < ax + aw and ay < by + bh and by < ay + ah:
                found.add((a, b))
    return found


def scaled(pixels_at_96: float, dpi: int) -> float:
    return pixels_at_96 * dpi / 96


class DisplayScaleTest(unittest.TestCase):
    """One launcher for each scale, its menu and its settings window."""

    def prepare(self, dpi: int) -> tuple[Launcher, list[str], list[str]]:
        folder = session.prefix / "drive_c" / "bq-dpi"
        if folder.exists():
            shutil.rmtree(folder)
        for sub in ("pair", "soft"):
            (folder / sub).mkdir(parents=True)
        shutil.copy2(harness.tool("twosizes.exe"), folder / "pair" / "twosizes.exe")
        shutil.copy2(harness.tool("marker.exe"), folder / "soft" / "メモ帳ソフト.exe")
        entries = ["C:\\bq-dpi\\pair\\twosizes.exe", "C:\\bq-dpi\\none\\missing.exe",
                   "C:\\bq-dpi\\soft\\メモ帳ソフト.exe", "C:\\bq-dpi\\soft\\WWWWWWWWWWWW.txt"]
        names = ["twosizes", "missing", "メモ帳ソフト", "WWWWWWWWWWWW"]
        launcher = Launcher.start(self, f"dpi-{dpi}", ini=settings_file(entries[1:], default=entries[0]))
        return launcher, entries, names

    def test_menu_and_settings_window_at_each_scale(self):
        layouts = {}
        for dpi in DPIS:
            with self.subTest(dpi=dpi):
                session.set_dpi(dpi)
                screen = session.drive1("screen")
                launcher, entries, names = self.prepare(dpi)
                # The settings window first: its picture at 96 DPI is also what
                # tests/e2e/reference/make_reference.sh takes from the build before the
                # scale work, whose menu the other checks would not pass.
                layouts[dpi] = self.check_settings(dpi, screen, launcher)
                # The tray's icon (the window's small one) is loaded at the small icon's size,
                # not at the standard size and shrunk where it is shown.
                icon = session.drive1("window-icon", launcher.hwnd)["icon"]
                self.assertEqual([icon["width"], icon["height"]], [screen["small_icon"]] * 2)
                self.check_menu(dpi, screen, launcher, names)
                launcher.prog.kill()
        if 96 in layouts and 144 in layouts:
            with self.subTest("144 DPI is the 96 DPI layout at 1.5 x"):
                self.assertEqual(layouts[144].keys(), layouts[96].keys())
                for name, rect in layouts[96].items():
                    want = [round(v * 1.5) for v in rect]
                    got = layouts[144][name]
                    # Across, every control; down, those above the list: the list follows the
                    # window's height, which a screen too low cuts, and what is below it moves.
                    compared = range(4) if name in ABOVE_THE_LIST else (0, 2)
                    for k in compared:
                        self.assertLessEqual(abs(got[k] - want[k]), 2, f"{name}: {got} vs {want} (x y w h)")

    def check_menu(self, dpi: int, screen: dict, launcher: Launcher, names: list[str]):
        icon = screen["small_icon"]
        self.assertEqual(icon, round(scaled(16, dpi)), "Wine's small icon size")
        session.xdotool("mousemove", *POINTER)
        menu = launcher.pop_up_menu()
        shot = session.screenshot(f"dpi-{dpi}-menu")
        session.keys("escape")
        session.popup_gone()
        faces = [i for i in menu["items"] if P_TSK0 <= i["id"] < P_SMALL]
        self.assertEqual(len(faces), len(names))
        for face, name in zip(faces, names):
            with self.subTest(face=name):
                # Owner-drawn as the system draws a picture item, named for screen readers.
                self.assertEqual((face["type"], face.get("text")), ("ownerdraw", name))
                width, height = face["bitmap_size"]
                # As tall as the small icon, the name's font scaled alike: at 192 DPI twice
                # the 16 pixels of 96 DPI.
                self.assertEqual(height, icon)
                if dpi == 96:
                    self.assertEqual(width, 6 * len(name.encode("cp932")) + 26, "the width of 96 DPI")
                box = drawn_box(shot, face["rect"])
                self.assertEqual([box[2] - box[0], box[3] - box[1]], [width, height])
                left, top = box[0], box[1]
                # The name stands whole inside the face: what is drawn right of the icon
                # ends before the face's right and bottom edges.
                text = drawn_box(shot, [left + icon + 1, top, left + width, top + height])
                self.assertIsNotNone(text, "no name drawn")
                self.assertLess(text[2], left + width, f"the name reaches the right edge: {text}")
                self.assertLess(text[3], top + height, f"the name reaches the bottom edge: {text}")
                self.assertGreater(text[1], top, f"the name reaches the top edge: {text}")
                colours = region_colors(shot, [left, top, left + icon, top + icon])
                if name == "missing":
                    self.assertLessEqual(PLACEHOLDER_COLOURS, colours, "the placeholder at the icon's size")
                elif name == "twosizes" and icon in IMAGE_COLOURS:
                    # Drawn from the image of the small icon's size, not another one stretched.
                    self.assertEqual(colours, {IMAGE_COLOURS[icon]})

    def check_settings(self, dpi: int, screen: dict, launcher: Launcher) -> dict:
        window = launcher.open_settings()
        session.xdotool("mousemove", 1, 1)
        win = window.refresh()
        shot = session.screenshot(f"dpi-{dpi}-settings")
        if dpi == 96:
            # At 100 % the window is what it was before the program followed the scale:
            # the picture was taken from that build (the commit before the scale work).
            self.assertIsNone(differs_from_reference(shot, win["rect"], "settings-96dpi"))
        work = screen["work_area"]
        left, top, right, bottom = win["rect"]
        self.assertTrue(work[0] <= left and work[1] <= top and right <= work[2] and bottom <= work[3],
                        f"the window {win['rect']} is not inside the work area {work}")

        measured = session.drive1("text-extents", window.hwnd)["children"]
        for child in measured:
            if not child["text"]:
                continue
            with self.subTest(text_of=child["text"]):
                (cx, cy), (w, h) = child["extent"], child["client"]
                cy -= child["internal_leading"]  # room above the glyphs, not part of them
                kind = child["class"].lower()
                if child["id"] == ID["Check1"]:
                    w -= round(scaled(13 + 4, dpi))  # the check mark and the gap after it
                elif kind == "button":
                    w, h = w - 4, h - 4  # the button's edges
                self.assertLessEqual(cx, w, f"{child['text']!r}: {cx} wide in {w}")
                self.assertLessEqual(cy, h, f"{child['text']!r}: {cy} high in {h}")

        layout = {}
        for name in ID:
            rect = window.control(name)["rect"]  # in the window's client area
            layout[name] = [rect[0], rect[1], rect[2] - rect[0], rect[3] - rect[1]]
        self.assertLessEqual(overlaps(layout), DESIGN_OVERLAPS,
                             "controls overlap that do not in the window's design (x y w h): "
                             + "; ".join(f"{a} {layout[a]}, {b} {layout[b]}"
                                         for a, b in sorted(overlaps(layout) - DESIGN_OVERLAPS)))
        if dpi == 96:
            self.assertEqual(overlaps(layout), DESIGN_OVERLAPS)
        window.press("Command1")
        session.wait_gone(window.hwnd)
        return layout
