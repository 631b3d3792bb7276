#!/usr/bin/env python3
"""Archives listed as folders (--archives): a table of archives that the test makes itself, each
format, archives inside archives, names in UTF-8 and in the zip's old code page, empty,
truncated, corrupt and encrypted archives, names that try to leave the archive, a member that
claims more than it holds, and the catalogue finding a member by its path.

    archive_test.py QUORVEL                   the native program
    archive_test.py --wine WINE_RUN QUORVELC  the Windows program under Wine

Python's zipfile and tarfile make most archives; xorriso makes the ISO image, 7z the 7z
archive and zstd the tar.zst, each test skipped with the reason when its tool is missing.
"""

import calendar
import csv
import io
import json
import os
import shutil
import struct
import subprocess
import sys
import tarfile
import tempfile
import unittest
import zipfile

PROGRAM = None
WINE_RUN = None
HANG_GUARD = 300

WHEN = calendar.timegm((2011, 8, 1, 12, 0, 0))
ZIP_WHEN = (2011, 8, 1, 12, 0, 0)


def command(args):
    return ([WINE_RUN, PROGRAM] if WINE_RUN else [PROGRAM]) + ["--lf"] + args


def shown(path):
    """A path as the program under test takes it."""
    return "Z:" + path.replace("/", "\\") if WINE_RUN else path


def inside(path):
    """A path inside the listing as the program shows it."""
    return path.replace("/", "\\") if WINE_RUN else path


def run(args):
    return subprocess.run(command(args), capture_output=True, stdin=subprocess.DEVNULL,
                          env=dict(os.environ, TZ="UTC"), timeout=HANG_GUARD)


def zip_bytes(members, name_bytes=None, flags=None, huge=None):
    """A zip of (name, content) pairs, stored with dates of WHEN. name_bytes maps a name to the
    bytes written in its place (as an old program without the UTF-8 mark would), flags adds bits
    to a member's general-purpose flags, huge makes a member claim that many bytes."""
    data = io.BytesIO()
    with zipfile.ZipFile(data, "w", zipfile.ZIP_DEFLATED) as archive:
        for name, content in members:
            info = zipfile.ZipInfo(name, ZIP_WHEN)
            info.compress_type = zipfile.ZIP_DEFLATED
            if name.endswith("/"):
                info.external_attr = 0o40755 << 16 | 0x10
            archive.writestr(info, content)
    raw = bytearray(data.getvalue())
    for name, replacement in (name_bytes or {}).items():
        raw = bytearray(bytes(raw).replace(name.encode(), replacement))
    # The offsets of the flags, the uncompressed size, the name's length and the name in a
    # member's local header and in its central directory record.
    for signature, flag_at, size_at, length_at, name_at in ((b"PK\x03\x04", 6, 22, 26, 30),
                                                            (b"PK\x01\x02", 8, 24, 28, 46)):
        at = raw.find(signature)
        while at >= 0:
            length = struct.unpack_from("<H", raw, at + length_at)[0]
            name = bytes(raw[at + name_at:at + name_at + length]).decode("latin-1")
            if flags and name in flags:
                struct.pack_into("<H", raw, at + flag_at,
                                 struct.unpack_from("<H", raw, at + flag_at)[0] | flags[name])
            if huge and name in huge:
                struct.pack_into("<I", raw, at + size_at, huge[name])
            at = raw.find(signature, at + 4)
    return bytes(raw)


def tar_bytes(members, mode="w"):
    """A tar (compressed as mode says) of (name, content) pairs; a name ending in "/" is a
    folder."""
    data = io.BytesIO()
    with tarfile.open(fileobj=data, mode=mode, format=tarfile.PAX_FORMAT) as archive:
        for name, content in members:
            info = tarfile.TarInfo(name.rstrip("/"))
            info.mtime = WHEN
            if name.endswith("/"):
                info.type = tarfile.DIRTYPE
                info.mode = 0o755
                archive.addfile(info)
            else:
                info.size = len(content)
                archive.addfile(info, io.BytesIO(content))
    return data.getvalue()


MEMBERS = [("2011/beach.jpg", b"j" * 5000), ("2011/sub/deep.txt", b"deep"),
           ("readme.txt", b"read me")]
# What every format of the table lists of MEMBERS: each path with its size, None for a folder.
LISTED = {"2011": None, "2011/beach.jpg": 5000, "2011/sub": None, "2011/sub/deep.txt": 4,
          "readme.txt": 7}


def entries(listing, path=""):
    """Every entry of a JSON listing by its path: (size or None, inside an archive)."""
    found = {}
    for entry in listing:
        name = path + entry["name"]
        found[name] = (entry.get("size") if entry["type"] == "file" else None,
                       entry.get("archive", False))
        found.update(entries(entry.get("entries", []), name + "/"))
    return found


class Archives(unittest.TestCase):
    def setUp(self):
        self.base = tempfile.mkdtemp(prefix="quorvel-archives-")

    def tearDown(self):
        shutil.rmtree(self.base, ignore_errors=True)

    def put(self, relative, content):
        path = os.path.join(self.base, relative)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(content)
        os.utime(path, (WHEN, WHEN))
        return path

    def listing(self, *options, status=0):
        result = run(list(options) + ["--format=json", shown(self.base)])
        self.assertEqual(result.returncode, status, result.stderr.decode())
        return entries(json.loads(result.stdout)["entries"]), result.stderr.decode()

    def members(self, archive, *options, status=0):
        """The entries below archive (a name in the folder), by their paths inside it."""
        found, errors = self.listing("--archives", *options, status=status)
        prefix = archive + "/"
        return {path[len(prefix):]: value for path, value in found.items()
                if path.startswith(prefix)}, errors


class FormatTest(Archives):
    """Each format lists the same members, marked as inside the archive."""

    def tool(self, name):
        if not shutil.which(name):
            self.skipTest("%s is not installed" % name)

    def make(self, name):
        source = os.path.join(self.base, "source")
        for member, content in MEMBERS:
            path = os.path.join(source, member)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as f:
                f.write(content)
        target = os.path.join(self.base, "disc", name)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        return source, target

    def check(self, name):
        shutil.rmtree(os.path.join(self.base, "source"), ignore_errors=True)
        found, errors = self.members(name)
        self.assertEqual(errors, "")
        self.assertEqual({path: size for path, (size, _) in found.items()}, LISTED)
        self.assertTrue(all(mark for _, mark in found.values()), found)

    def test_python_made_formats(self):
        table = [
            ("photos.zip", zip_bytes(MEMBERS)),
            ("photos.ZIP", zip_bytes(MEMBERS)),
            ("exports.tar", tar_bytes(MEMBERS)),
            ("exports.tar.gz", tar_bytes(MEMBERS, "w:gz")),
            ("exports.tgz", tar_bytes(MEMBERS, "w:gz")),
            ("exports.tar.bz2", tar_bytes(MEMBERS, "w:bz2")),
            ("exports.tar.xz", tar_bytes(MEMBERS, "w:xz")),
        ]
        for name, content in table:
            with self.subTest(name=name):
                path = self.put(os.path.join("disc", name), content)
                self.base, saved = os.path.join(self.base, "disc"), self.base
                try:
                    self.check(name)
                finally:
                    self.base = saved
                os.remove(path)

    def test_tar_zst(self):
        self.tool("zstd")
        path = self.put("exports.tar", tar_bytes(MEMBERS))
        subprocess.run(["zstd", "-q", "--rm", path, "-o", path + ".zst"], check=True)
        self.check("exports.tar.zst")

    def test_7z(self):
        self.tool("7z")
        source, target = self.make("archive.7z")
        subprocess.run(["7z", "a", "-bd", "-y", target, "."], cwd=source, check=True,
                       capture_output=True)
        shutil.move(target, os.path.join(self.base, "archive.7z"))
        shutil.rmtree(os.path.dirname(target))
        self.check("archive.7z")

    def test_iso_image(self):
        self.tool("xorriso")
        source, target = self.make("disc.iso")
        subprocess.run(["xorriso", "-as", "mkisofs", "-quiet", "-J", "-R", "-o", target, source],
                       check=True, capture_output=True)
        shutil.move(target, os.path.join(self.base, "disc.iso"))
        shutil.rmtree(os.path.dirname(target))
        self.check("disc.iso")


class ListingTest(Archives):
    def test_tree_byte_exact_with_and_without_archives(self):
        self.put("Backup/photos-2011.zip", zip_bytes(MEMBERS))
        self.put("Backup/notes.txt", b"notes")
        os.utime(os.path.join(self.base, "Backup"), (WHEN, WHEN))
        size = os.path.getsize(os.path.join(self.base, "Backup/photos-2011.zip"))
        root = shown(self.base)

        def body(*options):
            result = run(["-t", "-s", "-d", "--totals", "--sort=name"] + list(options) + [root])
            self.assertEqual(result.returncode, 0, result.stderr)
            return result.stdout.decode().split("\n", 7)[7]

        self.assertEqual(body(), (
            "|___Backup   ( 2 files, {both} B, 08/01/11 )\n"
            "        notes.txt   ( 5 B, 08/01/11 )\n"
            "        photos-2011.zip   ( {size} B, 08/01/11 )\n"
            "1 directory, 2 files, {both} B\n").format(size=format(size, ","),
                                                    both=format(size + 5, ",")))
        self.assertEqual(body("--archives"), (
            "|___Backup   ( 4 files, 5,016 B, 08/01/11 )\n"
            "    |   notes.txt   ( 5 B, 08/01/11 )\n"
            "    |   \n"
            "    |___photos-2011.zip   ( 3 files, 5,011 B, 08/01/11 )\n"
            "        |   readme.txt   ( 7 B, 08/01/11 )\n"
            "        |   \n"
            "        |___2011   ( 2 files, 5,004 B, 08/01/11 )\n"
            "            |   beach.jpg   ( 5,000 B, 08/01/11 )\n"
            "            |   \n"
            "            |___sub   ( 1 file, 4 B, 08/01/11 )\n"
            "                    deep.txt   ( 4 B, 08/01/11 )\n"
            "4 directories, 4 files, 5,016 B\n"))

    def test_csv_marks_members_only_with_archives(self):
        self.put("photos.zip", zip_bytes(MEMBERS))
        plain = run(["--format=csv", shown(self.base)])
        self.assertEqual(plain.stdout.decode().splitlines()[0],
                         "path,type,size,modified,sha256,error")
        opened = run(["--format=csv", "--archives", shown(self.base)])
        rows = list(csv.reader(io.StringIO(opened.stdout.decode())))
        self.assertEqual(rows[0], "path,type,size,modified,sha256,error,archive".split(","))
        marks = {row[0]: (row[1], row[2], row[6]) for row in rows[1:]}
        self.assertEqual(marks[inside("photos.zip")], ("directory", "", ""))
        self.assertEqual(marks[inside("photos.zip/2011/beach.jpg")], ("file", "5000", "yes"))
        self.assertEqual(marks[inside("photos.zip/2011")], ("directory", "", "yes"))
        self.assertTrue(all(len(row) == 7 for row in rows), rows)

    def test_excludes_depth_and_sort_apply_inside(self):
        self.put("photos.zip", zip_bytes(MEMBERS + [("2011/a.jpg", b"a" * 9000)]))
        found, _ = self.members("photos.zip", "-I", "*.jpg")
        self.assertEqual(sorted(found), ["2011", "2011/sub", "2011/sub/deep.txt", "readme.txt"])
        found, _ = self.members("photos.zip", "-L", "2")
        self.assertEqual(sorted(found), ["2011", "readme.txt"])
        result = run(["--archives", "--sort=size", "-s", shown(self.base)])
        text = result.stdout.decode()
        self.assertLess(text.index("a.jpg"), text.index("beach.jpg"))

    def test_nested_archives_one_level_unless_asked(self):
        inner = zip_bytes([("deep/inner.txt", b"inner!")])
        self.put("outer.zip", zip_bytes([("inner.zip", inner), ("top.txt", b"top")]))
        self.put("outer.tar.gz", tar_bytes([("inner.zip", inner)], "w:gz"))
        found, _ = self.members("outer.zip")
        self.assertEqual(found, {"inner.zip": (len(inner), True), "top.txt": (3, True)})
        for depth in ("--archives=2", "--archives=3"):
            found, _ = self.listing(depth)
            self.assertEqual(found["outer.zip/inner.zip/deep/inner.txt"], (6, True))
            self.assertEqual(found["outer.tar.gz/inner.zip/deep/inner.txt"], (6, True))
            self.assertEqual(found["outer.zip/inner.zip"], (None, True))

    def test_names_in_utf8_and_in_the_old_code_page(self):
        # "Qtq.txt" is written as the old code page's "Été.txt" without the UTF-8 mark.
        self.put("names.zip", zip_bytes([("Qtq.txt", b"old"), ("caf\u00e9/\u65e5\u672c.txt", b"new")],
                                        name_bytes={"Qtq.txt": b"\x90t\x82.txt"}))
        found, errors = self.members("names.zip")
        self.assertEqual(errors, "")
        self.assertEqual(sorted(found), ["caf\u00e9", "caf\u00e9/\u65e5\u672c.txt",
                                         "\u00c9t\u00e9.txt"])

    def test_a_name_given_twice_is_the_member_given_last(self):
        inner = zip_bytes([("in.txt", b"in")])
        self.put("added.tar", tar_bytes([("a.txt", b"first"), ("b.zip", inner), ("b.zip/c.txt", b"c"),
                                         ("a.txt", b"second!")]))
        found, errors = self.members("added.tar", "--archives=2")
        self.assertEqual(errors, "")
        # The folder b.zip is entered; the file of the same name is listed, not entered again.
        self.assertEqual(found, {"a.txt": (7, True), "b.zip": (None, True),
                                 "b.zip/c.txt": (1, True)})

    def test_compare_walks_into_archives_as_the_listing_did(self):
        self.put("photos.zip", zip_bytes(MEMBERS))
        listing = os.path.join(os.path.dirname(self.base), os.path.basename(self.base) + ".json")
        try:
            with open(listing, "wb") as f:
                f.write(run(["--archives", "--format=json", shown(self.base)]).stdout)
            same = run(["--compare", shown(listing), shown(self.base)])
            self.assertEqual(same.returncode, 0, same.stderr)
            self.assertTrue(same.stdout.splitlines()[-1].startswith(b"0 added, 0 removed, 0 changed"),
                            same.stdout)
            self.put("photos.zip", zip_bytes(MEMBERS[1:]))
            changed = run(["--compare", shown(listing), shown(self.base)])
            self.assertIn("- " + inside("photos.zip/2011/beach.jpg"), changed.stdout.decode())
        finally:
            os.remove(listing)

    def test_empty_archives(self):
        self.put("empty.zip", zip_bytes([]))
        self.put("empty.tar", tar_bytes([]))
        found, errors = self.listing("--archives")
        self.assertEqual(errors, "")
        self.assertEqual(found, {"empty.zip": (None, False), "empty.tar": (None, False)})

    def test_option_values(self):
        for bad in ("--archives=0", "--archives=x", "--archives="):
            result = run([bad, shown(self.base)])
            self.assertEqual(result.returncode, 2, bad)
            self.assertIn("'--archives' takes a number of levels", result.stderr.decode())
        result = run(["--compare", shown(os.path.join(self.base, "old.json")), "--archives",
                      shown(self.base)])
        self.assertEqual(result.returncode, 2)
        self.assertIn("--archives", result.stderr.decode())


