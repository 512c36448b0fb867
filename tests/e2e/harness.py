"""End-to-end harness: runs the Windows build under Wine and drives it from outside.

One WineSession per test run (per Python process): its own Xvfb, a prefix of the build's
kind under build/e2e/wineprefix32 or wineprefix64 that is created once and reused, one
persistent wineserver, and bqdrive.exe to look at and work windows. Every wait is bounded.

The build is the folder BQ_WINDOWS_BUILD_DIR names (build/windows, the 32-bit product, by
default); a 64-bit build runs through Wine's 64-bit loader directly, since Debian's `wine`
starts the 32-bit one first and fails where the kernel runs no 32-bit programs
(tests/e2e/builds.py says which builds this machine runs).

The prefix is of the test programs' kind (bqdrive and the rest). The programs under test
(BQ_E2E_PROGRAM_DIR) may be 32-bit where the tools are 64-bit: they then start through
`wine` in a 64-bit prefix that also holds Wine's 32-bit side, and where the kernel runs no
32-bit programs that is qemu-user's emulation (scripts/emulate32.sh), at a fraction of the
speed: every process start of the session then may take `patience` times as long
(`first_window_timeout`). A drop's answers get three times their 10 s (`drag_timeout`):
the first drop is the emulated program's first run through OLE's and the shell's code,
which qemu translates as it first runs. Every other wait keeps its bound: a popup, a box
or a save that does not come within it is a fault, emulated or not, and fails in seconds.

    from harness import WineSession
    session = WineSession.shared()          # started once, stopped at exit
    folder = session.program_dir("my_test", ["mintray.exe"])
    prog = session.start(folder / "mintray.exe")
    win = session.wait_window(cls="MinTrayWindow", all=True, timeout=60)
"""

from __future__ import annotations

import atexit
import fcntl
import json
import os
import re
import select
import shutil
import signal
import subprocess
import sys
import time
from pathlib import Path
from typing import Callable, Iterable, Optional, Sequence

import builds

sys.path.insert(0, str(Path(__file__).resolve().parents[1]))
from peimage import PeError, PeImage  # noqa: E402



SOURCE_DIR = Path(__file__).resolve().parents[2]
BUILD_DIR = SOURCE_DIR / "build"
SCREEN = (1024, 768)

# Bump when the prefix needs different settings: an older prefix is then made anew.
PREFIX_SETTINGS_VERSION = "3"

# WM_* numbers the tests use often.
WM_NULL = 0x0000
WM_CLOSE = 0x0010
WM_GETTEXT = 0x000D
WM_GETTEXTLENGTH = 0x000E
WM_COMMAND = 0x0111
WM_MOUSEMOVE = 0x0200
WM_LBUTTONDOWN = 0x0201
WM_LBUTTONUP = 0x0202
WM_LBUTTONDBLCLK = 0x0203
WM_RBUTTONDOWN = 0x0204
WM_RBUTTONUP = 0x0205
WM_APP = 0x8000


class HarnessError(AssertionError):
    """A wait timed out or a tool failed; an AssertionError so unittest reports a failure."""


class SessionBroken(HarnessError):
    """The session can no longer be trusted (more driver runs lost than it allows): no
    wait takes it for "not yet", it ends the wait at once."""


# How many Wine homes a tree has: as many end-to-end files as this run at once.
WINE_HOMES = 2


def _take_wine_home():
    """Takes one of the tree's Wine homes for this process's life: build/e2e/, then
    build/e2e/slot1/, the first that no other process holds, waiting (at most 15 minutes)
    while all are held. A home holds a prefix, a wineserver, an Xvfb and the run folders,
    so tests in different homes run at the same time without meeting, and tests of one
    home one after another. BQ_E2E_HOME names a home of the caller's own instead (the
    emulated smoke, which runs beside the suite)."""
    root = BUILD_DIR / "e2e"
    own = os.environ.get("BQ_E2E_HOME")
    homes = [Path(own).resolve()] if own else [root / (f"slot{n}" if n else "") for n in range(WINE_HOMES)]
    deadline = time.monotonic() + 900
    while True:
        for home in homes:
            home.mkdir(parents=True, exist_ok=True)
            lock = open(home / "session.lock", "w")
            try:
                fcntl.flock(lock, fcntl.LOCK_EX | fcntl.LOCK_NB)
                return home, lock
            except BlockingIOError:
                lock.close()
        if time.monotonic() > deadline:
            raise HarnessError(f"every Wine home of {', '.join(map(str, homes))} was held for 15 minutes")
        time.sleep(1)


E2E_DIR, _home_lock = _take_wine_home()
RUN_DIR = E2E_DIR / "run"


def windows_build_dir() -> Path:
    env = os.environ.get("BQ_WINDOWS_BUILD_DIR")
    return Path(env).resolve() if env else BUILD_DIR / "windows"


def pe_bits(exe: os.PathLike | str) -> int:
    """32 for a PE32 (i386) program, 64 for a PE32+ (x86-64) one."""
    try:
        return PeImage.read(exe).bits
    except PeError as e:
        raise HarnessError(f"{exe} is no Windows program for x86 or x86-64: {e}") from None


def build_bits() -> int:
    """The kind of the build under test, read from its launcher."""
    return pe_bits(windows_exe("bramblequill.exe"))


def wine_loader(bits: int) -> str:
    """The command that starts a Windows program of that kind."""
    if bits == 64:
        return "/usr/lib/wine/wine64" if Path("/usr/lib/wine/wine64").exists() else "wine64"
    return "wine"


def tools_dir() -> Path:
    return windows_build_dir() / "tools"


def tool(name: str) -> Path:
    """A program built by tests/e2e/tools.cmake."""
    path = tools_dir() / name
    if not path.is_file():
        raise HarnessError(f"{path} is missing: build the Windows tree first "
                           "(cmake --preset windows && cmake --build build/windows)")
    return path


def program_dir() -> Optional[Path]:
    """The folder the programs under test come from instead of the build, when
    BQ_E2E_PROGRAM_DIR names one: an unpacked release, say. The harness's own tools
    still come from the build."""
    env = os.environ.get("BQ_E2E_PROGRAM_DIR")
    return Path(env).resolve() if env else None


def windows_exe(name: str) -> Path:
    """A program of the Windows build (or of the program folder), found by file name."""
    folder = program_dir()
    if folder is not None:
        if not (folder / name).is_file():
            raise HarnessError(f"{name} is not in BQ_E2E_PROGRAM_DIR ({folder})")
        return folder / name
    root = windows_build_dir()
    for path in sorted(root.rglob(name)):
        if "CMakeFiles" not in path.parts:
            return path
    raise HarnessError(f"{name} not found under {root}")


def screenshot_dir() -> Path:
    """screenshots/<bits>-bit/ in the Wine home this process holds: the folder of its
    screenshots, so that a file run on the other build or in the other home at the same
    time never writes the picture a test reads back."""
    return E2E_DIR / "screenshots" / f"{build_bits()}-bit"


def to_wine_path(path: os.PathLike | str) -> str:
    """A Linux path as Wine programs see it: inside drive_c of a prefix of this process's
    Wine home, on drive C: (as Wine names a program started from there); elsewhere on drive
    Z:, the Linux root."""
    resolved = Path(path).resolve()
    parts = resolved.parts
    for k in range(len(parts) - 1, 1, -1):
        if parts[k] == "drive_c" and parts[k - 1].startswith("wineprefix") and Path(*parts[:k - 1]) == E2E_DIR:
            return "C:\\" + "\\".join(parts[k + 1:])
    return "Z:" + str(resolved).replace("/", "\\")


