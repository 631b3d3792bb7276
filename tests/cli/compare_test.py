#!/usr/bin/env python3
"""quorvel --compare and --checksum, driven as a user would: a temporary tree, its JSON listing,
changes made to the tree, and what the comparison says about them.

    compare_test.py QUORVEL                   the native program
    compare_test.py --wine WINE_RUN QUORVELC  the Windows program under Wine

Only the standard library is used.
"""

import calendar
import hashlib
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

PROGRAM = None
WINE_RUN = None
RUN_UNPRIVILEGED = None
HANG_GUARD = 120
ARROW = " \u2192 "


def utc(year, month, day, hour=12):
    return calendar.timegm((year, month, day, hour, 0, 0))


def iso(seconds):
    import time
    return time.strftime("%Y-%m-%dT%H:%M:%S+00:00", time.gmtime(seconds))


def environment():
    return dict(os.environ, TZ="UTC")


def run(args, cwd=None):
    command = [WINE_RUN, PROGRAM] if WINE_RUN else [PROGRAM]
    return subprocess.run(command + ["--lf"] + args, capture_output=True, cwd=cwd,
                          stdin=subprocess.DEVNULL, env=environment(), timeout=HANG_GUARD)


def shown(path):
    """A path as the program under test takes it."""
    return "Z:" + path.replace("/", "\\") if WINE_RUN else path


class Tree:
    """A small tree with a file of each kind, times set, names that are not UTF-8."""

    def __init__(self):
        self.base = tempfile.mkdtemp(prefix="quorvel-compare-")
        self.root = os.path.join(self.base, "Data")
        os.makedirs(self.root)
        self.file("a.txt", b"hello", utc(2011, 9, 15))
        self.file("same.txt", b"12345", utc(2011, 9, 15))
        self.file("sub/b.txt", b"world!", utc(2011, 9, 16))
        self.file("sub/deep/c.txt", b"deep", utc(2011, 9, 17))
        self.file("d/inside.txt", b"x", utc(2011, 9, 17))
        if not WINE_RUN:
            self.file(b"bad\xff.txt", b"not utf-8", utc(2011, 9, 18))
            self.link("l", "a.txt", utc(2011, 9, 19))

    def path(self, relative):
        if isinstance(relative, bytes):
            return os.path.join(self.root.encode(), relative)
        return os.path.join(self.root, relative)

    def file(self, relative, content, when=None):
        path = self.path(relative)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(content)
        if when is not None:
            os.utime(path, (when, when))

    def link(self, relative, target, when):
        os.symlink(target, self.path(relative))
        os.utime(self.path(relative), (when, when), follow_symlinks=False)

    def remove(self):
        shutil.rmtree(self.base, ignore_errors=True)


def grow(tree):
    when = os.stat(tree.path("a.txt")).st_mtime
    tree.file("a.txt", b"hello, you", when)


def rewrite(tree):
    when = os.stat(tree.path("same.txt")).st_mtime
    tree.file("same.txt", b"54321", when)


def file_to_directory(tree):
    os.remove(tree.path("a.txt"))
    tree.file("a.txt/now.txt", b"")


def directory_to_file(tree):
    shutil.rmtree(tree.path("d"))
    tree.file("d", b"")


def retarget(tree):
    os.remove(tree.path("l"))
    tree.link("l", "same.txt", utc(2011, 9, 19))


def names_not_utf8(tree):
    os.rename(tree.path(b"bad\xff.txt"), tree.path(b"worse\xfe.txt"))


# name, what is done to the tree, whether the listing has checksums, the differences it shows
CHANGES = [
    ("file added", lambda t: t.file("sub/new.txt", b"n"), False, ["+ sub/new.txt"]),
    ("file removed", lambda t: os.remove(t.path("sub/b.txt")), False, ["- sub/b.txt"]),
    ("file grown", grow, False, ["~ a.txt  size (5" + ARROW + "10)"]),
    ("file touched", lambda t: os.utime(t.path("a.txt"), (utc(2012, 1, 1),) * 2), False,
     ["~ a.txt  date (2011-09-15T12:00:00+00:00" + ARROW + "2012-01-01T12:00:00+00:00)"]),
    ("rewritten, same size and date, with checksums", rewrite, True, ["~ same.txt  content"]),
    ("rewritten, same size and date, without checksums", rewrite, False, []),
    ("file turned into a directory", file_to_directory, False,
     ["~ a.txt/  type (file" + ARROW + "directory)"]),
    ("directory turned into a file", directory_to_file, False,
     ["~ d  type (directory" + ARROW + "file)"]),
    ("directory added with its content", lambda t: t.file("new/x/y.txt", b""), False, ["+ new/"]),
    ("directory removed with its content", lambda t: shutil.rmtree(t.path("sub/deep")), False,
     ["- sub/deep/"]),
    ("rename", lambda t: os.rename(t.path("sub/b.txt"), t.path("sub/c.txt")), False,
     ["+ sub/c.txt", "- sub/b.txt"]),
]
NATIVE_CHANGES = [
    ("link retargeted", retarget, False, ["~ l  size (5" + ARROW + "8)"]),
    ("names that are not UTF-8", names_not_utf8, False,
     ["+ worse\udcfe.txt", "- bad\udcff.txt"]),
]


