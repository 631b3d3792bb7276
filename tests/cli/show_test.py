#!/usr/bin/env python3
"""A volume of the catalogue written again without the volume (--show), and compared with its
folder (--compare @VOLUME): each listing equals, byte for byte, the listing a walk of the same
tree with the same options writes, the clock of both set alike through QUORVEL_TEST_NOW.

    show_test.py QUORVEL
"""

import calendar
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest
import urllib.parse

import browser
import page_test

PROGRAM = None
RUN_UNPRIVILEGED = None
HANG_GUARD = 300
# When both the listings and the add were made.
NOW = calendar.timegm((2021, 5, 4, 10, 30, 0))


def utc(year, month, day):
    return calendar.timegm((year, month, day, 12, 0, 0))


# A small tree whose names a listing must carry whole: control characters, bytes that are not
# UTF-8, spaces, leading dashes, accents, other scripts; sizes and dates apart, so that every
# order is one.
TREE = [
    (b"a.txt", b"alpha", utc(2011, 9, 15)),
    (b"-dash.txt", b"d" * 300, utc(2012, 1, 2)),
    (b" lead space", b"s" * 42, utc(2010, 3, 3)),
    (b"ctl\x01\x1bname", b"c" * 7, utc(2013, 4, 4)),
    (b"bad\xff\xfeutf8", b"b" * 9000, utc(2009, 5, 5)),
    (b"sub dir/\xc3\x89t\xc3\xa9.txt", b"summer", utc(2009, 7, 1)),
    (b"sub dir/\xe6\x97\xa5\xe6\x9c\xac.md", b"n" * 1234, utc(2014, 2, 2)),
    (b"sub dir/deeper/--x", b"", utc(2015, 6, 6)),
    (b"sub dir/deeper/last.bin", b"z" * 77777, utc(2008, 8, 8)),
    (b"zeta/note.txt", b"note", utc(2016, 1, 1)),
    (b"zeta/empty/", None, utc(2016, 1, 2)),
]

# Each view, sizes, dates, totals, sorts, depth, excludes and format.
OPTIONS = [
    ["--sort=name"],
    ["-t", "--sort=name"],
    ["-t", "-s", "-d", "--sort=name"],
    ["-l", "-s", "-d", "--sort=size"],
    ["-t", "-s", "--totals", "--sort=size"],
    ["-s", "--totals", "--sort=date", "-r"],
    ["-t", "-d", "--sort=date"],
    ["-t", "-s", "-L", "2", "--sort=name"],
    ["-s", "-I", "*.txt", "-I", "deeper", "--sort=name", "-r"],
    ["--format=json", "--sort=name"],
    ["--format=json", "--checksum", "--totals", "--sort=size"],
    ["--format=html", "--sort=name"],
    ["--format=html", "--checksum", "--totals", "-L", "2", "--sort=name"],
    ["--format=csv", "--sort=name"],
    ["--format=csv", "--checksum", "-I", "*.md", "--sort=date"],
]


def environment():
    return dict(os.environ, TZ="UTC", QUORVEL_TEST_NOW=str(NOW))


