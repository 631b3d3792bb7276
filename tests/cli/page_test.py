#!/usr/bin/env python3
"""The page's search in headless Chromium, and the CSV form read back by Python's csv module.

    page_test.py [--screenshots DIR] QUORVEL
    page_test.py --wine WINE_RUN QUORVELC_EXE

The page is opened in Chromium driven through its DevTools protocol (browser.py): a table of
searches typed into the field and what the results list shows; a search in the address when the
page opens; the page without scripts; the page printed to PDF, read back by pdftotext. The CSV
listing of a tree of hostile names (commas, quotes, line breaks, control characters, bytes that
are not UTF-8) is read back by the csv module and compared with the tree, on both hosts.
"""

import csv
import hashlib
import io
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest
import urllib.parse

sys.dont_write_bytecode = True
import cli_test  # noqa: E402
from cli_test import run, run_suite, run_wine, utc, windows_path  # noqa: E402
import browser  # noqa: E402
import glob_table  # noqa: E402
import folding_cases  # noqa: E402

SCREENSHOTS = None
HEADER = ["path", "type", "size", "modified", "sha256", "error"]


def iso(seconds):
    import time
    return time.strftime("%Y-%m-%dT%H:%M:%S+00:00", time.gmtime(seconds))


class Tree:
    """A tree built in a temporary directory: names as bytes, each with its size and time."""

    def __init__(self):
        self.base = tempfile.mkdtemp(prefix="quorvel-page-")
        self.root = os.path.join(self.base, "Data")
        os.makedirs(self.root)

    def file(self, relative, size, when, data=None):
        path = os.path.join(self.root.encode(), relative)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data if data is not None else b"x" * size)
        os.utime(path, (when, when))

    def dir(self, relative, when):
        path = os.path.join(self.root.encode(), relative)
        os.makedirs(path, exist_ok=True)
        os.utime(path, (when, when))

    def remove(self):
        shutil.rmtree(self.base, ignore_errors=True)

    def rows(self, separator, checksums=False):
        """The records the CSV listing must hold, from the tree itself, in a stable order."""
        rows = []
        for folder, dirs, files in os.walk(self.root.encode()):
            for name in dirs + files:
                path = os.path.join(folder, name)
                info = os.lstat(path)
                relative = os.path.relpath(path, self.root.encode())
                text = relative.decode("utf-8", "replace").replace("/", separator)
                kind = "link" if os.path.islink(path) else "directory" if name in dirs else "file"
                size = str(info.st_size) if kind != "directory" and name in files else ""
                digest = ""
                if checksums and kind == "file":
                    with open(path, "rb") as f:
                        digest = hashlib.sha256(f.read()).hexdigest()
                rows.append([text, kind, size, iso(info.st_mtime), digest, ""])
        return sorted(rows)


def read_csv(data):
    """The records of a CSV document as Python's csv module reads them."""
    return list(csv.reader(io.StringIO(data.decode("utf-8"), newline="")))


# Names that CSV must quote or that could break a reader: commas, quotes, both kinds of line
# break, control characters, blanks at the ends, a formula, other scripts, bytes not UTF-8.
HOSTILE = [b"a,b.txt", b'say "hi".txt', b"two\nlines.txt", b"cr\rhere", b"crlf\r\nboth",
           b"tab\there", b"ctl\x01\x1b.bin", b" lead and trail ", b"=SUM(A1;A2)", b'","',
           "日本語, ü.txt".encode(), b"bad\xff\xfe.txt", b"sub,dir/in \"it\".txt",
           b"sub,dir/deeper/last\n"]