def from_wine_path(path: str) -> Path:
    if len(path) >= 2 and path[1] == ":" and path[0] in "zZ":
        return Path(path[2:].replace("\\", "/") or "/")
    raise ValueError(f"not a Z: path: {path}")


def registry_section(file: Path, key: str) -> str:
    """The values of `key` ("Control Panel\\Desktop") in one of a prefix's registry files
    (user.reg, system.reg), as the file writes them; empty when the file or key is not
    there. The files are whole while no server of the prefix runs."""
    try:
        text = file.read_text(errors="replace")
    except OSError:
        return ""
    name = re.escape(key.replace("\\", "\\\\"))
    section = re.search(rf"^\[{name}\][^\n]*\n(.*?)(?=^\[|\Z)", text, re.M | re.S)
    return section.group(1) if section else ""


def prefix_dpi(prefix: Path) -> int:
    """The dots per inch a prefix's registry files tell Wine (LogPixels of the user's
    Control Panel\\Desktop; 96 where it is not set)."""
    value = re.search(r'^"LogPixels"=dword:([0-9a-fA-F]{8})$',
                      registry_section(prefix / "user.reg", "Control Panel\\Desktop"), re.M)
    return int(value.group(1), 16) if value else 96


# Set by an open session: saves the screen when a wait fails, so that a failure in CI
# comes with a picture of what was on the screen instead.
_failure_screenshot: Optional[Callable[[], Optional[Path]]] = None
# Failures inside a wait_for are expected while it polls; only its own timeout counts.
_polling = 0


def _screen_note() -> str:
    if _failure_screenshot is None or _polling:
        return ""
    try:
        path = _failure_screenshot()
    except Exception:  # a broken screen grab must not hide the real failure
        return ""
    return f" [screen: {path}]" if path else ""


def wait_for(condition: Callable[[], object], timeout: float, what: str, interval: float = 0.1):
    """Polls `condition` until it returns something true, and returns that; fails after `timeout` s.
    A HarnessError raised by the condition counts as "not yet", but SessionBroken ends the wait."""
    global _polling
    deadline = time.monotonic() + timeout
    last_error: Optional[BaseException] = None
    while True:
        _polling += 1
        try:
            result = condition()
            if result:
                return result
        except SessionBroken:
            raise
        except HarnessError as e:  # e.g. a driver call that found nothing yet
            last_error = e
        finally:
            _polling -= 1
        if time.monotonic() >= deadline:
            detail = f" (last error: {last_error})" if last_error else ""
            raise HarnessError(f"timed out after {timeout:g} s waiting for {what}{detail}{_screen_note()}")
        time.sleep(interval)


def wait_value(read: Callable[[], object], want: object, timeout: float, what: str, interval: float = 0.1):
    """Polls `read` until its value is `want` (or, when `want` is callable, until `want(value)`
    is true), and returns that value; on timeout the error says the value it read last."""
    seen: list = []

    def matches():
        value = read()
        seen[:] = [value]
        return (want(value) if callable(want) else value == want) or None

    try:
        wait_for(matches, timeout, what, interval)
    except SessionBroken:
        raise
    except HarnessError as e:
        last = f"; it last read {seen[0]!r}" if seen else "; it read nothing"
        raise HarnessError(f"{e}{last}") from None
    return seen[0]


def log_since(path: Path, start: int, chars: int) -> str:
    """The last `chars` characters a log got from offset `start` on; "" when there is none."""
    try:
        with open(path, "rb") as log:
            log.seek(start)
            return log.read().decode(errors="replace")[-chars:]
    except OSError:
        return ""


class Program:
    """A Windows program started under Wine from Linux (`wine prog.exe ...`)."""

    def __init__(self, session: "WineSession", exe: Path, popen: subprocess.Popen, known_pids: Optional[set[int]],
                 log: Path, log_start: int = 0):
        self.session = session
        self.exe = exe
        self.popen = popen
        self.log = log  # what Wine printed for it (its WINEDEBUG channels among it)
        self._log_start = log_start  # where its part of a shared log begins
        self._known_pids = known_pids
        self._pid: Optional[int] = None

    @property
    def pid(self) -> int:
        """The Windows pid (Wine's, not Linux's): the new process of this exe's name."""
        if self._pid is None:
            if self._known_pids is None:
                raise HarnessError(f"{self.exe.name} was started with find_pid=False: it has no pid")

            def new_pid():
                found = [p["pid"] for p in self.session.processes(self.exe.name)
                         if p["pid"] not in self._known_pids]
                if not found and not self.running():
                    # Not a HarnessError: wait_for would keep polling for a process that is gone.
                    raise ProcessLookupError(f"{self.exe.name} ended (status {self.popen.returncode}) "
                                             "before its pid was looked up; use start_inside"
                                             f"{self.wine_said()}")
                return found[0] if len(found) == 1 else None
            self._pid = wait_for(new_pid, self.session.first_window_timeout,
                                 f"the Windows pid of {self.exe.name}")
        return self._pid

    def running(self) -> bool:
        return self.popen.poll() is None

    def wine_said(self) -> str:
        """The end of what Wine printed for this start (Wine's own fatal errors come
        whatever WINEDEBUG says), for a failure's message; "" when it printed nothing."""
        said = log_since(self.log, self._log_start, 1500).strip()
        return f"; Wine printed: {said}" if said else ""

    def wait(self, timeout: float) -> int:
        """Waits for the program to end; returns its exit status. Only its low byte: Wine
        passes ExitProcess(n) on to Linux as n & 0xFF (`start_inside(wait=True)` sees all)."""
        try:
            return self.popen.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            raise HarnessError(f"{self.exe.name} still running after {timeout:g} s{_screen_note()}") from None

    def linux_exe(self) -> str:
        """The file the Linux process of this start runs: Wine's loader when the kernel runs
        the program itself, the emulator when binfmt_misc hands it to qemu-user."""
        try:
            return os.readlink(f"/proc/{self.popen.pid}/exe")
        except OSError as e:
            raise HarnessError(f"{self.exe.name}: its Linux process {self.popen.pid} cannot be read ({e})") from None

    def kill(self):
        if self.popen.poll() is None:
            self.popen.kill()
            try:
                self.popen.wait(timeout=10)
            except subprocess.TimeoutExpired:
                pass


class BackgroundDrive:
    """A bqdrive call running in the background (`WineSession.drive_background`)."""

    def __init__(self, out: Path, popen: subprocess.Popen, args: Sequence[object]):
        self.out = out
        self.popen = popen
        self.args = args

    def lines(self) -> list[dict]:
        """The complete lines it has written so far."""
        text = self.out.read_bytes().decode("utf-8", errors="replace") if self.out.exists() else ""
        return [json.loads(raw) for raw in text.split("\n")[:-1] if raw.strip()]

    def wait_line(self, key: str, timeout: float = 30) -> dict:
        """Waits for a line that holds `key` (e.g. "ready")."""
        return wait_for(lambda: next((l for l in self.lines() if key in l), None), timeout,
                        f"bqdrive {' '.join(map(str, self.args))} to print {key!r}")

    def result(self, timeout: float = 30) -> list[dict]:
        """Waits for it to end; all its lines."""
        try:
            self.popen.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            self.popen.kill()
            raise HarnessError(f"bqdrive {' '.join(map(str, self.args))} did not finish") from None
        lines = self.lines()
        self.out.unlink(missing_ok=True)
        return lines

    def stop(self):
        if self.popen.poll() is None:
            self.popen.kill()
            self.popen.wait(timeout=10)


