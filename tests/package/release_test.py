#!/usr/bin/env python3
"""The release files that package.sh put into dist/, checked as a user and a packager would.

    release_test.py DIST

The version is read from CMakeLists.txt, where it is set once; every file name, program,
installer, package and manual page must say the same. The Windows programs are checked in their
zips: only system DLLs imported, stripped, their symbols in the symbols archive (matched by the
checksum their debug link carries), the version in their version resource. The Debian package
is listed, unpacked into a temporary root (never installed on this machine), its quorvel run
from there and its manual page shown; lintian must find no error and no warning.
"""
import hashlib
import io
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest
import zipfile
import zlib

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
DIST = os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else os.path.join(ROOT, "dist")

with open(os.path.join(ROOT, "CMakeLists.txt"), encoding="utf-8") as lists:
    VERSION = re.search(r"^project\(\s*Quorvel\s+VERSION\s+([0-9.]+)", lists.read(), re.M).group(1)
DEB_VERSION = VERSION + "-1"
ARCHITECTURE = subprocess.run(["dpkg", "--print-architecture"], capture_output=True, text=True,
                              check=True).stdout.strip()
DEB = f"quorvel_{DEB_VERSION}_{ARCHITECTURE}.deb"
SYMBOLS = f"Quorvel-{VERSION}-symbols.zip"
WINDOWS = {  # arch: (objdump, PE machine)
    "x64": ("x86_64-w64-mingw32-objdump", 0x8664),
    "x86": ("i686-w64-mingw32-objdump", 0x14C),
}
PROGRAMS = ["Quorvel.exe", "quorvelc.exe"]
# What every Windows has: a program that needs anything else (the compiler's run-time DLLs
# above all) would not start on a user's machine.
SYSTEM_DLLS = {"kernel32.dll", "user32.dll", "gdi32.dll", "advapi32.dll", "shell32.dll",
               "ole32.dll", "oleaut32.dll", "comdlg32.dll", "comctl32.dll", "shlwapi.dll",
               "version.dll", "uxtheme.dll", "ntdll.dll", "msvcrt.dll",
               # the system's SHA-256 for checksums, in every Windows since Vista
               "bcrypt.dll"}


def run(*args, **kwargs):
    return subprocess.run(args, capture_output=True, text=True, check=True, **kwargs).stdout


def section(objdump, path, name):
    """The bytes of one section of a program, read with objdump; None when it has none."""
    result = subprocess.run([objdump, "-s", "-j", name, path], capture_output=True, text=True)
    if result.returncode != 0 or "Contents of section" not in result.stdout:
        return None
    data = bytearray()
    for line in result.stdout.split("Contents of section", 1)[1].splitlines()[1:]:
        # " 0000 71756f72 76656c2e 64656275 67000000  quorvel.debug..."
        words = line.split("  ")[0].split()[1:]
        data += bytes.fromhex("".join(words))
    return bytes(data)


def section_names(objdump, path):
    return set(re.findall(r"^\s*\d+\s+(\S+)", run(objdump, "-h", path), re.M))


def debug_link(objdump, path):
    """(file name, CRC-32) of the program's GNU debug link."""
    data = section(objdump, path, ".gnu_debuglink")
    if data is None:
        return None
    name = data.split(b"\0", 1)[0].decode()
    return name, int.from_bytes(data[-4:], "little")


def version_value(program, key):
    """A string of the program's version resource (UTF-16 in the file)."""
    with open(program, "rb") as file:
        data = file.read()
    start = data.find((key + "\0").encode("utf-16-le"))
    if start < 0:
        return None
    start += len(key + "\0") * 2
    while data[start:start + 2] == b"\0\0":  # the padding to 32 bits
        start += 2
    end = start
    while data[end:end + 2] != b"\0\0":
        end += 2
    return data[start:end].decode("utf-16-le")


def pe_machine(program):
    with open(program, "rb") as file:
        data = file.read(4096)
    header = int.from_bytes(data[0x3C:0x40], "little")
    assert data[header:header + 4] == b"PE\0\0", program
    return int.from_bytes(data[header + 4:header + 6], "little")


class ReleaseTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="quorvel-release-")
        with zipfile.ZipFile(os.path.join(DIST, SYMBOLS)) as archive:
            archive.extractall(os.path.join(cls.work, "symbols"))

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work)

    def assert_symbols_apart(self, objdump, program, symbols):
        """Stripped, with a debug link to a symbol file that holds the debug information."""
        sections = section_names(objdump, program)
        self.assertFalse([name for name in sections if name.startswith(".debug")], program)
        self.assertNotIn(".comment", sections, program)
        self.assertIn("no symbols", run(objdump, "-t", program), program)
        link = debug_link(objdump, program)
        self.assertEqual(link[0], os.path.basename(program) + ".debug", program)
        self.assertTrue(os.path.isfile(symbols), symbols)
        with open(symbols, "rb") as file:
            self.assertEqual(link[1], zlib.crc32(file.read()), f"{symbols} is not {program}'s")
        self.assertIn(".debug_info", section_names(objdump, symbols), symbols)

    def test_dist_holds_every_release_file_and_their_checksums(self):
        expected = {f"Quorvel-{VERSION}-setup-x64.exe", f"Quorvel-{VERSION}-setup-x86.exe",
                    f"Quorvel-{VERSION}-x64.zip", f"Quorvel-{VERSION}-x86.zip", DEB, SYMBOLS,
                    "SHA256SUMS"}
        self.assertEqual(set(os.listdir(DIST)), expected)
        sums = {}
        with open(os.path.join(DIST, "SHA256SUMS"), encoding="utf-8") as listed:
            for line in listed:
                digest, name = line.rstrip("\n").split("  ", 1)
                sums[name] = digest
        self.assertEqual(set(sums), expected - {"SHA256SUMS"})
        for name, digest in sums.items():
            with open(os.path.join(DIST, name), "rb") as file:
                self.assertEqual(hashlib.sha256(file.read()).hexdigest(), digest, name)

    def test_portable_zips(self):
        for arch, (objdump, machine) in WINDOWS.items():
            with self.subTest(arch=arch):
                folder = f"Quorvel-{VERSION}-{arch}"
                with zipfile.ZipFile(os.path.join(DIST, f"{folder}.zip")) as archive:
                    files = {name for name in archive.namelist() if not name.endswith("/")}
                    self.assertEqual(files, {f"{folder}/{name}"
                                             for name in PROGRAMS + ["help.chm",
                                                                     "licenses.txt"]})
                    archive.extractall(os.path.join(self.work, arch))
                unpacked = os.path.join(self.work, arch, folder)
                with open(os.path.join(unpacked, "help.chm"), "rb") as help_file:
                    self.assertEqual(help_file.read(4), b"ITSF")  # a compiled help file
                with open(os.path.join(unpacked, "licenses.txt"), encoding="utf-8") as licenses:
                    text = licenses.read()
                for library in ["utf8proc", "libarchive", "zlib", "bzip2", "xz-utils", "libzstd"]:
                    self.assertRegex(text, rf"\n{library} \S+\n=+\n\n\S", library)
                for name in PROGRAMS:
                    program = os.path.join(unpacked, name)
                    self.assertEqual(pe_machine(program), machine, program)
                    dlls = {dll.lower() for dll in re.findall(r"DLL Name: (\S+)",
                                                              run(objdump, "-p", program))}
                    self.assertIn("kernel32.dll", dlls)
                    self.assertLessEqual(dlls, SYSTEM_DLLS, f"{program} imports {dlls}")
                    self.assert_symbols_apart(objdump, program,
                                              os.path.join(self.work, "symbols", arch,
                                                           name + ".debug"))
                self.assertEqual(version_value(os.path.join(unpacked, "Quorvel.exe"),
                                               "ProductVersion"), VERSION)
                self.assertEqual(version_value(os.path.join(unpacked, "Quorvel.exe"),
                                               "FileVersion"), VERSION)

    def test_installers_carry_the_version(self):
        for arch, (_, machine) in WINDOWS.items():
            with self.subTest(arch=arch):
                installer = os.path.join(DIST, f"Quorvel-{VERSION}-setup-{arch}.exe")
                self.assertEqual(pe_machine(installer), machine)
                self.assertEqual(version_value(installer, "ProductVersion"), VERSION)
                self.assertEqual(version_value(installer, "CompanyName"), "Nembrant")


class DebianPackageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.deb = os.path.join(DIST, DEB)
        cls.root = tempfile.mkdtemp(prefix="quorvel-deb-")
        # Unpacked, not installed: the machine's own package database stays as it is.
        run("dpkg", "-x", cls.deb, cls.root)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.root)

    def test_control_fields(self):
        fields = dict(line.split(": ", 1) for line in
                      run("dpkg-deb", "-f", self.deb, "Package", "Version",
                          "Architecture", "Depends", "Section").splitlines())
        self.assertEqual(fields["Package"], "quorvel")
        self.assertEqual(fields["Version"], DEB_VERSION)
        self.assertEqual(fields["Architecture"], ARCHITECTURE)
        self.assertEqual(fields["Section"], "utils")
        self.assertRegex(fields["Depends"], r"(^|, )libc6 \(>= [0-9.]+\)")
        # Checksums come from OpenSSL's libcrypto, as Debian's tools find it.
        self.assertRegex(fields["Depends"], r"(^|, )libssl3[^,]* \(>= [0-9.]+\)")
        # The catalogue's SQLite is Debian's libsqlite3, loaded when a catalogue is opened.
        self.assertRegex(fields["Depends"], r"(^|, )libsqlite3-0 \(>= [0-9.]+\)")
        # The folding of names is Debian's libutf8proc, linked.
        self.assertRegex(fields["Depends"], r"(^|, )libutf8proc2 \(>= [0-9.]+\)")
        # The archives' headers are read by Debian's libarchive, linked.
        self.assertRegex(fields["Depends"], r"(^|, )libarchive13 \(>= [0-9.]+\)")

    def test_contents(self):
        entries = {}
        for line in run("dpkg-deb", "-c", self.deb).splitlines():
            mode, owner, _, _, _, path = line.split(None, 5)
            entries[path] = (mode, owner)
        files = {path: mode for path, (mode, _) in entries.items() if not path.endswith("/")}
        self.assertEqual(files, {
            "./usr/bin/quorvel": "-rwxr-xr-x",
            "./usr/share/man/man1/quorvel.1.gz": "-rw-r--r--",
            "./usr/share/bash-completion/completions/quorvel": "-rw-r--r--",
            "./usr/share/doc/quorvel/copyright": "-rw-r--r--",
            "./usr/share/doc/quorvel/changelog.Debian.gz": "-rw-r--r--",
            "./usr/share/lintian/overrides/quorvel": "-rw-r--r--",
        })
        self.assertEqual({owner for _, owner in entries.values()}, {"root/root"})
        self.assertEqual({mode for path, (mode, _) in entries.items() if path.endswith("/")},
                         {"drwxr-xr-x"})

    def test_program_runs_from_the_unpacked_root(self):
        program = os.path.join(self.root, "usr/bin/quorvel")
        self.assertEqual(run(program, "--version"), f"quorvel {VERSION}\n")
        with tempfile.TemporaryDirectory() as tree:
            os.mkdir(os.path.join(tree, "Photos"))
            open(os.path.join(tree, "Photos", "a.jpg"), "w").close()
            lines = run(program, "--tree", "--lf", tree).split("\n")
        self.assertEqual(lines[6:], ["|   ", "|___Photos", "        a.jpg", ""])

    def test_program_is_stripped_with_its_symbols_apart(self):
        with zipfile.ZipFile(os.path.join(DIST, SYMBOLS)) as archive, \
                tempfile.TemporaryDirectory() as folder:
            archive.extract(f"{ARCHITECTURE}/quorvel.debug", folder)
            ReleaseTest.assert_symbols_apart(self, "objdump",
                                             os.path.join(self.root, "usr/bin/quorvel"),
                                             os.path.join(folder, ARCHITECTURE, "quorvel.debug"))

    def test_manual_page_shows_without_warnings(self):
        page = os.path.join(self.root, "usr/share/man/man1/quorvel.1.gz")
        environment = dict(os.environ, MANWIDTH="80", LC_ALL="C.UTF-8", MAN_DISABLE_SECCOMP="1")
        shown = subprocess.run(["man", "--warnings", "-l", page], capture_output=True, text=True,
                               env=environment)
        self.assertEqual(shown.returncode, 0, shown.stderr)
        self.assertEqual(shown.stderr, "")
        for heading in ("NAME", "SYNOPSIS", "OPTIONS", "EXIT STATUS", "EXAMPLES"):
            self.assertIn(f"\n{heading}\n", shown.stdout)
        self.assertIn(f"quorvel {VERSION}", shown.stdout)

    def test_changelog_and_completion(self):
        import gzip
        with gzip.open(os.path.join(self.root, "usr/share/doc/quorvel/changelog.Debian.gz"),
                       "rt") as changelog:
            self.assertTrue(changelog.readline().startswith(f"quorvel ({DEB_VERSION}) "))
        completion = os.path.join(self.root, "usr/share/bash-completion/completions/quorvel")
        self.assertIn("-F _quorvel",
                      run("bash", "-c", 'source "$1" && complete -p quorvel', "bash", completion))

    def test_lintian_finds_no_error_or_warning(self):
        result = subprocess.run(["lintian", "--fail-on", "error,warning", self.deb],
                                capture_output=True, text=True)
        report = [line for line in (result.stdout + result.stderr).splitlines()
                  if not line.startswith("running with root privileges")]
        self.assertEqual(result.returncode, 0, "\n".join(report))
        self.assertEqual(report, [])


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
