"""Puts the release zips together from finished Windows builds (scripts/package.sh builds them).

    python3 scripts/package.py --out dist win32=build/package/win32 win64=build/package/win64

Each zip holds, in this order: bramblequill.exe, bqctl.exe, the Japanese guide, bqctl's
Japanese reference, LICENSE.txt and SHA256SUMS; no settings file, which the first start makes. The same inputs give the
same bytes: every entry has the time of SOURCE_DATE_EPOCH and the same attributes.

Entry names are stored in CP932 without the UTF-8 flag. That is what a Japanese Windows
reads: Explorer's zip folders (before and after Windows 10) and the unzip tools of the
9x and NT days decode a name without the flag in the system code page, and the older ones
ignore the flag and would show a UTF-8 name garbled. Non-ASCII names also carry the UTF-8
name in an Info-ZIP Unicode Path field, which Info-ZIP's unzip, 7-Zip and other tools use
on systems whose code page is not 932.

A zip's name holds no "." but the one before "zip" (bramblequill800-win32.zip): Explorer's
"Extract All" and the other unzip tools propose a folder of that name, and the launcher
names a menu entry by what stands before the first "." of its whole path, folders
included. The copies of shortcuts it registers lie in its own folder, so one "." there
would give every such entry the same cut-off name.
"""

from __future__ import annotations

import argparse
import hashlib
import os
import re
import struct
import sys
import time
import zipfile
import zlib
from pathlib import Path

SOURCE_DIR = Path(__file__).resolve().parents[1]
VERSION_HEADER = SOURCE_DIR / "src" / "common" / "Version.h"
GUIDE_SOURCE = SOURCE_DIR / "doc" / "guide-ja.txt"
BQCTL_SOURCE = SOURCE_DIR / "doc" / "bqctl-ja.txt"
LICENSE_SOURCE = SOURCE_DIR / "LICENSE"

GUIDE_NAME = "はじめにお読みください.txt"
BQCTL_NAME = "bqctl.txt"
LICENSE_NAME = "LICENSE.txt"
SUMS_NAME = "SHA256SUMS"
PROGRAMS = ("bramblequill.exe", "bqctl.exe")
ARCHES = ("win32", "win64")
ENCODING = "cp932"
UNICODE_PATH_FIELD = 0x7075


def version() -> tuple[int, int]:
    """(major, minor) from the version header, the one place the version is written."""
    text = VERSION_HEADER.read_text("ascii")
    found = {m.group(1): int(m.group(2))
             for m in re.finditer(r"^#define BQ_VERSION_(MAJOR|MINOR) (\d+)\s*$", text, re.M)}
    if set(found) != {"MAJOR", "MINOR"}:
        raise SystemExit(f"{VERSION_HEADER}: BQ_VERSION_MAJOR and BQ_VERSION_MINOR not found")
    return found["MAJOR"], found["MINOR"]


def zip_version(v: tuple[int, int]) -> str:
    """As the zips' names write it, without a ".": the minor number in two digits, 800."""
    return f"{v[0]}{v[1]:02d}"


def box_version(v: tuple[int, int]) -> str:
    """As the version box writes it: the minor number in at least two digits, 8.00."""
    return f"{v[0]}.{v[1]:02d}"


def zip_name(v: tuple[int, int], arch: str) -> str:
    return f"bramblequill{zip_version(v)}-{arch}.zip"


def windows_text(text: str, what: str) -> bytes:
    """Text as Notepad on a Japanese Windows reads it: CP932, CR LF."""
    if "\r" in text:
        raise SystemExit(f"{what}: keep the source with LF line ends; CR LF is made here")
    try:
        return text.replace("\n", "\r\n").encode(ENCODING)
    except UnicodeEncodeError as e:
        raise SystemExit(f"{what}: {text[e.start:e.end]!r} has no place in CP932") from None