class CsvTest(unittest.TestCase):
    def setUp(self):
        self.tree = Tree()
        for i, name in enumerate(HOSTILE):
            self.tree.file(name, i * 3, utc(2011, 1, 1 + i))
        self.tree.dir(b"sub,dir/deeper", utc(2010, 5, 5))
        self.tree.dir(b"sub,dir", utc(2010, 5, 6))
        os.symlink(b"a,b.txt", os.path.join(self.tree.root.encode(), b"link,to"))

    def tearDown(self):
        self.tree.remove()

    def test_hostile_names_come_back_whole(self):
        for args, checksums in (([], False), (["--checksum"], True), (["--lf"], False)):
            with self.subTest(args=args):
                result = run(["--format=csv"] + args + [self.tree.root])
                self.assertEqual((result.returncode, result.stderr), (0, b""))
                records = read_csv(result.stdout)
                self.assertEqual(records[0], HEADER)
                self.assertEqual(sorted(records[1:]), self.tree.rows("/", checksums))
                # Records end in CR LF (LF with --lf); inside a name a line break is its own.
                self.assertEqual(result.stdout.endswith(b"\n" if args == ["--lf"] else b"\r\n"),
                                 True)
                self.assertIn(b'"two\nlines.txt"', result.stdout)
                self.assertIn(b'"crlf\r\nboth"', result.stdout)
                self.assertNotIn(b"\xef\xbb\xbf", result.stdout[:3])

    def test_totals_give_directories_their_size(self):
        result = run(["--format=csv", "--totals", self.tree.root])
        records = {row[0]: row for row in read_csv(result.stdout)[1:]}
        below = sum(os.lstat(os.path.join(self.tree.root.encode(), name)).st_size
                    for name in HOSTILE if name.startswith(b"sub,dir/"))
        self.assertEqual(records["sub,dir"][1:3], ["directory", str(below)])

    def test_differences(self):
        old = os.path.join(self.tree.base, "old.json")
        self.assertEqual(run(["--format=json", "-o", old, self.tree.root]).returncode, 0)
        root = self.tree.root.encode()
        os.remove(os.path.join(root, b"two\nlines.txt"))
        self.tree.file(b"new,\"one\"\n.txt", 4, utc(2012, 2, 2))
        self.tree.file(b"a,b.txt", 9, utc(2011, 1, 1))
        shutil.rmtree(os.path.join(root, b"sub,dir"))
        result = run(["--compare", old, "--format=csv", self.tree.root])
        self.assertEqual(result.returncode, 1, result.stderr)
        records = read_csv(result.stdout)
        self.assertEqual(records[0], ["path", "change", "old_type", "new_type", "old_size",
                                      "new_size", "old_modified", "new_modified", "content"])
        self.assertEqual(sorted(records[1:]), sorted([
            ["a,b.txt", "changed", "", "", "0", "9", "", "", ""],
            ["new,\"one\"\n.txt", "added", "", "", "", "", "", "", ""],
            ["sub,dir/", "removed", "", "", "", "", "", "", ""],
            ["two\nlines.txt", "removed", "", "", "", "", "", "", ""],
        ]))

    def test_html_and_append_refused_with_csv_where_they_do_not_go(self):
        for args in (["--format=csv", "--append", "-o", os.path.join(self.tree.base, "x")],):
            result = run(args + [self.tree.root])
            self.assertEqual(result.returncode, 2)
            self.assertIn(b"--append works only with the text format", result.stderr)


class WineCsvTest(unittest.TestCase):
    """quorvelc.exe: the same records, with Windows paths, for the names Windows can hold."""

    def setUp(self):
        self.tree = Tree()
        for i, name in enumerate([b"a,b.txt", b"semi;colon, it's.txt", "日本語, ü.txt".encode(),
                                  b" lead.txt", b"R&D %20 x.txt", b"sub,dir/in,it.txt",
                                  b"sub,dir/deeper/last.bin"]):
            self.tree.file(name, i * 5, utc(2011, 1, 1 + i))
        self.tree.dir(b"sub,dir/deeper", utc(2010, 5, 5))
        self.tree.dir(b"sub,dir", utc(2010, 5, 6))

    def tearDown(self):
        self.tree.remove()

    def test_names_come_back_whole_with_windows_paths(self):
        for args, checksums in (([], False), (["--checksum"], True)):
            with self.subTest(args=args):
                result = run_wine(["--format=csv"] + args + [windows_path(self.tree.root)])
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertFalse(result.stdout.startswith(b"\xef\xbb\xbf"))
                records = read_csv(result.stdout)
                self.assertEqual(records[0], HEADER)
                self.assertEqual(sorted(records[1:]), self.tree.rows("\\", checksums))

    def test_differences(self):
        old = os.path.join(self.tree.base, "old.json")
        result = run_wine(["--format=json", "-o", windows_path(old), windows_path(self.tree.root)])
        self.assertEqual(result.returncode, 0, result.stderr)
        self.tree.file(b"new, one.txt", 4, utc(2012, 2, 2))
        result = run_wine(["--compare", windows_path(old), "--format=csv",
                           windows_path(self.tree.root)])
        self.assertEqual(result.returncode, 1, result.stderr)
        self.assertEqual(read_csv(result.stdout)[1:],
                         [["new, one.txt", "added", "", "", "", "", "", "", ""]])


