#!/usr/bin/env python3
"""Checks the shipped Windows program folder as Windows would see it.

Ringlatch_1.exe itself must carry the version block as designed, an icon
group with 32x32 and 16x16 images, and the GUI subsystem; its window must be
the DLL beside it, which only the window loads; and every DLL that
any binary in the folder imports must be in the folder or be part of Windows,
so nothing is missing on a clean Windows PC.

    check_pe.py PROGRAM_FOLDER
"""
import os
import struct
import sys
import unittest

import pefile

FOLDER = None

# DLLs every Windows 10 or later has. The MinGW-w64 C run time (msvcrt) and
# the API sets (api-ms-win-*) belong to Windows itself.
SYSTEM_DLLS = {
    "advapi32.dll", "comdlg32.dll", "crypt32.dll", "d3d11.dll", "d3d9.dll", "dwmapi.dll",
    "dwrite.dll", "dxgi.dll", "gdi32.dll", "imm32.dll", "kernel32.dll", "msvcrt.dll",
    "netapi32.dll", "ole32.dll", "oleaut32.dll", "setupapi.dll", "shcore.dll",
    "shell32.dll", "shlwapi.dll", "user32.dll", "userenv.dll", "uxtheme.dll",
    "version.dll", "winmm.dll", "ws2_32.dll", "wtsapi32.dll", "authz.dll", "mpr.dll",
    "d2d1.dll", "dcomp.dll", "ntdll.dll", "bcrypt.dll", "winspool.drv", "comctl32.dll",
}

# The version is the project's, as the build gives it (RINGLATCH_VERSION).
VERSION = os.environ.get("RINGLATCH_VERSION", "")
EXPECTED_STRINGS = {
    "FileVersion": VERSION,
    "ProductVersion": VERSION,
    "ProductName": "Ringlatch_1",
    "InternalName": "Ringlatch_1",
    "OriginalFilename": "Ringlatch_1.exe",
}


def binaries(folder):
    for root, _dirs, files in os.walk(folder):
        for name in files:
            if name.lower().endswith((".exe", ".dll")):
                yield os.path.join(root, name)


def section_names(pe):
    """Section names, long ones ("/4") looked up in the COFF string table."""
    header = pe.FILE_HEADER
    strings = header.PointerToSymbolTable + 18 * header.NumberOfSymbols
    names = []
    for section in pe.sections:
        name = section.Name.rstrip(b"\0").decode()
        if name.startswith("/") and header.PointerToSymbolTable:
            start = strings + int(name[1:])
            name = pe.__data__[start:pe.__data__.find(b"\0", start)].decode()
        names.append(name)
    return names


