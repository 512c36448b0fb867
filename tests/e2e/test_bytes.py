"""The system's own code page conversion keeps a settings file's bytes: bqctl.exe (the
settings window's rules on the Win32 backend's files and code page) rewrites a file full
of bytes that are no character of code page 932, and every line but the one it changed
comes back byte for byte."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402

session: harness.WineSession


def setUpModule():
    global session
    session = harness.WineSession.shared()


class CodePageBytes(unittest.TestCase):
    def test_a_rewrite_keeps_bytes_the_code_page_lacks(self):
        folder = session.program_dir("bytes_kept", [harness.windows_exe("bqctl.exe")])
        lines = [
            b"TITLE = \x83e\x83X\x83g",          # テスト
            b"DEFLT = 1 0",
            b"C:\\\x81 odd\\\xff.txt",            # a lead byte with a blank after it; 0xFF alone
            b"C:\\\x85\x40pair\\x.txt",          # a pair inside the lead range that is no character
            b"C:\\\xee\x67\\\xfb\x84.txt",        # one character with two codes (see below)
            b"C:\\\x95\\\\x.exe -a",             # 表: a trail byte that looks like a backslash
            b"C:\\end\x82",                        # a lead byte at the very end of a line
        ]
        (folder / "Bramblequill.ini").write_bytes(b"".join(l + b"\r\n" for l in lines))
        done = session.start_inside(folder / "bqctl.exe", "autolaunch", "on", cwd=folder, wait=True)
        self.assertEqual(done["exit_code"], 0, done)
        expected = list(lines)
        expected[1] = b"DEFLT = 1 1"
        # 0xEE67 and 0xFB84 are one character to the system, and it writes that character
        # as 0xFB84: the name stays the same (the file system sees the same character),
        # only its byte code is the system's own.
        expected[4] = b"C:\\\xfb\x84\\\xfb\x84.txt"
        self.assertEqual((folder / "Bramblequill.ini").read_bytes(), b"".join(l + b"\r\n" for l in expected))


if __name__ == "__main__":
    unittest.main()