# The page's tree: names to escape, names in other scripts and cases, folders three levels deep
# and more (closed when the page opens, their rows text until they open), and more files of one
# kind than the results show.
BOTTOM = "Photos/Old/deep/lower/bottom/end & <noscript> \"q\" 'x'.md"
PAGE_FILES = [
    (b"Report & <Notes> \"q\" 'x'.txt", 1234),
    (b"photo1.JPG", 52340), (b"photo2.jpg", 7), (b"photograph.png", 8),
    ("Ärger.txt".encode(), 5), (b"[x].txt", 6), (b"x.txt", 9),
    (b"Photos/Old/deep/buried photo.jpg", 300), (b"Photos/Old/deep/note.md", 3),
    (b"Photos/Old/deep/lower/low.md", 10), (BOTTOM.encode(), 11),
    (b"many/readme", 1),
] + [(b"many/n%04d.dat" % i, i) for i in range(1005)]
PAGE_FOLDERS = [b"Photos/Old/deep/lower/bottom", b"Photos/Old/deep/lower", b"Photos/Old/deep",
                b"Photos/Old", b"Photos", b"many"]

# Each row of the tree (an entry's item or a folder's summary, or a note), in the order of the
# page: how many folders it is in and its text.
ROWS = """Array.from(document.querySelectorAll('.tree li:not(.o), .tree summary'))
.map(function (row) {
  var depth = 0;
  for (var up = row.parentNode; up; up = up.parentNode) depth += up.nodeName === 'DETAILS';
  return [depth - (row.nodeName === 'SUMMARY'), row.textContent];
})"""

# The marked row: its text, the folders above it still closed, whether it is seen: on the
# screen, below the field and its results, which stay over the top of the window.
MARKED = """new Promise(function (resolve) { requestAnimationFrame(function () {
    var hit = document.querySelectorAll('.tree .hit');
    var row = hit[0], r = row.getBoundingClientRect(), closed = 0;
    var free = document.getElementById('search').getBoundingClientRect().bottom;
    for (var up = row.parentNode; up; up = up.parentNode)
      if (up.nodeName === 'DETAILS' && !up.open) closed++;
    resolve({hits: hit.length, text: row.firstChild.nodeValue, closed: closed,
             visible: r.top >= free && r.bottom <= innerHeight && r.height > 0});
}); })"""

# The results once the search has run (its form is busy until then) and all are drawn (the
# list is busy until then).
FIND = """new Promise(function (resolve) {
  (function shown() {
  if (document.getElementById("search").hasAttribute("aria-busy") ||
      document.getElementById("results").hasAttribute("aria-busy")) return setTimeout(shown, 0);
  requestAnimationFrame(function () { setTimeout(function () {
    var rows = Array.from(document.querySelectorAll("#results button")).map(function (b) {
      return [b.querySelector(".path").textContent, b.querySelector(".size").textContent,
              b.querySelector(".date").textContent];
    });
    resolve({found: document.getElementById("found").textContent, rows: rows,
             hash: location.hash, value: document.getElementById("find").value});
  }, 0); });
  })();
})"""


def search(b, text):
    """Types the text into the field as one input; what the results then show."""
    b.evaluate("var f = document.getElementById('find'); f.focus(); f.select(); true")
    b.call("Input.insertText", text=text)
    return b.evaluate(FIND)


def open_page(cls, files, folders):
    """Builds the tree, writes its page and opens it in a browser, all kept on the class."""
    if not os.path.exists(browser.CHROMIUM):
        raise unittest.SkipTest("no Chromium at %s; ./test.sh installs Debian's chromium"
                                % browser.CHROMIUM)
    cls.tree = Tree()
    for name, size in files:
        cls.tree.file(name, size, utc(2011, 8, 1))
    for folder in folders:
        cls.tree.dir(folder, utc(2011, 8, 1))
    cls.page = os.path.join(cls.tree.base, "listing.html")
    result = run(["--format=html", "--totals", "-o", cls.page, cls.tree.root])
    assert result.returncode == 0, result.stderr
    cls.url = "file://" + urllib.parse.quote(cls.page)
    cls.browser = browser.Browser(width=1100, height=800)
    cls.browser.open(cls.url)


class PageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        open_page(cls, PAGE_FILES, PAGE_FOLDERS)

    @classmethod
    def tearDownClass(cls):
        cls.browser.close()
        cls.tree.remove()

    def search(self, text):
        return search(self.browser, text)

    def test_searches(self):
        photos = "Photos/Old/deep/buried photo.jpg"
        cases = [
            # what is typed, what "found" says, the paths shown (in the page's order)
            ("photo", "5 found", ["photo1.JPG", "photo2.jpg", "photograph.png", "Photos/",
                                  photos]),
            ("PHOTO1", "1 found", ["photo1.JPG"]),
            ("*.jpg", "3 found", ["photo1.JPG", "photo2.jpg", photos]),
            ("photo?.JPG", "2 found", ["photo1.JPG", "photo2.jpg"]),
            ("*photo*", "5 found", ["photo1.JPG", "photo2.jpg", "photograph.png", "Photos/",
                                    photos]),
            ("ärger", "1 found", ["Ärger.txt"]),
            ("ÄRGER.TXT", "1 found", ["Ärger.txt"]),
            ("& <notes> \"q\" 'x'", "1 found", ["Report & <Notes> \"q\" 'x'.txt"]),
            ("[x].txt", "1 found", ["x.txt"]),
            ("\\[x].txt", "1 found", ["[x].txt"]),
            ("[!p]*.txt", "4 found", ["Report & <Notes> \"q\" 'x'.txt", "Ärger.txt", "[x].txt",
                                      "x.txt"]),
            ("deep", "1 found", ["Photos/Old/deep/"]),
            ("<NOSCRIPT> \"q", "1 found", [BOTTOM]),
            ("*.md", "3 found", ["Photos/Old/deep/note.md", "Photos/Old/deep/lower/low.md",
                                 BOTTOM]),
            ("bott?m", "1 found", ["Photos/Old/deep/lower/bottom/"]),
            ("nothing like it", "0 found", []),
            ("[z-a]*", "0 found", []),
        ]
        for text, found, paths in cases:
            with self.subTest(text=text):
                shown = self.search(text)
                self.assertEqual(shown["found"], found)
                # In the order of the page, which is the file system's.
                self.assertEqual(sorted(row[0] for row in shown["rows"]), sorted(paths))
                self.assertTrue(shown["hash"].startswith("#find="), shown["hash"])
                self.assertEqual(urllib.parse.unquote(shown["hash"][6:]), text)

    def test_results_show_size_and_date_as_the_tree(self):
        shown = self.search("photo1")
        self.assertEqual(shown["rows"], [["photo1.JPG", "52,340 B", "08/01/11"]])
        shown = self.search("photos")
        self.assertEqual(shown["rows"], [["Photos/", "324 B", "08/01/11"]])

    def test_more_than_a_thousand(self):
        shown = self.search("n*.dat")
        self.assertEqual(shown["found"], "1,005 found; the first 1,000 are shown")
        self.assertEqual(len(shown["rows"]), 1000)
        self.assertEqual(len({row[0] for row in shown["rows"]}), 1000)
        self.assertTrue(all(row[0].startswith("many/n") for row in shown["rows"]))

    def test_clicking_opens_the_folders_and_marks_the_entry(self):
        b = self.browser
        closed = b.evaluate("Array.from(document.querySelectorAll('details')).filter("
                            "function (d) { return !d.open; }).length")
        self.assertGreater(closed, 0, "the third level is closed at first")
        self.search("buried")
        # A real click, where the result is on the screen.
        box = b.evaluate("(function () { var r = document.querySelector('#results button')"
                         ".getBoundingClientRect(); return [r.x + r.width / 2, r.y + r.height / 2];"
                         "})()")
        for kind in ("mousePressed", "mouseReleased"):
            b.call("Input.dispatchMouseEvent", type=kind, x=box[0], y=box[1], button="left",
                   clickCount=1)
        state = b.evaluate(MARKED)
        self.assertEqual(state, {"hits": 1, "text": "buried photo.jpg", "closed": 0,
                                 "visible": True})
        if SCREENSHOTS:
            os.makedirs(SCREENSHOTS, exist_ok=True)
        self.search("*.jpg")
        shot = os.path.join(SCREENSHOTS or self.tree.base, "page-search.png")
        b.screenshot(shot)
        with open(shot, "rb") as f:
            self.assertEqual(f.read(8), b"\x89PNG\r\n\x1a\n")
        print("\nscreenshot of the page with results: " + shot, flush=True)

    def test_a_result_is_not_hidden_under_a_long_list_of_results(self):
        """The field and its results stay over the top of the window; with many results they
        cover its middle, where a row brought into view would otherwise go."""
        with browser.Browser(width=1100, height=800) as b:
            b.open(self.url)
            shown = search(b, "n*.dat")
            self.assertEqual(shown["found"], "1,005 found; the first 1,000 are shown")
            b.evaluate("document.querySelectorAll('#results button')[9].click(); true")
            self.assertEqual(b.evaluate(MARKED),
                             {"hits": 1, "text": shown["rows"][9][0].split("/")[-1], "closed": 0,
                              "visible": True})

    def test_a_result_in_folders_still_text_opens_them_and_is_marked(self):
        """The bottom folder's rows are text inside the text of the first closed folder's: each
        is made rows on the way down, and the entry is marked, whether the folders were opened
        before or not."""
        texts = "document.querySelectorAll('.tree noscript').length"
        with browser.Browser(width=1100, height=800) as b:
            b.open(self.url)
            self.assertEqual(b.evaluate(texts), 1)
            shown = search(b, "<noscript>")
            self.assertEqual((shown["found"], shown["rows"]),
                             ("1 found", [[BOTTOM, "11 B", "08/01/11"]]))
            # A result in the first closed folder makes its rows, the folder among them keeping
            # its own text; then the first result, found while all was text, is marked.
            search(b, "buried")
            b.evaluate("document.querySelector('#results button').click(); true")
            self.assertEqual(b.evaluate(MARKED), {"hits": 1, "text": "buried photo.jpg",
                                                  "closed": 0, "visible": True})
            self.assertEqual(b.evaluate(texts), 1)
            search(b, "<noscript>")
            b.evaluate("document.querySelector('#results button').click(); true")
            self.assertEqual(b.evaluate(MARKED), {"hits": 1, "text": os.path.basename(BOTTOM),
                                                  "closed": 0, "visible": True})
            self.assertEqual(b.evaluate(texts), 0)

    def test_opening_folders_by_hand_shows_the_rows_of_the_page_without_scripts(self):
        with browser.Browser(scripts=False) as b:
            b.open(self.url)
            whole = b.evaluate(ROWS)
        self.assertEqual(len(whole), len(PAGE_FILES) + len(PAGE_FOLDERS))
        with browser.Browser(width=1100, height=800) as b:
            b.open(self.url)
            self.assertLess(len(b.evaluate(ROWS)), len(whole))
            # A real click on the first closed folder, where it is on the screen.
            box = b.evaluate("""(function () {
                var summary = document.querySelector('.tree details:not([open]) > summary');
                summary.scrollIntoView({block: 'center'});
                var r = summary.getBoundingClientRect();
                return [summary.firstChild.nodeValue, r.x + 10, r.y + r.height / 2]; })()""")
            self.assertEqual(box[0], "deep")
            for kind in ("mousePressed", "mouseReleased"):
                b.call("Input.dispatchMouseEvent", type=kind, x=box[1], y=box[2],
                       button="left", clickCount=1)
            opened = b.evaluate("""new Promise(function (resolve) {
              requestAnimationFrame(function () {
                var deep = Array.from(document.querySelectorAll('.tree summary')).find(
                    function (summary) { return summary.firstChild.nodeValue === 'deep'; })
                    .parentNode;
                resolve([deep.open, deep.querySelector(':scope > ul > li').offsetHeight > 0,
                         Array.from(deep.querySelectorAll(':scope > ul > li > details > summary,'
                             + ' :scope > ul > li:not(.o)')).map(function (row) {
                           return row.firstChild.nodeValue; }).sort()]); }); })""")
            self.assertEqual(opened, [True, True, ["buried photo.jpg", "lower", "note.md"]])
            # Then every folder, by its summary, until none is closed.
            b.evaluate("""(function () { var closed;
                while ((closed = document.querySelector('.tree details:not([open]) > summary')))
                  closed.click();
                return true; })()""")
            self.assertEqual(b.evaluate(ROWS), whole)
            self.assertEqual(b.evaluate("document.querySelectorAll('.tree noscript').length"), 0)

    def test_a_name_holding_the_end_of_the_text_comes_through_whole(self):
        """No file system holds a name with "/", so the page of a name holding "</noscript>" is
        made from the tree's page, with the name as the writer escapes it (its own test shows
        that it does): the text of the folders that hold it does not end early."""
        with open(self.page, "rb") as f:
            page = f.read()
        written = b"end &amp; &lt;noscript&gt; &quot;q&quot; &#39;x&#39;.md"
        self.assertEqual(page.count(written), 1)
        other = os.path.join(self.tree.base, "closing.html")
        with open(other, "wb") as f:
            f.write(page.replace(written, written.replace(b"&lt;noscript", b"&lt;/noscript")))
        bottom = BOTTOM.replace("<noscript>", "</noscript>")
        name = "end & </noscript> \"q\" 'x'.md"
        url = "file://" + urllib.parse.quote(other)
        with browser.Browser(scripts=False) as b:
            b.open(url)
            whole = b.evaluate(ROWS)
        self.assertEqual(len(whole), len(PAGE_FILES) + len(PAGE_FOLDERS))
        self.assertIn([5, name], [[depth, text.split("\t")[0]] for depth, text in whole])
        with browser.Browser(width=1100, height=800) as b:
            b.open(url + "#find=" + urllib.parse.quote("</noscript>", safe=""))
            shown = b.evaluate(FIND)
            self.assertEqual((shown["found"], shown["rows"]),
                             ("1 found", [[bottom, "11 B", "08/01/11"]]))
            b.evaluate("document.getElementById('search').requestSubmit(); true")
            self.assertEqual(b.evaluate(MARKED)["text"], name)
            b.evaluate("window.dispatchEvent(new Event('beforeprint')); true")
            self.assertEqual(b.evaluate(ROWS), whole)

    def test_keys_typed_before_a_search_ran_give_the_results_of_the_last(self):
        b = self.browser
        b.evaluate("""(function () { var f = document.getElementById('find');
            ['p', 'ph', 'pho', 'photo2'].forEach(function (text) {
              f.value = text; f.dispatchEvent(new Event('input')); }); return true; })()""")
        shown = b.evaluate(FIND)
        self.assertEqual((shown["found"], shown["rows"], shown["hash"]),
                         ("1 found", [["photo2.jpg", "7 B", "08/01/11"]], "#find=photo2"))
        # A new search while the first results of one before are drawn and the others not yet:
        # none of the old ones come after.
        busy = b.evaluate("""new Promise(function (resolve) { var f = document.getElementById('find');
            f.value = '.dat'; f.dispatchEvent(new Event('input'));
            (function drawing() {
              if (document.getElementById('search').hasAttribute('aria-busy'))
                return setTimeout(drawing, 0);
              resolve(document.getElementById('results').hasAttribute('aria-busy'));
            })(); }).then(function (busy) {
              f = document.getElementById('find');
              f.value = 'photo2'; f.dispatchEvent(new Event('input')); return busy; })""")
        self.assertTrue(busy, "the others were still to be drawn")
        shown = b.evaluate(FIND)
        self.assertEqual((shown["found"], shown["rows"]),
                         ("1 found", [["photo2.jpg", "7 B", "08/01/11"]]))

    def test_enter_before_the_search_ran_marks_its_first_result(self):
        b = self.browser
        marked = b.evaluate("""(function () { var f = document.getElementById('find');
            f.value = 'BURIED'; f.dispatchEvent(new Event('input'));
            document.getElementById('search').requestSubmit();
            var hit = document.querySelectorAll('.tree .hit');
            return [hit.length, hit[0].firstChild.nodeValue]; })()""")
        self.assertEqual(marked, [1, "buried photo.jpg"])

    def test_search_in_the_address_runs_on_opening(self):
        for text, found in (("*.jpg", "3 found"), ("& <notes>", "1 found"), ("Ärger", "1 found")):
            with self.subTest(text=text), browser.Browser() as b:
                b.open(self.url + "#find=" + urllib.parse.quote(text, safe=""))
                shown = b.evaluate(FIND)
                self.assertEqual((shown["value"], shown["found"]), (text, found))

    @unittest.skipUnless(os.geteuid() == 0 and shutil.which("setpriv"), "needs root and setpriv")
    def test_notes_of_folders_not_read_are_no_entries(self):
        """A folder that may not be read has a note in the tree, a row that is no entry: the
        entries after it in the page are found and marked as themselves, the note not at all;
        so too where the notes are in the text of folders not yet opened."""
        tree = Tree()
        tools = tempfile.mkdtemp()
        folders = [b"d%d" % i if i % 2 == 0 else b"d%d/in/side" % i for i in range(6)]
        try:
            os.chmod(tree.base, 0o755)
            for i, folder in enumerate(folders):
                tree.file(folder + b"/after %d.txt" % i, i, utc(2011, 8, 1))
                tree.dir(folder + b"/locked", utc(2011, 8, 1))
                os.chmod(os.path.join(tree.root.encode(), folder, b"locked"), 0)
            program = shutil.copy(cli_test.PROGRAM, tools)
            os.chmod(tools, 0o755)
            result = subprocess.run(["setpriv", "--reuid=65534", "--regid=65534",
                                     "--clear-groups", program, "--format=html", tree.root],
                                    stdin=subprocess.DEVNULL, capture_output=True,
                                    env=cli_test.environment(), timeout=cli_test.HANG_GUARD)
            self.assertEqual(result.returncode, 3, result.stderr)
            self.assertEqual(result.stdout.count(b'<li class="x">'), 6)
            page = os.path.join(tree.base, "listing.html")
            with open(page, "wb") as f:
                f.write(result.stdout)
            with browser.Browser() as b:
                b.open("file://" + urllib.parse.quote(page) + "#find=could%20not")
                self.assertEqual(b.evaluate(FIND)["found"], "0 found")
                b.evaluate("location.hash = '#find=after'; true")
                shown = b.evaluate(FIND)
                self.assertEqual(sorted(row[0] for row in shown["rows"]),
                                 sorted("%s/after %d.txt" % (folder.decode(), i)
                                        for i, folder in enumerate(folders)))
                self.assertEqual(b.evaluate("document.querySelectorAll('.tree noscript').length"),
                                 3)
                # Each result, clicked, marks the row of that very entry.
                marked = b.evaluate("""Array.from(document.querySelectorAll('#results button'))
                    .map(function (button) {
                      button.click();
                      var hit = document.querySelector('.tree .hit');
                      var parts = [hit.firstChild.nodeValue];
                      for (var up = hit.parentNode; up; up = up.parentNode)
                        if (up.nodeName === 'DETAILS')
                          parts.unshift(up.firstElementChild.firstChild.nodeValue);
                      return parts.join('/');
                    })""")
                self.assertEqual(marked, [row[0] for row in shown["rows"]])
        finally:
            for folder in folders:
                os.chmod(os.path.join(tree.root.encode(), folder, b"locked"), 0o755)
            shutil.rmtree(tools)
            tree.remove()

    def test_without_scripts_the_page_is_whole_and_the_field_hidden(self):
        with browser.Browser(scripts=False) as b:
            b.open(self.url)
            state = b.evaluate("""({
                form: getComputedStyle(document.getElementById('search')).display,
                rows: document.querySelectorAll('.tree li').length,
                text: document.querySelector('.tree').textContent})""")
        self.assertEqual(state["form"], "none")
        self.assertEqual(state["rows"], len(PAGE_FILES) + len(PAGE_FOLDERS))
        for name, _ in PAGE_FILES:
            self.assertIn(os.path.basename(name).decode(), state["text"])

    def test_printed_every_entry_is_there(self):
        """With scripts the rows that are still text are made before printing; without, they are
        rows from the start."""
        if not shutil.which("pdftotext"):
            self.skipTest("no pdftotext; ./test.sh installs Debian's poppler-utils")
        for scripts in (True, False):
            with self.subTest(scripts=scripts):
                pdf = os.path.join(self.tree.base, "listing.pdf")
                with browser.Browser(scripts=scripts) as b:
                    b.open(self.url)
                    b.pdf(pdf)
                text = subprocess.run(["pdftotext", "-layout", pdf, "-"], capture_output=True,
                                      check=True).stdout.decode("utf-8")
                words = " ".join(text.split())
                for name, _ in PAGE_FILES:
                    self.assertIn(" ".join(os.path.basename(name).decode().split()), words)
                for name in PAGE_FOLDERS:
                    self.assertIn(os.path.basename(name).decode(), words)
                self.assertNotIn("Find names", words)