class ProgramExecutable(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.pe = pefile.PE(os.path.join(FOLDER, "Ringlatch_1.exe"))

    def test_gui_subsystem_64_bit(self):
        self.assertEqual(self.pe.OPTIONAL_HEADER.Subsystem,
                         pefile.SUBSYSTEM_TYPE["IMAGE_SUBSYSTEM_WINDOWS_GUI"])
        self.assertEqual(self.pe.FILE_HEADER.Machine, pefile.MACHINE_TYPE["IMAGE_FILE_MACHINE_AMD64"])

    def test_version_numbers(self):
        fixed = self.pe.VS_FIXEDFILEINFO[0]
        self.assertEqual((fixed.FileVersionMS, fixed.FileVersionLS), (0x00010000, 0))
        self.assertEqual((fixed.ProductVersionMS, fixed.ProductVersionLS), (0x00010000, 0))

    def test_version_strings(self):
        tables = {}
        for info in self.pe.FileInfo[0]:
            if info.Key == b"StringFileInfo":
                for table in info.StringTable:
                    tables[table.LangID.decode()] = {
                        k.decode(): v.decode() for k, v in table.entries.items()}
            if info.Key == b"VarFileInfo":
                translation = info.Var[0].entry[b"Translation"]
                self.assertEqual(translation, "0x0409 0x04b0")
        self.assertEqual(list(tables), ["040904B0"])
        for key, value in EXPECTED_STRINGS.items():
            self.assertEqual(tables["040904B0"].get(key), value, key)

    def test_icon_group_has_32_and_16(self):
        resources = {entry.id: entry for entry in self.pe.DIRECTORY_ENTRY_RESOURCE.entries}
        group_type = pefile.RESOURCE_TYPE["RT_GROUP_ICON"]
        self.assertIn(group_type, resources)
        group = resources[group_type].directory.entries[0].directory.entries[0].data.struct
        data = self.pe.get_data(group.OffsetToData, group.Size)
        _reserved, kind, count = struct.unpack_from("<HHH", data)
        self.assertEqual(kind, 1)
        sizes = set()
        for i in range(count):
            width, height = struct.unpack_from("<BB", data, 6 + 14 * i)
            sizes.add((width or 256, height or 256))
        self.assertTrue({(32, 32), (16, 16)} <= sizes, sizes)
        # The images the group names are in the file.
        self.assertIn(pefile.RESOURCE_TYPE["RT_ICON"], resources)


def imports(pe):
    return {entry.dll.decode().lower() for entry in getattr(pe, "DIRECTORY_ENTRY_IMPORT", [])}


class WindowModule(unittest.TestCase):
    """The window is a DLL of its own that the program loads at run time, so
    that its command line starts without Qt Gui, Widgets and Svg."""

    def test_program_imports_no_gui_library(self):
        program = imports(pefile.PE(os.path.join(FOLDER, "Ringlatch_1.exe")))
        self.assertIn("qt6core.dll", program)
        self.assertEqual(program & {"qt6gui.dll", "qt6widgets.dll", "qt6svg.dll"}, set())

    def test_window_module_exports_its_entry_point(self):
        module = pefile.PE(os.path.join(FOLDER, "ringlatch-window.dll"))
        self.assertIn("qt6widgets.dll", imports(module))
        exported = [symbol.name.decode() for symbol in module.DIRECTORY_ENTRY_EXPORT.symbols
                    if symbol.name]
        self.assertIn("ringlatch_window_main", exported)


class Hardening(unittest.TestCase):
    """Every program and DLL of the folder can be loaded at a random address
    anywhere in the 64-bit space (ASLR with high entropy: the flags, and the
    relocations they need), runs with its data not executable (DEP), and the
    program is marked as aware of Terminal Services (no compatibility
    shims): the bits GNU ld can set."""

    def test_every_binary(self):
        need = ("IMAGE_DLLCHARACTERISTICS_DYNAMIC_BASE", "IMAGE_DLLCHARACTERISTICS_HIGH_ENTROPY_VA",
                "IMAGE_DLLCHARACTERISTICS_NX_COMPAT")
        lacking = []
        for path in binaries(FOLDER):
            pe = pefile.PE(path, fast_load=True)
            name = os.path.relpath(path, FOLDER)
            flags = pe.OPTIONAL_HEADER.DllCharacteristics
            wanted = need + (("IMAGE_DLLCHARACTERISTICS_TERMINAL_SERVER_AWARE",)
                             if name.endswith(".exe") else ())
            lacking += [f"{name}: {bit}" for bit in wanted if not flags & pefile.DLL_CHARACTERISTICS[bit]]
            if pe.FILE_HEADER.Characteristics & pefile.IMAGE_CHARACTERISTICS["IMAGE_FILE_RELOCS_STRIPPED"]:
                lacking.append(f"{name}: its relocations are stripped")
            relocations = pe.OPTIONAL_HEADER.DATA_DIRECTORY[
                pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_BASERELOC"]]
            if relocations.Size == 0:
                lacking.append(f"{name}: no relocations")
        self.assertEqual(lacking, [])


class ProgramFolder(unittest.TestCase):
    def test_every_import_is_shipped_or_part_of_windows(self):
        shipped = {name.lower() for name in os.listdir(FOLDER)}
        missing = []
        for path in binaries(FOLDER):
            pe = pefile.PE(path, fast_load=True)
            pe.parse_data_directories(directories=[
                pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_IMPORT"],
                pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_DELAY_IMPORT"]])
            entries = getattr(pe, "DIRECTORY_ENTRY_IMPORT", []) + \
                getattr(pe, "DIRECTORY_ENTRY_DELAY_IMPORT", [])
            for entry in entries:
                dll = entry.dll.decode().lower()
                if dll in shipped or dll in SYSTEM_DLLS or dll.startswith(("api-ms-win-", "ext-ms-")):
                    continue
                missing.append(f"{os.path.relpath(path, FOLDER)} needs {dll}")
        self.assertEqual(missing, [])

    def test_platform_plugin_and_runtime_are_there(self):
        for name in ("platforms/qwindows.dll", "Qt6Core.dll", "Qt6SerialPort.dll",
                     "libstdc++-6.dll", "libgcc_s_seh-1.dll", "libwinpthread-1.dll"):
            self.assertTrue(os.path.isfile(os.path.join(FOLDER, name)), name)

    def test_qt_source_notice(self):
        """The LGPL's offer of source: the exact packages Qt was built from."""
        with open(os.path.join(FOLDER, "licenses", "Qt-sources.txt"), encoding="utf-8") as f:
            notice = f.read()
        for package in ("qt6-base 6.4.2+dfsg-10", "qt6-serialport 6.4.2-2", "qt6-svg 6.4.2-2"):
            self.assertIn(package, notice)
        # A module built from Qt's upstream tarball in place of Debian's
        # package names that tarball with its checksum, and none of the files
        # of Debian's package, which were not used.
        for debian, upstream in (("qt6-base", "qtbase"), ("qt6-serialport", "qtserialport"),
                                 ("qt6-svg", "qtsvg")):
            if f"{upstream}-everywhere-src" not in notice:
                continue
            with self.subTest(module=debian):
                self.assertRegex(notice, rf"[0-9a-f]{{64}}  {upstream}-everywhere-src-\S+\.tar\.xz")
                self.assertNotIn(f"{debian}_", notice)
        for licence in ("Qt-LGPL-3.0.txt", "GPL-3.0.txt", "Ringlatch-LICENSE.txt",
                        "LiberationSans-OFL.txt"):
            self.assertTrue(os.path.isfile(os.path.join(FOLDER, "licenses", licence)), licence)

    def test_third_party_notices(self):
        """The code Qt bundles, each with its notice and its licence's text:
        at least what the DLLs' own version strings show they carry."""
        notices = os.path.join(FOLDER, "licenses", "Qt-third-party")
        names = sorted(os.listdir(notices))
        for needed in ("qtbase-freetype.txt", "qtbase-harfbuzz-ng.txt", "qtbase-libpng.txt",
                       "qtbase-zlib.txt", "qtbase-pcre2.txt"):
            self.assertIn(needed, names)
        for name in names:
            with open(os.path.join(notices, name), encoding="utf-8") as f:
                text = f.read()
            self.assertIn("Licence: ", text, name)
        with open(os.path.join(notices, "qtbase-freetype.txt"), encoding="utf-8") as f:
            self.assertIn("FreeType Project LICENSE", f.read())

    def test_one_time_in_every_header(self):
        """No shipped file carries the time it was linked or stripped: the
        header and the export table of every program and DLL give one and
        the same time (the release's), so a rebuild gives the same bytes."""
        stamps = {}
        for path in binaries(FOLDER):
            pe = pefile.PE(path, fast_load=True)
            pe.parse_data_directories(
                directories=[pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_EXPORT"]])
            name = os.path.relpath(path, FOLDER)
            stamps[name] = pe.FILE_HEADER.TimeDateStamp
            if hasattr(pe, "DIRECTORY_ENTRY_EXPORT"):
                stamps[name + " exports"] = pe.DIRECTORY_ENTRY_EXPORT.struct.TimeDateStamp
            self.assertTrue(pe.verify_checksum(), f"{name}: the header's checksum is wrong")
        self.assertEqual(len(set(stamps.values())), 1, stamps)

    def test_binaries_are_stripped(self):
        for path in binaries(FOLDER):
            names = section_names(pefile.PE(path, fast_load=True))
            self.assertFalse([n for n in names if n.startswith(".debug")], f"{path} is not stripped")


if __name__ == "__main__":
    FOLDER = sys.argv.pop(1)
    unittest.main(verbosity=2)