def mounted(mount: Path) -> bool:
    """Whether a file system is mounted there, also a FUSE one whose server has gone (where
    every look-up fails, os.path.ismount too)."""
    where = os.path.abspath(mount).replace(" ", "\\040")
    with open("/proc/self/mounts") as mounts:
        return any(line.split()[1] == where for line in mounts)


def unmount_fuse(mount: Path, fusermount: str):
    """Unmounts a FUSE file system, lazily when something still holds it (a process that
    was killed); nothing when none is mounted there."""
    if mounted(mount):
        if subprocess.run([fusermount, "-u", str(mount)], check=False, stderr=subprocess.DEVNULL).returncode != 0:
            subprocess.run([fusermount, "-uz", str(mount)], check=False)


class FatStick:
    """A USB stick's file system: an image formatted FAT32 (mkfs.vfat), mounted at `mount`
    through fusefat, a FAT driver outside the kernel (a kernel may have none). Its files
    live in the image as FAT keeps them, so a replacing move is FAT's own: the old name
    goes, then the new file is renamed. `close()` unmounts it; safe to call twice."""

    FUSERMOUNT = "fusermount"  # fusefat is a FUSE 2 program

    def __init__(self, image: Path, mount: Path, megabytes: int = 64):
        self.image, self.mount = image, mount
        unmount_fuse(mount, self.FUSERMOUNT)  # left by a run that was killed
        image.parent.mkdir(parents=True, exist_ok=True)
        image.unlink(missing_ok=True)
        with open(image, "wb") as f:
            f.truncate(megabytes * 1024 * 1024)
        subprocess.run(["mkfs.vfat", "-F", "32", "-n", "STICK", str(image)], check=True, capture_output=True)
        mount.mkdir(parents=True, exist_ok=True)
        made = subprocess.run(["fusefat", "-o", "rw+", str(image), str(mount)], capture_output=True, text=True)
        if made.returncode != 0 or not mounted(mount):
            raise HarnessError(f"fusefat did not mount {image} at {mount}: {made.stdout}{made.stderr}")

    def close(self):
        unmount_fuse(self.mount, self.FUSERMOUNT)


class HangingShare:
    """A folder mirrored read-only through FUSE at `mount` (tools/hangfs.py, under Debian's
    Python, which has fusepy): while `hang(True)` holds, every look-up below its root waits
    up to `seconds`, as a file server that does not answer; `hang(False)` lets every waiting
    look-up answer at once. While `fail(True)` holds, every look-up below its root fails at
    once with an I/O error (EIO), as a share that is reconnecting; `fail(False)` lets them
    answer again. `close()` lets them go, unmounts (lazily if something still holds the
    mount) and ends the server; it is safe to call twice."""

    PYTHON = "/usr/bin/python3"
    FUSERMOUNT = "fusermount3"

    def __init__(self, source: Path, mount: Path, seconds: float):
        self.source, self.mount = source, mount
        self.flag = mount.parent / f"{mount.name}.hang"
        self.flag.unlink(missing_ok=True)
        self.fail_flag = mount.parent / f"{mount.name}.fail"
        self.fail_flag.unlink(missing_ok=True)
        self.unmount(mount)
        mount.mkdir(parents=True, exist_ok=True)
        self.log = mount.parent / f"{mount.name}.log"
        with open(self.log, "wb") as log:
            self.server = subprocess.Popen(
                [self.PYTHON, str(Path(__file__).parent / "tools" / "hangfs.py"), str(source), str(mount),
                 str(self.flag), str(seconds), str(self.fail_flag)], stdout=log, stderr=subprocess.STDOUT)
        try:
            wait_for(lambda: self.server.poll() is not None or os.path.ismount(mount), 15,
                     f"the FUSE mirror at {mount}")
            if not os.path.ismount(mount):
                raise HarnessError(f"the FUSE mirror at {mount} did not mount: {self.log.read_text()[-2000:]}")
        except BaseException:
            self.close()
            raise

    def hang(self, on: bool):
        if on:
            self.flag.touch()
        else:
            self.flag.unlink(missing_ok=True)

    def fail(self, on: bool):
        if on:
            self.fail_flag.touch()
        else:
            self.fail_flag.unlink(missing_ok=True)

    @classmethod
    def unmount(cls, mount: Path):
        unmount_fuse(mount, cls.FUSERMOUNT)

    def close(self):
        self.hang(False)
        self.fail(False)
        self.unmount(self.mount)
        try:
            self.server.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.server.kill()
            self.server.wait(timeout=10)


class NetworkDrives:
    """Drive letters of a session's prefix declared "network", all under `root`, which is
    made afresh: each letter of `answering` shows the folder `folder(letter)` as it is; each
    of `hanging` shows the same kind of folder through a HangingShare mounted beside it
    (`hanging[letter]`), whose look-ups wait up to `seconds` while it is told to hang. Put
    the files in `folder(letter)`: a mirror shows at once what its folder holds.

    Wine reads the drives' types when its server starts, so making the letters and taking
    them away restart the session's server (its programs end with it). Whatever a killed
    run left under the same letters and root goes first. `close()` lets every waiting
    look-up answer, takes the letters away, unmounts and starts the server again; the
    constructor does so itself when it fails, and a second call does no harm."""

    def __init__(self, session: "WineSession", root: Path, answering: Iterable[str] = (),
                 hanging: Iterable[str] = (), seconds: float = 60):
        self.session, self.root = session, root
        self.answering, hanging = list(answering), list(hanging)
        self.letters = self.answering + hanging
        self.hanging: dict[str, HangingShare] = {}
        self._open = True
        session.drop_drive_letters(self.letters)
        for letter in hanging:
            HangingShare.unmount(self._mount(letter))
        if root.exists():
            shutil.rmtree(root)
        try:
            for letter in self.letters:
                self.folder(letter).mkdir(parents=True)
            for letter in self.answering:
                session.add_drive_letter(letter, self.folder(letter), "network")
            for letter in hanging:
                self.hanging[letter] = HangingShare(self.folder(letter), self._mount(letter), seconds)
                session.add_drive_letter(letter, self._mount(letter), "network")
            session.end_server()
            session.start_server()
        except BaseException:
            self.close()
            raise

    def folder(self, letter: str) -> Path:
        """The folder whose files drive `letter` shows."""
        return self.root / (f"{letter}-files" if letter not in self.answering else letter)

    def _mount(self, letter: str) -> Path:
        return self.root / letter

    def close(self):
        if not self._open:
            return
        self._open = False
        for share in self.hanging.values():
            share.hang(False)  # whatever still waits on a share answers now
        # The server and its programs end before a share is unmounted.
        self.session.drop_drive_letters(self.letters)
        for share in self.hanging.values():
            share.close()
        self.session.start_server()