class Show(unittest.TestCase):
    def setUp(self):
        self.base = tempfile.mkdtemp(prefix="quorvel-show-")
        self.db = os.path.join(self.base, "catalog.db")
        self.tree = os.path.join(self.base, "Disc")
        self.prefix = []
        self.build(self.tree, TREE)

    def tearDown(self):
        for top, dirs, _ in os.walk(self.base):
            for d in dirs:
                os.chmod(os.path.join(top, d), 0o755)
        shutil.rmtree(self.base, ignore_errors=True)

    def build(self, root, entries):
        os.makedirs(root, exist_ok=True)
        folders = {}
        for name, content, when in entries:
            path = os.path.join(root.encode(), name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            if content is not None:
                with open(path, "wb") as f:
                    f.write(content)
                os.utime(path, (when, when))
            else:
                folders[path] = when
        for path, when in folders.items():
            os.utime(path, (when, when))

    def quorvel(self, args, status=0):
        result = subprocess.run(self.prefix + [PROGRAM, "--lf"] + args, capture_output=True,
                                env=environment(), stdin=subprocess.DEVNULL, timeout=HANG_GUARD)
        if status is not None:
            self.assertEqual(result.returncode, status, result.stderr.decode(errors="replace"))
        return result

    def catalogue(self, args, status=0):
        return self.quorvel(["--catalog", self.db] + args, status)

    def output(self, name, args, status=0):
        out = os.path.join(self.base, name)
        self.quorvel(args + ["--replace", "-o", out], status)
        with open(out, "rb") as f:
            return f.read()

    def show(self, name, args, status=0):
        out = os.path.join(self.base, name)
        self.catalogue(["--show"] + args + ["--replace", "-o", out], status)
        with open(out, "rb") as f:
            return f.read()


class ShowTest(Show):
    def test_every_option_gives_the_listing_of_the_add(self):
        self.catalogue(["--add", "--checksum", "--name", "disc", self.tree])
        for args in OPTIONS:
            with self.subTest(args=args):
                walked = self.output("walked", args + [self.tree])
                shown = self.show("shown", ["disc"] + args)
                self.assertEqual(shown, walked)
        # The time of the add, not the time of showing.
        self.assertIn(b"05/04/21 10:30:00", self.show("time", ["disc", "--sort=name"]))

    def test_a_folder_inside_the_volume(self):
        self.catalogue(["--add", "--name", "disc", self.tree])
        for folder in ("sub dir", "sub dir/deeper", "sub dir/deeper/", "zeta/empty"):
            for args in (["-t", "-s", "-d", "--sort=name"], ["--format=json", "--sort=size"]):
                with self.subTest(folder=folder, args=args):
                    walked = self.output("walked", args + [os.path.join(self.tree, folder)])
                    shown = self.show("shown", ["disc", folder] + args)
                    if not folder.endswith("/"):
                        self.assertEqual(shown, walked)
                    else:
                        self.assertEqual(shown, self.output(
                            "walked", args + [os.path.join(self.tree, folder[:-1])]))

    def test_an_imported_listing_shows_as_it_was_written(self):
        listing = os.path.join(self.base, "disc.json")
        self.quorvel(["--format=json", "--checksum", "--sort=name", "-o", listing, self.tree])
        shutil.rmtree(self.tree)
        self.catalogue(["--add", "--name", "imported", listing])
        with open(listing, "rb") as f:
            written = f.read()
        self.assertEqual(self.show("shown", ["imported", "--format=json", "--checksum",
                                             "--sort=name"]), written)
        # The root it records, not where the listing lies.
        text = self.show("text", ["imported", "--sort=name"]).decode(errors="replace")
        self.assertIn(self.tree + "/", text)

    def test_checksums_not_taken_are_shown_unknown(self):
        """Added without --checksum: the files carry no checksum, as links and pipes do, and
        nothing is read (the tree is gone)."""
        self.catalogue(["--add", "--name", "disc", self.tree])
        shutil.rmtree(self.tree)
        shown = self.show("shown", ["disc", "--format=json", "--checksum", "--sort=name"])
        self.assertIn(b'"checksum": true', shown)
        self.assertIn(b'"size": 5,', shown)
        self.assertNotIn(b'"sha256"', shown)

    def test_unreadable_details_and_folders_are_shown_as_the_listing_shows_them(self):
        """A folder that may be read but not searched: its entries' sizes and dates are unknown;
        a folder that may not be read at all: listed as read in part. The text listing's lines
        are those of the walk."""
        os.chmod(os.path.join(self.tree, "sub dir"), 0o644)
        os.chmod(os.path.join(self.tree, "zeta"), 0)
        if os.geteuid() == 0:
            self.prefix = [RUN_UNPRIVILEGED]
            os.chmod(self.base, 0o777)
            os.chmod(self.tree, 0o777)
        args = ["-t", "-s", "-d", "--sort=name"]
        walked = self.output("walked", args + [self.tree], status=3)
        self.assertIn(b"?", walked)
        self.catalogue(["--add", "--name", "disc", self.tree], status=3)
        self.assertEqual(self.show("shown", ["disc"] + args, status=3), walked)
        shown = self.catalogue(["--show", "disc", "--format=json", "--sort=name"], status=3)
        said = shown.stderr.decode()
        self.assertIn("cannot read " + self.tree + "/zeta: it could not be read in full", said)
        document = json.loads(shown.stdout)
        text = json.dumps(document)
        self.assertIn("its size and date are not catalogued", text)
        self.assertIn("it could not be read in full", text)

    def test_the_replace_and_append_rules_of_a_listing(self):
        self.catalogue(["--add", "--name", "disc", self.tree])
        out = os.path.join(self.base, "out.txt")
        with open(out, "wb") as f:
            f.write(b"old\n")
        result = self.catalogue(["--show", "disc", "-o", out], status=2)
        self.assertIn(b"exists and there is no terminal", result.stderr)
        self.catalogue(["--show", "disc", "-o", out, "--append"])
        with open(out, "rb") as f:
            self.assertTrue(f.read().startswith(b"old\n" + b"\n"))
        self.catalogue(["--show", "disc", "--format=json", "-o", out, "--append"], status=2)

    def test_errors_name_what_is_missing(self):
        missing = self.catalogue(["--show", "disc"], status=2)
        self.assertEqual(missing.stderr.decode(),
                         "quorvel: %s: no catalogue yet: add a volume with --add\n" % self.db)
        self.catalogue(["--add", "--name", "disc", self.tree])
        cases = [
            (["--show", "nodisc"], "quorvel: no volume named nodisc in %s\n" % self.db),
            (["--show", "disc", "no/such"], "quorvel: no folder no/such in the volume disc\n"),
            (["--show", "disc", "a.txt"], "quorvel: no folder a.txt in the volume disc\n"),
            (["--compare", "@nodisc"], "quorvel: no volume named nodisc in %s\n" % self.db),
        ]
        for args, said in cases:
            with self.subTest(args=args):
                result = self.catalogue(args, status=2)
                self.assertEqual(result.stderr.decode(), said)
                self.assertEqual(result.stdout, b"")
        usage = [
            (["--show", "disc", "a", "b"], "--show takes a VOLUME and a PATH inside it, not 'b'"),
            (["--show", "disc", "--find", "x"], "exclude each other"),
            (["--compare", "@", "."], "VOLUME is empty"),
            (["--compare", "@disc", "--checksum"], "--checksum does not go with it"),
        ]
        for args, said in usage:
            with self.subTest(args=args):
                self.assertIn(said, self.catalogue(args, status=2).stderr.decode())


class CompareVolumeTest(Show):
    def test_the_volume_against_its_folder(self):
        self.catalogue(["--add", "--checksum", "--name", "disc", self.tree])
        same = self.catalogue(["--compare", "@disc"])
        self.assertEqual(same.stdout.decode().splitlines()[-1],
                         "0 added, 0 removed, 0 changed, 14 unchanged")
        # Same size and date, other content: only the checksums the volume holds tell.
        path = os.path.join(self.tree, "a.txt")
        with open(path, "wb") as f:
            f.write(b"ALPHA")
        os.utime(path, (utc(2011, 9, 15), utc(2011, 9, 15)))
        with open(os.path.join(self.tree, "zeta", "new.txt"), "wb") as f:
            f.write(b"new")
        changed = self.catalogue(["--compare", "@disc", self.tree], status=1)
        lines = changed.stdout.decode().splitlines()
        self.assertIn("~ a.txt  content", lines)
        self.assertIn("+ zeta/new.txt", lines)
        self.assertEqual(lines[-1], "1 added, 0 removed, 1 changed, 13 unchanged")
        # Excludes as given, to the walk only: what they leave out the volume holds still.
        excluded = self.catalogue(["--compare", "@disc", "-I", "a.txt", "-I", "new.txt"],
                                  status=1).stdout.decode().splitlines()
        self.assertEqual(excluded, ["- a.txt", "0 added, 1 removed, 0 changed, 13 unchanged"])


class AllVolumesTest(Show):
    def test_every_volume_in_one_page(self):
        if not os.path.exists(browser.CHROMIUM):
            self.skipTest("no Chromium at %s" % browser.CHROMIUM)
        other = os.path.join(self.base, "Other")
        self.build(other, [(b"sub dir/\xc3\x89t\xc3\xa9.txt", b"other summer", utc(2019, 1, 1)),
                           (b"solo.txt", b"1", utc(2019, 1, 1))])
        self.catalogue(["--add", "--name", "disc", "--note", "blue box", self.tree])
        self.catalogue(["--add", "--name", "other", other])
        page = os.path.join(self.base, "all.html")
        self.catalogue(["--show", "--format=html", "-o", page])
        with browser.Browser(width=1100, height=800) as b:
            b.open("file://" + urllib.parse.quote(page))
            shown = page_test.search(b, "été")
            self.assertEqual(shown["found"], "2 found")
            paths = sorted(row[0] for row in shown["rows"])
            self.assertEqual(len(paths), 2)
            # Beside each volume's name what tells it apart, and its note.
            self.assertTrue(paths[0].startswith("disc ("), paths)
            self.assertIn("note blue box)/", paths[0])
            self.assertTrue(paths[0].endswith(")/sub dir/\u00c9t\u00e9.txt"), paths)
            self.assertTrue(paths[1].startswith("other"), paths)
            self.assertTrue(paths[1].endswith("/sub dir/\u00c9t\u00e9.txt"), paths)

    def test_every_volume_one_after_another_as_text(self):
        self.catalogue(["--add", "--name", "disc", self.tree])
        self.catalogue(["--add", "--name", "copy", self.tree + "/sub dir"])
        text = self.show("all", ["-t", "--sort=name"]).decode(errors="replace")
        self.assertLess(text.index("copy"), text.index("disc"))
        self.assertEqual(text.count("\u00c9t\u00e9.txt"), 2)


def main():
    global PROGRAM, RUN_UNPRIVILEGED
    PROGRAM = os.path.abspath(sys.argv[1])
    cmake = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "cmake")
    RUN_UNPRIVILEGED = os.path.join(cmake, "run-unprivileged")
    suite = unittest.TestSuite(unittest.defaultTestLoader.loadTestsFromTestCase(case)
                               for case in (ShowTest, CompareVolumeTest, AllVolumesTest))
    result = unittest.TextTestRunner(verbosity=2).run(suite)
    return 0 if result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
