"""What the release zips hold, checked byte for byte: the entries and their order, the
names as a Japanese Windows reads them, the guide and the other texts as Notepad reads
them, the sums, and programs that carry the version and nothing of the machine that built
them. With BQ_REPRO_DIST_DIR naming the zips of a second build made elsewhere, they must
be the same bytes.

    BQ_DIST_DIR=dist python3 -m unittest -v tests/package/test_release_zips.py

scripts/check-package.sh runs it after building the release twice.
"""

from __future__ import annotations

import hashlib
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import unittest
import zipfile
import zlib
from pathlib import Path

SOURCE_DIR = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(SOURCE_DIR / "scripts"))
sys.path.insert(0, str(SOURCE_DIR / "tests" / "e2e"))
sys.path.insert(0, str(SOURCE_DIR / "tests" / "win9x"))
sys.path.insert(0, str(SOURCE_DIR / "tests"))
import check_imports  # noqa: E402
import package  # noqa: E402
import static_check  # noqa: E402
from peimage import PeImage  # noqa: E402

GUIDE = "はじめにお読みください.txt"
BQCTL_TEXT = "bqctl.txt"
ENTRIES = ["bramblequill.exe", "bqctl.exe", GUIDE, BQCTL_TEXT, "LICENSE.txt", "SHA256SUMS"]
BQCTL_SOURCE = SOURCE_DIR / "src" / "app" / "Bqctl.cpp"
# The guide's sections, in this order, before any other.
GUIDE_SECTIONS = ["概要", "動作環境", "インストール", "使い方", "バージョンアップ", "アンインストール",
                  "注意事項", "困ったとき", "詳細", "更新履歴", "著作権・免責"]
# One set of terms, in Microsoft's current style: the old short forms, and a word no guide
# of today writes.
OLD_TERMS = [r"フォルダ(?!ー)", r"ポインタ(?!ー)", r"ユーザ(?!ー)", r"メモリ(?!ー)", r"ドライバ(?!ー)",
             r"コンピュータ(?!ー)", r"出ます"]
BITS = {"win32": 32, "win64": 64}
UTF8_FLAG = 0x800

DIST = Path(os.environ.get("BQ_DIST_DIR", SOURCE_DIR / "dist"))
VERSION = package.version()


def zip_path(arch: str, dist: Path = DIST) -> Path:
    return dist / package.zip_name(VERSION, arch)


def members(path: Path) -> dict[str, bytes]:
    """The entries by name, decoded as a Japanese Windows decodes a name without the UTF-8 flag."""
    with zipfile.ZipFile(path, metadata_encoding="cp932") as z:
        return {i.filename: z.read(i) for i in z.infolist()}


def windows_text(test: unittest.TestCase, data: bytes, what: str) -> str:
    """The text of a file meant for Notepad: CP932, every line ended by CR LF."""
    text = data.decode("cp932")  # a byte that is no CP932 fails here
    test.assertTrue(text.endswith("\r\n"), f"{what}: the last line has no CR LF")
    test.assertNotIn("\n", text.replace("\r\n", ""), f"{what}: a line ends in LF alone")
    test.assertNotIn("\r", text.replace("\r\n", ""), f"{what}: a line ends in CR alone")
    return text.replace("\r\n", "\n")


