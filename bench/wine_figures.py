#!/usr/bin/env python3
"""Whole-process figures of bramblequill.exe under Wine, each against a baseline measured
in the same run: executable size and start-up (until the program waits for input, its
tray icon registered) and memory against the minimal tray program built in the tree,
and a 31-entry menu rebuild against asking the shell for the same 31 icons. Prints the
figures and writes them into BENCHMARKS.md between its wine-figures markers.

    BQ_WINDOWS_BUILD_DIR=build/windows python3 bench/wine_figures.py [--runs N]
"""
import argparse
import json
import os
import re
import shutil
import subprocess
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
sys.path.insert(0, str(ROOT / "tests" / "e2e"))
import harness  # noqa: E402

MARK_BEGIN, MARK_END = "<!-- wine-figures:begin -->", "<!-- wine-figures:end -->"


def entries_for(folder: Path, tools: Path):
    """31 entries of the kinds people register: programs with arguments, documents,
    folders, a Japanese name, and two whose file is gone (the placeholder)."""
    (folder / "docs").mkdir(exist_ok=True)
    (folder / "apps").mkdir(exist_ok=True)
    out = []
    for i in range(31):
        kind = i % 4
        if kind == 0:
            exe = folder / "apps" / f"tool{i}.exe"
            shutil.copy2(tools / "marker.exe", exe)
            out.append(harness.to_wine_path(exe) + f" -x {i}")
        elif kind == 1:
            doc = folder / "docs" / (f"メモ{i}.txt" if i == 1 else f"report{i}.txt")
            doc.write_text("x")
            out.append(harness.to_wine_path(doc))
        elif kind == 2:
            d = folder / "docs" / f"folder{i}"
            d.mkdir(exist_ok=True)
            out.append(harness.to_wine_path(d))
        else:
            out.append(harness.to_wine_path(folder / "gone" / f"missing{i}.exe") if i < 8
                       else r"C:\windows\notepad.exe")
    return out


def icon_path(entry: str) -> str:
    p = entry.upper().find(".EXE")
    return entry[:p + 4] if p >= 0 else entry


