"""A file server that stops answering, for the end-to-end tests: a read-only mirror of a
folder, mounted with FUSE, whose look-ups (getattr, open, readdir) of anything below its
root wait while a flag file exists, up to SECONDS each, and answer as soon as the flag goes.
While a second flag file (FAIL_FLAG) exists they fail at once with an I/O error (EIO), as
a share that is reconnecting, and answer normally once it goes. The root itself always
answers, so that Wine can still list its drives.

    /usr/bin/python3 hangfs.py SOURCE MOUNT FLAG SECONDS [FAIL_FLAG]

Runs in the foreground until unmounted (fusermount3 -u MOUNT). Needs Debian's fusepy."""

import errno
import os
import sys
import time

from fusepy import FUSE, FuseOSError, Operations


class HangingMirror(Operations):
    def __init__(self, source: str, flag: str, seconds: float, fail_flag: str | None):
        self.source = source
        self.flag = flag
        self.seconds = seconds
        self.fail_flag = fail_flag

    def _real(self, path: str) -> str:
        return os.path.join(self.source, path.lstrip("/"))

    def _hang(self, path: str):
        if path == "/":
            return
        if self.fail_flag and os.path.exists(self.fail_flag):
            raise FuseOSError(errno.EIO)
        end = time.monotonic() + self.seconds
        while os.path.exists(self.flag) and time.monotonic() < end:
            time.sleep(0.05)

    def getattr(self, path, fh=None):
        self._hang(path)
        try:
            st = os.lstat(self._real(path))
        except OSError as e:
            raise FuseOSError(e.errno)
        return {key: getattr(st, key) for key in ("st_atime", "st_ctime", "st_gid", "st_mode", "st_mtime",
                                                  "st_nlink", "st_size", "st_uid")}

    def readdir(self, path, fh):
        self._hang(path)
        return [".", "..", *os.listdir(self._real(path))]

    def open(self, path, flags):
        self._hang(path)
        if flags & (os.O_WRONLY | os.O_RDWR):
            raise FuseOSError(errno.EROFS)
        return os.open(self._real(path), os.O_RDONLY)

    def read(self, path, size, offset, fh):
        return os.pread(fh, size, offset)

    def release(self, path, fh):
        os.close(fh)
        return 0

    def statfs(self, path):
        st = os.statvfs(self.source)
        return {key: getattr(st, key) for key in ("f_bavail", "f_bfree", "f_blocks", "f_bsize", "f_favail",
                                                  "f_ffree", "f_files", "f_flag", "f_frsize", "f_namemax")}


def main():
    source, mount, flag, seconds = sys.argv[1:5]
    fail_flag = os.path.abspath(sys.argv[5]) if len(sys.argv) > 5 else None
    FUSE(HangingMirror(os.path.abspath(source), os.path.abspath(flag), float(seconds), fail_flag), mount,
         foreground=True, ro=True, attr_timeout=0, entry_timeout=0, negative_timeout=0)


if __name__ == "__main__":
    main()
