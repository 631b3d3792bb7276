#!/usr/bin/env python3
"""The catalogue, driven as a user would: temporary trees added as volumes, searched, refreshed,
forgotten, and the faults a user meets, each with what the user sees.

    catalog_test.py QUORVEL                   the native program
    catalog_test.py --wine WINE_RUN QUORVELC  the Windows program under Wine

Only the standard library is used; Python's sqlite3 only makes files that are catalogues of a
version to come, or damaged ones.
"""

import calendar
import contextlib
import csv
import io
import json
import os
import shutil
import signal
import sqlite3
import subprocess
import sys
import tempfile
import time
import unittest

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
            db.execute("INSERT INTO names (names) VALUES ('delete-all')")
            if version_1:
                db.execute("DROP TABLE properties")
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
                    self.assertEqual(db.execute("PRAGMA user_version").fetchone()[0], 2)
                    folding = db.execute("SELECT value FROM properties WHERE key = 'folding'")
                    self.assertRegex(folding.fetchone()[0], r"^utf8proc 2\.[0-9.]+ \(Unicode ")
                    # The index itself answers now: a query of the trigram table alone.
                    self.assertEqual(db.execute("SELECT count(*) FROM names WHERE names MATCH "
                                                "'\"ass\"'").fetchone()[0], 1)
                self.assertIn("Straße.txt", self.names_found("strasse", False))
                result = self.run_quorvel(["--add", shown(self.path("Disc2"))])
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertNotIn(b"indexed again", result.stderr)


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
        result = self.run_quorvel(["--find", "x"])
        self.assertEqual(result.returncode, 2)
        self.assertIn("no catalogue at " + shown(self.db), result.stderr.decode())
        self.assertFalse(os.path.exists(self.db))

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
        # The add reads a listing: it is in the middle of its transaction, its first rows stored,
        # once its journal is there. On Linux the listing comes through a pipe held open: Ctrl-C
        # ends the add while the pipe brings nothing. The Windows program reads a large file.
        listing = self.path("listing.json")
        head = '{"listing": "quorvel", "layout": 1, "directory": "/bulk/", "entries": [\n'
        row = '{"name": "bulk%06d", "type": "file", "size": 1, "modified": "2011-09-15T12:00:00Z"}'
        if WINE_RUN:
            with open(listing, "w") as f:
                f.write(head + ",\n".join(row % i for i in range(300000)) + "\n]}\n")
        else:
            os.mkfifo(listing)
        for sig, status in ((signal.SIGINT, 130), (signal.SIGKILL, -signal.SIGKILL)):
            with self.subTest(signal=sig):
                journal = self.db + "-journal"
                run = subprocess.Popen(command(["--catalog", shown(self.db), "--add",
                                                shown(listing)]),
                                       stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                       env=environment())
                with contextlib.ExitStack() as held:
                    if not WINE_RUN:
                        writer = held.enter_context(open(listing, "w"))
                        writer.write(head + "".join(row % i + ",\n" for i in range(20000)))
                        writer.flush()
                    while not os.path.exists(journal) and run.poll() is None:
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
        # The next add finds the killed one's journal and undoes what it began.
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
            result = self.run_quorvel(["--find", "notes"], prefix=prefix)
            self.assertEqual(result.returncode, 0, result.stderr)
            self.assertEqual(result.stdout.decode(), "Disc2  notes.txt  10 B  2011-09-15 12:00\n")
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
            result = self.run_quorvel(["--find", "notes"])
            self.assertEqual(result.returncode, 0, result.stderr)
            # Under Wine the volume is here now, on drive Z:, and the line says where.
            self.assertRegex(result.stdout.decode(),
                             r"^Disc2  notes\.txt  10 B  2011-09-15 12:00(  now at .*)?\n$")
            result = self.run_quorvel(["--add", shown(self.path("Disc1"))])
            self.assertEqual(result.returncode, 2)
            self.assertIn(shown(self.db), result.stderr.decode())
        finally:
            subprocess.call(["umount", medium])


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
                               for case in (CatalogTest, FindTest, FoldingTest, FaultTest))
    result = unittest.TextTestRunner(verbosity=2).run(suite)
    return 0 if result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