class ReleaseZipTest(unittest.TestCase):
    def setUp(self):
        for arch in package.ARCHES:
            self.assertTrue(zip_path(arch).is_file(), f"{zip_path(arch)} is missing: run scripts/package.sh")

    def test_entries_names_and_times(self):
        epoch = os.environ.get("SOURCE_DATE_EPOCH")
        for arch in package.ARCHES:
            path = zip_path(arch)
            with self.subTest(arch=arch):
                with zipfile.ZipFile(path) as z:
                    infos = z.infolist()
                    self.assertIsNone(z.testzip())
                raw = {}
                for info in infos:
                    # Python gives a name without the UTF-8 flag as CP437; that is its raw bytes.
                    self.assertFalse(info.flag_bits & UTF8_FLAG, f"{info.filename}: UTF-8 flag set")
                    raw[info.filename.encode("cp437").decode("cp932")] = info
                self.assertEqual(list(raw), ENTRIES, "entries or their order")
                self.assertNotIn("Bramblequill.ini", raw)
                guide = raw[GUIDE]
                self.assertEqual(guide.filename.encode("cp437"), GUIDE.encode("cp932"))
                # The Info-ZIP Unicode Path field: version 1, the CRC of the stored name, UTF-8.
                tag, size, field_version, crc = struct.unpack_from("<HHBI", guide.extra)
                self.assertEqual((tag, size, field_version, crc),
                                 (0x7075, 5 + len(GUIDE.encode()), 1, zlib.crc32(GUIDE.encode("cp932"))))
                self.assertEqual(guide.extra[9:].decode("utf-8"), GUIDE)
                for name, info in raw.items():
                    self.assertEqual(info.extra != b"", not name.isascii(), f"{name}: extra field")
                    self.assertEqual((info.create_system, info.external_attr, info.compress_type),
                                     (0, 0x20, zipfile.ZIP_DEFLATED), name)
                self.assertEqual(len({i.date_time for i in infos}), 1, "entries of different times")
                if epoch:
                    self.assertEqual(infos[0].date_time[:5], time.gmtime(int(epoch))[:5])

    def test_the_zips_names_hold_no_dot_but_the_one_before_zip(self):
        # Explorer's "Extract All" proposes a folder of the zip's name; a "." there would cut
        # the menu name of every shortcut registered through a copy in that folder.
        for v, arch, name in [((8, 0), "win32", "bramblequill800-win32.zip"),
                              ((8, 0), "win64", "bramblequill800-win64.zip"),
                              ((8, 12), "win32", "bramblequill812-win32.zip"),
                              ((10, 5), "win64", "bramblequill1005-win64.zip")]:
            self.assertEqual(package.zip_name(v, arch), name)
        names = [zip_path(arch).name for arch in package.ARCHES]
        for name in names:
            self.assertRegex(name, r"^[^.]+\.zip$")
        self.assertEqual(len(set(names)), len(names))

    def test_no_file_names_an_address_that_does_not_exist(self):
        # example.org is reserved for examples: no contact or home page lives there.
        for arch in package.ARCHES:
            for name, data in members(zip_path(arch)).items():
                with self.subTest(arch=arch, entry=name):
                    for form in ("example.org".encode("ascii"), "example.org".encode("utf-16-le")):
                        self.assertNotIn(form, data.lower())

    def test_info_zip_unzip_gives_the_japanese_name(self):
        if not shutil.which("unzip"):
            self.skipTest("unzip is not installed")
        for arch in package.ARCHES:
            path = zip_path(arch)
            with self.subTest(arch=arch):
                listing = subprocess.run(["unzip", "-Z1", str(path)], capture_output=True, check=True, timeout=60)
                self.assertEqual(listing.stdout.decode("utf-8").splitlines(), ENTRIES)

    def test_programs_carry_the_version_and_nothing_of_the_build(self):
        # Every build folder lies below the source folder, the second build's copy too.
        here = str(SOURCE_DIR)
        for arch in package.ARCHES:
            with self.subTest(arch=arch), tempfile.TemporaryDirectory() as folder:
                files = members(zip_path(arch))
                for name in package.PROGRAMS:
                    exe = Path(folder) / name
                    exe.write_bytes(files[name])
                    # What Windows looks at before it starts a program, and the version.
                    self.assertEqual(static_check.check(exe, BITS[arch]), [], name)
                    self.assertEqual(PeImage.read(exe).time_stamp, 0, f"{name}: a time stamp")
                    for form in (here.encode(), here.encode("utf-16-le")):
                        self.assertNotIn(form, files[name], f"{name} holds the folder {here}")
                if arch == "win32":
                    # The 32-bit launcher is the one for Windows 95, 98 and Me too.
                    launcher = Path(folder) / "bramblequill.exe"
                    self.assertEqual(check_imports.check(launcher, check_imports.Reference.load()), [])

    def test_guide_licence_and_sums_are_texts_for_notepad(self):
        box = package.box_version(VERSION)
        for arch in package.ARCHES:
            path = zip_path(arch)
            with self.subTest(arch=arch):
                files = members(path)
                guide = windows_text(self, files[GUIDE], GUIDE)
                self.assertIn(f"バージョン {box}", guide.splitlines()[1])
                for other in package.ARCHES:
                    self.assertIn(zip_path(other).name, guide)
                headings = re.findall(r"^■ (.+)$", guide, re.M)
                self.assertEqual(headings[:len(GUIDE_SECTIONS)], GUIDE_SECTIONS)
                for topic in ("ドラッグ アンド ドロップ", "shell:startup", "ブロックの解除", "許可する", "すべて展開",
                              "ファイルの場所を開く", "Bramblequill.ini",
                              "Bramblequill.ini.*.new", BQCTL_TEXT, "ショートカット", "文字コードで表せない",
                              "MIT: 無保証、再配布自由"):
                    self.assertIn(topic, guide)
                self.assertNotRegex(guide, r"@[A-Z]+@")
                reference = windows_text(self, files[BQCTL_TEXT], BQCTL_TEXT)
                for what, text in ((GUIDE, guide), (BQCTL_TEXT, reference)):
                    for term in OLD_TERMS:
                        found = re.search(f".*{term}.*", text)
                        self.assertIsNone(found, f"{what}: {term} in {found and found.group()!r}")

                licence = windows_text(self, files["LICENSE.txt"], "LICENSE.txt")
                self.assertTrue(licence.startswith("MIT License\n\nCopyright (c) "))
                self.assertIn("The Bramblequill authors", licence.splitlines()[2])

                sums = windows_text(self, files["SHA256SUMS"], "SHA256SUMS")
                self.assertEqual(sums.splitlines(),
                                 [f"{hashlib.sha256(files[n]).hexdigest()}  {n}" for n in ENTRIES[:-1]])

    def test_bqctl_reference_names_every_command_and_option_of_the_program(self):
        # What the program's usage line offers, read from its source, is what the reference
        # explains: a command added or renamed there without a word here fails.
        usage = re.search(r'kUsage\[\] =((?:\s*"[^"]*")+);', BQCTL_SOURCE.read_text("utf-8"))
        self.assertIsNotNone(usage, f"{BQCTL_SOURCE}: no usage line")
        usage_text = "".join(re.findall(r'"([^"]*)"', usage.group(1)))
        commands = re.findall(r"(?:^|\| )([a-z]+)", usage_text.split("] ", 2)[-1])
        options = set(re.findall(r"--[a-z]+", usage_text))
        self.assertGreaterEqual(len(commands), 10, usage_text)
        for arch in package.ARCHES:
            with self.subTest(arch=arch):
                reference = windows_text(self, members(zip_path(arch))[BQCTL_TEXT], BQCTL_TEXT)
                for word in [f"bqctl {c}" for c in commands] + sorted(options) + ["--help", "-h", "bqctl help"]:
                    self.assertIn(word, reference)
                for status in range(4):
                    self.assertRegex(reference, rf"(?m)^  {status}  ", f"exit status {status}")

    def test_sums_of_the_downloads(self):
        lines = (DIST / "SHA256SUMS").read_text("ascii").splitlines()
        self.assertEqual(lines, [f"{hashlib.sha256(zip_path(a).read_bytes()).hexdigest()}  {zip_path(a).name}"
                                 for a in package.ARCHES])

    def test_a_second_build_elsewhere_gives_the_same_bytes(self):
        other = os.environ.get("BQ_REPRO_DIST_DIR")
        if not other:
            self.skipTest("BQ_REPRO_DIST_DIR names no second build")
        for arch in package.ARCHES:
            path = zip_path(arch)
            with self.subTest(arch=arch):
                again = zip_path(arch, Path(other))
                if path.read_bytes() == again.read_bytes():
                    continue
                mine, theirs = members(path), members(again)
                differ = [n for n in sorted(set(mine) | set(theirs)) if mine.get(n) != theirs.get(n)]
                self.fail(f"{path.name} differs from {again}: entries {differ or 'the same; the zip layout differs'}")