class CompareTest(unittest.TestCase):
    def setUp(self):
        self.tree = Tree()
        self.root = shown(self.tree.root)
        self.listing = os.path.join(self.tree.base, "old.json")

    def tearDown(self):
        self.tree.remove()

    def write_listing(self, args=(), directory=None, path=None):
        result = run(["--format=json"] + list(args) + [directory or self.root])
        self.assertEqual((result.returncode, result.stderr), (0, b""))
        with open(path or self.listing, "wb") as f:
            f.write(result.stdout)
        return json.loads(result.stdout.decode("utf-8"))

    def compare(self, *args):
        return run(["--compare", shown(self.listing)] + list(args))

    def lines(self, result):
        return result.stdout.decode("utf-8", "surrogateescape").split("\n")[:-1]

    def test_a_table_of_changes(self):
        changes = CHANGES + ([] if WINE_RUN else NATIVE_CHANGES)
        for name, change, checksums, expected in changes:
            with self.subTest(name):
                self.tree.remove()
                self.tree = Tree()
                self.root = shown(self.tree.root)
                self.listing = os.path.join(self.tree.base, "old.json")
                self.write_listing(["--checksum"] if checksums else [])
                change(self.tree)
                result = self.compare(self.root)
                self.assertEqual(result.returncode, 1 if expected else 0, result.stderr)
                lines = self.lines(result)
                if not WINE_RUN:
                    self.assertEqual(lines[:-1], expected)
                else:
                    self.assertEqual(lines[:-1], [line.replace("/", "\\") for line in expected])
                added = sum(line.startswith("+") for line in expected)
                removed = sum(line.startswith("-") for line in expected)
                changed = sum(line.startswith("~") for line in expected)
                self.assertRegex(lines[-1], r"^%d added, %d removed, %d changed, \d+ unchanged$"
                                 % (added, removed, changed))

    def test_a_tree_and_its_own_fresh_listing_do_not_differ(self):
        for args in ([], ["--checksum"], ["--checksum", "-I", "*.txt", "-L", "2"], ["--totals"],
                     ["--sort=size", "-r"]):
            with self.subTest(args=args):
                self.write_listing(args)
                result = self.compare(self.root)
                self.assertEqual((result.returncode, result.stderr), (0, b""))
                self.assertRegex(self.lines(result)[-1], r"^0 added, 0 removed, 0 changed, \d+ "
                                 r"unchanged$")

    def test_the_listing_may_come_from_another_place(self):
        copy = os.path.join(self.tree.base, "Copy")
        shutil.copytree(self.tree.root, copy, symlinks=True)
        for path, dirs, files in os.walk(self.tree.root):
            for name in dirs + files:
                original = os.path.join(path, name)
                twin = os.path.join(copy, os.path.relpath(original, self.tree.root))
                stat = os.lstat(original)
                os.utime(twin, ns=(stat.st_atime_ns, stat.st_mtime_ns), follow_symlinks=False)
        self.write_listing(["--checksum"])
        os.remove(os.path.join(copy, "a.txt"))
        result = self.compare(shown(copy))
        self.assertEqual(result.returncode, 1, result.stderr)
        self.assertEqual(self.lines(result)[:-1], ["- a.txt"])

    def test_the_options_recorded_in_the_listing_are_those_of_the_walk(self):
        document = self.write_listing(["-I", "*.txt", "-L", "1", "--checksum"])
        self.assertEqual(document["options"], {"exclude": ["*.txt"], "max_depth": 1,
                                               "checksum": True})
        self.tree.file("more.txt", b"left out")
        self.tree.file("sub/below.bin", b"not entered")
        result = self.compare(self.root)
        self.assertEqual((result.returncode, result.stderr), (0, b""))

    def test_two_listings_and_the_differences_as_json(self):
        self.write_listing(["--checksum"])
        rewrite(self.tree)
        self.tree.file("sub/new.txt", b"n")
        os.remove(self.tree.path("sub/deep/c.txt"))
        newer = os.path.join(self.tree.base, "new.json")
        self.write_listing(["--checksum"], path=newer)
        shutil.rmtree(self.tree.root)  # two listings need no folder
        text = self.compare(shown(newer))
        self.assertEqual(text.returncode, 1, text.stderr)
        sep = "\\" if WINE_RUN else "/"
        self.assertEqual(self.lines(text),
                         ["~ same.txt  content", "+ sub%snew.txt" % sep,
                          "- sub%sdeep%sc.txt" % (sep, sep),
                          "1 added, 1 removed, 1 changed, %d unchanged"
                          % (6 if WINE_RUN else 8)])
        result = self.compare(shown(newer), "--format=json")
        self.assertEqual(result.returncode, 1, result.stderr)
        document = json.loads(result.stdout.decode("utf-8"))
        self.assertEqual(document["differences"], [
            {"path": "same.txt", "change": "changed", "content": True},
            {"path": "sub%snew.txt" % sep, "change": "added"},
            {"path": "sub%sdeep%sc.txt" % (sep, sep), "change": "removed"}])
        self.assertEqual((document["added"], document["removed"], document["changed"]), (1, 1, 1))

    def test_listings_that_are_not_ours_cut_off_or_of_an_unknown_layout_are_refused(self):
        self.write_listing()
        with open(self.listing, "rb") as f:
            good = f.read()
        cases = [
            ("foreign", b'{"name": "x", "entries": []}\n', "is not a listing of quorvel"),
            ("text listing", b"\r\n\r\n*******************\r\n", "is not a listing of quorvel"),
            ("empty", b"", "is not a listing of quorvel"),
            ("cut off", good[: len(good) * 2 // 3], "is cut off at line"),
            ("cut off at the very end", good.rstrip()[:-1], "is cut off at line"),
            ("unknown layout", good.replace(b'"layout": 1', b'"layout": 99', 1),
             "has layout 99, which this version of quorvel does not know"),
            ("damaged", good.replace(b'"type": "file"', b'"type": "pipe"', 1), "is damaged at line"),
        ]
        bad = os.path.join(self.tree.base, "bad.json")
        for name, content, message in cases:
            with open(bad, "wb") as f:
                f.write(content)
            for args in ([shown(bad), self.root], [shown(self.listing), shown(bad)]):
                with self.subTest(name, args=args):
                    result = run(["--compare"] + args)
                    self.assertEqual(result.returncode, 2, (result.stdout, result.stderr))
                    self.assertEqual(result.stdout, b"")
                    error = result.stderr.decode("utf-8")
                    self.assertIn(shown(bad) + " " + message, error)
                    self.assertIn("line", error)
                    self.assertEqual(error.count("\n"), 1, error)

    def test_wrong_usage_of_compare(self):
        self.write_listing()
        for args in (["-I", "*.o"], ["--checksum"], ["-o", "x.txt"], ["--format=html"],
                     [self.root, self.root]):
            with self.subTest(args=args):
                result = self.compare(*args)
                self.assertEqual(result.returncode, 2)
                self.assertEqual(result.stdout, b"")

    def test_without_a_directory_the_current_one_is_compared(self):
        self.write_listing()
        result = run(["--compare", shown(self.listing)], cwd=self.tree.root)
        self.assertEqual((result.returncode, result.stderr), (0, b""))


class ChecksumTest(unittest.TestCase):
    def setUp(self):
        self.tree = Tree()
        self.root = shown(self.tree.root)

    def tearDown(self):
        self.tree.remove()

    def entries(self, document):
        for entry in document["entries"]:
            yield entry
            yield from self.entries(entry) if "entries" in entry else ()

    def test_every_regular_file_has_its_sha256(self):
        self.tree.file("big.bin", os.urandom(3 * 1024 * 1024 + 17))
        for name in range(200):
            self.tree.file("many/%03d" % name, str(name).encode() * name)
        result = run(["--format=json", "--checksum", self.root])
        self.assertEqual((result.returncode, result.stderr), (0, b""))
        document = json.loads(result.stdout.decode("utf-8"))
        files = [e for e in self.entries(document) if e["type"] == "file"]
        self.assertGreater(len(files), 200)
        for path, dirs, names in os.walk(self.tree.root):
            for name in names:
                full = os.path.join(path, name)
                if os.path.islink(full):
                    continue
                with open(full, "rb") as f:
                    digest = hashlib.sha256(f.read()).hexdigest()
                self.assertIn(digest, result.stdout.decode("utf-8"), full)
        for entry in files:
            if entry.get("link"):
                self.assertNotIn("sha256", entry)
            else:
                self.assertRegex(entry["sha256"], "^[0-9a-f]{64}$")

    def test_without_checksum_the_listing_has_none(self):
        result = run(["--format=json", self.root])
        self.assertNotIn(b"sha256", result.stdout)
        self.assertIn(b'"checksum": false', result.stdout)

    def test_the_page_shows_the_checksum_short_and_whole(self):
        result = run(["--format=html", "--checksum", self.root])
        self.assertEqual((result.returncode, result.stderr), (0, b""))
        digest = hashlib.sha256(b"hello").hexdigest()
        page = result.stdout.decode("utf-8")
        self.assertIn('<i title="%s">%s</i>' % (digest, digest), page)
        self.assertIn("text-overflow: ellipsis", page)
        self.assertIn("width: 64ch; overflow: visible", page)

    def test_a_file_that_cannot_be_read_says_error(self):
        if WINE_RUN:
            self.skipTest("POSIX permissions")
        locked = self.tree.path("sub/locked.txt")
        self.tree.file("sub/locked.txt", b"secret")
        os.chmod(locked, 0)
        command = [PROGRAM]
        if os.geteuid() == 0:
            # Root reads every file: the program runs as nobody, the tree open to it.
            if not shutil.which("setpriv"):
                self.skipTest("setpriv is missing")
            os.chmod(self.tree.base, 0o755)
            command = [RUN_UNPRIVILEGED, PROGRAM]
        result = subprocess.run(command + ["--lf", "--format=json", "--checksum", self.root],
                                capture_output=True, env=environment(), timeout=HANG_GUARD)
        self.assertEqual(result.returncode, 3)
        self.assertEqual(result.stderr.decode(),
                         "quorvel: cannot read %s/sub/locked.txt: Permission denied\n" % self.root)
        document = json.loads(result.stdout.decode("utf-8"))
        locked_entry = [e for e in self.entries(document) if e["name"] == "locked.txt"][0]
        self.assertEqual(locked_entry["error"], "Permission denied")
        self.assertNotIn("sha256", locked_entry)

    def test_the_library_is_loaded_only_for_checksums_and_its_absence_is_told(self):
        if WINE_RUN:
            self.skipTest("the POSIX library loader")
        # A broken libcrypto first in the loader's path: a listing without checksums never
        # loads it, and a listing with them says for every file why it has none.
        broken = os.path.join(self.tree.base, "lib")
        os.makedirs(broken)
        open(os.path.join(broken, "libcrypto.so.3"), "wb").close()
        env = dict(environment(), LD_LIBRARY_PATH=broken)
        plain = subprocess.run([PROGRAM, "--lf", "--format=json", self.root],
                               capture_output=True, env=env, timeout=HANG_GUARD)
        self.assertEqual((plain.returncode, plain.stderr), (0, b""))
        summed = subprocess.run([PROGRAM, "--lf", "--format=json", "--checksum", self.root],
                                capture_output=True, env=env, timeout=HANG_GUARD)
        self.assertEqual(summed.returncode, 3)
        self.assertIn("quorvel: cannot read %s/a.txt: %s/libcrypto.so.3: " % (self.root, broken),
                      summed.stderr.decode("utf-8", "surrogateescape"))
        document = json.loads(summed.stdout.decode("utf-8", "surrogateescape"))
        entry = [e for e in self.entries(document) if e["name"] == "a.txt"][0]
        self.assertIn("libcrypto.so.3", entry["error"])


def main():
    global PROGRAM, WINE_RUN, RUN_UNPRIVILEGED
    args = sys.argv[1:]
    if args[:1] == ["--wine"]:
        WINE_RUN, args = args[1], args[2:]
    PROGRAM = os.path.abspath(args[0])
    RUN_UNPRIVILEGED = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                                    "cmake", "run-unprivileged")
    suite = unittest.TestSuite(unittest.defaultTestLoader.loadTestsFromTestCase(case)
                               for case in (CompareTest, ChecksumTest))
    result = unittest.TextTestRunner(verbosity=2, stream=sys.stdout).run(suite)
    return 0 if result.wasSuccessful() and result.testsRun > 0 else 1


if __name__ == "__main__":
    sys.exit(main())