def guide(v: tuple[int, int], source: Path = GUIDE_SOURCE) -> bytes:
    """A Japanese text of doc/ with its placeholders filled in, for Notepad."""
    text = source.read_text("utf-8")
    text = text.replace("@VERSION@", box_version(v)).replace("@ZIPVERSION@", zip_version(v))
    left = re.search(r"@[A-Z]+@", text)
    if left:
        raise SystemExit(f"{source}: unknown placeholder {left.group()}")
    return windows_text(text, str(source))


def sum_lines(files: list[tuple[str, bytes]]) -> str:
    """sha256sum's format: the hash, two blanks, the name."""
    return "".join(f"{hashlib.sha256(data).hexdigest()}  {name}\n" for name, data in files)


class Entry(zipfile.ZipInfo):
    """A zip entry whose name is stored in CP932, not in UTF-8 with the UTF-8 flag."""

    __slots__ = ()

    def _encodeFilenameFlags(self):
        return self.filename.encode(ENCODING), self.flag_bits


def entry(name: str, epoch: int) -> Entry:
    info = Entry(name, date_time=time.gmtime(max(epoch, 315532800))[:6])  # zip times start in 1980
    info.compress_type = zipfile.ZIP_DEFLATED
    # MS-DOS attributes, as Windows writes them for a plain file: only "archive" (an empty
    # field would get Unix permissions from zipfile).
    info.create_system = 0
    info.external_attr = 0x20
    if not name.isascii():
        stored = name.encode(ENCODING)
        utf8 = name.encode("utf-8")
        info.extra = struct.pack("<HHBI", UNICODE_PATH_FIELD, 5 + len(utf8), 1, zlib.crc32(stored)) + utf8
    return info


def write_zip(path: Path, files: list[tuple[str, bytes]], epoch: int):
    temp = path.with_name(path.name + ".part")
    with zipfile.ZipFile(temp, "w") as z:
        for name, data in files:
            z.writestr(entry(name, epoch), data, compresslevel=9)
    os.replace(temp, path)


def contents(build: Path, v: tuple[int, int]) -> list[tuple[str, bytes]]:
    files = []
    for program in PROGRAMS:
        exe = build / program
        if not exe.is_file():
            raise SystemExit(f"{exe} is missing: build it first (scripts/package.sh does)")
        files.append((program, exe.read_bytes()))
    files.append((GUIDE_NAME, guide(v)))
    files.append((BQCTL_NAME, guide(v, BQCTL_SOURCE)))
    files.append((LICENSE_NAME, windows_text(LICENSE_SOURCE.read_text("utf-8"), str(LICENSE_SOURCE))))
    # Like the guide, for Notepad, with the names as the zip stores them.
    files.append((SUMS_NAME, windows_text(sum_lines(files), SUMS_NAME)))
    return files


def main(argv: list[str]) -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out", type=Path, required=True, help="folder for the zips")
    parser.add_argument("builds", nargs="+", metavar="ARCH=BUILD_DIR",
                        help=f"the Windows build folder of each of {', '.join(ARCHES)}")
    args = parser.parse_args(argv)
    builds = dict(b.split("=", 1) for b in args.builds if "=" in b)
    if sorted(builds) != sorted(ARCHES) or len(builds) != len(args.builds):
        parser.error(f"name one build folder for each of {', '.join(ARCHES)}")
    epoch_text = os.environ.get("SOURCE_DATE_EPOCH", "")
    if not epoch_text.isdigit():
        parser.error("SOURCE_DATE_EPOCH (the time for every entry, in seconds) is not set")

    v = version()
    args.out.mkdir(parents=True, exist_ok=True)
    zips = []
    for arch in ARCHES:
        path = args.out / zip_name(v, arch)
        write_zip(path, contents(Path(builds[arch]), v), int(epoch_text))
        zips.append((path.name, path.read_bytes()))
        print(path)
    # The sums of the downloads themselves, for the page they are offered on.
    (args.out / SUMS_NAME).write_text(sum_lines(zips), "ascii")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