GUIDE_SOURCE = SOURCE_DIR / "doc" / "guide-ja.txt"
# A quoted text that is the program's own message: a status line ("登録失敗：…") or the words
# of a box, which end a sentence.
PROGRAM_MESSAGE = re.compile(r"^(?:〇〇|[^「」：]{2}(?:成功|失敗|中止)：)|[。！？]$|下さい")


def program_texts() -> str:
    """Every text the program's sources spell, adjacent literals joined and line breaks
    taken out, as a box shows a message on lines of its own."""
    texts = []
    for source in sorted((SOURCE_DIR / "src").rglob("*.cpp")):
        code = source.read_text("utf-8")
        for run in re.finditer(r'(?:u?"(?:[^"\\\n]|\\.)*"\s*)+', code):
            joined = "".join(re.findall(r'"((?:[^"\\\n]|\\.)*)"', run.group()))
            texts.append(joined.replace("\\r", "").replace("\\n", "\n").replace("\\\\", "\\"))
    return "\0".join(texts)


class GuideAgainstTheCodeTest(unittest.TestCase):
    """What the guide quotes of the program is what the program says, each message whole
    on one line (users search for it), and the guide's contact line is the version box's."""

    def setUp(self):
        self.guide = GUIDE_SOURCE.read_text("utf-8")
        self.code = program_texts()

    def test_no_quote_runs_over_a_line(self):
        for number, line in enumerate(self.guide.splitlines(), 1):
            self.assertEqual(line.count("「"), line.count("」"), f"line {number}: {line!r}")

    def test_every_quoted_message_is_the_programs(self):
        quoted = set(re.findall(r"「((?:[^「」]|「[^「」]*」)+)」", self.guide))
        # The list of status messages in 困ったとき gives them unquoted, one to a line.
        listed = re.findall(r"^  ((?:〇〇|\S{2})(?:成功|失敗|中止)：\S+?)(?:（[^）]*）)?$", self.guide, re.M)
        messages = sorted(m for m in quoted | set(listed) if PROGRAM_MESSAGE.search(m))
        self.assertGreaterEqual(len(messages), 12, messages)
        for message in messages:
            with self.subTest(message=message):
                # 〇〇 stands for any action and its outcome: the reason is the program's.
                words = message.partition("：")[1:] if message.startswith("〇〇") else (message,)
                self.assertTrue("".join(words) in self.code.replace("\n", ""), message)

    def test_the_contact_line_is_the_version_boxs(self):
        for word in ("著作権者：", "連絡先：", "ホームページ："):
            said = re.search(rf"{word}([^（\n\0]+)", self.code).group(1)
            self.assertTrue(re.search(rf"(?m)^{word}{re.escape(said)}$", self.guide),
                            f"the guide has no line {word}{said}, as the version box says")


class GuideSourceTest(unittest.TestCase):
    """The packager's refusals: a guide it cannot write for Notepad stops the release."""

    def test_text_that_cp932_cannot_hold_or_that_has_cr_is_refused(self):
        for text, why in [("笑顔😀\n", "has no place in CP932"), ("a\r\nb\n", "LF line ends")]:
            with self.subTest(text=text):
                with self.assertRaises(SystemExit) as caught:
                    package.windows_text(text, "guide")
                self.assertIn(why, str(caught.exception))

    def test_an_unknown_placeholder_is_refused(self):
        with tempfile.TemporaryDirectory() as folder:
            source = Path(folder) / "guide.txt"
            source.write_text("バージョン @VERSION@ @VERISON@\n", "utf-8")
            with self.assertRaises(SystemExit) as caught:
                package.guide((8, 0), source)
            self.assertIn("@VERISON@", str(caught.exception))


if __name__ == "__main__":
    unittest.main()
