"""The one reader of Windows program files (PE32 and PE32+) for the test tools: the
harness asks a build's kind, tests/e2e/static_check.py its headers, resource and DLLs,
tests/win9x/check_imports.py every imported function.

    image = PeImage.read(path)       # PeError when it is no PE file of x86 or x86-64
    image.bits, image.subsystem, image.imports(), image.file_version()
"""

from __future__ import annotations

import struct
from pathlib import Path

MACHINE_I386, MACHINE_AMD64 = 0x14C, 0x8664
MAGIC_PE32, MAGIC_PE32_PLUS = 0x10B, 0x20B
IMPORT_DIRECTORY = 1
DELAY_IMPORT_DIRECTORY = 13


class PeError(ValueError):
    """The bytes are no PE program this reader knows."""


class PeImage:
    def __init__(self, data: bytes):
        self.data = data
        try:
            self._parse()
        except struct.error as e:
            raise PeError(f"cut short: {e}") from None

    @classmethod
    def read(cls, path: Path | str) -> "PeImage":
        return cls(Path(path).read_bytes())

    def _parse(self):
        data = self.data
        if len(data) < 0x40 or data[:2] != b"MZ":
            raise PeError("not an MZ executable")
        pe = struct.unpack_from("<I", data, 0x3C)[0]
        if data[pe:pe + 4] != b"PE\0\0":
            raise PeError("no PE header")
        self.machine, sections, self.time_stamp, _, _, optional_size, _ = struct.unpack_from("<HHIIIHH", data, pe + 4)
        if self.machine not in (MACHINE_I386, MACHINE_AMD64):
            raise PeError(f"machine {self.machine:#06x} is neither x86 nor x86-64")
        optional = pe + 24
        self.magic = struct.unpack_from("<H", data, optional)[0]
        if self.magic not in (MAGIC_PE32, MAGIC_PE32_PLUS):
            raise PeError(f"optional header magic {self.magic:#x}")
        self.plus = self.magic == MAGIC_PE32_PLUS
        self.subsystem_version = struct.unpack_from("<HH", data, optional + 48)
        self.subsystem = struct.unpack_from("<H", data, optional + 68)[0]
        count_at = optional + (108 if self.plus else 92)
        self._directory_count = struct.unpack_from("<I", data, count_at)[0]
        self._directories = count_at + 4
        table = optional + optional_size
        # (virtual address, size in memory or on disk, whichever is larger, file offset)
        self.sections = []
        for i in range(sections):
            virtual_size, address, raw_size, raw_offset = struct.unpack_from("<IIII", data, table + 40 * i + 8)
            self.sections.append((address, max(virtual_size, raw_size), raw_offset))

    @property
    def bits(self) -> int:
        """32 for a PE32 (i386) program, 64 for a PE32+ (x86-64) one."""
        return 64 if self.plus else 32

    def directory(self, index: int) -> tuple[int, int]:
        """(address, size) of a data directory; (0, 0) where the header has none."""
        if index >= self._directory_count:
            return 0, 0
        return struct.unpack_from("<II", self.data, self._directories + 8 * index)

    def offset(self, rva: int) -> int:
        for address, size, raw in self.sections:
            if address <= rva < address + size:
                return raw + rva - address
        raise PeError(f"address {rva:#x} lies in no section")

    def cstring(self, rva: int) -> str:
        start = self.offset(rva)
        end = self.data.index(b"\0", start)
        return self.data[start:end].decode("ascii")

    def _descriptors(self) -> list[tuple[str, int]]:
        """Each DLL of the import table with the address of its list of functions."""
        found = []
        import_rva, _ = self.directory(IMPORT_DIRECTORY)
        at = self.offset(import_rva) if import_rva else None
        while at is not None:
            lookup, _, _, name_rva, thunks = struct.unpack_from("<IIIII", self.data, at)
            if name_rva == 0:
                break
            found.append((self.cstring(name_rva), lookup or thunks))
            at += 20
        return found

    def imported_dlls(self) -> list[str]:
        return [dll for dll, _ in self._descriptors()]

    def imports(self) -> list[tuple[str, str | int]]:
        """Every imported function: (dll, name), or (dll, ordinal number) for one imported
        by number, in the order of the import table."""
        thunk_format, ordinal_flag = ("<Q", 1 << 63) if self.plus else ("<I", 1 << 31)
        thunk_size = struct.calcsize(thunk_format)
        found: list[tuple[str, str | int]] = []
        for dll, functions in self._descriptors():
            entry = self.offset(functions)
            while True:
                value = struct.unpack_from(thunk_format, self.data, entry)[0]
                if value == 0:
                    break
                if value & ordinal_flag:
                    found.append((dll, value & 0xFFFF))
                else:
                    found.append((dll, self.cstring((value & 0x7FFFFFFF) + 2)))  # past the hint
                entry += thunk_size
        return found

    def delay_imports(self) -> bool:
        address, size = self.directory(DELAY_IMPORT_DIRECTORY)
        return bool(address and size)

    def manifest(self) -> str | None:
        """The application manifest the resource section holds as it is (UTF-8 XML), None
        without one."""
        start = self.data.find(b"<assembly")
        end = self.data.find(b"</assembly>", start) if start >= 0 else -1
        return self.data[start:end + len(b"</assembly>")].decode("utf-8") if end >= 0 else None

    def file_version(self) -> tuple[int, int, int, int] | None:
        """The file version of the version resource's fixed part, None without one."""
        key = self.data.find("VS_VERSION_INFO".encode("utf-16-le"))
        at = self.data.find(struct.pack("<I", 0xFEEF04BD), key) if key >= 0 else -1
        if at < 0 or at - key > 64:
            return None
        ms, ls = struct.unpack_from("<II", self.data, at + 8)
        return ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF
