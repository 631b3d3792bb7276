#!/usr/bin/env python3
"""The catalogue, driven as a user would: temporary trees added as volumes, searched, refreshed,
forgotten, and the faults a user meets, each with what the user sees.

    catalog_test.py QUORVEL                   the native program
    catalog_test.py --wine WINE_RUN QUORVELC  the Windows program under Wine

Only the standard library is used; Python's sqlite3 only makes files that are catalogues of a
version to come, damaged ones, or ones as an earlier version made them.
"""

import calendar
import contextlib
import csv
import io
import json
import os
import pty
import shutil
import signal
import sqlite3
import stat
import subprocess
import sys
import tempfile
import threading
import time
import unittest

import glob_table
import folding_cases

PROGRAM = None
WINE_RUN = None
FILE_SIZE_LIMIT = None
RUN_UNPRIVILEGED = None
HANG_GUARD = 300


def utc(year, month, day):
    return calendar.timegm((year, month, day, 12, 0, 0))


def environment():
    return dict(os.environ, TZ="UTC")


def command(args):
    return ([WINE_RUN, PROGRAM] if WINE_RUN else [PROGRAM]) + ["--lf"] + args


def shown(path):
    """A path as the program under test takes it."""
    return "Z:" + path.replace("/", "\\") if WINE_RUN else path


def inside(path):
    """A path inside a volume as the program shows it."""
    return path.replace("/", "\\") if WINE_RUN else path


class Catalogue(unittest.TestCase):
    """A temporary folder with two small trees and a catalogue file beside them."""

    def setUp(self):
        self.base = tempfile.mkdtemp(prefix="quorvel-catalog-")
        self.db = os.path.join(self.base, "catalog.db")
        self.file("Disc1/notes.txt", b"some notes", utc(2011, 9, 15))
        self.file("Disc1/Photos/Beach2011.JPG", b"x" * 5000, utc(2011, 8, 1))
        self.file("Disc1/Photos/Old/\u00c9t\u00e9.txt".encode(), b"summer", utc(2009, 7, 1))
        self.file("Disc1/Photos/ab.png", b"y" * 100, utc(2012, 1, 1))
        self.file("Disc2/notes.txt", b"some notes", utc(2011, 9, 15))
        self.file("Disc2/only2.txt", b"two", utc(2013, 3, 3))

    def tearDown(self):
        shutil.rmtree(self.base, ignore_errors=True)

    def path(self, relative):
        if isinstance(relative, bytes):
            return os.path.join(self.base.encode(), relative)
        return os.path.join(self.base, relative)

    def file(self, relative, content, when=None):
        path = self.path(relative)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(content)
        if when is not None:
            os.utime(path, (when, when))

    def run_quorvel(self, args, catalogue=True, prefix=()):
        full = command((["--catalog", shown(self.db)] if catalogue else []) + args)
        return subprocess.run(list(prefix) + full, capture_output=True, env=environment(),
                              stdin=subprocess.DEVNULL, timeout=HANG_GUARD)

    def add(self, *args):
        result = self.run_quorvel(["--add"] + list(args))
        self.assertEqual(result.returncode, 0, result.stderr)
        return result.stdout.decode()

    def found(self, *args, status=0):
        result = self.run_quorvel(["--find"] + list(args))
        self.assertEqual(result.returncode, status, result.stderr)
        return [line.split("  ")[:2] for line in result.stdout.decode().splitlines()]

    def snapshot(self):
        with open(self.db, "rb") as f:
            return f.read()


class CatalogTest(Catalogue):
    def test_add_and_volumes(self):
        self.assertEqual(self.add(shown(self.path("Disc1")), "--note", "blue box"),
                         "Disc1: new volume, 6 entries\n")
        result = self.run_quorvel(["--volumes"])
        self.assertEqual(result.returncode, 0, result.stderr)
        line = result.stdout.decode()
        # name, label (none here, or the file system's), date, entries, total size, free, note
        self.assertTrue(line.startswith("Disc1  "), line)
        self.assertIn("  6 entries  5,116 B  ", line)
        self.assertTrue(line.endswith(" B free  blue box\n"), line)
        volumes = json.loads(self.run_quorvel(["--volumes", "--format=json"]).stdout)["volumes"]
        self.assertEqual([(v["name"], v["entries"], v["total_size"], v["note"]) for v in volumes],
                         [("Disc1", 6, 5116, "blue box")])
        self.assertTrue(volumes[0]["root"].endswith(inside("/Disc1/")), volumes[0]["root"])

    def test_refresh_counts_changes_as_compare_does(self):
        self.add(shown(self.path("Disc1")), "--note", "kept")
        self.file("Disc1/new.txt", b"new")
        os.remove(self.path("Disc1/Photos/ab.png"))
        self.file("Disc1/notes.txt", b"longer notes now", utc(2011, 9, 15))
        self.assertEqual(self.add(shown(self.path("Disc1"))),
                         "Disc1: 1 added, 1 removed, 1 changed, 4 unchanged\n")
        self.assertEqual(self.found("ab.png", status=1), [])
        self.assertEqual(self.found("new.txt"), [["Disc1", "new.txt"]])
        volumes = json.loads(self.run_quorvel(["--volumes", "--format=json"]).stdout)["volumes"]
        self.assertEqual(volumes[0]["note"], "kept")

    def test_import_a_listing(self):
        listing = self.path("disc2.json")
        made = subprocess.run(command(["--format=json", "-o", shown(listing),
                                       shown(self.path("Disc2"))]), capture_output=True,
                              env=environment(), timeout=HANG_GUARD)
        self.assertEqual(made.returncode, 0, made.stderr)
        shutil.rmtree(self.path("Disc2"))
        self.assertEqual(self.add("--name", "Backup", shown(listing)),
                         "Backup: new volume, 2 entries\n")
        self.assertEqual(self.found("only2"), [["Backup", "only2.txt"]])

    def test_a_damaged_listing_adds_nothing(self):
        listing = self.path("cut.json")
        self.file("cut.json", b'{"listing": "quorvel", "layout": 1, "directory": "/d/", '
                              b'"entries": [{"name": "a", "type": "file"')
        result = self.run_quorvel(["--add", shown(listing)])
        self.assertEqual(result.returncode, 2)
        self.assertIn("cut.json", result.stderr.decode())
        self.assertIn("nothing of it was added", result.stderr.decode())
        self.assertEqual(self.run_quorvel(["--volumes"]).stdout, b"")


# The tables of the catalogue's first version, as quorvel 3.22 made them.
SCHEMA_1 = """
CREATE TABLE volumes (id INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE, label TEXT NOT NULL,
  serial TEXT NOT NULL, file_system TEXT NOT NULL, mount_point TEXT NOT NULL, capacity INTEGER,
  free INTEGER, root TEXT NOT NULL, listed INTEGER NOT NULL, note TEXT NOT NULL,
  first_entry INTEGER NOT NULL, last_entry INTEGER NOT NULL, total_size INTEGER NOT NULL);
CREATE TABLE entries (id INTEGER PRIMARY KEY, parent INTEGER NOT NULL, name TEXT NOT NULL,
  kind INTEGER NOT NULL, size INTEGER, modified INTEGER, sha256 BLOB);
CREATE VIRTUAL TABLE names USING fts5(name, content='', detail=none,
  tokenize='trigram case_sensitive 1');
PRAGMA application_id = 1366705012;
PRAGMA user_version = 1;
"""


class IdentityTest(Catalogue):
    """A volume is known by what it is: its serial or UUID and the folder listed, else the folder
    as it was listed; never by its name or label."""

    def setUp(self):
        super().setUp()
        for folder, name in (("a", "x.txt"), ("b", "y.txt"), ("c", "z.txt")):
            self.file("%s/photos/%s" % (folder, name), b"photo", utc(2011, 8, 1))

    def volumes(self):
        result = self.run_quorvel(["--volumes", "--format=json"])
        self.assertEqual(result.returncode, 0, result.stderr)
        return [(v["name"], v["root"]) for v in json.loads(result.stdout)["volumes"]]

    def root(self, relative):
        return shown(self.path(relative)) + ("\\" if WINE_RUN else "/")

    def test_volumes_of_one_name_are_kept_apart(self):
        # the folder added, the line said
        cases = [
            ("a/photos", "photos: new volume, 1 entry\n"),
            ("b/photos", "photos (2): new volume, 1 entry (another volume is named photos)\n"),
            ("c/photos", "photos (3): new volume, 1 entry (another volume is named photos)\n"),
            ("b/photos", "photos (2): 0 added, 0 removed, 0 changed, 1 unchanged\n"),
            ("a/photos", "photos: 0 added, 0 removed, 0 changed, 1 unchanged\n"),
        ]
        for folder, said in cases:
            with self.subTest(folder=folder):
                self.assertEqual(self.add(shown(self.path(folder))), said)
        self.assertEqual(self.found("*.txt"), [["photos", "x.txt"], ["photos (2)", "y.txt"],
                                               ["photos (3)", "z.txt"]])
        self.assertEqual(self.volumes(), [("photos", self.root("a/photos")),
                                          ("photos (2)", self.root("b/photos")),
                                          ("photos (3)", self.root("c/photos"))])
        # The text tells them apart too: name, label, serial, root.
        lines = self.run_quorvel(["--volumes"]).stdout.decode().splitlines()
        self.assertEqual([line.split("  ")[0] for line in lines],
                         ["photos", "photos (2)", "photos (3)"])
        self.assertEqual([line.split("  ")[3] for line in lines],
                         [self.root(f) for f in ("a/photos", "b/photos", "c/photos")])
        rows = list(csv.DictReader(io.StringIO(
            self.run_quorvel(["--volumes", "--format=csv"]).stdout.decode())))
        self.assertEqual([(r["name"], r["root"]) for r in rows], self.volumes())

    def test_the_same_disc_relabelled_is_refreshed(self):
        """The label recorded changes as a relabelled disc's does; one with a serial is mounted
        elsewhere as well, as a disc mounted under its new label is."""
        self.add(shown(self.path("Disc1")), "--note", "kept")
        with contextlib.closing(sqlite3.connect(self.db)) as db, db:
            serial, mount, root = db.execute(
                "SELECT serial, mount_point, root FROM volumes").fetchone()
            db.execute("UPDATE volumes SET label = 'OLD LABEL', name = 'My disc'")
            if serial:
                self.assertTrue(root.startswith(mount), (root, mount))
                db.execute("UPDATE volumes SET mount_point = ?, root = ?",
                           ("/elsewhere/OLD LABEL/",
                            "/elsewhere/OLD LABEL/" + root[len(mount):]))
        self.file("Disc1/new.txt", b"new")
        self.assertEqual(self.add(shown(self.path("Disc1"))),
                         "My disc: 1 added, 0 removed, 0 changed, 6 unchanged\n")
        volumes = json.loads(self.run_quorvel(["--volumes", "--format=json"]).stdout)["volumes"]
        self.assertEqual([(v["name"], v["note"], v["root"]) for v in volumes],
                         [("My disc", "kept", self.root("Disc1"))])
        self.assertNotEqual(volumes[0]["label"], "OLD LABEL")

    def test_a_name_given_that_another_volume_has(self):
        self.add(shown(self.path("a/photos")))
        other = "photos is the name of another volume (root %s" % self.root("a/photos")
        # the arguments, the status, what standard output and error say, the volumes then
        cases = [
            (["--name", "photos"], 2, "", other, [("photos", "a/photos")]),
            (["--replace"], 2, "", "--replace goes with --add and --name", [("photos", "a/photos")]),
            (["--name", "photos", "--replace"], 0,
             "photos: new volume, 1 entry (replaces the other volume of that name: root %s" %
             self.root("a/photos"), "", [("photos", "b/photos")]),
            # now b is photos: given its own name again, it is refreshed
            (["--name", "photos"], 0, "photos: 0 added", "", [("photos", "b/photos")]),
        ]
        for args, status, out, err, volumes in cases:
            with self.subTest(args=args):
                before = self.snapshot()
                result = self.run_quorvel(["--add"] + args + [shown(self.path("b/photos"))])
                self.assertEqual(result.returncode, status, result.stderr)
                self.assertTrue(result.stdout.decode().startswith(out), result.stdout)
                self.assertIn(err, result.stderr.decode())
                if status != 0:
                    self.assertEqual(self.snapshot(), before)
                self.assertEqual(self.volumes(), [(n, self.root(f)) for n, f in volumes])
        self.assertEqual(self.found("*.txt"), [["photos", "y.txt"]])

    def test_a_name_taken_is_asked_about_on_a_terminal(self):
        if WINE_RUN:
            self.skipTest("Wine's console is no terminal of the test's")
        self.add(shown(self.path("a/photos")))
        # the answer typed, the status, the volumes then
        cases = [("\n", 2, [("photos", "a/photos")]), ("n\n", 2, [("photos", "a/photos")]),
                 ("y\n", 0, [("photos", "b/photos")])]
        for answer, status, volumes in cases:
            with self.subTest(answer=answer):
                controller, terminal = pty.openpty()
                try:
                    os.write(controller, answer.encode())
                    result = subprocess.run(
                        command(["--catalog", self.db, "--add", "--name", "photos",
                                 self.path("b/photos")]),
                        stdin=terminal, stderr=terminal, stdout=subprocess.PIPE,
                        env=environment(), timeout=HANG_GUARD)
                    said = os.read(controller, 65536).decode()
                finally:
                    os.close(terminal)
                    os.close(controller)
                self.assertEqual(result.returncode, status, said)
                self.assertIn("photos is the name of another volume (root %s" %
                              self.root("a/photos"), said)
                self.assertIn("Replace it? [y/N]", said)
                self.assertEqual(self.volumes(), [(n, self.root(f)) for n, f in volumes])

    def test_rename(self):
        self.add(shown(self.path("a/photos")))
        self.add(shown(self.path("b/photos")))
        # the arguments, the status, what is said, the volumes then
        cases = [
            (["photos", "holiday"], 0, "photos: renamed to holiday",
             [("holiday", "a/photos"), ("photos (2)", "b/photos")]),
            (["holiday", "photos (2)"], 2, "photos (2) is the name of another volume (root %s" %
             self.root("b/photos"), [("holiday", "a/photos"), ("photos (2)", "b/photos")]),
            (["nothing", "else"], 2, "no volume named nothing in " + shown(self.db),
             [("holiday", "a/photos"), ("photos (2)", "b/photos")]),
            (["holiday"], 2, "--rename takes the volume's name and its NEW name",
             [("holiday", "a/photos"), ("photos (2)", "b/photos")]),
            (["photos (2)", "photos"], 0, "photos (2): renamed to photos",
             [("holiday", "a/photos"), ("photos", "b/photos")]),
        ]
        for args, status, said, volumes in cases:
            with self.subTest(args=args):
                result = self.run_quorvel(["--rename"] + args)
                self.assertEqual(result.returncode, status, result.stderr)
                self.assertIn(said, (result.stdout if status == 0 else result.stderr).decode())
                self.assertEqual(self.volumes(), [(n, self.root(f)) for n, f in volumes])
        # Renamed, each is still the same volume.
        self.assertEqual(self.add(shown(self.path("a/photos"))),
                         "holiday: 0 added, 0 removed, 0 changed, 1 unchanged\n")

    def test_a_catalogue_of_the_first_version_keeps_working(self):
        """Made as the first version made it, its volume recorded with the identity this
        program finds for Disc2 (under Wine, drive Z:'s serial)."""
        scratch = os.path.join(self.base, "scratch.db")
        made = subprocess.run(command(["--catalog", shown(scratch), "--add",
                                       shown(self.path("Disc2"))]),
                              capture_output=True, env=environment(), timeout=HANG_GUARD)
        self.assertEqual(made.returncode, 0, made.stderr)
        with contextlib.closing(sqlite3.connect(scratch)) as db:
            recorded = db.execute("SELECT label, serial, file_system, mount_point, root "
                                  "FROM volumes").fetchone()
        with contextlib.closing(sqlite3.connect(self.db)) as db, db:
            db.executescript(SCHEMA_1)
            db.execute("INSERT INTO volumes VALUES (1, 'Old disc', ?, ?, ?, ?, NULL, NULL, ?, "
                       "?, 'from before', 1, 2, 13)", recorded + (utc(2020, 1, 1),))
            for row, name, size in ((1, "notes.txt", 10), (2, "only2.txt", 3)):
                db.execute("INSERT INTO entries VALUES (?, 0, ?, 0, ?, ?, NULL)",
                           (row, name, size, utc(2011, 9, 15)))
                db.execute("INSERT INTO names (rowid, name) VALUES (?, ?)", (row, name))
        self.assertEqual(self.found("only2"), [["Old disc", "only2.txt"]])
        self.assertEqual(self.volumes(), [("Old disc", self.root("Disc2"))])
        self.assertEqual(self.add(shown(self.path("Disc2"))),
                         "Old disc: 0 added, 0 removed, 1 changed, 1 unchanged\n")
        self.assertEqual(self.add(shown(self.path("Disc1"))), "Disc1: new volume, 6 entries\n")
        self.assertEqual(self.found("notes"), [["Disc1", "notes.txt"], ["Old disc", "notes.txt"]])
        volumes = json.loads(self.run_quorvel(["--volumes", "--format=json"]).stdout)["volumes"]
        self.assertEqual([v["note"] for v in volumes], ["", "from before"])


class FindTest(Catalogue):
    def setUp(self):
        super().setUp()
        self.add(shown(self.path("Disc1")))
        self.add(shown(self.path("Disc2")))

    def test_patterns_and_filters(self):
        ete = "Photos/Old/\u00c9t\u00e9.txt"
        # arguments, the (volume, path) found; none found is status 1
        cases = [
            (["beach"], [("Disc1", "Photos/Beach2011.JPG")]),
            (["BEACH2011.jpg"], [("Disc1", "Photos/Beach2011.JPG")]),
            (["*.jpg"], [("Disc1", "Photos/Beach2011.JPG")]),
            (["?each*"], [("Disc1", "Photos/Beach2011.JPG")]),
            (["[bc]each*"], [("Disc1", "Photos/Beach2011.JPG")]),
            (["each2"], [("Disc1", "Photos/Beach2011.JPG")]),
            (["\u00c9T\u00c9"], [("Disc1", ete)]),
            (["\u00e9t\u00e9.TXT"], [("Disc1", ete)]),
            # shorter than a trigram: the names are scanned, with the same folding
            (["\u00c9", "--match-accents"], [("Disc1", ete)]),
            (["\u00c9T\u00c9", "--match-accents"], [("Disc1", ete)]),
            (["ete.txt", "--match-accents"], []),
            (["ete.txt"], [("Disc1", ete)]),
            # accents left out by default: "É" is an "e"
            (["\u00c9s"], [("Disc1", "notes.txt"), ("Disc2", "notes.txt")]),
            (["AB"], [("Disc1", "Photos/ab.png")]),
            (["notes"], [("Disc1", "notes.txt"), ("Disc2", "notes.txt")]),
            (["notes", "--on", "Disc2"], [("Disc2", "notes.txt")]),
            (["o", "--type", "dir"], [("Disc1", "Photos/"), ("Disc1", "Photos/Old/")]),
            (["*", "--min-size", "4K"], [("Disc1", "Photos/Beach2011.JPG")]),
            (["*", "--max-size", "3"], [("Disc2", "only2.txt")]),
            (["*", "--min-size", "100", "--max-size", "100"], [("Disc1", "Photos/ab.png")]),
            (["*.txt", "--newer", "2012-01-01"], [("Disc2", "only2.txt")]),
            (["*.txt", "--older", "2011-01-01"], [("Disc1", ete)]),
            (["*", "--type", "file", "--newer", "2011-09-15", "--older", "2011-09-16"],
             [("Disc1", "notes.txt"), ("Disc2", "notes.txt")]),
            (["zebra"], []),
            (["zz"], []),
        ]
        for args, expected in cases:
            with self.subTest(args=args):
                found = self.found(*args, status=0 if expected else 1)
                self.assertEqual(found, [[v, inside(p)] for v, p in expected])

    def test_scan_and_index_agree(self):
        # The same names through the trigram index and through a scan of every name: a set of
        # one character leaves no literal of three characters to look up.
        for indexed, scanned in (("each", "*[e]ach*"), ("OTES", "*[o]TES*"),
                                 ("\u00c9T\u00c9", "*[\u00c9]T\u00c9*"), ("H2011.j", "*h[2]011.J*")):
            with self.subTest(pattern=indexed):
                found = self.found(indexed)
                self.assertNotEqual(found, [])
                self.assertEqual(found, self.found(scanned))

    def test_hostile_globs_same_through_index_and_scan(self):
        for name in glob_table.NAMES:
            self.file(("Globs/" + name).encode(), b"g")
        self.add(shown(self.path("Globs")))
        for pattern, scanned, names in glob_table.CASES:
            with self.subTest(pattern=pattern):
                expected = sorted(["Globs", inside(name)] for name in names)
                status = 0 if names else 1
                self.assertEqual(sorted(self.found(pattern, status=status)), expected)
                self.assertEqual(sorted(self.found(scanned, status=status)), expected)

    def test_json_and_csv(self):
        result = self.run_quorvel(["--find", "notes", "--format=json"])
        self.assertEqual(result.returncode, 0, result.stderr)
        results = json.loads(result.stdout)["results"]
        self.assertEqual([(r["volume"], r["path"], r["type"], r["size"], r["modified"])
                          for r in results],
                         [("Disc1", "notes.txt", "file", 10, "2011-09-15T12:00:00+00:00"),
                          ("Disc2", "notes.txt", "file", 10, "2011-09-15T12:00:00+00:00")])
        result = self.run_quorvel(["--find", "Photos", "--format=csv"])
        rows = list(csv.reader(io.StringIO(result.stdout.decode())))
        self.assertEqual(rows[0], ["volume", "path", "type", "size", "modified", "sha256", "now"])
        self.assertEqual([row[:4] for row in rows[1:]],
                         [["Disc1", inside("Photos/"), "dir", ""]])

    # Names that CSV must quote or that could break a reader, each holding "odd" to be found:
    # commas, quotes, both kinds of line break, control characters, other scripts, bytes that are
    # not UTF-8 (on Windows only those a Windows name can hold).
    ODD = [b"odd,comma.txt", "odd \u65e5\u672c, \u00fc.txt".encode()]
    ODD_POSIX = [b'odd "quoted".txt', b"odd\ntwo lines", b"odd\rcr", b"odd\r\nboth",
                 b"odd\x01\x1b\x7f.bin", b'","odd', b"odd\xff\xfe.txt"]

    def odd_names(self):
        names = self.ODD + ([] if WINE_RUN else self.ODD_POSIX)
        for name in names:
            self.file(b"Odd/" + name, b"odd")
        self.add(shown(self.path("Odd")))
        return names

    def test_csv_names_come_back_whole(self):
        names = self.odd_names()
        for lf in (True, False):
            with self.subTest(lf=lf):
                args = ["--catalog", shown(self.db), "--find", "odd", "--format=csv"]
                full = command(args) if lf else [a for a in command(args) if a != "--lf"]
                result = subprocess.run(full, capture_output=True, env=environment(),
                                        stdin=subprocess.DEVNULL, timeout=HANG_GUARD)
                self.assertEqual(result.returncode, 0, result.stderr)
                rows = list(csv.reader(io.StringIO(result.stdout.decode(), newline="")))
                self.assertEqual(rows[0][:2], ["volume", "path"])
                # Bytes that are not UTF-8 are U+FFFD, as in the listing's CSV.
                self.assertEqual(sorted(row[1] for row in rows[1:]),
                                 sorted(inside(n.decode("utf-8", "replace")) for n in names))
                self.assertTrue(result.stdout.endswith(b"\n" if lf else b"\r\n"))
                if not WINE_RUN:
                    self.assertIn(b'"odd\ntwo lines"', result.stdout)
                    self.assertIn(b'"odd\r\nboth"', result.stdout)

    def test_text_keeps_each_entry_to_its_line(self):
        names = self.odd_names()
        result = self.run_quorvel(["--find", "odd"])
        self.assertEqual(result.returncode, 0, result.stderr)
        lines = result.stdout.decode("utf-8", "surrogateescape").split("\n")
        self.assertEqual(lines[-1], "")
        self.assertEqual(len(lines) - 1, len(names))
        paths = sorted(line.split("  ")[1] for line in lines[:-1])
        # Control characters as the page shows them, "^J" for a line feed; the rest as it is.
        expected = [name.decode("utf-8", "surrogateescape") for name in names]
        for control in [chr(c) for c in range(0x20)] + ["\x7f"]:
            caret = "^?" if control == "\x7f" else "^" + chr(ord(control) + 0x40)
            expected = [name.replace(control, caret) for name in expected]
        self.assertEqual(paths, sorted(inside(name) for name in expected))
        if not WINE_RUN:
            self.assertIn("odd^Jtwo lines", paths)
            self.assertIn("odd^M^Jboth", paths)

    def test_text_line(self):
        result = self.run_quorvel(["--find", "beach"])
        # Wine's drive Z: is mounted now with the serial number it had when it was added.
        now = "  now at " + shown(self.path("Disc1/Photos/Beach2011.JPG")) if WINE_RUN else ""
        self.assertEqual(result.stdout.decode(), "Disc1  " + inside("Photos/Beach2011.JPG") +
                         "  5,000 B  2011-08-01 12:00" + now + "\n")

    def test_only_on(self):
        result = self.run_quorvel(["--only-on", "Disc2"])
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual([line.split("  ")[1] for line in result.stdout.decode().splitlines()],
                         ["only2.txt"])
        # The same name and size elsewhere, but other content: checksums on both sides decide.
        self.file("Disc2/only2.txt", b"TWO", utc(2013, 3, 3))
        self.file("Disc3/only2.txt", b"two", utc(2013, 3, 3))
        self.add("--checksum", shown(self.path("Disc2")))
        self.add("--checksum", shown(self.path("Disc3")))
        result = self.run_quorvel(["--only-on", "Disc2"])
        self.assertEqual([line.split("  ")[1] for line in result.stdout.decode().splitlines()],
                         ["only2.txt"])
        self.file("Disc3/only2.txt", b"TWO", utc(2013, 3, 3))
        self.add("--checksum", shown(self.path("Disc3")))
        result = self.run_quorvel(["--only-on", "Disc2"])
        self.assertEqual(result.returncode, 1, result.stderr)
        self.assertEqual(result.stdout, b"")

    def test_forget(self):
        result = self.run_quorvel(["--forget", "Disc1"])
        self.assertEqual((result.returncode, result.stdout), (0, b"Disc1: forgotten\n"))
        self.assertEqual(self.found("notes"), [["Disc2", "notes.txt"]])
        result = self.run_quorvel(["--forget", "Disc1"])
        self.assertEqual(result.returncode, 2)
        self.assertIn("no volume named Disc1 in ", result.stderr.decode())


class FoldingTest(Catalogue):
    """The table of names in many scripts, searched with --find: each pattern finds its name or
    must not, as the table says."""

    def setUp(self):
        super().setUp()
        for name in folding_cases.names():
            self.file("Scripts/" + name, b"x")
        self.add(shown(self.path("Scripts")))

    def names_found(self, pattern, match_accents):
        args = [pattern] + (["--match-accents"] if match_accents else [])
        result = self.run_quorvel(["--find"] + args + ["--on", "Scripts"])
        self.assertIn(result.returncode, (0, 1), result.stderr)
        return {line.split("  ")[1] for line in result.stdout.decode().splitlines()}

    def test_every_script(self):
        for name, pattern, match_accents, found in folding_cases.cases():
            with self.subTest(name=name, pattern=pattern, match_accents=match_accents):
                self.assertEqual(name in self.names_found(pattern, match_accents), found)

    def test_match_accents_goes_with_find(self):
        result = self.run_quorvel(["--volumes", "--match-accents"])
        self.assertEqual(result.returncode, 2)
        self.assertIn("--match-accents goes with --find", result.stderr.decode())

    def stale(self, version_1):
        """The file as an earlier version left it: its names indexed otherwise (here, not at
        all), and the folding it recorded another, or none in a file of version 1."""
        with contextlib.closing(sqlite3.connect(self.db)) as db:
            db.execute("DELETE FROM trigrams")
            db.execute("DELETE FROM trigram_counts")
            if version_1:
                # The first version indexed the names in a full-text table instead.
                db.execute("DROP TABLE properties")
                db.execute("DROP TABLE trigrams")
                db.execute("DROP TABLE trigram_counts")
                db.execute("CREATE VIRTUAL TABLE names USING fts5(name, content='', "
                           "detail=none, tokenize='trigram case_sensitive 1')")
                db.execute("PRAGMA user_version = 1")
            else:
                db.execute("UPDATE properties SET value = 'utf8proc 0.0 (Unicode 0), fold 0' "
                           "WHERE key = 'folding'")
            db.commit()

    def test_a_stale_index_is_never_searched_and_is_made_again_once(self):
        for version_1 in (False, True):
            with self.subTest(version_1=version_1):
                self.stale(version_1)
                # Read only, the names are read one by one rather than through the old index.
                self.assertIn("Straße.txt", self.names_found("strasse", False))
                result = self.run_quorvel(["--add", shown(self.path("Disc2"))])
                self.assertEqual(result.returncode, 0, result.stderr)
                # Under Wine, Wine's own remarks may come too.
                said = result.stderr.decode().splitlines()
                self.assertEqual(said.count("quorvel: %s: the names are indexed again for this "
                                            "version's folding" % shown(self.db)), 1, said)
                with contextlib.closing(sqlite3.connect(self.db)) as db:
                    self.assertEqual(db.execute("PRAGMA user_version").fetchone()[0], 3)
                    folding = db.execute("SELECT value FROM properties WHERE key = 'folding'")
                    self.assertRegex(folding.fetchone()[0], r"^utf8proc 2\.[0-9.]+ \(Unicode ")
                    # The index itself answers now: the count of the names holding "ass".
                    self.assertEqual(db.execute("SELECT sum(count) FROM trigrams WHERE trigram "
                                                "= ?", (trigram_key("ass"),)).fetchone()[0], 1)
                    self.assertEqual(db.execute("SELECT sum(count) FROM trigram_counts WHERE "
                                                "trigram = ?", (trigram_key("ass"),)).fetchone()[0],
                                     1)
                    self.assertEqual(db.execute("SELECT count(*) FROM sqlite_schema WHERE name "
                                                "= 'names'").fetchone()[0], 0)
                self.assertIn("Straße.txt", self.names_found("strasse", False))
                result = self.run_quorvel(["--add", shown(self.path("Disc2"))])
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertNotIn(b"indexed again", result.stderr)


    def test_a_file_of_version_2_is_searched_through_its_lists_and_given_counts_when_written(self):
        with contextlib.closing(sqlite3.connect(self.db)) as db:
            db.execute("DROP TABLE trigram_counts")
            db.execute("PRAGMA user_version = 2")
            db.commit()
        self.assertIn("Straße.txt", self.names_found("strasse", False))
        result = self.run_quorvel(["--add", shown(self.path("Disc2"))])
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertNotIn(b"indexed again", result.stderr)
        with contextlib.closing(sqlite3.connect(self.db)) as db:
            self.assertEqual(db.execute("PRAGMA user_version").fetchone()[0], 3)
            # Each volume's counts are its lists' counts, summed over their segments.
            counts = db.execute("SELECT volume, trigram, count FROM trigram_counts "
                                "ORDER BY volume, trigram").fetchall()
            lists = db.execute("SELECT volume, trigram, sum(count) FROM trigrams "
                               "GROUP BY volume, trigram ORDER BY volume, trigram").fetchall()
            self.assertEqual(counts, lists)
            self.assertEqual(len({volume for volume, _, _ in counts}), 2)
        self.assertIn("Straße.txt", self.names_found("strasse", False))


class FaultTest(Catalogue):
    def refused(self, args, words):
        before = self.snapshot()
        result = self.run_quorvel(args)
        self.assertEqual(result.returncode, 2, result.stderr)
        said = result.stderr.decode()
        self.assertIn(shown(self.db), said)
        self.assertIn(words, said)
        self.assertEqual(self.snapshot(), before, "the file was changed")

    def test_files_that_are_not_catalogues(self):
        self.add(shown(self.path("Disc1")))
        good = self.snapshot()
        newer = sqlite3.connect(self.db)
        newer.execute("PRAGMA user_version = 99")
        newer.commit()
        newer.close()
        other = os.path.join(self.base, "other.db")
        with sqlite3.connect(other) as db:
            db.execute("CREATE TABLE t (x)")
        damaged = bytearray(good)
        damaged[len(damaged) // 2:] = b"\xa5" * (len(damaged) - len(damaged) // 2)
        # the content of the file, the words the user reads
        cases = [
            (b"just some text, not a database at all" * 100, "is not a catalogue of quorvel"),
            (open(other, "rb").read(), "is not a catalogue of quorvel"),
            (open(self.db, "rb").read(), "newer version of quorvel"),
            (bytes(damaged), "damaged"),
        ]
        for content, words in cases:
            for args in (["--add", shown(self.path("Disc2"))], ["--find", "notes"]):
                with self.subTest(words=words, args=args[0]):
                    with open(self.db, "wb") as f:
                        f.write(content)
                    self.refused(args, words)

    def test_no_catalogue_yet(self):
        # A missing file, and an empty one (an add killed as it first made the file): a read
        # names it, and leaves it as it is; an add makes it afresh.
        for content in (None, b""):
            for args in (["--find", "x"], ["--volumes"], ["--only-on", "x"]):
                with self.subTest(content=content, args=args[0]):
                    if content is None:
                        with contextlib.suppress(FileNotFoundError):
                            os.remove(self.db)
                    else:
                        with open(self.db, "wb") as f:
                            f.write(content)
                    result = self.run_quorvel(args)
                    self.assertEqual(result.returncode, 2)
                    self.assertEqual(result.stderr.decode().replace("\r\n", "\n"),
                                     "quorvel: " + shown(self.db) +
                                     ": no catalogue yet: add a volume with --add\n")
                    if content is None:
                        self.assertFalse(os.path.exists(self.db))
                    else:
                        self.assertEqual(self.snapshot(), content)
            with self.subTest(content=content, args="--add"):
                self.assertEqual(self.add(shown(self.path("Disc2"))),
                                 "Disc2: new volume, 2 entries\n")
                self.assertEqual(self.found("only2"), [["Disc2", "only2.txt"]])

    def test_full_disk_leaves_it_as_it_was(self):
        self.add(shown(self.path("Disc2")))
        before = self.snapshot()
        for i in range(300):
            self.file("Disc1/many/file%03d-with-a-longer-name.txt" % i, b"")
        limit = len(before) + 8192
        result = self.run_quorvel(["--add", shown(self.path("Disc1"))],
                                  prefix=[FILE_SIZE_LIMIT, str(limit)])
        self.assertEqual(result.returncode, 2, result.stderr)
        self.assertIn(shown(self.db), result.stderr.decode())
        self.assertIn("left as it was", result.stderr.decode())
        self.assertEqual(self.found("notes"), [["Disc2", "notes.txt"]])
        self.assertEqual(self.snapshot(), before)

    def test_full_disk_stops_the_walk_at_once(self):
        """The first rows that cannot be stored end the walk: a folder the walk would meet later
        is never read (unreadable, it would be named on standard error). SQLite first writes
        once its cache of 4 MiB is full, some 15,000 of these long names, each of its own
        letters; the walk runs at most a few batches of rows ahead of the rows stored."""
        if WINE_RUN:
            self.skipTest("the folder no one may read needs a user other than Wine's")
        self.add(shown(self.path("Disc2")))
        before = self.snapshot()
        for i in range(60000):
            self.file("Disc1/aaa/%05d-%s.txt" % (i, os.urandom(120).hex()), b"")
        self.file("Disc1/zzz/hidden.txt", b"")
        os.chmod(self.path("Disc1/zzz"), 0)
        for path in (self.base, self.db, self.path("Disc1"), self.path("Disc1/aaa")):
            os.chmod(path, 0o777 if os.path.isdir(path) else 0o666)
        prefix = [RUN_UNPRIVILEGED] if os.geteuid() == 0 else []
        result = self.run_quorvel(["--add", shown(self.path("Disc1"))],
                                  prefix=prefix + [FILE_SIZE_LIMIT, str(len(before) + 65536)])
        said = result.stderr.decode()
        self.assertEqual(result.returncode, 2, said)
        # The size limit that stands for a full disk is told as an error of input or output.
        self.assertRegex(said, "^quorvel: " + shown(self.db) + ": [^\\n]*; the catalogue is left "
                         "as it was\\n$")
        self.assertEqual(self.found("notes"), [["Disc2", "notes.txt"]])
        self.assertEqual(self.found("00001-", status=1), [])

    def test_full_disk_stops_reading_a_listing_at_once(self):
        """A listing read from a pipe: once its rows cannot be stored, the add ends without
        waiting for the rest, which would come only after it ended (the pipe is left open), and
        says why."""
        if WINE_RUN:
            self.skipTest("the Windows program cannot read a pipe of the host")
        self.add(shown(self.path("Disc2")))
        before = self.snapshot()
        listing = self.path("listing.json")
        os.mkfifo(listing)
        run = subprocess.Popen([FILE_SIZE_LIMIT, str(len(before) + 65536)] +
                               command(["--catalog", self.db, "--add", listing]),
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=environment())
        row = ('{"name": "%06d-' + "x" * 240 + '", "type": "file", "size": 1, '
               '"modified": "2011-09-15T12:00:00Z"},\n')
        writer = open(listing, "w")
        try:
            writer.write(PausedAdd.HEAD)
            for chunk in range(100):
                if run.poll() is not None:
                    break
                writer.write("".join(row % (chunk * 1000 + i) for i in range(1000)))
                writer.flush()
            else:
                # Still reading after 30 MB: the listing ends, cut off, and the add says so.
                writer.close()
        except BrokenPipeError:
            pass
        out, err = run.communicate(timeout=HANG_GUARD)
        with contextlib.suppress(BrokenPipeError):
            writer.close()
        said = err.decode()
        self.assertEqual(run.returncode, 2, said)
        self.assertRegex(said, "^quorvel: " + shown(self.db) + ": [^\\n]*; the catalogue is left "
                         "as it was\\n$")
        self.assertEqual(self.found("notes"), [["Disc2", "notes.txt"]])

    def test_two_adds_at_once_both_land(self):
        for disc in ("Disc1", "Disc2"):
            for i in range(500):
                self.file("%s/bulk/f%03d.txt" % (disc, i), b"")
        runs = [subprocess.Popen(command(["--catalog", shown(self.db), "--add",
                                          shown(self.path(disc))]),
                                 stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                 env=environment()) for disc in ("Disc1", "Disc2")]
        for run in runs:
            out, err = run.communicate(timeout=HANG_GUARD)
            self.assertEqual(run.returncode, 0, err)
        names = [v["name"] for v in
                 json.loads(self.run_quorvel(["--volumes", "--format=json"]).stdout)["volumes"]]
        self.assertEqual(names, ["Disc1", "Disc2"])

    def test_killed_or_interrupted_add_leaves_it_as_it_was(self):
        self.add(shown(self.path("Disc2")))
        # The add reads a listing: it is in the middle of its transaction once it holds the
        # catalogue's lock, or once its first rows are in the log (the larger listing the
        # Windows program reads fills SQLite's cache of 16 MiB). On Linux the listing comes through a pipe held open: Ctrl-C
        # ends the add while the pipe brings nothing. The Windows program reads a large file.
        listing = self.path("listing.json")
        head = '{"listing": "quorvel", "layout": 1, "directory": "/bulk/", "entries": [\n'
        row = '{"name": "bulk%06d", "type": "file", "size": 1, "modified": "2011-09-15T12:00:00Z"}'
        if WINE_RUN:
            with open(listing, "w") as f:
                f.write(head + ",\n".join(row % i for i in range(600000)) + "\n]}\n")
        else:
            os.mkfifo(listing)
        for sig, status in ((signal.SIGINT, 130), (signal.SIGKILL, -signal.SIGKILL)):
            with self.subTest(signal=sig):
                journal = self.db + "-wal"
                run = subprocess.Popen(command(["--catalog", shown(self.db), "--add",
                                                shown(listing)]),
                                       stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                       env=environment())
                with contextlib.ExitStack() as held:
                    if not WINE_RUN:
                        writer = held.enter_context(open(listing, "w"))
                        writer.write(head + "".join(row % i + ",\n" for i in range(20000)))
                        writer.flush()
                    while run.poll() is None and not locked(self.db) and not (
                            os.path.exists(journal) and os.path.getsize(journal) > 0):
                        time.sleep(0.001)
                    os.kill(program_process(run.pid), sig)
                    out, err = run.communicate(timeout=HANG_GUARD)
                if WINE_RUN and sig == signal.SIGKILL:
                    status = 128 + signal.SIGKILL  # as wine-run's shell tells it
                self.assertEqual(run.returncode, status, err)
                if sig == signal.SIGINT:
                    self.assertIn(b"is left as it was", err)
                else:
                    self.assertTrue(os.path.exists(journal))
                self.assertEqual(self.found("bulk", status=1), [])
                self.assertEqual(self.found("notes"), [["Disc2", "notes.txt"]])
        # The next add finds the killed one's log and passes over what it began.
        self.assertEqual(self.add(shown(self.path("Disc2"))),
                         "Disc2: 0 added, 0 removed, 0 changed, 2 unchanged\n")
        self.assertEqual(self.found("bulk", status=1), [])

    def test_read_only_catalogue_can_be_searched(self):
        if WINE_RUN:
            self.skipTest("Wine's prefix is its own user's: see the read-only medium's test")
        self.add(shown(self.path("Disc2")))
        os.chmod(self.db, 0o444)
        os.chmod(self.base, 0o555)
        try:
            prefix = [RUN_UNPRIVILEGED] if os.geteuid() == 0 else []
            for path in (self.base, self.db):
                os.chmod(path, os.stat(path).st_mode | 0o005)
            before = sorted(os.listdir(self.base))
            result = self.run_quorvel(["--find", "notes"], prefix=prefix)
            self.assertEqual(result.returncode, 0, result.stderr)
            self.assertEqual(result.stdout.decode(), "Disc2  notes.txt  10 B  2011-09-15 12:00\n")
            self.assertEqual(sorted(os.listdir(self.base)), before)
            result = self.run_quorvel(["--add", self.path("Disc1")], prefix=prefix)
            self.assertEqual(result.returncode, 2)
            self.assertIn(self.db, result.stderr.decode())
        finally:
            os.chmod(self.base, 0o755)
            os.chmod(self.db, 0o644)

    @unittest.skipUnless(os.geteuid() == 0, "mounting a read-only medium needs root")
    def test_catalogue_on_a_read_only_medium_can_be_searched(self):
        """A disc or a write-protected stick: the folder itself is mounted read-only, which binds
        root too, so the Windows program is tried under Wine as well."""
        self.add(shown(self.path("Disc2")))
        medium = self.base
        if subprocess.call(["mount", "--bind", medium, medium], stderr=subprocess.DEVNULL) != 0:
            self.skipTest("mount --bind is not allowed here")
        try:
            if subprocess.call(["mount", "-o", "remount,ro,bind", medium]) != 0:
                self.skipTest("a bind mount cannot be made read-only here")
            before = sorted(os.listdir(self.base))
            result = self.run_quorvel(["--find", "notes"])
            self.assertEqual(result.returncode, 0, result.stderr)
            self.assertEqual(sorted(os.listdir(self.base)), before)
            # Under Wine the volume is here now, on drive Z:, and the line says where.
            self.assertRegex(result.stdout.decode(),
                             r"^Disc2  notes\.txt  10 B  2011-09-15 12:00(  now at .*)?\n$")
            result = self.run_quorvel(["--add", shown(self.path("Disc1"))])
            self.assertEqual(result.returncode, 2)
            self.assertIn(shown(self.db), result.stderr.decode())
        finally:
            subprocess.call(["umount", medium])


class PausedAdd:
    """An add that reads its listing from a pipe, held in the middle of its transaction until
    the test lets it go on: its catalogue is open for writing, the lock taken, the rows told so
    far stored. The Windows program cannot read a pipe of the host."""

    HEAD = '{"listing": "quorvel", "layout": 1, "directory": "/bulk/", "entries": [\n'
    ROW = ('{"name": "bulk%06d", "type": "file", "size": 1, '
           '"modified": "2011-09-15T12:00:00Z"},\n')

    def __init__(self, test, extra=()):
        self.test = test
        self.listing = test.path("listing-%d.json" % id(self))
        os.mkfifo(self.listing)
        self.run = subprocess.Popen(command(["--catalog", test.db, "--add", self.listing] +
                                            list(extra)),
                                    stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                    env=environment())
        self.writer = open(self.listing, "w")
        self.writer.write(self.HEAD)
        self.writer.flush()
        self.rows = 0
        # The add holds the catalogue once another program cannot take its lock.
        while self.run.poll() is None and not locked(test.db):
            time.sleep(0.001)
        if self.run.poll() is not None:
            test.fail("the add ended: " + self.run.stderr.read().decode())

    def write(self, rows):
        self.writer.write("".join(self.ROW % (self.rows + i) for i in range(rows)))
        self.writer.flush()
        self.rows += rows

    def grow_log(self):
        """Rows until some are written to the catalogue's log: more than its cache holds."""
        wal = self.test.db + "-wal"
        while self.run.poll() is None and (not os.path.exists(wal) or
                                           os.path.getsize(wal) == 0):
            self.write(5000)

    def finish(self):
        self.writer.write(self.ROW.rstrip(",\n") % self.rows + "\n]}\n")
        self.writer.close()
        out, err = self.run.communicate(timeout=HANG_GUARD)
        return self.run.returncode, out.decode(), err.decode()

    def kill(self):
        os.kill(self.run.pid, signal.SIGKILL)
        self.run.communicate(timeout=HANG_GUARD)
        self.writer.close()


def trigram_key(text):
    """The key the catalogue's index knows a trigram by: FNV-1a of its bytes, as a signed 64-bit
    number."""
    key = 0xcbf29ce484222325
    for byte in text.encode():
        key = ((key ^ byte) * 0x100000001b3) % 2**64
    return key - 2**64 if key >= 2**63 else key


def locked(db):
    """True when another program holds the catalogue for writing."""
    try:
        with contextlib.closing(sqlite3.connect(db, timeout=0, isolation_level=None)) as other:
            other.execute("BEGIN IMMEDIATE")
            other.execute("ROLLBACK")
        return False
    except sqlite3.OperationalError:
        return True


class ConcurrencyTest(Catalogue):
    def setUp(self):
        if WINE_RUN:
            self.skipTest("the Windows program cannot read a pipe of the host: these run natively")
        super().setUp()
        self.add(shown(self.path("Disc2")))

    def reads_see_the_old_catalogue(self):
        self.assertEqual(self.found("bulk", status=1), [])
        self.assertEqual(self.found("notes"), [["Disc2", "notes.txt"]])
        result = self.run_quorvel(["--volumes", "--format=json"])
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual([v["name"] for v in json.loads(result.stdout)["volumes"]], ["Disc2"])
        result = self.run_quorvel(["--only-on", "Disc2"])
        self.assertEqual(result.returncode, 0, result.stderr)

    def test_a_search_during_a_paused_add_sees_the_old_catalogue(self):
        # Before the add has stored a row, and once its rows are in the catalogue's log.
        add = PausedAdd(self)
        self.reads_see_the_old_catalogue()
        add.grow_log()
        self.reads_see_the_old_catalogue()
        status, out, err = add.finish()
        self.assertEqual(status, 0, err)
        self.assertEqual(len(self.found("bulk00000")), 10)

    def test_a_kill_at_any_stage_leaves_the_old_or_the_new(self):
        # the stage, whether the add's volume is there after the kill
        for stage, landed in (("before the first write", False), ("mid-add", False),
                              ("at the commit", True)):
            with self.subTest(stage=stage):
                with contextlib.suppress(FileNotFoundError):
                    os.remove(self.path("bulk.json"))
                add = PausedAdd(self, ["--name", "Bulk"])
                if stage == "mid-add":
                    add.grow_log()
                if stage == "at the commit":
                    # The add ends as soon as its listing does: it is killed as it says so,
                    # while it writes its log back into the file, or after.
                    add.write(30000)
                    add.writer.write(add.ROW.rstrip(",\n") % add.rows + "\n]}\n")
                    add.writer.close()
                    line = add.run.stdout.readline()
                    self.assertEqual(line, b"Bulk: new volume, 30,001 entries\n")
                    os.kill(add.run.pid, signal.SIGKILL)
                    add.run.communicate(timeout=HANG_GUARD)
                else:
                    add.kill()
                self.assertEqual(len(self.found("bulk00001", status=0 if landed else 1)),
                                 10 if landed else 0, "a third catalogue")
                self.assertEqual(self.found("notes"), [["Disc2", "notes.txt"]])
                if landed:
                    self.assertEqual(self.run_quorvel(["--forget", "Bulk"]).returncode, 0)
                os.remove(add.listing)
        # The catalogue takes the next add as it took the first.
        self.assertEqual(self.add(shown(self.path("Disc2"))),
                         "Disc2: 0 added, 0 removed, 0 changed, 2 unchanged\n")

    def test_the_second_writer_waits_and_says_for_whom(self):
        add = PausedAdd(self)
        # The second add's standard error is a terminal: it tells once whose turn it is.
        main, secondary = pty.openpty()
        second = subprocess.Popen(command(["--catalog", self.db, "--add", self.path("Disc1")]),
                                  stdout=subprocess.PIPE, stderr=secondary,
                                  stdin=subprocess.DEVNULL, env=environment())
        os.close(secondary)
        said = b""
        while b"\n" not in said:
            said += os.read(main, 1000)
        self.assertRegex(said.decode(), r"^quorvel: waiting for \S*quorvel --lf --catalog "
                         r"\S+ --add \S+listing-\d+\.json \(process %d\) to finish with "
                         r"\S+catalog\.db \(Ctrl-C stops waiting\)\r?\n$" % add.run.pid)
        add.write(10)
        status, out, err = add.finish()
        self.assertEqual(status, 0, err)
        second.wait(timeout=HANG_GUARD)
        os.close(main)
        self.assertEqual(second.returncode, 0)
        self.assertEqual(second.stdout.read(), b"Disc1: new volume, 6 entries\n")
        second.stdout.close()
        self.assertEqual(len(self.found("bulk00000")), 10)


class StorageTest(Catalogue):
    def size(self):
        return sum(os.path.getsize(self.db + end) for end in ("", "-wal")
                   if os.path.exists(self.db + end))

    def test_forget_and_replace_shrink_the_file(self):
        for i in range(3000):
            self.file("Big/folder%02d/a-file-with-a-long-name-%05d.txt" % (i % 30, i), b"")
        self.add(shown(self.path("Disc2")))
        small = self.size()
        self.add(shown(self.path("Big")))
        both = self.size()
        self.assertGreater(both, small + 200000)
        # A replace by a tenth of the volume gives back the rest.
        for i in range(300, 3000):
            os.remove(self.path("Big/folder%02d/a-file-with-a-long-name-%05d.txt" % (i % 30, i)))
        self.add(shown(self.path("Big")))
        self.assertLess(self.size(), small + (both - small) // 4)
        result = self.run_quorvel(["--forget", "Big"])
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertLessEqual(self.size(), small + 16384)

    def test_a_catalogue_of_the_first_version_opens_and_is_converted(self):
        self.add(shown(self.path("Disc2")))
        # As the first version made it: a rollback journal, and no pages given back.
        with contextlib.closing(sqlite3.connect(self.db, isolation_level=None)) as old:
            old.execute("PRAGMA journal_mode = DELETE")
            old.execute("PRAGMA auto_vacuum = NONE")
            old.execute("VACUUM")
        self.assertEqual(self.found("notes"), [["Disc2", "notes.txt"]])
        self.assertEqual(self.add(shown(self.path("Disc1"))), "Disc1: new volume, 6 entries\n")
        with contextlib.closing(sqlite3.connect(self.db)) as now:
            self.assertEqual(now.execute("PRAGMA journal_mode").fetchone()[0], "wal")
            self.assertEqual(now.execute("PRAGMA auto_vacuum").fetchone()[0], 2)
        self.assertEqual(self.found("notes"), [["Disc1", "notes.txt"], ["Disc2", "notes.txt"]])

    def test_the_catalogue_is_private(self):
        if WINE_RUN:
            self.skipTest("Windows keeps it private by the access list of the user's folder")
        data = self.path("data")
        run = lambda args: subprocess.run(command(args), capture_output=True, timeout=HANG_GUARD,
                                          env=dict(environment(), XDG_DATA_HOME=data + "/share"))
        os.umask(0o022)
        result = run(["--add", self.path("Disc2")])
        self.assertEqual(result.returncode, 0, result.stderr)
        mode = lambda path: stat.S_IMODE(os.stat(path).st_mode)
        made = data + "/share/quorvel/catalog.db"
        self.assertEqual([mode(p) for p in (data, data + "/share", data + "/share/quorvel", made)],
                         [0o700, 0o700, 0o700, 0o600])
        # A file that is there keeps its permissions, and so does its log.
        os.chmod(made, 0o640)
        self.db = made
        add = PausedAdd(self)
        self.assertEqual(mode(made + "-wal"), 0o640)
        add.write(1)
        self.assertEqual(add.finish()[0], 0)
        self.assertEqual(mode(made), 0o640)
        self.assertFalse(os.path.exists(made + "-wal"))


def program_process(pid):
    """The process that runs the program: under Wine, the one wine-run's shell waits for."""
    if not WINE_RUN:
        return pid
    for entry in os.listdir("/proc"):
        try:
            with open("/proc/%s/stat" % entry) as f:
                if entry.isdigit() and int(f.read().rsplit(")", 1)[1].split()[1]) == pid:
                    return int(entry)
        except OSError:
            continue
    raise AssertionError("wine-run %d has started no program" % pid)


def main():
    global PROGRAM, WINE_RUN, FILE_SIZE_LIMIT, RUN_UNPRIVILEGED
    args = sys.argv[1:]
    if args[:1] == ["--wine"]:
        WINE_RUN, args = args[1], args[2:]
    PROGRAM = os.path.abspath(args[0])
    cmake = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "cmake")
    FILE_SIZE_LIMIT = os.path.join(cmake, "file-size-limit")
    RUN_UNPRIVILEGED = os.path.join(cmake, "run-unprivileged")
    suite = unittest.TestSuite(unittest.defaultTestLoader.loadTestsFromTestCase(case)
                               for case in (CatalogTest, IdentityTest, FindTest, FoldingTest,
                                            FaultTest, ConcurrencyTest, StorageTest))
    result = unittest.TextTestRunner(verbosity=2).run(suite)
    return 0 if result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