class ProgressTest(Archives):
    def test_a_compressed_tar_read_through_shows_on_the_progress_line(self):
        if WINE_RUN:
            self.skipTest("the progress line is watched on a terminal of this machine")
        import pty
        members = [("f%04d.bin" % i, os.urandom(2000)) for i in range(1500)]
        self.put("big.tar.xz", tar_bytes(members, "w:xz"))
        pid, terminal = pty.fork()
        if pid == 0:
            os.execv(PROGRAM, [PROGRAM, "--archives", "-o", os.path.join(self.base, "out.txt"),
                               self.base])
        shown_on_terminal = b""
        while True:
            try:
                data = os.read(terminal, 65536)
            except OSError:
                break
            if not data:
                break
            shown_on_terminal += data
        _, status = os.waitpid(pid, 0)
        self.assertEqual(os.waitstatus_to_exitcode(status), 0, shown_on_terminal)
        lines = shown_on_terminal.decode().split("\r")
        reading = [line for line in lines if "reading %s/big.tar.xz/" % self.base in line]
        self.assertTrue(reading, shown_on_terminal)
        counts = [int(line.split()[0]) for line in reading if line.split()[0].isdigit()]
        # The folder holds the archive alone: every count beyond 1 is of members read.
        self.assertTrue(counts and counts == sorted(counts) and counts[-1] > 100, reading)


