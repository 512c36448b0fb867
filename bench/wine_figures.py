#!/usr/bin/env python3
"""Whole-process figures of bramblequill.exe under Wine, each against a baseline measured
in the same run, on the Windows build that BQ_WINDOWS_BUILD_DIR names (its kind, 32- or
64-bit, is read from the exe and printed with the figures):

- size, start-up (until the program waits for input, its tray icon registered) and memory
  against the minimal tray program of the tree, bare, and first looking up the small shell
  icons of the same 31 entries (the work no launcher can avoid);
- a 31-entry menu rebuild: cold against asking the shell for the same 31 icons, and after
  a move against the cold rebuild;
- a click on the down arrow of the settings window with 31 entries whose files exist
  against the same click with 31 entries whose files are missing (no icon to look up);
- the time from the tray icon's right-button message to the popup menu on the screen,
  beside the minimal tray program's;
- start-up, the right click and the click on the down arrow with 31 entries of which 3 are
  on a network drive that does not answer (a FUSE mirror whose look-ups wait a minute),
  against the same with the drive answering.

Prints the figures and writes them into BENCHMARKS.md between the markers of the build.

    BQ_WINDOWS_BUILD_DIR=build/windows64 python3 bench/wine_figures.py [--runs N] [--no-write]
"""
import argparse
import functools
import json
import os
import platform
import re
import shutil
import statistics
import subprocess
import sys
import threading
import time
from pathlib import Path
from typing import Callable, Optional

ROOT = Path(__file__).resolve().parent.parent
sys.path.insert(0, str(ROOT / "tests" / "e2e"))
import harness  # noqa: E402
from harness import WM_APP, WM_MOUSEMOVE  # noqa: E402
from settings_support import RESIDENT_CLASS as LAUNCHER_CLASS, settings_file  # noqa: E402

MINTRAY_CLASS = "MinTrayWindow"
# The network drive of the share figures, and which of the 31 entries lie on it: a program
# with arguments, a document, a folder.
SHARE = "r"
ON_SHARE = (8, 17, 26)
# How long a look-up on the share waits while it does not answer: a launcher that waited
# for one would start, or answer a click, a minute late.
HANG_SECONDS = 60
# How long a look-up from here must still be waiting for the share to count as hanging.
HANG_PROOF_SECONDS = 2


def markers(bits: int) -> tuple[str, str]:
    return f"<!-- wine-figures-{bits}:begin -->", f"<!-- wine-figures-{bits}:end -->"


def on_drive(letter: str, root: Path, path: Path) -> str:
    """A path under `root` as a program sees it on drive `letter`, which shows `root`."""
    return f"{letter.upper()}:\\" + str(path.relative_to(root)).replace("/", "\\")


def entries_for(folder: Path, tools: Path, present: bool = True,
                share: Optional[tuple[str, Path]] = None) -> list[str]:
    """31 entries of the kinds people register: programs with arguments, documents,
    folders, a Japanese name, and two whose file is gone (the placeholder). With `present`
    false the same entries name files that do not exist: nothing to look up. With `share`,
    a drive letter and the folder it shows, the entries ON_SHARE name files on that drive."""
    out = []
    for i in range(31):
        kind = i % 4
        here, named = folder, harness.to_wine_path
        if share and i in ON_SHARE:
            letter, here = share
            named = functools.partial(on_drive, letter, here)
        if kind == 0:
            exe = here / "apps" / f"tool{i}.exe"
            if present:
                exe.parent.mkdir(exist_ok=True)
                shutil.copy2(tools / "marker.exe", exe)
            out.append(named(exe) + f" -x {i}")
        elif kind == 1:
            doc = here / "docs" / (f"メモ{i}.txt" if i == 1 else f"report{i}.txt")
            if present:
                doc.parent.mkdir(exist_ok=True)
                doc.write_text("x")
            out.append(named(doc))
        elif kind == 2:
            d = here / "docs" / f"folder{i}"
            if present:
                d.mkdir(parents=True, exist_ok=True)
            out.append(named(d))
        elif i < 8 or not present:
            out.append(harness.to_wine_path(folder / "gone" / f"missing{i}.exe"))
        else:
            out.append(r"C:\windows\notepad.exe")
    return out


def icon_path(entry: str) -> str:
    p = entry.upper().find(".EXE")
    return entry[:p + 4] if p >= 0 else entry