def run_json(session, exe: Path, *args, timeout=600):
    out = exe.parent / (exe.stem + ".json")
    out.unlink(missing_ok=True)
    r = session.start_inside(exe, harness.to_wine_path(out), *[str(a) for a in args], cwd=exe.parent, wait=True,
                             timeout=timeout)
    if r.get("exit_code") != 0 or not out.exists():
        raise SystemExit(f"{exe.name} failed: {r}")
    return json.loads(out.read_text())


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--runs", type=int, default=15)
    ap.add_argument("--no-write", action="store_true", help="print only; leave BENCHMARKS.md alone")
    args = ap.parse_args()

    build = harness.windows_build_dir()
    tools = build / "tools"
    bench = build / "bench"
    session = harness.WineSession()
    session.open()
    try:
        # The launcher with 31 entries; the menu benchmark reads the same file.
        full = session.program_dir("bench-31", [harness.windows_exe("bramblequill.exe"), bench / "menubench.exe",
                                               bench / "iconbench.exe", bench / "startbench.exe"])
        entries = entries_for(full, tools)
        ini = "TITLE = Bramblequill\r\nDEFLT = 1 0\r\n" + "".join(e + "\r\n" for e in entries)
        (full / "Bramblequill.ini").write_bytes(ini.encode("cp932"))
        (full / "icons.txt").write_bytes("".join(icon_path(e) + "\n" for e in entries).encode("cp932"))
        # The launcher with no entry, and the minimal tray program.
        empty = session.program_dir("bench-empty", [harness.windows_exe("bramblequill.exe")])
        (empty / "Bramblequill.ini").write_bytes(b"TITLE = Bramblequill\r\nDEFLT = 1 0\r\n\r\n")
        base = session.program_dir("bench-mintray", [tools / "mintray.exe"])

        starter = full / "startbench.exe"
        start_base = run_json(session, starter, args.runs, harness.to_wine_path(base / "mintray.exe"))
        start_empty = run_json(session, starter, args.runs, harness.to_wine_path(empty / "bramblequill.exe"))
        start_full = run_json(session, starter, args.runs, harness.to_wine_path(full / "bramblequill.exe"))
        icons = run_json(session, full / "iconbench.exe", args.runs * 4, harness.to_wine_path(full / "icons.txt"))
        menu = run_json(session, full / "menubench.exe", args.runs * 4)
    finally:
        session.close()

    size_base = (tools / "mintray.exe").stat().st_size
    size_exe = harness.windows_exe("bramblequill.exe").stat().st_size

    def ratio(a, b):
        return a / b if b else float("inf")

    rows = [
        ("executable size (bytes)", size_exe, size_base, ratio(size_exe, size_base), "1.5"),
        ("start-up, no entry (ms, median)", start_empty["start_ms_median"], start_base["start_ms_median"],
         ratio(start_empty["start_ms_median"], start_base["start_ms_median"]), "1.2"),
        ("start-up, 31 entries (ms, median)", start_full["start_ms_median"], start_base["start_ms_median"],
         ratio(start_full["start_ms_median"], start_base["start_ms_median"]), "1.2"),
        ("working set after start-up, no entry (KiB)", start_empty["working_set_kb"], start_base["working_set_kb"],
         ratio(start_empty["working_set_kb"], start_base["working_set_kb"]), "1.2"),
        ("working set after start-up, 31 entries (KiB)", start_full["working_set_kb"], start_base["working_set_kb"],
         ratio(start_full["working_set_kb"], start_base["working_set_kb"]), "1.2"),
        ("31-entry menu rebuild vs the same 31 shell icons (µs, median)", menu["us_median"], icons["us_median"],
         ratio(menu["us_median"], icons["us_median"]), "1.5"),
    ]
    lines = ["| figure | bramblequill | baseline | ratio | aim |", "|---|---:|---:|---:|---:|"]
    for name, ours, theirs, r, aim in rows:
        fmt = (lambda v: f"{v:,.0f}") if isinstance(ours, int) or ours > 100 else (lambda v: f"{v:,.2f}")
        lines.append(f"| {name} | {fmt(ours)} | {fmt(theirs)} | {r:.2f} × | ≤ {aim} × |")
    detail = (f"\nMeasured on the {session.bits}-bit build (`{build.relative_to(ROOT) if build.is_relative_to(ROOT) else build}`), "
              f"through `{session.loader}`.\n"
              f"\nBaselines: `mintray.exe` (a minimal C++ tray program in tests/e2e/tools, same compiler and "
              f"link flags) for size, start-up and memory; `iconbench.exe` (SHGetFileInfoA + DestroyIcon for the "
              f"same {icons['paths']} icon paths, {icons['icons']} icons found) for the menu. "
              f"{args.runs} starts each (WaitForInputIdle after CreateProcess, memory by GetProcessMemoryInfo "
              f"at that moment); {args.runs * 4} menu rebuilds ({menu['items']} items shown).\n")
    table = "\n".join(lines) + "\n" + detail
    print(table)

    if not args.no_write:
        path = ROOT / "BENCHMARKS.md"
        text = path.read_text() if path.exists() else "# Benchmarks\n"
        block = f"{MARK_BEGIN}\n{table}{MARK_END}"
        if MARK_BEGIN in text:
            text = re.sub(re.escape(MARK_BEGIN) + ".*?" + re.escape(MARK_END), lambda _: block, text, flags=re.S)
        else:
            text += "\n## Whole process under Wine\n\nMeasured by `BQ_WINDOWS_BUILD_DIR=build/windows python3 " \
                    "bench/wine_figures.py` (or `bash scripts/bench.sh`).\n\n" + block + "\n"
        path.write_text(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