class DamageTest(Archives):
    """Every bad archive is listed with what could be read, named with its reason on standard
    error, and ends the run with status 3; never a crash, never a hang."""

    def told(self, errors, name, reason):
        lines = [line for line in errors.splitlines() if inside(name) in line]
        self.assertTrue(lines, errors)
        self.assertIn(reason, lines[0].lower())

    def test_damaged_archives(self):
        whole_zip = zip_bytes([("2011/a.jpg", os.urandom(20000)), ("2011/beach.jpg", b"j"),
                               ("readme.txt", os.urandom(20000))])
        whole_tgz = tar_bytes([("a.txt", b"a" * 20000), ("b.txt", os.urandom(300000))], "w:gz")
        table = [
            # name, content, members that must still be listed, words of the reason
            ("cut.zip", whole_zip[:len(whole_zip) // 2], ["2011", "2011/a.jpg"], ""),
            ("cut.tar.gz", whole_tgz[:len(whole_tgz) - 100000], ["a.txt"], ""),
            ("noise.zip", os.urandom(5000), [], ""),
            ("noise.7z", b"7z\xbc\xaf\x27\x1c" + os.urandom(3000), [], ""),
            ("text.tar.xz", b"not an archive at all\n" * 50, [], ""),
            ("zero.iso", b"\0" * 70000, [], ""),
            ("secret.zip", zip_bytes(MEMBERS, flags={"2011/beach.jpg": 1}),
             ["2011/beach.jpg", "readme.txt"], "encrypted"),
        ]
        for name, content, listed, reason in table:
            self.put(name, content)
        found, errors = self.listing("--archives", status=3)
        for name, content, listed, reason in table:
            with self.subTest(name=name):
                self.told(errors, name, reason)
                self.assertIn(name, found)
                for member in listed:
                    self.assertIn(name + "/" + member, found)

    def test_hostile_member_names_listed_as_stored(self):
        self.put("evil.zip", zip_bytes([("../escape.txt", b"x"), ("/etc/abs.txt", b"y"),
                                        ("a//b.txt", b"z"), ("fine/ok.txt", b"ok")]))
        self.put("evil.tar", tar_bytes([("../../up.txt", b"u"), ("./dot/ok.txt", b"ok")]))
        result = run(["--archives", "--format=json", shown(self.base)])
        self.assertEqual(result.returncode, 3, result.stderr)
        listing = json.loads(result.stdout)["entries"]
        tops = {entry["name"]: [member["name"] for member in entry["entries"]]
                for entry in listing}
        self.assertEqual(sorted(tops["evil.zip"]),
                         sorted(["../escape.txt", "/etc/abs.txt", "a//b.txt", "fine"]))
        self.assertEqual(sorted(tops["evil.tar"]), ["../../up.txt", "dot"])
        errors = result.stderr.decode()
        self.told(errors, "evil.zip", "lead out of the archive")
        self.assertIn('"../escape.txt"', errors)
        self.told(errors, "evil.tar", "lead out of the archive")
        # Nothing was made from a member's name.
        self.assertEqual(sorted(os.listdir(self.base)), ["evil.tar", "evil.zip"])
        self.assertFalse(os.path.exists(os.path.join(os.path.dirname(self.base), "escape.txt")))

    def test_a_member_claiming_gigabytes_costs_only_its_header(self):
        # The member's data is 10 bytes deflated: had it been decompressed to list it, the
        # claimed size would not be met and the reading would fail.
        self.put("bomb.zip", zip_bytes([("bomb.bin", b"0" * 10), ("after.txt", b"after")],
                                       huge={"bomb.bin": 0xFFFFFFF0}))
        found, errors = self.members("bomb.zip")
        self.assertEqual(errors, "")
        self.assertEqual(found, {"bomb.bin": (0xFFFFFFF0, True), "after.txt": (5, True)})

    def test_zip64_member_claiming_terabytes(self):
        self.put("tera.zip", zip64_claiming(2 * 10 ** 12))
        found, errors = self.members("tera.zip")
        self.assertEqual(errors, "")
        self.assertEqual(found, {"huge.bin": (2 * 10 ** 12, True)})


def zip64_claiming(size):
    """A zip of one member of 4 bytes deflated that claims size bytes, zip64 style, in its local
    header and in the central directory."""
    name = b"huge.bin"
    data = b"\x03\x00\x00\x00"
    local_extra = struct.pack("<HHQQ", 1, 16, size, len(data))
    local = struct.pack("<IHHHHHIIIHH", 0x04034B50, 45, 0, 8, 0, 0x3F01, 0, 0xFFFFFFFF,
                        0xFFFFFFFF, len(name), len(local_extra))
    extra = struct.pack("<HHQQ", 1, 16, size, len(data))
    central = struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 45, 45, 0, 8, 0, 0x3F01, 0,
                          0xFFFFFFFF, 0xFFFFFFFF, len(name), len(extra), 0, 0, 0, 0, 0)
    body = local + name + local_extra + data
    directory = central + name + extra
    end = struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, 1, 1, len(directory), len(body), 0)
    return body + directory + end


class CatalogueTest(Archives):
    def test_members_are_found_with_the_archive_in_their_path(self):
        self.put("Backup/photos-2011.zip", zip_bytes(MEMBERS))
        db = shown(os.path.join(self.base, "..", os.path.basename(self.base) + ".db"))
        try:
            added = run(["--catalog", db, "--add", "--archives", "--name", "Disc",
                         shown(self.base)])
            self.assertEqual(added.returncode, 0, added.stderr)
            found = run(["--catalog", db, "--find", "beach.jpg"])
            self.assertEqual(found.returncode, 0, found.stderr)
            self.assertIn(inside("Backup/photos-2011.zip/2011/beach.jpg"), found.stdout.decode())
            plain = run(["--catalog", db, "--find", "readme.txt"])
            self.assertEqual(len([line for line in plain.stdout.decode().splitlines()
                                  if "readme.txt" in line]), 1, plain.stdout)
            refused = run(["--catalog", db, "--find", "x", "--archives"])
            self.assertEqual(refused.returncode, 2)
        finally:
            path = os.path.join(self.base, "..", os.path.basename(self.base) + ".db")
            if os.path.exists(path):
                os.remove(path)


def main():
    global PROGRAM, WINE_RUN
    args = sys.argv[1:]
    if args[:1] == ["--wine"]:
        WINE_RUN, args = args[1], args[2:]
    PROGRAM = os.path.abspath(args[0])
    suite = unittest.TestSuite(unittest.defaultTestLoader.loadTestsFromTestCase(case)
                               for case in (FormatTest, ListingTest, ProgressTest, DamageTest,
                                            CatalogueTest))
    result = unittest.TextTestRunner(verbosity=2).run(suite)
    return 0 if result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