class PageGlobLinesTest(unittest.TestCase):
    """A glob matches a whole name and no more: not the part of a name before a line or
    paragraph separator it holds, and never two names together, whatever its sets take."""

    # The names with separators at every level: the top, the open folders of the first two
    # levels, and the closed ones below them, whose rows are text until they open.
    LEVELS = ["", "a/", "a/b/", "a/b/c/", "a/b/c/d/"]

    @classmethod
    def setUpClass(cls):
        files = []
        for folder in cls.LEVELS:
            files += [((folder + "line\u2028break.txt").encode(), 1),
                      ((folder + "para\u2029graph.txt").encode(), 2)]
        # A folder of two, at the top and four levels down, so that the two names are next to
        # each other in the page's names whichever order the file system gives them.
        files += [(b"%sone" % folder, 3) for folder in (b"", b"a/b/c/d/")]
        files += [(b"%stwo" % folder, 4) for folder in (b"", b"a/b/c/d/")]
        open_page(cls, files, [b"a/b/c/d", b"a/b/c", b"a/b", b"a"])

    @classmethod
    def tearDownClass(cls):
        cls.browser.close()
        cls.tree.remove()

    def test_globs(self):
        lines = [folder + "line\u2028break.txt" for folder in self.LEVELS]
        paragraphs = [folder + "para\u2029graph.txt" for folder in self.LEVELS]
        cases = [
            ("lin?", []),
            ("line", lines),
            ("*break.txt", lines),
            ("line?break.txt", lines),
            ("line[[:space:]]break.txt", lines),
            ("line\u2028*", lines),
            ("*para", []),
            ("par[a-z]", []),
            ("*graph.txt", paragraphs),
            ("para?graph*", paragraphs),
            ("[o]ne", ["a/b/c/d/one", "one"]),
            # Not globs: the names whole in the results all the same.
            ("break", lines),
            ("A\u2029G", paragraphs),
        ]
        for first, second in (("one", "two"), ("two", "one")):
            for between in ("[!x]", "[[:space:]]", "[[:cntrl:]]", "*", "?"):
                cases.append((first + between + second, []))
        for text, paths in cases:
            with self.subTest(text=text):
                shown = search(self.browser, text)
                self.assertEqual(shown["found"], "%d found" % len(paths))
                self.assertEqual(sorted(row[0] for row in shown["rows"]), sorted(paths))