def run_json(session, exe: Path, *args, timeout=900) -> dict:
    out = exe.parent / (exe.stem + ".json")
    out.unlink(missing_ok=True)
    r = session.start_inside(exe, harness.to_wine_path(out), *[str(a) for a in args], cwd=exe.parent, wait=True,
                             timeout=timeout)
    if r.get("exit_code") != 0 or not out.exists():
        raise SystemExit(f"{exe.name} {' '.join(map(str, args))} failed: {r}")
    return json.loads(out.read_text())


def gather(session, calls: dict, rounds: int, before: Optional[dict[str, Callable[[], None]]] = None) -> dict:
    """Runs every call once a round, the calls in turn, and joins the samples of each: what
    is compared is measured in the same stretch of time, alike, however busy the machine
    grows or quietens meanwhile. `before` names, for some calls, what sets up their
    condition each time, just before they run."""
    out: dict = {}
    for _ in range(rounds):
        for name, (exe, *args) in calls.items():
            if before and name in before:
                before[name]()
            for key, value in run_json(session, exe, *args).items():
                if isinstance(value, list):
                    out.setdefault(name, {}).setdefault(key, []).extend(value)
                else:
                    out.setdefault(name, {})[key] = value
    return out


def lingering(folder: Path) -> list[int]:
    """The Linux processes of programs started from `folder`: a launcher ended while one of
    its threads waited on the share stays until the share answers (Wine counts it as ended
    at once)."""
    # Named by a Linux path or by a Windows one, as Wine was told or as it started them; by
    # the whole path, so that the same folder of the other Wine home (the other build's
    # run, at the same time) is not taken for this one's. Windows paths in any letter case.
    linux, windows = (str(folder) + "/").encode(), (harness.to_wine_path(folder) + "\\").lower().encode()
    pids = []
    for proc in Path("/proc").iterdir():
        try:
            if not proc.name.isdigit():
                continue
            cmdline = (proc / "cmdline").read_bytes()
            if linux in cmdline or windows in cmdline.lower():
                pids.append(int(proc.name))
        except OSError:
            pass
    return pids


def set_hanging(share: harness.HangingShare, probe: Path, on: bool, launchers: Path):
    """Makes the share hang or answer, and proves it with a plain look-up of `probe` through
    its mount, on a thread of its own: while the share hangs it must still be waiting after
    HANG_PROOF_SECONDS (so that the figure cannot compare two answering runs); while it
    answers it must answer, and the launchers that the hanging runs left (started from
    `launchers`) must be gone before anything is measured beside them."""
    share.hang(on)
    look = threading.Thread(target=lambda: probe.exists(), daemon=True)
    began = time.monotonic()
    look.start()
    look.join(HANG_PROOF_SECONDS if on else 15)
    if on and not look.is_alive():
        raise SystemExit(f"the share answered a look-up of {probe} in {time.monotonic() - began:.2f} s "
                         "while it should not answer")
    if not on:
        if look.is_alive():
            raise SystemExit(f"the share did not answer a look-up of {probe} within 15 s")
        harness.wait_for(lambda: not lingering(launchers), 30, "the launchers left on the share to end")


def measure(session, runs: int) -> dict:
    """Runs the benchmark programs for `runs` samples of each figure (more for the short
    ones); answers their samples, joined. Makes the network drive of the share figures
    for the time it measures, and takes it away again, after a failure too."""
    drives = harness.NetworkDrives(session, harness.E2E_DIR / "bench-share", hanging=[SHARE], seconds=HANG_SECONDS)
    try:
        return measure_with_share(session, runs, drives)
    finally:
        drives.close()