class WineSession:
    """Xvfb + prefix + wineserver for one test run. Use `WineSession.shared()` from tests."""

    _shared: Optional["WineSession"] = None

    def __init__(self, prefix: Optional[Path] = None, verbose: bool = False):
        # The prefix and the loader of the tools are of the tools' kind; the programs
        # under test are of that kind too, or 32-bit beside 64-bit tools.
        self.program_bits = build_bits()
        self.bits = pe_bits(tool("bqdrive.exe"))
        if self.program_bits != self.bits and (self.program_bits, self.bits) != (32, 64):
            raise HarnessError(f"the programs in BQ_E2E_PROGRAM_DIR are {self.program_bits}-bit and the tools "
                               f"of {windows_build_dir()} {self.bits}-bit: name a build of the same kind "
                               "or a 64-bit one")
        self.loader = wine_loader(self.bits)
        self.mixed = self.program_bits != self.bits
        self.emulated = self.program_bits == 32 and not builds.kernel_runs_32bit()
        if self.emulated and not builds.loader_starts():
            raise HarnessError("this machine runs no 32-bit programs and no emulator for them is registered: "
                               "run the command under scripts/emulate32.sh")
        # Every process start of an emulated program costs about a minute of emulated
        # CPU, several on a busy machine. Only starts are stretched: a hung emulated
        # launcher must fail the smoke within minutes, not hold the test command for hours.
        self.patience = 20.0 if self.emulated else 1.0
        default_prefix = "wineprefix64-wow" if self.mixed else f"wineprefix{self.bits}"
        self.prefix = prefix or E2E_DIR / default_prefix
        self.verbose = verbose
        self.display: Optional[str] = None
        # The bound of a wait that spans a process start (the start's first window, its pid).
        self.first_window_timeout = 60.0 * self.patience
        # The bound of each of a drag's steps that waits on the program under test's answer.
        self.drag_timeout = 30.0 if self.emulated else 10.0
        self._xvfb: Optional[subprocess.Popen] = None
        self._programs: list[Program] = []
        self._drive_count = 0
        self.reruns = 0  # driver runs Wine lost and that were made again
        self._traced = 0  # programs started with a WINEDEBUG of their own
        self._failure_shots = 0
        self._started = False

    # --- life cycle ------------------------------------------------------------------

    @classmethod
    def shared(cls) -> "WineSession":
        if cls._shared is None:
            session = cls(verbose=bool(os.environ.get("BQ_E2E_VERBOSE")))
            session.open()
            atexit.register(session.close)
            # A polite stop (Ctrl-C is already an exception) still tears the session down.
            signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
            cls._shared = session
        return cls._shared

    def open(self):
        if self._started:
            return
        for needed in (self.loader, "wineserver", "Xvfb", "import"):
            if not shutil.which(needed):
                raise HarnessError(f"{needed} is not installed (scripts/install-deps.sh installs it)")
        programs = f"programs of {program_dir()}, tools of " if program_dir() else ""
        how = " (emulated)" if self.emulated else ""
        self._log(f"{self.program_bits}-bit programs{how}: {programs}{windows_build_dir()}, tools through {self.loader}")
        # The home (E2E_DIR) is this process's alone since the harness was imported.
        self._log(f"Wine home {E2E_DIR}")
        self._started = True
        try:
            self._end_leftovers()
            self._start_xvfb()
            self._ensure_prefix()
            # A run killed at another display scale left it in the prefix: every session
            # starts at 96 DPI. Wine reads the value when its server starts, so it is set
            # before the server of this session does.
            if prefix_dpi(self.prefix) != 96:
                self._set_logpixels(96)
                self._run_quiet(["wineserver", "-w"], timeout=120)
            # A persistent server: each driver call would otherwise start and stop one.
            self._run_quiet(["wineserver", "-p"], timeout=30)
            # A run that was killed while it told the launcher it ran on another Windows
            # left that in the prefix; every other test expects the prefix's own.
            if "AppDefaults\\\\bramblequill.exe" in (self.prefix / "user.reg").read_text(errors="replace"):
                self.app_version("bramblequill.exe", None)
            self._warm_up()
            global _failure_screenshot
            _failure_screenshot = self._failure_screenshot
        except BaseException:
            self.close()
            raise

    def close(self):
        if not self._started:
            return
        self._started = False
        global _failure_screenshot
        if _failure_screenshot == self._failure_screenshot:
            _failure_screenshot = None
        for prog in self._programs:
            prog.kill()
        self._programs.clear()
        if self.prefix.exists():
            for cmd in (["wineserver", "-k"], ["wineserver", "-w"]):
                try:
                    subprocess.run(cmd, env=self.env(), timeout=30, stdin=subprocess.DEVNULL,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                except subprocess.TimeoutExpired:
                    pass
        if self._xvfb is not None:
            self._xvfb.terminate()
            try:
                self._xvfb.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self._xvfb.kill()
                self._xvfb.wait(timeout=10)
            self._xvfb = None
            (E2E_DIR / "xvfb.pid").unlink(missing_ok=True)

    def env(self, **extra: str) -> dict[str, str]:
        env = {k: v for k, v in os.environ.items() if not k.startswith(("WINE", "LC_", "DISPLAY", "LANG"))}
        env.update({
            "WINEPREFIX": str(self.prefix),
            "WINEARCH": "win32" if self.bits == 32 else "win64",
            "WINEDEBUG": os.environ.get("BQ_E2E_WINEDEBUG", "-all"),
            # No Mono/Gecko install prompts; no menu entries written into the user's home.
            "WINEDLLOVERRIDES": "mscoree,mshtml=;winemenubuilder.exe=d",
            "LANG": "ja_JP.UTF-8",
            "LC_ALL": "ja_JP.UTF-8",
        })
        if self.display:
            env["DISPLAY"] = self.display
        env.update(extra)
        return env

    def _log(self, msg: str):
        if self.verbose:
            print(f"[e2e] {msg}", flush=True)

    def _end_leftovers(self):
        """Ends what a killed earlier session left (a test timeout kills Python outright):
        its Xvfb, known by the pid it wrote, and the prefix's wineserver with its programs."""
        pid_file = E2E_DIR / "xvfb.pid"
        if pid_file.exists():
            try:
                pid = int(pid_file.read_text())
                cmdline = Path(f"/proc/{pid}/cmdline").read_bytes()
                if b"Xvfb" in cmdline and b"-displayfd" in cmdline:
                    os.kill(pid, 15)
            except (ValueError, OSError):
                pass
            pid_file.unlink(missing_ok=True)
        if self.prefix.exists():
            subprocess.run(["wineserver", "-k"], env=self.env(), timeout=60, stdin=subprocess.DEVNULL,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def _start_xvfb(self):
        # -displayfd: Xvfb picks a free display itself and tells us which once it is ready.
        read_fd, write_fd = os.pipe()
        self._xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", f"{SCREEN[0]}x{SCREEN[1]}x24",
             "-nolisten", "tcp", "-noreset"],
            pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
            start_new_session=True)
        os.close(write_fd)
        data = b""
        deadline = time.monotonic() + 30
        try:
            while not data.endswith(b"\n"):
                remaining = deadline - time.monotonic()
                if remaining <= 0 or self._xvfb.poll() is not None:
                    raise HarnessError("Xvfb did not start")
                ready, _, _ = select.select([read_fd], [], [], remaining)
                if ready:
                    chunk = os.read(read_fd, 64)
                    if not chunk:
                        raise HarnessError("Xvfb did not report its display")
                    data += chunk
        finally:
            os.close(read_fd)
        self.display = ":" + data.decode().strip()
        (E2E_DIR / "xvfb.pid").write_text(str(self._xvfb.pid))
        self._log(f"Xvfb on {self.display}")

    def _prefix_stamp(self) -> str:
        # `wine --version` only prints; it starts no Wine processes that could keep the pipe.
        version = subprocess.run([self.loader, "--version"], capture_output=True, text=True,
                                 env=self.env(), timeout=30).stdout.strip()
        kind = f"{self.bits}-bit" + (" with 32-bit programs" if self.mixed else "")
        return f"{version} {kind} settings={PREFIX_SETTINGS_VERSION} desktop={SCREEN[0]}x{SCREEN[1]}\n"

    def _ensure_prefix(self):
        stamp_file = self.prefix / ".bq-prefix"
        stamp = self._prefix_stamp()
        if (stamp_file.is_file() and stamp_file.read_text() == stamp
                and (self.prefix / "system.reg").is_file()
                and (self.prefix / "drive_c" / "windows" / "system32").is_dir()):
            self._log(f"reusing {self.prefix}")
            return
        self._log(f"creating {self.prefix} (takes about half a minute; emulated, several minutes)")
        if self.prefix.exists():
            subprocess.run(["wineserver", "-k"], env=self.env(), timeout=60, stdin=subprocess.DEVNULL,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            shutil.rmtree(self.prefix)
        self.prefix.parent.mkdir(parents=True, exist_ok=True)
        # With 32-bit programs beside the tools, the prefix is made by the 32-bit wineboot,
        # slow as it is under the emulator: one made by the 64-bit wineboot (which starts
        # the 32-bit setup too, where a 32-bit program starts) left the emulated launcher's
        # second drop of a session hanging in DoDragDrop.
        self._run_quiet([wine_loader(32) if self.mixed else self.loader, "wineboot", "-i"],
                        timeout=300 * self.patience)
        # One shared desktop: every process sees every other's windows, sized like the screen.
        self._run_quiet([self.loader, "reg", "add", r"HKCU\Software\Wine\Explorer",
                         "/v", "Desktop", "/d", "Default", "/f"], timeout=120)
        self._run_quiet([self.loader, "reg", "add", r"HKCU\Software\Wine\Explorer\Desktops",
                         "/v", "Default", "/d", f"{SCREEN[0]}x{SCREEN[1]}", "/f"], timeout=120)
        # A text file opens in Notepad, as on Windows. Wine leaves the .txt mapping to
        # winemenubuilder, which this prefix does without (it writes into the user's home).
        self._run_quiet([self.loader, "reg", "add", r"HKLM\Software\Classes\.txt",
                         "/ve", "/d", "txtfile", "/f"], timeout=120)
        # A program's own icon is what the shell shows for it, as on Windows: without the
        # class of .exe files every program gets a document's icon.
        self._run_quiet([self.loader, "reg", "add", r"HKLM\Software\Classes\.exe",
                         "/ve", "/d", "exefile", "/f"], timeout=120)
        # The registry reaches the files only when the server ends; with 32-bit programs,
        # after the 32-bit side's setup too, which may go on after wineboot has returned.
        self._run_quiet(["wineserver", "-w"], timeout=300 * self.patience)
        if self.mixed and "Wow6432Node\\\\CLSID" not in (self.prefix / "system.reg").read_text(errors="replace"):
            raise HarnessError(f"{self.prefix} has no 32-bit COM classes: the 32-bit side's setup did not run")
        stamp_file.write_text(stamp)

    def _run_quiet(self, cmd: Sequence[str], timeout: float):
        # Output goes to a log file, never a pipe: Wine's helper processes started by the
        # command inherit it and would hold a pipe open after the command has ended.
        log_path = E2E_DIR / "wine.log"
        with open(log_path, "ab") as log:
            start = log.tell()
            result = subprocess.run(cmd, env=self.env(), stdin=subprocess.DEVNULL, stdout=log, stderr=log,
                                    timeout=timeout)
        if result.returncode != 0:
            raise HarnessError(f"{' '.join(cmd)} failed ({result.returncode}): {log_since(log_path, start, 2000)}")

    def _warm_up(self):
        # The first program after the server starts brings up the desktop and services;
        # pay that once here with a generous bound instead of in the first test's wait.
        acp = self.drive1("codepage", timeout=self.first_window_timeout)
        if acp.get("acp") != 932:
            raise HarnessError(f"Wine runs with code page {acp.get('acp')}, not 932: "
                               "is the ja_JP.UTF-8 locale generated?")

    def app_version(self, exe_name: str, version: Optional[str]):
        """Tells Wine which Windows to report to programs of that file name, as the Version
        value of HKCU\\Software\\Wine\\AppDefaults\\<exe_name> ("win98", ...); None takes the
        setting away. Programs started afterwards see it."""
        key = rf"HKCU\Software\Wine\AppDefaults\{exe_name}"
        if version:
            self._run_quiet([self.loader, "reg", "add", key, "/v", "Version", "/d", version, "/f"], timeout=120)
        else:
            self._run_quiet([self.loader, "reg", "delete", key, "/f"], timeout=120)

    def reg_add(self, key: str, name: str, data: str):
        """Sets a string value in the prefix's registry ("" names the key's default value);
        programs started afterwards see it."""
        value = ["/ve"] if name == "" else ["/v", name]
        self._run_quiet([self.loader, "reg", "add", key, *value, "/d", data, "/f"], timeout=120)

    def reg_dword(self, key: str, name: str, value: Optional[int]):
        """Sets a DWORD value in the prefix's registry, or with None takes it away (a value
        that is not there stays so); running programs see it at their next read."""
        if value is None:
            subprocess.run([self.loader, "reg", "delete", key, "/v", name, "/f"], env=self.env(),
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=120)
        else:
            self._run_quiet([self.loader, "reg", "add", key, "/v", name, "/t", "REG_DWORD", "/d", str(value), "/f"],
                            timeout=120)

    def _set_logpixels(self, dpi: int):
        self._run_quiet([self.loader, "reg", "add", r"HKCU\Control Panel\Desktop", "/v", "LogPixels",
                         "/t", "REG_DWORD", "/d", str(dpi), "/f"], timeout=120)

    def set_dpi(self, dpi: int):
        """Makes Wine tell every program started from now on `dpi` dots per inch, as the
        display scale of a Windows machine does (96 = 100 %): the value LogPixels, read
        when the server starts, so the server is restarted and the desktop brought up again."""
        for prog in self._programs:
            prog.kill()
        self._programs.clear()
        self._set_logpixels(dpi)
        self.end_server()
        self.start_server()
        screen = self.drive1("screen")
        if (screen["dpi_x"], screen["dpi_y"]) != (dpi, dpi):
            raise HarnessError(f"Wine reports {screen['dpi_x']} x {screen['dpi_y']} DPI, not {dpi}")

    # --- the server and drive letters ------------------------------------------------

    DRIVES_KEY = r"HKLM\Software\Wine\Drives"

    def end_server(self):
        """Ends the prefix's wineserver and every program in it, and waits for its end: the
        registry is then whole in the prefix's files."""
        for cmd in (["wineserver", "-k"], ["wineserver", "-w"]):
            subprocess.run(cmd, env=self.env(), timeout=120, stdin=subprocess.DEVNULL,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def start_server(self):
        """Starts the persistent wineserver again and brings up the desktop. Wine reads the
        drives' types (and LogPixels) when its server starts."""
        self._run_quiet(["wineserver", "-p"], timeout=30)
        self._warm_up()

    def dosdevice(self, letter: str) -> Path:
        """Where the prefix keeps drive `letter` ("m"): a link to the drive's folder."""
        return self.prefix / "dosdevices" / f"{letter}:"

    def declared_drives(self) -> set[str]:
        """The letters ("m:") that have a type under the Drives key, as the prefix's
        registry file holds them (whole once the server has ended)."""
        section = registry_section(self.prefix / "system.reg", r"Software\Wine\Drives")
        return {m.lower() for m in re.findall(r'^"([A-Za-z]:)"=', section, re.M)}

    def drop_drive_letters(self, letters: Iterable[str]):
        """Takes these drive letters and their declared types out of the prefix, whatever
        stands there: a test's own letters, or what a killed run of it left. Ends the server
        (it holds the registry), which stays ended."""
        letters = list(letters)
        self.end_server()
        for letter in letters:
            device = self.dosdevice(letter)
            if device.is_symlink() or device.is_file():
                device.unlink()
            elif device.exists():
                shutil.rmtree(device)
        for value in sorted(self.declared_drives() & {f"{letter}:" for letter in letters}):
            self._run_quiet([self.loader, "reg", "delete", self.DRIVES_KEY, "/v", value, "/f"], timeout=120)
        self.end_server()

    def add_drive_letter(self, letter: str, folder: Path, kind: Optional[str] = None):
        """Makes `folder` drive `letter`, of the type `kind` ("floppy": removable, "network":
        remote; none: a fixed drive). A type counts once the server is started again."""
        self.dosdevice(letter).symlink_to(folder)
        if kind:
            self._run_quiet([self.loader, "reg", "add", self.DRIVES_KEY, "/v", f"{letter}:", "/d", kind, "/f"],
                            timeout=120)

    # --- programs and folders --------------------------------------------------------

    def program_dir(self, test_name: str, exes: Iterable[os.PathLike | str] = (), drive_c: bool = False) -> Path:
        """A fresh folder build/e2e/run/<test_name>/ holding copies of the given programs
        (names of tools, or paths). `drive_c`: the folder is C:\\bq-run\\<test_name> of the
        prefix instead, a path the test controls whole: no "." of wherever this tree was
        cloned stands in it, which a menu name would end at."""
        folder = (self.prefix / "drive_c" / "bq-run" if drive_c else RUN_DIR) / test_name
        if folder.exists():
            shutil.rmtree(folder)
        folder.mkdir(parents=True)
        for exe in exes:
            src = Path(exe)
            if not src.is_absolute():
                src = tool(str(exe))
            shutil.copy2(src, folder / src.name)
        return folder

    def start(self, exe: os.PathLike | str, *args: str, cwd: Optional[os.PathLike | str] = None,
              wine_debug: Optional[str] = None, dll_overrides: str = "", find_pid: bool = True) -> Program:
        """Starts a Windows program under Wine without waiting for it. `wine_debug` sets
        WINEDEBUG for this program alone; its output then goes to a fresh log of its own
        (`Program.log`) instead of the log that every start of the exe shares.
        `dll_overrides` adds to WINEDLLOVERRIDES for this program (and what it starts):
        "comctl32=n,b" makes Wine look for that library as Windows does, in the program's
        folder first. Its Windows pid (`Program.pid`) is told apart from the pids of the
        same name that ran before, which asks Wine first: `find_pid=False` starts it at
        once, without a pid."""
        exe = Path(exe)
        known = {p["pid"] for p in self.processes(exe.name)} if find_pid else None
        if wine_debug is None:
            log_path, env = E2E_DIR / f"{exe.stem}.wine.log", self.env()
        else:
            self._traced += 1
            log_path = E2E_DIR / f"{exe.stem}.{os.getpid()}-{self._traced}.trace.log"
            log_path.unlink(missing_ok=True)
            env = self.env(WINEDEBUG=wine_debug)
        if dll_overrides:
            env["WINEDLLOVERRIDES"] += ";" + dll_overrides
        log = open(log_path, "ab")
        log_start = log.tell()
        popen = subprocess.Popen([wine_loader(pe_bits(exe)), str(exe), *args], env=env,
                                 cwd=str(cwd or exe.parent), stdin=subprocess.DEVNULL,
                                 stdout=log, stderr=log)
        log.close()
        prog = Program(self, exe, popen, known, log_path, log_start)
        self._programs.append(prog)
        return prog

    # The emulator that scripts/emulate32.sh registers for 32-bit programs.
    EMULATOR = "qemu-i386-static"

    def check_emulated(self, prog: Program):
        """Where the session says the programs under test are emulated, fails unless this
        32-bit one, still running, runs through qemu-user: a run that claims emulation must
        not pass on a kernel that ran the program itself."""
        if not self.emulated or pe_bits(prog.exe) != 32:
            return
        exe = prog.linux_exe()
        if Path(exe).name != self.EMULATOR:
            raise HarnessError(f"{prog.exe.name} was to run under {self.EMULATOR} but its Linux process "
                               f"{prog.popen.pid} runs {exe}: the kernel ran it itself")
        print(f"[e2e] {prog.exe.name} runs through {exe} (/proc/{prog.popen.pid}/exe)", file=sys.stderr, flush=True)

    # --- the driver ------------------------------------------------------------------

    # Commands that only look: asking again cannot change what the test sees.
    _QUERIES = frozenset({"text", "children", "list-items", "screen", "pid-alive", "processes",
                          "image-path", "codepage", "tray-icon", "key-state", "tooltips",
                          "error-mode", "text-extents", "msgbox", "window-icon"})
    # Options that make a looking command act.
    _ACTING_OPTIONS = {"tray-icon": "--delete"}
    # Runs of the driver that Wine lost and that were made again. One now and then is
    # Wine; more than this many in one session is a fault of the harness or of the
    # machine, and the session fails rather than hide it.
    MAX_RERUNS = 3

    @classmethod
    def only_looks(cls, args: Sequence[object]) -> bool:
        """Whether a driver command only looks, so that running it again is harmless."""
        words = [str(a) for a in args]
        if not words or words[0] not in cls._QUERIES:
            return False
        return cls._ACTING_OPTIONS.get(words[0]) not in words[1:]

    @classmethod
    def may_run_again(cls, args: Sequence[object], returncode: int, lines: list[dict], began: bool) -> bool:
        """Whether a driver run that ended so is run again: it ended without a word, not
        even its own error line, so Wine lost the process. Before its first step (the
        answer file not yet made) nothing was done, and any command is run again; after it
        only a command that looks, as anything that acts may have acted in part."""
        return returncode != 0 and not lines and (not began or cls.only_looks(args))

    def drive(self, *args: object, timeout: float = 30, check: bool = True) -> list[dict]:
        """Runs `bqdrive.exe ARGS` inside Wine; returns its JSON lines. With check, a
        non-zero exit raises HarnessError carrying the driver's error message."""
        lines, returncode, stderr, began = self._drive_once(args, timeout)
        if self.may_run_again(args, returncode, lines, began):
            self.reruns += 1
            what = (f"bqdrive {' '.join(map(str, args))} ended with {returncode} and no answer"
                    f" ({'after' if began else 'before'} its first step; {stderr or 'nothing on stderr'})")
            if self.reruns > self.MAX_RERUNS:
                raise SessionBroken(f"{what}, and {self.reruns - 1} runs of the driver were lost before it in this"
                                   f" session (at most {self.MAX_RERUNS} are run again){_screen_note()}")
            # Said whether or not the session is verbose: a rerun is worth knowing of.
            print(f"[e2e] {what}; running it again ({self.reruns} of at most {self.MAX_RERUNS})",
                  file=sys.stderr, flush=True)
            lines, returncode, stderr, began = self._drive_once(args, timeout)
        if check and returncode != 0:
            err = next((l["error"] for l in lines if "error" in l), None)
            if err is None:
                err = f"exit status {returncode} without a word, {'after' if began else 'before'} its first step"
            said = f" (Wine said: {stderr})" if stderr else ""
            raise HarnessError(f"bqdrive {' '.join(map(str, args))}: {err}{said}{_screen_note()}")
        return lines

    def _drive_once(self, args: Sequence[object], timeout: float) -> tuple[list[dict], int, str, bool]:
        """One run of bqdrive: its JSON lines, its exit status, the last lines it wrote to
        stderr (also kept in bqdrive.wine.log), and whether it began: its first step makes
        the answer file."""
        # The answer comes through a file, not a pipe: Wine's helper processes (services,
        # the desktop's explorer) started by a call inherit its stdout and would keep a
        # pipe open long after bqdrive has ended.
        self._drive_count += 1
        out = E2E_DIR / "drive" / f"{os.getpid()}-{self._drive_count}.jsonl"
        err_file = out.with_suffix(".err")
        out.parent.mkdir(parents=True, exist_ok=True)
        out.unlink(missing_ok=True)
        cmd = [self.loader, str(tool("bqdrive.exe")), "--out", to_wine_path(out), *[str(a) for a in args]]
        # Wine's own diagnostics of the user's setup (a display it cannot open, say) are
        # the words a driver that ends without an answer leaves.
        env = self.env() if "BQ_E2E_WINEDEBUG" in os.environ else self.env(WINEDEBUG="-all,err+winediag")
        try:
            with open(err_file, "wb") as log:
                try:
                    result = subprocess.run(cmd, env=env, stdin=subprocess.DEVNULL, stdout=log,
                                            stderr=log, timeout=timeout + 30)
                except subprocess.TimeoutExpired:
                    raise HarnessError(f"bqdrive {' '.join(map(str, args))} did not finish") from None
        finally:
            said = err_file.read_bytes() if err_file.exists() else b""
            err_file.unlink(missing_ok=True)
            if said:
                with open(E2E_DIR / "bqdrive.wine.log", "ab") as log:
                    log.write(said)
        began = out.exists()
        text = out.read_bytes().decode("utf-8") if began else ""
        out.unlink(missing_ok=True)
        lines = []
        for raw in text.splitlines():
            raw = raw.strip()
            if raw:
                try:
                    lines.append(json.loads(raw))
                except json.JSONDecodeError:
                    raise HarnessError(f"bqdrive printed non-JSON: {raw!r}") from None
        self._log(f"bqdrive {' '.join(map(str, args))} -> {result.returncode} {lines}")
        stderr = " | ".join(said.decode("utf-8", "replace").strip().splitlines()[-3:])
        return lines, result.returncode, stderr, began

    def drive_background(self, *args: object) -> "BackgroundDrive":
        """Starts `bqdrive.exe ARGS` and returns at once, for commands that watch while the
        test acts (key-log). Its lines can be read while it runs."""
        self._drive_count += 1
        out = E2E_DIR / "drive" / f"{os.getpid()}-{self._drive_count}.jsonl"
        out.parent.mkdir(parents=True, exist_ok=True)
        out.unlink(missing_ok=True)
        cmd = [self.loader, str(tool("bqdrive.exe")), "--out", to_wine_path(out), *[str(a) for a in args]]
        log = open(E2E_DIR / "bqdrive.wine.log", "ab")
        popen = subprocess.Popen(cmd, env=self.env(), stdin=subprocess.DEVNULL, stdout=log, stderr=log)
        log.close()
        self._log(f"bqdrive {' '.join(map(str, args))} (in the background)")
        return BackgroundDrive(out, popen, args)

    def drive1(self, *args: object, timeout: float = 30) -> dict:
        lines = self.drive(*args, timeout=timeout)
        if len(lines) != 1:
            raise HarnessError(f"bqdrive {' '.join(map(str, args))}: expected one line, got {lines}")
        return lines[0]

    @staticmethod
    def _filters(cls=None, title=None, title_has=None, pid=None, all=False) -> list[str]:
        args = []
        if cls is not None:
            args += ["--class", cls]
        if title is not None:
            args += ["--title", title]
        if title_has is not None:
            args += ["--title-has", title_has]
        if pid is not None:
            args += ["--pid", str(pid)]
        if all:
            args.append("--all")
        return args

    def windows(self, **filters) -> list[dict]:
        return self.drive("windows", *self._filters(**filters))

    def wait_window(self, timeout: float = 30, **filters) -> dict:
        """The first top-level window matching the filters (visible ones unless all=True)."""
        ms = int(timeout * 1000)
        return self.drive("wait-window", *self._filters(**filters), "--timeout-ms", ms, timeout=timeout)[0]

    def wait_gone(self, hwnd: int, timeout: float = 10):
        self.drive("wait-gone", hwnd, "--timeout-ms", int(timeout * 1000), timeout=timeout)

    def post(self, hwnd: int, msg: int, wparam: int = 0, lparam: int = 0):
        self.drive("post", hwnd, msg, wparam, lparam)

    def send(self, hwnd: int, msg: int, wparam: int = 0, lparam: int = 0) -> int:
        return self.drive1("send", hwnd, msg, wparam, lparam)["result"]

    def popup(self, timeout: float = 10, pid: Optional[int] = None) -> dict:
        args = ["popup", "--timeout-ms", int(timeout * 1000)]
        if pid is not None:
            args += ["--pid", pid]
        return self.drive1(*args, timeout=timeout)

    def popup_gone(self, timeout: float = 10):
        wait_for(lambda: not self.windows(cls="#32768"), timeout, "the popup menu to close")

    def keys(self, *names: str):
        self.drive("keys", *names)

    def type_text(self, text: str):
        """Types text into whatever has the keyboard focus."""
        self.drive("type", text)

    def click_at(self, x: int, y: int, right: bool = False, double: bool = False):
        """A real mouse click at screen coordinates (moves the pointer)."""
        self.drive("click-at", x, y, *(["--right"] if right else []), *(["--double"] if double else []))

    def set_text(self, hwnd: int, text: str):
        self.drive("set-text", hwnd, text)

    def msgbox(self, timeout: float = 10, pid: Optional[int] = None, title: Optional[str] = None) -> dict:
        args = ["msgbox", "--timeout-ms", int(timeout * 1000)]
        if pid is not None:
            args += ["--pid", pid]
        if title is not None:
            args += ["--title", title]
        return self.drive1(*args, timeout=timeout)

    def click(self, hwnd: int):
        self.drive("click", hwnd)

    def click_text(self, dialog: int, text: str):
        self.drive("click-text", dialog, text)

    def children(self, hwnd: int) -> list[dict]:
        return self.drive("children", hwnd)

    def text(self, hwnd: int) -> str:
        return self.drive1("text", hwnd)["text"]

    def list_items(self, hwnd: int) -> dict:
        return self.drive1("list-items", hwnd)

    def list_select(self, hwnd: int, index: int):
        self.drive("list-select", hwnd, index)

    def processes(self, exe_name: Optional[str] = None) -> list[dict]:
        return self.drive("processes", *(["--name", exe_name] if exe_name else []))

    def pid_alive(self, pid: int) -> bool:
        return self.drive("pid-alive", pid, check=False)[0]["alive"]

    def wait_exit(self, pid: int, timeout: float = 10) -> dict:
        return self.drive1("wait-exit", pid, "--timeout-ms", int(timeout * 1000), timeout=timeout)

    def run_console(self, exe: os.PathLike | str, *args: str, timeout: float = 30) -> subprocess.CompletedProcess:
        """Runs a Windows console program (bqctl.exe) to its end in its own folder and gives
        its exit status and its standard output and error, as bytes. The bound spans the
        program's start, so it stretches as a start does."""
        exe = Path(exe)
        return subprocess.run([wine_loader(pe_bits(exe)), str(exe), *args], env=self.env(), cwd=str(exe.parent),
                              stdin=subprocess.DEVNULL, capture_output=True, timeout=timeout * self.patience)

    # Stands in a tool's arguments for the file it writes its answer to (tool_answer).
    ANSWER = object()

    def tool_answer(self, folder_name: str, tool_name: str, *args: object) -> dict:
        """Runs the test tool `tool_name` to its end in a fresh folder of that name, with
        ANSWER among its arguments standing for the JSON file it writes, and gives what the
        file holds. Fails when the tool ends with any status but 0."""
        folder = self.program_dir(folder_name, [tool(tool_name)])
        out = folder / "answer.json"
        argv = [to_wine_path(out) if a is self.ANSWER else str(a) for a in args]
        done = self.start_inside(folder / tool_name, *argv, cwd=folder, wait=True)
        if done.get("exit_code") != 0:
            raise HarnessError(f"{tool_name} {' '.join(argv)} ended so: {done}")
        return json.loads(out.read_text("utf-8"))

    def start_inside(self, exe: os.PathLike | str, *args: str, cwd: Optional[os.PathLike | str] = None,
                     wait: bool = False, timeout: float = 30) -> dict:
        """Starts a program with CreateProcessW from inside Wine; returns {"pid", ...}
        (and "exit_code" with wait). Paths are given as Linux paths."""
        opts: list[object] = []
        if cwd is not None:
            opts += ["--cwd", to_wine_path(cwd)]
        if wait:
            opts += ["--wait", "--timeout-ms", int(timeout * 1000)]
        return self.drive1("start", *opts, to_wine_path(exe), *args, timeout=timeout)

    # --- the screen ------------------------------------------------------------------

    def screenshot(self, name: str) -> Path:
        """Saves the whole Xvfb screen as <name>.png in this session's own folder
        (`screenshot_dir`), and answers its path, from which the test reads it back."""
        folder = screenshot_dir()
        folder.mkdir(parents=True, exist_ok=True)
        path = folder / (name if name.endswith(".png") else name + ".png")
        subprocess.run(["import", "-display", self.display, "-window", "root", str(path)],
                       check=True, timeout=60, capture_output=True)
        return path

    def _failure_screenshot(self) -> Optional[Path]:
        self._failure_shots += 1
        if self._failure_shots > 20:
            return None
        return self.screenshot(f"failure-{time.strftime('%H%M%S')}-{self._failure_shots}")

    def xdotool(self, *args: object):
        subprocess.run(["xdotool", *[str(a) for a in args]], env=self.env(), check=True, timeout=30,
                       stdin=subprocess.DEVNULL)


def region_stats(png: os.PathLike | str, rect: Sequence[int]) -> dict:
    """Mean brightness (0..1) and number of distinct colours of a screen rectangle
    [left, top, right, bottom] in a screenshot: enough to tell whether something was drawn."""
    left, top, right, bottom = rect
    geometry = f"{right - left}x{bottom - top}+{left}+{top}"
    out = subprocess.run(["convert", str(png), "-crop", geometry, "+repage", "-format", "%[fx:mean] %k", "info:"],
                         capture_output=True, text=True, check=True, timeout=60).stdout.split()
    return {"mean": float(out[0]), "colors": int(out[1])}


def region_colors(png: os.PathLike | str, rect: Sequence[int]) -> set[str]:
    """The colours ("#RRGGBB") found in a screen rectangle [left, top, right, bottom]."""
    left, top, right, bottom = rect
    geometry = f"{right - left}x{bottom - top}+{left}+{top}"
    out = subprocess.run(["convert", str(png), "-crop", geometry, "+repage", "-depth", "8",
                          "-format", "%c", "histogram:info:-"],
                         capture_output=True, text=True, check=True, timeout=60).stdout
    return {m.upper() for m in re.findall(r"#[0-9A-Fa-f]{6}", out)}


def region_pixels(png: os.PathLike | str, rect: Sequence[int]) -> bytes:
    """The pixels of a screen rectangle [left, top, right, bottom] in a screenshot, as RGB
    bytes row by row: for telling whether two drawings are the same, pixel for pixel."""
    left, top, right, bottom = rect
    geometry = f"{right - left}x{bottom - top}+{left}+{top}"
    return subprocess.run(["convert", str(png), "-crop", geometry, "+repage", "-depth", "8", "rgb:-"],
                          capture_output=True, check=True, timeout=60).stdout


# Pictures of how the program looked before a change meant to leave it as it was.
REFERENCE_DIR = Path(__file__).resolve().parent / "reference"


def differs_from_reference(png: os.PathLike | str, rect: Sequence[int], name: str) -> Optional[str]:
    """None when a screen rectangle [left, top, right, bottom] of a screenshot is, pixel for
    pixel, the picture tests/e2e/reference/<name>.png; else what differs. With
    BQ_E2E_WRITE_REFERENCE set, the picture is written anew from the screenshot instead, and
    that is reported as a difference: a picture written from the build under test proves
    nothing about it (tests/e2e/reference/make_reference.sh writes them from the build the
    file SOURCE there names)."""
    reference = REFERENCE_DIR / f"{name}.png"
    left, top, right, bottom = rect
    if os.environ.get("BQ_E2E_WRITE_REFERENCE"):
        subprocess.run(["convert", str(png), "-crop", f"{right - left}x{bottom - top}+{left}+{top}",
                        "+repage", "-strip", str(reference)], check=True, timeout=60)
        return f"{reference} written, not compared (BQ_E2E_WRITE_REFERENCE is set)"
    if not reference.is_file():
        return f"{reference} is missing"
    size = subprocess.run(["identify", "-format", "%w %h", str(reference)], capture_output=True, text=True,
                          check=True, timeout=60).stdout.split()
    if [right - left, bottom - top] != [int(v) for v in size]:
        return f"{right - left} x {bottom - top} on {png}, {size[0]} x {size[1]} in {reference}"
    if region_pixels(png, rect) != region_pixels(reference, [0, 0, right - left, bottom - top]):
        return f"{rect} on {png} differs from {reference}"
    return None


def drawn_box(png: os.PathLike | str, rect: Sequence[int]) -> Optional[list[int]]:
    """The screen rectangle [left, top, right, bottom] of what is drawn inside `rect` of a
    screenshot: the bounding box of the pixels that differ from the rectangle's corner
    colour (its background). None when nothing is drawn there."""
    left, top, right, bottom = rect
    geometry = f"{right - left}x{bottom - top}+{left}+{top}"
    out = subprocess.run(["convert", str(png), "-crop", geometry, "+repage", "-format", "%@", "info:"],
                         capture_output=True, text=True, check=True, timeout=60).stdout.strip()
    m = re.fullmatch(r"(\d+)x(\d+)\+(-?\d+)\+(-?\d+)", out)
    if not m:
        return None
    w, h, x, y = map(int, m.groups())
    if w == 0 or h == 0 or (w, h) == (right - left, bottom - top) and (x, y) == (0, 0) and \
            region_stats(png, rect)["colors"] == 1:
        return None
    return [left + x, top + y, left + x + w, top + y + h]

