#!/usr/bin/env python3
"""Drives the built quorvel program with the options beyond the plain listing: totals, depth,
excludes, sorting, JSON and HTML, on a small tree whose names need escaping.

    options_test.py [--screenshots DIR] QUORVEL      the native program
    options_test.py --wine WINE_RUN QUORVELC         the Windows program under Wine

The expected listing comes from a model of the tree made here with os.listdir and os.lstat,
which read the directories in the same order as the program. The JSON is parsed back and
compared with the model; the HTML is parsed and its entries compared; once, the page is opened
in headless Chromium, its screenshot saved and the entries of its document counted.
"""

import fnmatch
import html.parser
import hashlib
import json
import os
import re
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import time
import unittest

# cli_test is imported from the sources, which a test leaves as they were.
sys.dont_write_bytecode = True
import cli_test  # noqa: E402
from cli_test import HANG_GUARD, run, run_suite, run_wine, utc, windows_path  # noqa: E402

SCREENSHOTS = None
CHROMIUM = "/usr/bin/chromium"
ISO = re.compile(r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\+00:00$")

# When a JSON document or an HTML page was made: the one part of it that two runs may not share.
GENERATED = re.compile(rb'"generated": "[^"]*"|<p class="generated">[^\n]*</p>|'
                       rb'\d\d/\d\d/\d\d \d\d:\d\d:\d\d')


def iso(seconds):
    return time.strftime("%Y-%m-%dT%H:%M:%S+00:00", time.gmtime(seconds))


class NamesTree:
    """Names that need escaping in JSON and HTML: quotes, "<", "&", control characters, bytes
    that are not UTF-8; sizes and times that tie and differ; links to a file and a directory."""

    def __init__(self):
        self.base = tempfile.mkdtemp(prefix="quorvel-options-")
        self.root = os.path.join(self.base, "Data")
        os.makedirs(self.root)
        self.file(b"plain.txt", 1234, utc(2011, 9, 15))
        self.file(b'quote "x" <b>&amp; it\'s.txt', 5, utc(2011, 9, 16))
        self.file(b"ctl\x01\x1b\ttab.txt", 0, utc(2011, 9, 14))
        self.file(b"bad\xff\xfe\xc3(.txt", 8, utc(2011, 9, 16))
        self.file("日本語.txt".encode(), 5, utc(2012, 1, 1))
        self.file(b"sub/a.o", 7, utc(2010, 5, 5))
        self.file(b"sub/deep/z.bin", 100000, utc(2009, 1, 1))
        self.file(b"sub/deep/deeper/last", 3, utc(2009, 1, 2))
        self.dir(b"sub/deep/deeper", utc(2009, 1, 2))
        self.dir(b"sub/deep", utc(2009, 1, 3))
        self.dir(b"sub", utc(2010, 5, 6))
        self.dir(b"empty <dir> & co", utc(2008, 8, 8))
        os.symlink(b"sub", self.path(b"link-dir"))
        os.symlink(b"plain.txt", self.path(b"link-file"))
        for link, when in ((b"link-dir", utc(2007, 7, 7)), (b"link-file", utc(2007, 7, 8))):
            os.utime(self.path(link), (when, when), follow_symlinks=False)
        os.utime(self.root.encode(), (utc(2011, 1, 1),) * 2)

    def path(self, relative):
        return os.path.join(self.root.encode(), relative)

    def file(self, relative, length, when):
        path = self.path(relative)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.truncate(length)
        os.utime(path, (when, when))

    def dir(self, relative, when):
        os.makedirs(self.path(relative), exist_ok=True)
        os.utime(self.path(relative), (when, when))

    def remove(self):
        shutil.rmtree(self.base, ignore_errors=True)


class Model:
    """What the listing must hold, as JSON gives it, for one set of options."""

    def __init__(self, excludes=(), depth=0, sort="none", reverse=False, totals=False,
                 checksum=False):
        self.excludes = [p.encode() for p in excludes]
        self.depth, self.sort, self.reverse, self.totals = depth, sort, reverse, totals
        self.checksum = checksum

    def excluded(self, name):
        return any(fnmatch.fnmatchcase(name, pattern) for pattern in self.excludes)

    def count(self, path):
        """Files, bytes and directories below path, at any depth."""
        files = size = dirs = 0
        for name in os.listdir(path):
            full = os.path.join(path, name)
            if self.excluded(name):
                continue
            if os.path.isdir(full):
                dirs += 1
                if not os.path.islink(full):
                    below = self.count(full)
                    files, size, dirs = files + below[0], size + below[1], dirs + below[2]
            else:
                files, size = files + 1, size + os.lstat(full).st_size
        return files, size, dirs

    def entries(self, path, level=1):
        files, dirs = [], []
        for name in os.listdir(path):
            if self.excluded(name):
                continue
            full = os.path.join(path, name)
            st = os.lstat(full)
            entry = {"name": name.decode("utf-8", "replace")}
            try:
                name.decode("utf-8")
            except UnicodeDecodeError:
                entry["name_bytes"] = name.hex()
            link = stat.S_ISLNK(st.st_mode)
            if os.path.isdir(full):
                entry.update(type="directory", modified=iso(st.st_mtime))
                if link:
                    entry["link"] = True
                if self.totals:
                    below = (0, 0, 0) if link else self.count(full)
                    entry.update(files=below[0], size=below[1])
                if not link and (self.depth == 0 or level < self.depth):
                    entry["entries"] = self.entries(full, level + 1)
                dirs.append((entry, name, st))
            else:
                entry.update(type="file", size=st.st_size, modified=iso(st.st_mtime))
                if link:
                    entry["link"] = True
                elif self.checksum and stat.S_ISREG(st.st_mode):
                    with open(full, "rb") as f:
                        entry["sha256"] = hashlib.sha256(f.read()).hexdigest()
                files.append((entry, name, st))
        return [entry for entry, _, _ in self.arrange(files) + self.arrange(dirs)]

    def arrange(self, items):
        if self.sort == "name":
            items.sort(key=lambda item: item[1])
        elif self.sort == "size":
            items.sort(key=lambda item: (-item[0].get("size", 0), item[1]))
        elif self.sort == "date":
            items.sort(key=lambda item: (-int(item[2].st_mtime), item[1]))
        return items[::-1] if self.reverse else items

    def document(self, root, directory):
        options = {"exclude": [p.decode() for p in self.excludes], "max_depth": self.depth,
                   "checksum": self.checksum}
        document = {"listing": "quorvel", "layout": 1, "directory": directory,
                    "options": options, "entries": self.entries(root.encode())}
        if self.totals:
            files, size, dirs = self.count(root.encode())
            document.update(directories=dirs, files=files, size=size)
        return document


def flatten(entries):
    for entry in entries:
        yield entry
        yield from flatten(entry.get("entries", []))


class PageParser(html.parser.HTMLParser):
    """The entries of a page (each row: a list item of the tree, or the summary of a folder that
    opens), each with its name as shown and its date as shown, and what else a page must
    have."""

    def __init__(self):
        super().__init__()
        self.entries, self.title, self.heading, self.totals = [], "", "", ""
        self.details = self.scripts = 0
        self.into = None
        self.in_tree = False

    def handle_starttag(self, tag, attrs):
        attrs = dict(attrs)
        classes = (attrs.get("class") or "").split()
        if tag == "ul" and "tree" in classes:
            self.in_tree = True
        if self.in_tree and (tag == "summary" or (tag == "li" and not {"o", "x"} & set(classes))):
            kind = "dir" if tag == "summary" or "d" in classes else "file"
            self.entries.append({"kind": kind, "name": "", "date": ""})
            self.into = "name"
        elif self.in_tree and tag == "i" and self.entries:
            self.entries[-1]["cells"] = self.entries[-1].get("cells", 0) + 1
            self.into = "cell"
        elif tag in ("title", "h1") or (tag == "p" and "totals" in classes):
            self.into = tag
        self.details += tag == "details"
        self.scripts += tag == "script"

    def handle_endtag(self, tag):
        if tag in ("title", "h1", "p", "summary"):
            self.into = None
        elif tag == "i" and self.into == "cell":
            self.into = "after cell"

    def handle_data(self, data):
        if self.into == "name":
            self.entries[-1]["name"] += data
        elif self.into == "cell":
            # The date is the last cell (no checksums here); each cell replaces the one before.
            self.entries[-1]["date"] = data
        elif self.into == "title":
            self.title += data
        elif self.into == "h1":
            self.heading += data
        elif self.into == "p":
            self.totals += data

    def close(self):
        super().close()
        for entry in self.entries:
            entry.pop("cells", None)


def parse_page(text):
    # A name's control characters are spans of their own inside the name's span.
    text = re.sub(r'<span class="ctl">(\^.)</span>', r"\1", text)
    parser = PageParser()
    parser.feed(text)
    parser.close()
    return parser


def shown(name):
    """A name as the page shows it: control characters as ^X, what is not UTF-8 as U+FFFD."""
    return re.sub(r"[\x00-\x1f\x7f]",
                  lambda m: "^?" if m.group() == "\x7f" else "^" + chr(ord(m.group()) + 64), name)


class OptionsTest(unittest.TestCase):
    def setUp(self):
        self.tree = NamesTree()
        self.root = self.tree.root + "/"

    def tearDown(self):
        self.tree.remove()

    def json_listing(self, args):
        result = run(args + ["--format=json", self.tree.root])
        self.assertEqual((result.returncode, result.stderr), (0, b""), args)
        text = result.stdout.decode("utf-8")
        self.assertNotIn("\n", text.replace("\r\n", ""), "a line end without CR")
        document = json.loads(text)
        self.assertRegex(document.pop("generated"), ISO)
        return document

    def expect_json(self, args, model):
        self.assertEqual(self.json_listing(args), model.document(self.tree.root, self.root))

    def test_json_holds_every_field_whatever_size_and_date_say(self):
        for args in ([], ["-s"], ["-d"], ["-tsd"], ["--list"]):
            with self.subTest(args=args):
                self.expect_json(args, Model())

    def test_totals(self):
        for args in (["--totals"], ["--tot", "--size"], ["--totals", "--date", "-t"]):
            with self.subTest(args=args):
                self.expect_json(args, Model(totals=True))
        # In the text listing: every directory line, and the line of totals at the end.
        model = Model(totals=True)
        for args, date in ((["--totals"], False), (["--totals", "-d"], True)):
            with self.subTest(text=args):
                result = run(args + ["--lf", self.tree.root])
                lines = result.stdout.decode("utf-8", "replace").split("\n")[:-1]
                files, size, dirs = model.count(self.tree.root.encode())
                self.assertEqual(lines[-1], "%d directories, %d files, %s B"
                                 % (dirs, files, format(size, ",")))
                annotated = [line for line in lines[6:] if line.startswith(self.root)]
                self.assertEqual(len(annotated), 5, lines)
                for line in annotated:
                    path, annotation = line.split("   ( ")
                    below = (0, 0, 0) if os.path.islink(path.rstrip("/")) else \
                        model.count(path.encode())
                    expected = "%d file%s, %s B" % (below[0], "" if below[0] == 1 else "s",
                                                    format(below[1], ","))
                    if date:
                        self.assertRegex(annotation, "^" + expected + r", \d\d/\d\d/\d\d \)$")
                    else:
                        self.assertEqual(annotation, expected + " )")

    def test_max_depth(self):
        cases = [(["-L", "1"], 1), (["-L2"], 2), (["--max-depth=3"], 3), (["--max-d", "9"], 9),
                 (["-L", "2", "--totals"], 2)]
        for args, depth in cases:
            with self.subTest(args=args):
                model = Model(depth=depth, totals="--totals" in args)
                self.expect_json(args, model)
        # The text listing: directories on the last level are listed, nothing below them.
        result = run(["-L", "1", "--lf", self.tree.root])
        lines = result.stdout.decode("utf-8", "replace").split("\n")[6:-1]
        self.assertEqual(sorted(line for line in lines if line.startswith("/")),
                         sorted(self.root + name + "/"
                                for name in ("sub", "empty <dir> & co", "link-dir")))

    def test_exclude(self):
        cases = [["*.txt"], ["sub"], ["[bq]*", "link-*"], ["*e*"], ["*"], ["?ub"], ["nothing"],
                 ["deep"]]
        for patterns in cases:
            for totals in (False, True):
                args = [arg for pattern in patterns for arg in ("-I", pattern)]
                args += ["--totals"] if totals else []
                with self.subTest(args=args):
                    self.expect_json(args, Model(excludes=patterns, totals=totals))
        self.expect_json(["--exclude=*.o", "-I*.bin"], Model(excludes=["*.o", "*.bin"]))

    def test_sort(self):
        for order in ("none", "name", "size", "date"):
            for reverse in (False, True):
                for totals in (False, True):
                    args = ["--sort=" + order] + (["-r"] if reverse else [])
                    args += ["--totals"] if totals else []
                    with self.subTest(args=args):
                        self.expect_json(args, Model(sort=order, reverse=reverse, totals=totals))
        self.expect_json(["--sort", "si", "--rev"], Model(sort="size", reverse=True))

    def test_text_sorted_by_name_in_byte_order(self):
        result = run(["--sort=name", "--lf", "-t", "-I", "sub", "-I", "link-*",
                      self.tree.root])
        names = [line[4:] for line in result.stdout.split(b"\n")[6:-1]]
        self.assertEqual(names, sorted(name for name in os.listdir(self.tree.root.encode())
                                       if os.path.isfile(self.tree.path(name))
                                       and not name.startswith(b"link-"))
                         + [b"", b"empty <dir> & co"])

    def test_format(self):
        for args in (["--format=text"], ["--format", "te"]):
            with self.subTest(args=args):
                plain = run(["-t", self.tree.root])
                result = run(args + ["-t", self.tree.root])
                self.assertEqual(result.returncode, 0)
                self.assertEqual(cli_test.STAMP.sub("", result.stdout.decode("latin-1")),
                                 cli_test.STAMP.sub("", plain.stdout.decode("latin-1")))
        # --lf applies to every form.
        for form in ("json", "html"):
            with self.subTest(form=form):
                # The two runs may fall into different seconds: the time of the listing is
                # left out of the comparison.
                crlf = GENERATED.sub(b"", run(["--format=" + form, self.tree.root]).stdout)
                lf = GENERATED.sub(b"", run(["--format=" + form, "--lf", self.tree.root]).stdout)
                self.assertNotIn(b"\r", lf)
                self.assertEqual(crlf.replace(b"\r\n", b"\n"), lf)
                self.assertEqual(crlf.count(b"\n"), crlf.count(b"\r\n"))

    def expected_page_entries(self, model):
        expected = []
        for entry in flatten(model.entries(self.tree.root.encode())):
            modified = entry["modified"]  # the tests run in UTC: the date as the page shows it
            expected.append({"kind": "file" if entry["type"] == "file" else "dir",
                             "name": shown(entry["name"]),
                             "date": "%s/%s/%s" % (modified[5:7], modified[8:10], modified[2:4])})
        return expected

    def test_html(self):
        for args in ([], ["--totals", "--sort=size"], ["-L", "1", "-I", "*.txt"]):
            with self.subTest(args=args):
                model = Model(totals="--totals" in args, sort="size" if "--sort=size" in args
                              else "none", depth=1 if "-L" in args else 0,
                              excludes=["*.txt"] if "-I" in args else [])
                result = run(args + ["--format=html", self.tree.root])
                self.assertEqual((result.returncode, result.stderr), (0, b""))
                page = parse_page(result.stdout.decode("utf-8"))
                self.assertEqual(page.entries, self.expected_page_entries(model))
                self.assertTrue(page.title.startswith(self.root + " \u2013 "), page.title)
                self.assertRegex(page.title, r"\d\d/\d\d/\d\d \d\d:\d\d:\d\d$")
                self.assertEqual(page.heading, self.root)
                # The one script is the search's.
                self.assertEqual(page.scripts, 1)
                entered = [e for e in flatten(model.entries(self.tree.root.encode()))
                           if "entries" in e]
                self.assertEqual(page.details, len(entered))
                if model.totals:
                    files, size, dirs = model.count(self.tree.root.encode())
                    self.assertEqual(page.totals, "%d directories, %d files, %s B"
                                     % (dirs, files, format(size, ",")))
                else:
                    self.assertEqual(page.totals, "")

    def test_html_in_a_browser(self):
        if not os.path.exists(CHROMIUM):
            print("\n*** SKIPPED: %s is missing, so the page was not opened in a browser; "
                  "./test.sh installs Debian's chromium package ***" % CHROMIUM, flush=True)
            self.skipTest("no Chromium")
        page = os.path.join(self.tree.base, "listing.html")
        result = run(["--format=html", "--totals", "-o", page, self.tree.root])
        self.assertEqual(result.returncode, 0, result.stderr)
        dom = browse(["--dump-dom"], page)
        parsed = parse_page(dom.decode("utf-8"))
        expected = self.expected_page_entries(Model(totals=True))
        self.assertEqual(len(parsed.entries), len(expected))
        self.assertEqual(parsed.entries, expected)
        shot = os.path.join(SCREENSHOTS or self.tree.base, "listing-html.png")
        os.makedirs(os.path.dirname(shot), exist_ok=True)
        browse(["--screenshot=" + shot, "--window-size=1000,700", "--hide-scrollbars"], page)
        with open(shot, "rb") as f:
            self.assertEqual(f.read(8), b"\x89PNG\r\n\x1a\n")
        print("\nscreenshot of the page: " + shot, flush=True)

    def test_wrong_usage(self):
        root = self.tree.root
        output = os.path.join(self.tree.base, "x")
        cases = [["--sort=bogus", root], [root, "--sort"], ["--sort=", root], ["--sort=n", root],
                 ["--format=pdf", root], [root, "--format"], ["-L", "0", root], ["-L", "x", root],
                 ["--max-depth=-1", root], [root, "-L"], ["--max-depth=1x", root], [root, "-I"],
                 ["-L", "zzzzzzzzz", root], ["--max-depth=9\x7f\x7f\x7f\x7f\x7f\x7f\x7f\x7f", root],
                 ["--totals=yes", root], ["--format=json", "--append", "-o", output, root]]
        for args in cases:
            with self.subTest(args=args):
                result = run(args)
                self.assertEqual((result.returncode, result.stdout), (2, b""))
                message = result.stderr.decode()
                self.assertEqual(message.count("\n"), 1, message)
                self.assertTrue(message.startswith("quorvel: "), message)
                self.assertIn("--help", message)
        self.assertFalse(os.path.exists(output))


def browse(args, page):
    """Runs headless Chromium on the page, with a profile of its own that is removed after;
    gives back what it wrote on standard output. Nothing of it is left running."""
    profile = tempfile.mkdtemp(prefix="quorvel-chromium-")
    argv = [CHROMIUM, "--headless", "--no-sandbox", "--disable-gpu", "--disable-quic",
            "--no-first-run", "--disable-background-networking", "--disable-component-update",
            "--disable-sync", "--user-data-dir=" + profile] + args + ["file://" + page]
    process = subprocess.Popen(argv, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                               stdin=subprocess.DEVNULL, start_new_session=True)
    try:
        out, _ = process.communicate(timeout=HANG_GUARD)
    finally:
        try:
            os.killpg(process.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        process.wait()
        shutil.rmtree(profile, ignore_errors=True)
    if process.returncode != 0:
        raise AssertionError("chromium ended with status %d" % process.returncode)
    return out


class WineOptionsTest(unittest.TestCase):
    """quorvelc.exe under Wine with the new options."""

    def setUp(self):
        self.tree = cli_test.Tree()
        self.tree.file("Photos/b.jpg", 10, utc(2011, 8, 2))
        self.tree.file("Photos/Old/c.txt", 300, utc(2011, 8, 3))
        self.tree.dir("Photos/Old", utc(2011, 8, 1))
        self.tree.dir("Photos", utc(2011, 8, 1))
        # A name that JSON and HTML escape, in more than one script.
        self.tree.file("R&D \u00fc \u65e5\u672c.txt", 42, utc(2012, 2, 2))
        self.root = windows_path(self.tree.root) + "\\"

    def tearDown(self):
        self.tree.remove()

    def test_json_with_totals_depth_exclude_and_sort(self):
        args = ["--format=json", "--totals", "--sort=size", "-I", "*.jpg", "-L", "2"]
        result = run_wine(args + [self.root])
        self.assertEqual(result.returncode, 0, result.stderr)
        document = json.loads(result.stdout.decode("utf-8"))
        self.assertRegex(document.pop("generated"), ISO)
        model = Model(excludes=["*.jpg"], depth=2, sort="size", totals=True)
        self.assertEqual(document, model.document(self.tree.root, self.root))

    def test_text_totals_on_windows_paths(self):
        result = run_wine(["--totals", "--sort=name", "-r", self.root])
        self.assertEqual(result.returncode, 0, result.stderr)
        lines = cli_test.split_report(self, result.stdout, self.root)
        self.assertEqual(lines, ["    notes.txt", cli_test.latin1("    R&D \u00fc \u65e5\u672c.txt"),
                                 "    ", self.root + "Photos\\   ( 3 files, 52,650 B )",
                                 "    b.jpg", "    a.jpg", "    ",
                                 self.root + "Photos\\Old\\   ( 1 file, 300 B )", "    c.txt",
                                 "2 directories, 5 files, 1,287,259 B"])


def main():
    global SCREENSHOTS
    args = sys.argv[1:]
    if args[:1] == ["--wine"]:
        cli_test.WINE_RUN, cli_test.PROGRAM = args[1], os.path.abspath(args[2])
        return run_suite(WineOptionsTest)
    if args[:1] == ["--screenshots"]:
        SCREENSHOTS, args = os.path.abspath(args[1]), args[2:]
    cli_test.PROGRAM = os.path.abspath(args[0])
    return run_suite(OptionsTest)


if __name__ == "__main__":
    sys.exit(main())