def measure_with_share(session, runs: int, drives: harness.NetworkDrives) -> dict:
    """`measure`, the network drive made."""
    build = harness.windows_build_dir()
    tools, bench = build / "tools", build / "bench"
    launcher = harness.windows_exe("bramblequill.exe")
    programs = [launcher] + [bench / f"{p}.exe" for p in
                             ("menubench", "iconbench", "startbench", "changebench", "popupbench")]
    full = session.program_dir("bench-31", programs)
    entries = entries_for(full, tools)
    # The first of the 31 is the default task, the other 30 fill the list.
    (full / "Bramblequill.ini").write_bytes(settings_file(entries[1:], default=entries[0]))
    icons = full / "icons.txt"
    icons.write_bytes("".join(icon_path(e) + "\n" for e in entries).encode("cp932"))
    missing = session.program_dir("bench-31-missing", [launcher])
    gone = entries_for(missing, tools, present=False)
    (missing / "Bramblequill.ini").write_bytes(settings_file(gone[1:], default=gone[0]))
    empty = session.program_dir("bench-empty", [launcher])
    (empty / "Bramblequill.ini").write_bytes(settings_file())
    base = session.program_dir("bench-mintray", [tools / "mintray.exe"])
    shared = session.program_dir("bench-31-share", [launcher])
    with_share = entries_for(shared, tools, share=(SHARE, drives.folder(SHARE)))
    (shared / "Bramblequill.ini").write_bytes(settings_file(with_share[1:], default=with_share[0]))
    share = drives.hanging[SHARE]
    probe = share.mount / "docs" / f"report{ON_SHARE[1]}.txt"

    def hangs() -> None:
        set_hanging(share, probe, True, shared)

    def answers() -> None:
        set_hanging(share, probe, False, shared)

    def wine(path: Path) -> str:
        return harness.to_wine_path(path)

    rounds = min(runs, 5)
    each = -(-runs // rounds)  # samples a round, rounded up
    start, change, popup = full / "startbench.exe", full / "changebench.exe", full / "popupbench.exe"
    on_share = {
        "start_share_hangs": (start, each, wine(shared / "bramblequill.exe"), LAUNCHER_CLASS),
        "start_share_answers": (start, each, wine(shared / "bramblequill.exe"), LAUNCHER_CLASS),
        "popup_share_hangs": (popup, each * 2, wine(shared / "bramblequill.exe"), LAUNCHER_CLASS, WM_MOUSEMOVE),
        "popup_share_answers": (popup, each * 2, wine(shared / "bramblequill.exe"), LAUNCHER_CLASS, WM_MOUSEMOVE),
        "change_share_hangs": (change, each * 2, wine(shared / "bramblequill.exe")),
        "change_share_answers": (change, each * 2, wine(shared / "bramblequill.exe")),
    }
    results = gather(session, {
        "start_bare": (start, each, wine(base / "mintray.exe"), MINTRAY_CLASS),
        "start_icons": (start, each, wine(base / "mintray.exe"), MINTRAY_CLASS, wine(icons)),
        "start_empty": (start, each, wine(empty / "bramblequill.exe"), LAUNCHER_CLASS),
        "start_full": (start, each, wine(full / "bramblequill.exe"), LAUNCHER_CLASS),
        "icons": (full / "iconbench.exe", each * 4, wine(icons)),
        "menu": (full / "menubench.exe", each * 4),
        "change_full": (change, each * 2, wine(full / "bramblequill.exe")),
        "change_missing": (change, each * 2, wine(missing / "bramblequill.exe")),
        "popup_full": (popup, each * 2, wine(full / "bramblequill.exe"), LAUNCHER_CLASS, WM_MOUSEMOVE),
        "popup_bare": (popup, each * 2, wine(base / "mintray.exe"), MINTRAY_CLASS, WM_APP + 1),
        **on_share,
    }, rounds, before={name: hangs if name.endswith("_hangs") else answers for name in on_share})
    results.update(size=launcher.stat().st_size, size_base=(tools / "mintray.exe").stat().st_size,
                   rounds=rounds, each=each, bits=harness.pe_bits(launcher), loader=session.loader)
    return results


def rows(r: dict) -> list[tuple]:
    """(figure, bramblequill, baseline, goal as the largest ratio or None); times are medians."""
    def m(name: str, key: str) -> float:
        return statistics.median(r[name][key])

    return [
        ("executable size (bytes), against the bare tray program", r["size"], r["size_base"], None),
        ("start-up, no entry (ms), against the bare tray program", m("start_empty", "start_ms"),
         m("start_bare", "start_ms"), 1.65),
        ("start-up, 31 entries (ms), against the tray program looking up the same 31 icons",
         m("start_full", "start_ms"), m("start_icons", "start_ms"), 1.1),
        ("start-up, 31 entries (ms), against the bare tray program", m("start_full", "start_ms"),
         m("start_bare", "start_ms"), None),
        ("working set after start-up, no entry (KiB), against the bare tray program",
         m("start_empty", "working_set_kb"), m("start_bare", "working_set_kb"), 1.2),
        ("working set after start-up, 31 entries (KiB), against the tray program with the same 31 icons",
         m("start_full", "working_set_kb"), m("start_icons", "working_set_kb"), 1.2),
        ("31-entry menu rebuild, cold (µs), against asking the shell for the same 31 icons",
         m("menu", "cold_us"), m("icons", "us"), None),
        ("31-entry menu rebuild after a move (µs), against the cold rebuild", m("menu", "move_us"),
         m("menu", "cold_us"), 0.2),
        ("settings window, one click on ↓ with 31 entries (µs), against the same click when the 31 files are "
         "missing", m("change_full", "us"), m("change_missing", "us"), 1.3),
        ("right click to the menu on the screen (µs), against the bare tray program's one-item menu",
         m("popup_full", "us"), m("popup_bare", "us"), None),
        ("start-up, 31 entries, 3 on a network drive that does not answer (ms), against the same drive answering",
         m("start_share_hangs", "start_ms"), m("start_share_answers", "start_ms"), 1.3),
        ("right click to the menu on the screen, 3 of 31 entries on a network drive that does not answer (µs), "
         "against the same drive answering", m("popup_share_hangs", "us"), m("popup_share_answers", "us"), 1.3),
        ("settings window, one click on ↓, 3 of 31 entries on a network drive that does not answer (µs), "
         "against the same drive answering", m("change_share_hangs", "us"), m("change_share_answers", "us"), 1.3),
    ]


def machine(loader: str) -> str:
    cpu = "unknown processor"
    try:
        for line in Path("/proc/cpuinfo").read_text().splitlines():
            if line.startswith("model name"):
                cpu = line.split(":", 1)[1].strip()
                break
    except OSError:
        pass
    wine = subprocess.run([loader, "--version"], capture_output=True, text=True).stdout.strip()
    return f"{os.cpu_count()} cores, {cpu}, {platform.system()} {platform.release()}, {wine}"


def table(r: dict) -> str:
    bits = r["bits"]
    kind = "PE32, i686" if bits == 32 else "PE32+, x86-64"
    build = harness.windows_build_dir()
    lines = [f"Build: the {bits}-bit build ({kind}), `{build.relative_to(ROOT) if build.is_relative_to(ROOT) else build}`, under "
             f"`{r['loader']}`. Machine: {machine(r['loader'])}.", "",
             "| figure | bramblequill | baseline | ratio | goal |", "|---|---:|---:|---:|---:|"]
    for name, ours, theirs, goal in rows(r):
        fmt = (lambda v: f"{v:,.0f}") if isinstance(ours, int) or ours > 100 else (lambda v: f"{v:,.2f}")
        ratio = ours / theirs if theirs else float("inf")
        lines.append(f"| {name} | {fmt(ours)} | {fmt(theirs)} | {ratio:.{2 if ratio >= 0.1 else 3}f} × | "
                     f"{f'≤ {goal} ×' if goal else '—'} |")
    def count(name: str, key: str) -> int:
        return len(r[name][key])

    lines += ["", f"Medians. The programs take turns, {r['rounds']} rounds of each, so that what is compared "
              f"is measured alike: {count('start_full', 'start_ms')} starts of each program (from CreateProcess "
              f"until its tray icon is registered and it waits for input; memory by GetProcessMemoryInfo at that "
              f"moment); {count('menu', 'cold_us')} rebuilds each way, in turn ({r['menu']['items']} items shown), "
              f"and {count('icons', 'us')} rounds of the {r['icons']['paths']} icon paths ({r['icons']['icons']} "
              f"icons found); {count('change_full', 'us')} clicks on ↓ in each settings window "
              f"({r['change_full']['entries']} entries); {count('popup_full', 'us')} right clicks on each program. "
              f"The share figures: the drive made to hang (a look-up from outside seen still waiting after "
              f"{HANG_PROOF_SECONDS} s, each wait up to {HANG_SECONDS} s) or to answer before each turn, "
              f"{count('start_share_hangs', 'start_ms')} starts, {count('popup_share_hangs', 'us')} right clicks "
              f"and {count('change_share_hangs', 'us')} clicks on ↓ each way."]
    return "\n".join(lines) + "\n"


def write(text: str, bits: int):
    path = ROOT / "BENCHMARKS.md"
    content = path.read_text() if path.exists() else "# Benchmarks\n"
    begin, end = markers(bits)
    block = f"{begin}\n{text}{end}"
    if begin in content:
        content = re.sub(re.escape(begin) + ".*?" + re.escape(end), lambda _: block, content, flags=re.S)
    else:
        content += f"\n{block}\n"
    path.write_text(content)


def main() -> int:
    ap = argparse.ArgumentParser()
    ap.add_argument("--runs", type=int, default=15)
    ap.add_argument("--no-write", action="store_true", help="print only; leave BENCHMARKS.md alone")
    args = ap.parse_args()
    session = harness.WineSession()
    session.open()
    try:
        results = measure(session, args.runs)
    finally:
        session.close()
    text = table(results)
    print(text)
    if not args.no_write:
        write(text, results["bits"])
    return 0


if __name__ == "__main__":
    sys.exit(main())