class PageGlobTableTest(unittest.TestCase):
    """The page's search gives the hostile globs the answers the catalogue gives, the names at
    the top and in a folder still text."""

    FOLDERS = ["", "a/b/c/"]

    @classmethod
    def setUpClass(cls):
        files = [((folder + name).encode(), 1)
                 for folder in cls.FOLDERS for name in glob_table.NAMES]
        open_page(cls, files, [b"a/b/c", b"a/b", b"a"])

    @classmethod
    def tearDownClass(cls):
        cls.browser.close()
        cls.tree.remove()

    def test_globs(self):
        for pattern, _, names in glob_table.CASES:
            with self.subTest(pattern=pattern):
                shown = search(self.browser, pattern)
                paths = [folder + name for folder in self.FOLDERS for name in names]
                self.assertEqual(shown["found"], "%d found" % len(paths))
                self.assertEqual(sorted(row[0] for row in shown["rows"]), sorted(paths))


class PageFoldingTest(unittest.TestCase):
    """The table of names in many scripts, searched in the page's field: each pattern finds its
    name or must not, as --find does (the page folds with accents left out, as --find does by
    default)."""

    @classmethod
    def setUpClass(cls):
        open_page(cls, [(name.encode(), 1) for name in folding_cases.names()], [])

    @classmethod
    def tearDownClass(cls):
        cls.browser.close()
        cls.tree.remove()

    def test_every_script(self):
        for name, pattern, match_accents, found in folding_cases.cases():
            if match_accents:
                continue
            with self.subTest(name=name, pattern=pattern):
                shown = search(self.browser, pattern)
                self.assertEqual(name in [row[0] for row in shown["rows"]], found, shown)

    def test_the_page_carries_little_of_the_folding(self):
        with open(self.page, encoding="utf-8") as page:
            text = page.read()
        start = text.index("var FOLDING = ")
        carried = text[start:text.index("\n", start)]
        # The forms of the characters the names hold and of those that fold into them, and the
        # marks left out: a few kilobytes, not the library's tables.
        self.assertLess(len(carried.encode()), 16384)
        self.assertIn('"\u1e9e":"ss"', carried)


def main():
    global SCREENSHOTS
    args = sys.argv[1:]
    if args[:1] == ["--wine"]:
        cli_test.WINE_RUN, cli_test.PROGRAM = args[1], os.path.abspath(args[2])
        return run_suite(WineCsvTest)
    if args[:1] == ["--screenshots"]:
        SCREENSHOTS, args = os.path.abspath(args[1]), args[2:]
    cli_test.PROGRAM = os.path.abspath(args[0])
    return run_suite(CsvTest, PageTest, PageGlobLinesTest, PageGlobTableTest, PageFoldingTest)


if __name__ == "__main__":
    sys.exit(main())
