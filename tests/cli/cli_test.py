#!/usr/bin/env python3
"""Drives the built quorvel program as a user would: a temporary tree, the real binary, its exit
status, standard output and error, and the file it writes.

    cli_test.py QUORVEL [CLASS...]        the native program, all tests or those of CLASS
    cli_test.py --wine WINE_RUN QUORVELC  the Windows program under Wine

Only the standard library is used. A pseudo-terminal stands in for the user where the program
asks a question or shows its progress line.
"""

import calendar
import errno
import fcntl
import os
import re
import resource
import select
import shutil
import signal
import stat
import struct
import subprocess
import sys
import tempfile
import termios
import unittest

PROGRAM = None
WINE_RUN = None
# Runs a program with a limit on the size of the files it writes (cmake/file-size-limit).
FILE_SIZE_LIMIT = None

# A guard against a hanging program, not a measure of speed.
HANG_GUARD = 120

ASTERISKS = "*" * 19
STAMP = re.compile(r"\d\d/\d\d/\d\d \d\d:\d\d:\d\d \*")


def utc(year, month, day):
    return calendar.timegm((year, month, day, 12, 0, 0))


class Tree:
    """A small tree whose listing does not depend on the file system's order: every directory
    holds at most one file and one subdirectory."""

    def __init__(self):
        self.base = tempfile.mkdtemp(prefix="quorvel-cli-")
        self.root = os.path.join(self.base, "Data")
        self.file("notes.txt", 1234567, utc(2011, 9, 15))
        self.file("Photos/a.jpg", 52340, utc(2011, 8, 1))
        self.dir("Photos/Old", utc(2011, 8, 1))
        os.utime(os.path.join(self.root, "Photos"), (utc(2011, 8, 1),) * 2)

    def path(self, relative):
        return os.path.join(self.root, relative)

    def file(self, relative, length, when):
        path = self.path(relative)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.truncate(length)
        os.utime(path, (when, when))

    def dir(self, relative, when):
        path = self.path(relative)
        os.makedirs(path, exist_ok=True)
        os.utime(path, (when, when))

    def outside(self, name):
        """A path beside the listed tree, so that the output file is not listed itself."""
        return os.path.join(self.base, name)

    def remove(self):
        shutil.rmtree(self.base, ignore_errors=True)


def environment():
    env = dict(os.environ)
    env["TZ"] = "UTC"
    return env


def run(args, stdin=subprocess.DEVNULL, input_bytes=None):
    if input_bytes is not None:
        stdin = None
    return subprocess.run([PROGRAM] + args, stdin=stdin, input=input_bytes, capture_output=True,
                          env=environment(), timeout=HANG_GUARD)


def body(root, style, size=False, date=False):
    """The lines below the header for the tree of Tree, as the listing writes them."""
    photos = "   ( 08/01/11 )" if date else ""
    if size and date:
        notes, jpg = "   ( 1,234,567 B, 09/15/11 )", "   ( 52,340 B, 08/01/11 )"
    elif size:
        notes, jpg = "   ( 1,234,567 B, )", "   ( 52,340 B, )"
    elif date:
        notes, jpg = "   ( 09/15/11 )", "   ( 08/01/11 )"
    else:
        notes, jpg = "", ""
    if style == "tree":
        return ["|   notes.txt" + notes, "|   ", "|___Photos" + photos,
                "    |   a.jpg" + jpg, "    |   ", "    |___Old" + photos]
    return ["    notes.txt" + notes, "    ", root + "Photos/" + photos,
            "    a.jpg" + jpg, "    ", root + "Photos/Old/" + photos]


def file_size_limit(size):
    """For a child process: writes past size bytes fail as on a full disk (EFBIG), instead of
    the signal ending the process."""
    def apply():
        signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
        resource.setrlimit(resource.RLIMIT_FSIZE, (size, size))
    return apply


def replacement_names(folder):
    return [name for name in os.listdir(folder) if ".quorvel-tmp-" in name]


def split_report(test, data, root, crlf=True):
    """Checks the header block and gives back the body lines."""
    end = "\r\n" if crlf else "\n"
    text = data.decode("latin-1")
    if crlf:
        test.assertNotIn("\n", text.replace("\r\n", ""), "a line end without CR")
    else:
        test.assertNotIn("\r", text)
    test.assertTrue(text.endswith(end), "the last line has no line end")
    lines = text[: -len(end)].split(end)
    test.assertEqual(lines[0:3], ["", "", ASTERISKS])
    test.assertRegex(lines[3], "^" + STAMP.pattern + "$")
    test.assertEqual(lines[4:6], [ASTERISKS, root])
    return lines[6:]


def split_reports(text):
    """The reports of a file: each begins with two empty lines and the asterisks."""
    return text.split(b"\r\n\r\n" + ASTERISKS.encode() + b"\r\n")


class PtyRun:
    """Runs the program with standard input and standard error on a pseudo-terminal, and
    standard output there too unless it is given. Answers the question when it appears; react,
    when given, is called with the process and the screen so far after each piece of output."""

    def __init__(self, args, answer=None, stdout=None, columns=None, react=None):
        master, slave = os.openpty()
        if columns:
            fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 24, columns, 0, 0))
        process = subprocess.Popen([PROGRAM] + args, stdin=slave,
                                   stdout=stdout if stdout is not None else slave, stderr=slave,
                                   env=environment(), close_fds=True)
        os.close(slave)
        self.screen = b""
        answered = answer is None
        while True:
            ready, _, _ = select.select([master], [], [], HANG_GUARD)
            if not ready:
                process.kill()
                raise AssertionError("no output and no end: " + repr(self.screen))
            try:
                chunk = os.read(master, 4096)
            except OSError as error:
                if error.errno != errno.EIO:
                    raise
                break
            if not chunk:
                break
            self.screen += chunk
            if not answered and b"[Y/n] " in self.screen:
                os.write(master, answer)
                answered = True
            if react:
                react(process, self.screen)
        os.close(master)
        self.status = process.wait(timeout=HANG_GUARD)


class CliTest(unittest.TestCase):
    def setUp(self):
        self.tree = Tree()
        self.root = self.tree.root + "/"

    def tearDown(self):
        self.tree.remove()

    def listing(self, args, style, size=False, date=False):
        result = run(args + [self.tree.root])
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stderr, b"")
        self.assertEqual(split_report(self, result.stdout, self.root),
                         body(self.root, style, size, date))

    def test_each_option_shapes_the_listing(self):
        cases = [
            ([], "list", False, False),
            (["-l"], "list", False, False),
            (["--list"], "list", False, False),
            (["-t"], "tree", False, False),
            (["--tree"], "tree", False, False),
            (["-s"], "list", True, False),
            (["--size"], "list", True, False),
            (["-d"], "list", False, True),
            (["--date"], "list", False, True),
            (["-tsd"], "tree", True, True),
            (["--tree", "--size", "--date"], "tree", True, True),
            (["--tr", "--si", "--da"], "tree", True, True),
            (["-t", "-l"], "list", False, False),
            (["--list", "--tree"], "tree", False, False),
        ]
        for args, style, size, date in cases:
            with self.subTest(args=args):
                self.listing(args, style, size, date)

    def test_options_may_follow_the_directory(self):
        result = run([self.tree.root, "-t", "--size"])
        self.assertEqual(result.returncode, 0)
        self.assertEqual(split_report(self, result.stdout, self.root),
                         body(self.root, "tree", True))

    def test_double_dash_ends_the_options(self):
        os.rename(self.tree.root, self.tree.outside("-t"))
        result = subprocess.run([PROGRAM, "--", "-t"], cwd=self.tree.base, capture_output=True,
                                stdin=subprocess.DEVNULL, env=environment(), timeout=HANG_GUARD)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(split_report(self, result.stdout, "-t/"), body("-t/", "list"))

    def test_lf_ends_lines_with_lf_on_standard_output_and_in_a_file(self):
        result = run(["--lf", "-t", self.tree.root])
        self.assertEqual(result.returncode, 0)
        self.assertEqual(split_report(self, result.stdout, self.root, crlf=False),
                         body(self.root, "tree"))
        output = self.tree.outside("out.txt")
        result = run(["--lf", "-o", output, self.tree.root])
        self.assertEqual(result.returncode, 0)
        with open(output, "rb") as f:
            self.assertEqual(split_report(self, f.read(), self.root, crlf=False),
                             body(self.root, "list"))

    def test_output_writes_the_same_bytes_to_the_file(self):
        to_stdout = run(["-tsd", self.tree.root]).stdout
        output = self.tree.outside("out.txt")
        for form in (["-o", output], ["--output", output], ["--output=" + output],
                     ["-o" + output], ["-tsdo", output]):
            with self.subTest(form=form):
                result = run(["-tsd"] + form + [self.tree.root])
                self.assertEqual((result.returncode, result.stdout, result.stderr),
                                 (0, b"", b""))
                with open(output, "rb") as f:
                    written = f.read()
                os.remove(output)
                # Only the time stamp may differ.
                self.assertEqual(STAMP.sub("", written.decode()), STAMP.sub("", to_stdout.decode()))

    def test_existing_file_without_terminal_is_refused_and_kept(self):
        output = self.tree.outside("out.txt")
        with open(output, "wb") as f:
            f.write(b"old listing\r\n")
        os.utime(output, (utc(2020, 1, 1),) * 2)
        # A pipe is no terminal either, whatever it carries.
        for stdin, data in ((subprocess.DEVNULL, None), (None, b"y\n")):
            with self.subTest(stdin=data):
                result = run(["-o", output, self.tree.root], stdin=stdin, input_bytes=data)
                self.assertEqual(result.returncode, 2)
                self.assertEqual(result.stdout, b"")
                message = result.stderr.decode()
                self.assertEqual(message.count("\n"), 1, message)
                self.assertTrue(message.startswith("quorvel: "), message)
                for needed in (output, "--replace", "--append"):
                    self.assertIn(needed, message)
                with open(output, "rb") as f:
                    self.assertEqual(f.read(), b"old listing\r\n")
                self.assertEqual(os.stat(output).st_mtime, utc(2020, 1, 1))

    def test_replace_and_append_answer_without_asking(self):
        output = self.tree.outside("out.txt")
        for option, keeps_old in (("--replace", False), ("--append", True), ("--rep", False),
                                  ("--app", True)):
            with self.subTest(option=option):
                with open(output, "wb") as f:
                    f.write(b"old listing\r\n")
                result = run([option, "-o", output, self.tree.root])
                self.assertEqual((result.returncode, result.stderr), (0, b""))
                with open(output, "rb") as f:
                    reports = split_reports(f.read())
                self.assertEqual(reports[0], b"old listing\r\n" if keeps_old else b"")
                self.assertEqual(len(reports), 2)

    def test_replace_or_append_create_a_missing_file(self):
        output = self.tree.outside("new.txt")
        for option in ("--replace", "--append"):
            with self.subTest(option=option):
                result = run([option, "-o", output, self.tree.root])
                self.assertEqual(result.returncode, 0)
                with open(output, "rb") as f:
                    self.assertEqual(split_report(self, f.read(), self.root),
                                     body(self.root, "list"))
                os.remove(output)

    def test_replace_keeps_the_mode_and_a_link(self):
        """A replaced listing keeps its mode, whatever the umask; a link at FILE stays a link, and
        the file it points to (here in another folder) takes the listing."""
        elsewhere = self.tree.outside("elsewhere")
        os.mkdir(elsewhere)
        target = os.path.join(elsewhere, "inventory.txt")
        link = self.tree.outside("inventory-link.txt")
        os.symlink(target, link)
        # FILE given, the mode the listing had, the path holding it
        cases = ((target, 0o600, target), (target, 0o640, target), (link, 0o600, target))
        for output, mode, holder in cases:
            with self.subTest(output=os.path.basename(output), mode=oct(mode)):
                with open(holder, "wb") as f:
                    f.write(b"old listing\r\n")
                os.chmod(holder, mode)
                result = subprocess.run([PROGRAM, "--replace", "-o", output, self.tree.root],
                                        stdin=subprocess.DEVNULL, capture_output=True,
                                        env=environment(), timeout=HANG_GUARD,
                                        preexec_fn=lambda: os.umask(0o022))
                self.assertEqual((result.returncode, result.stderr), (0, b""))
                self.assertEqual(os.readlink(link), target)
                self.assertEqual(os.stat(holder).st_mode & 0o7777, mode)
                with open(holder, "rb") as f:
                    self.assertEqual(split_report(self, f.read(), self.root),
                                     body(self.root, "list"))
                self.assertEqual(replacement_names(elsewhere), [])
                self.assertEqual(replacement_names(self.tree.base), [])

    @unittest.skipUnless(shutil.which("setfacl") and shutil.which("getfacl"), "needs acl")
    def test_replace_keeps_the_access_control_list_and_extended_attributes(self):
        """As an editor's safe save does: a replaced listing keeps the old file's access control
        list and its extended attributes, where the file system has them."""
        output = self.tree.outside("shared.txt")
        with open(output, "wb") as f:
            f.write(b"old listing\r\n")
        os.chmod(output, 0o640)
        acl = subprocess.run(["setfacl", "-m", "u:nobody:rw,g:nogroup:r", output],
                             capture_output=True)
        if acl.returncode != 0:
            self.skipTest("no access control lists here: " + acl.stderr.decode())
        try:
            os.setxattr(output, "user.origin", b"inventory of disc 7")
            xattrs = True
        except OSError:
            xattrs = False
        def facl():
            return subprocess.run(["getfacl", "-c", output], capture_output=True,
                                  check=True).stdout.decode().splitlines()
        before = facl()
        self.assertIn("user:nobody:rw-", before)
        result = run(["--replace", "-t", "-o", output, self.tree.root])
        self.assertEqual(result.returncode, 0, result.stderr)
        with open(output, "rb") as f:
            self.assertNotIn(b"old listing", f.read())
        self.assertEqual(facl(), before)
        self.assertEqual(stat.S_IMODE(os.stat(output).st_mode), 0o660)
        if xattrs:
            self.assertEqual(os.getxattr(output, "user.origin"), b"inventory of disc 7")
        self.assertEqual(replacement_names(self.tree.base), [])

    def test_appending_twice_keeps_both_reports(self):
        output = self.tree.outside("inventory.txt")
        for _ in range(2):
            self.assertEqual(run(["--append", "-t", "-o", output, self.tree.root]).returncode, 0)
        with open(output, "rb") as f:
            reports = split_reports(f.read())
        self.assertEqual(len(reports), 3)
        self.assertEqual(reports[0], b"")

    def test_question_on_a_terminal(self):
        output = self.tree.outside("out.txt")
        # answer, what it means: True replaced, False appended after the old content
        cases = [(b"y\n", True), (b"Y\n", True), (b"yes\n", True), (b"\n", True),
                 (b"n\n", False), (b"NO\n", False), (b"maybe\nn\n", False),
                 (b"\x04", False)]
        for answer, replaced in cases:
            with self.subTest(answer=answer):
                with open(output, "wb") as f:
                    f.write(b"old listing\r\n")
                session = PtyRun(["-t", "-o", output, self.tree.root], answer=answer)
                self.assertEqual(session.status, 0, session.screen)
                question = (output + " exists. Do you want to replace it? [Y/n] ").encode()
                self.assertIn(question, session.screen)
                asked = session.screen.count(question)
                self.assertEqual(asked, 2 if answer.startswith(b"maybe") else 1)
                with open(output, "rb") as f:
                    reports = split_reports(f.read())
                self.assertEqual(reports[0], b"" if replaced else b"old listing\r\n")
                self.assertEqual(len(reports), 2)

    def test_no_on_a_terminal_for_a_document_leaves_the_file(self):
        """A JSON document or a web page cannot be appended to another: "n" leaves FILE as it
        was, says so and ends with status 1; "y" replaces it; text is appended as ever."""
        output = self.tree.outside("out")
        old = b"old listing\r\n"
        left = ("quorvel: nothing written; %s is left as it was (a JSON document or a web page "
                "cannot be appended to another)" % output).encode()
        # format, answer, status, what FILE holds after: None for the old content alone
        cases = [("json", b"n\n", 1, None), ("html", b"no\n", 1, None),
                 ("json", b"\x04", 1, None), ("json", b"y\n", 0, b'{"listing": "quorvel"'),
                 ("html", b"\n", 0, b"<!DOCTYPE html>"), ("text", b"n\n", 0, old)]
        for form, answer, status, begins in cases:
            with self.subTest(format=form, answer=answer):
                with open(output, "wb") as f:
                    f.write(old)
                os.utime(output, (utc(2020, 1, 1),) * 2)
                session = PtyRun(["--format=" + form, "-o", output, self.tree.root],
                                 answer=answer)
                self.assertEqual(session.status, status, session.screen)
                self.assertEqual(left in session.screen, begins is None, session.screen)
                with open(output, "rb") as f:
                    content = f.read()
                if begins is None:
                    self.assertEqual(content, old)
                    self.assertEqual(os.stat(output).st_mtime, utc(2020, 1, 1))
                else:
                    self.assertTrue(content.startswith(begins), content[:40])
                self.assertEqual(replacement_names(self.tree.base), [])

    def test_progress_line_on_a_terminal_is_erased_and_stays_out_of_the_file(self):
        output = self.tree.outside("out.txt")
        session = PtyRun(["-t", "-o", output, self.tree.root])
        self.assertEqual(session.status, 0)
        screen = session.screen.decode()
        self.assertIn("entries, reading " + self.root, screen)
        # Every update begins at the start of the line; the last thing written blanks it.
        self.assertTrue(screen.startswith("\r"), repr(screen))
        self.assertNotIn("\n", screen)
        shown = [part for part in screen.split("\r") if part]
        self.assertEqual(shown[-1].strip(), "", repr(screen))
        self.assertGreaterEqual(len(shown[-1]), max(len(p.rstrip()) for p in shown))
        with open(output, "rb") as f:
            self.assertEqual(split_report(self, f.read(), self.root), body(self.root, "tree"))

    def test_progress_line_fits_a_narrow_terminal(self):
        # The first update names the listed directory, longer than the line has room for.
        self.assertGreater(len("0 entries, reading " + self.root), 39)
        output = self.tree.outside("out.txt")
        session = PtyRun(["-o", output, self.tree.root], columns=40)
        self.assertEqual(session.status, 0)
        shown = [part for part in session.screen.decode().split("\r") if part.strip()]
        self.assertTrue(shown)
        for part in shown:
            self.assertLessEqual(len(part), 39, part)
        self.assertRegex(shown[0], r"^0 entries, reading \.\.\..*/Data/$")

    def test_no_progress_line_without_a_terminal_or_without_a_file(self):
        output = self.tree.outside("out.txt")
        result = run(["-o", output, self.tree.root])
        self.assertEqual((result.returncode, result.stderr), (0, b""))
        # Listing to standard output: the terminal on standard error shows nothing.
        with open(self.tree.outside("stdout.txt"), "wb") as f:
            session = PtyRun(["-t", self.tree.root], stdout=f)
        self.assertEqual((session.status, session.screen), (0, b""))

    def test_job_failures_exit_1_with_the_notice(self):
        missing = self.tree.path("missing")
        a_file = self.tree.path("notes.txt")
        unopenable = self.tree.outside("no/such/folder/out.txt")
        cases = [
            ([missing], "quorvel: " + missing + "/ occurs error!\n"),
            ([a_file], "quorvel: " + a_file + "/ is not a right directory\n"),
            (["-o", unopenable, self.tree.root], "quorvel: " + unopenable + " can not be opened!\n"),
            (["-o", self.tree.base, self.tree.root],
             "quorvel: " + self.tree.base + " can not be opened!\n"),
        ]
        for args, notice in cases:
            with self.subTest(args=args):
                result = run(args)
                self.assertEqual((result.returncode, result.stdout, result.stderr.decode()),
                                 (1, b"", notice))
        self.assertFalse(os.path.exists(unopenable))

    @unittest.skipUnless(os.path.exists("/dev/full"), "needs /dev/full")
    def test_full_output_exits_1_with_the_notice(self):
        with open("/dev/full", "wb") as full:
            result = subprocess.run([PROGRAM, self.tree.root], stdout=full,
                                    stderr=subprocess.PIPE, stdin=subprocess.DEVNULL,
                                    env=environment(), timeout=HANG_GUARD)
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stderr, b"quorvel: standard output can not be written! "
                                        b"No space left on device.\n")

    def test_output_that_cannot_be_written_leaves_the_file_as_it_was(self):
        """The disk fills up (a file size limit stands in for it) in the header, in the middle
        of the body or at the last byte: a new file is removed, a replaced one stays as it was,
        an appended one is cut back to its old content (the dropped end-of-file byte
        included), and nothing else is left in the folder."""
        length = len(run(["-tsd", self.tree.root]).stdout)
        old = b"old listing\r\n\x1a"
        for mode in ("new", "replace", "append"):
            for point, at in (("header", 10), ("middle", length // 2), ("last byte", length - 1)):
                with self.subTest(mode=mode, point=point):
                    folder = tempfile.mkdtemp(dir=self.tree.base)
                    output = os.path.join(folder, "inventory.txt")
                    limit = at
                    args = ["-tsd", "-o", output, self.tree.root]
                    if mode != "new":
                        with open(output, "wb") as f:
                            f.write(old)
                        os.utime(output, (utc(2020, 1, 1),) * 2)
                        args.insert(0, "--" + mode)
                        # Appending begins where the end-of-file byte was.
                        if mode == "append":
                            limit += len(old) - 1
                    result = subprocess.run([PROGRAM] + args, stdin=subprocess.DEVNULL,
                                            capture_output=True, env=environment(),
                                            timeout=HANG_GUARD, preexec_fn=file_size_limit(limit))
                    self.assertEqual((result.returncode, result.stdout, result.stderr.decode()),
                                     (1, b"", "quorvel: " + output +
                                      " can not be written! File too large.\n"))
                    if mode == "new":
                        self.assertEqual(os.listdir(folder), [])
                        continue
                    self.assertEqual(os.listdir(folder), ["inventory.txt"])
                    with open(output, "rb") as f:
                        self.assertEqual(f.read(), old)
                    self.assertEqual(os.stat(output).st_mtime, utc(2020, 1, 1))

    def test_devices_are_written_where_they_are(self):
        """A device is no file to replace: it is written to as it is, and stays a device."""
        cases = [("/dev/null", 0, b""),
                 ("/dev/full", 1,
                  b"quorvel: /dev/full can not be written! No space left on device.\n")]
        for device, status, error in cases:
            if not os.path.exists(device):
                continue
            for mode in ([], ["--replace"], ["--append"]):
                with self.subTest(device=device, mode=mode):
                    before = set(os.listdir("/dev"))
                    result = run(mode + ["-o", device, self.tree.root])
                    self.assertEqual((result.returncode, result.stderr), (status, error))
                    self.assertTrue(stat.S_ISCHR(os.stat(device).st_mode))
                    self.assertEqual(replacement_names("/dev"), [])
                    self.assertEqual(set(os.listdir("/dev")) - before, set())

    def test_killed_while_replacing_leaves_the_old_file_whole(self):
        """Killed half-way, the old file is still there as it was; the unfinished listing
        beside it says by its name what it is."""
        many = self.tree.path("many")
        os.makedirs(many)
        for i in range(20000):
            open(os.path.join(many, "%05d-%s" % (i, "x" * 100)), "wb").close()
        folder = tempfile.mkdtemp(dir=self.tree.base)
        output = os.path.join(folder, "inventory.txt")
        with open(output, "wb") as f:
            f.write(b"old listing\r\n")
        process = subprocess.Popen([PROGRAM, "--replace", "-tsd", "-o", output, self.tree.root],
                                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL, env=environment())
        try:
            while not replacement_names(folder) and process.poll() is None:
                pass
            process.kill()
        finally:
            status = process.wait(timeout=HANG_GUARD)
        self.assertEqual(status, -signal.SIGKILL, "the listing ended before it could be killed")
        with open(output, "rb") as f:
            self.assertEqual(f.read(), b"old listing\r\n")
        self.assertRegex(" ".join(replacement_names(folder)),
                         r"^\.inventory\.txt\.quorvel-tmp-[a-z0-9]{6}$")

    @unittest.skipUnless(os.geteuid() == 0 and shutil.which("setpriv"), "needs root and setpriv")
    def test_refused_rename_leaves_the_old_file(self):
        """In a folder with the sticky bit (as /tmp) only a file's owner may replace it: another
        user may write the file, but the rename over it fails at the very end."""
        os.chmod(self.tree.base, 0o755)
        shared = os.path.join(self.tree.base, "shared")
        os.mkdir(shared)
        os.chmod(shared, 0o1777)
        output = os.path.join(shared, "inventory.txt")
        with open(output, "wb") as f:
            f.write(b"old listing\r\n")
        os.chmod(output, 0o666)
        tools = tempfile.mkdtemp()
        try:
            program = shutil.copy(PROGRAM, tools)
            os.chmod(tools, 0o755)
            result = subprocess.run(
                ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", program,
                 "--replace", "-o", output, self.tree.root],
                stdin=subprocess.DEVNULL, capture_output=True, env=environment(),
                timeout=HANG_GUARD)
        finally:
            shutil.rmtree(tools)
        self.assertEqual((result.returncode, result.stderr.decode()),
                         (1, "quorvel: " + output +
                          " can not be written! Operation not permitted.\n"))
        self.assertEqual(os.listdir(shared), ["inventory.txt"])
        with open(output, "rb") as f:
            self.assertEqual(f.read(), b"old listing\r\n")

    @unittest.skipUnless(os.geteuid() == 0 and shutil.which("setpriv"), "needs root and setpriv")
    def test_folder_without_permission_is_named_and_ends_with_status_3(self):
        """A folder that may not be read keeps its lines in the text listing, is named on
        standard error, and the status says that the listing is incomplete; JSON marks it."""
        os.chmod(self.tree.base, 0o755)
        self.tree.file("locked/secret.txt", 1, utc(2011, 9, 1))
        self.tree.file("open/visible.txt", 1, utc(2011, 9, 1))
        locked = self.tree.path("locked")
        os.chmod(locked, 0)
        tools = tempfile.mkdtemp()
        try:
            program = shutil.copy(PROGRAM, tools)
            os.chmod(tools, 0o755)
            def run_as_nobody(*arguments):
                return subprocess.run(
                    ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", program,
                     *arguments, self.tree.root],
                    stdin=subprocess.DEVNULL, capture_output=True, env=environment(),
                    timeout=HANG_GUARD)
            text = run_as_nobody("-t")
            document = run_as_nobody("--format=json")
        finally:
            shutil.rmtree(tools)
            os.chmod(locked, 0o755)
        message = "quorvel: cannot read " + locked + ": Permission denied\n"
        self.assertEqual((text.returncode, text.stderr.decode()), (3, message))
        self.assertIn(b"locked\r\n", text.stdout)
        self.assertIn(b"visible.txt\r\n", text.stdout)
        self.assertNotIn(b"secret.txt", text.stdout)
        self.assertEqual((document.returncode, document.stderr.decode()), (3, message))
        self.assertIn(b'"name": "locked", "type": "directory", "modified": ', document.stdout)
        self.assertIn(b'"entries": [], "error": "Permission denied"}', document.stdout)

    @unittest.skipUnless(os.geteuid() == 0 and shutil.which("setpriv"), "needs root and setpriv")
    def test_entries_of_a_folder_that_may_not_be_searched_have_unknown_details(self):
        """In a folder whose names may be read but not looked up (r--), each entry keeps its
        name, its size and date are marked unknown, never zeros, it is named on standard error,
        the status says the listing is incomplete, and a comparison sees no change in it."""
        os.chmod(self.tree.base, 0o755)
        self.tree.file("shut/f.txt", 10, utc(2011, 9, 1))
        shut = self.tree.path("shut")
        os.utime(shut, (utc(2011, 9, 2),) * 2)
        tools = tempfile.mkdtemp()
        try:
            program = shutil.copy(PROGRAM, tools)
            os.chmod(tools, 0o755)
            known = os.path.join(tools, "known.json")
            with open(known, "wb") as f:
                f.write(run(["--format=json", self.tree.root]).stdout)
            os.chmod(known, 0o644)
            def run_as(nobody, *arguments):
                prefix = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"]
                return subprocess.run(
                    (prefix if nobody else []) + [program, *arguments, self.tree.root],
                    stdin=subprocess.DEVNULL, capture_output=True, env=environment(),
                    timeout=HANG_GUARD)
            os.chmod(shut, 0o444)
            # arguments, the line of f.txt as the listing shows it
            cases = [
                (["-tsd"], "        f.txt   ( ? B, ? )"),
                (["-ls"], "    f.txt   ( ? B, )"),
                (["-d"], "    f.txt   ( ? )"),
                (["-t", "--totals", "-s"], "        f.txt   ( ? B, )"),
                (["--format=json"], '    {"name": "f.txt", "type": "file", "size": null, '
                                    '"modified": null, "error": "Permission denied"}'),
                (["--format=html"], '<li>f.txt<i class="u" style="color: #b00" '
                                    'title="cannot be read: Permission denied">\t?</i><i '
                                    'class="u" style="color: #b00" title="cannot be read: '
                                    'Permission denied">?</i>'),
                (["--format=csv"], "shut/f.txt,file,,,,Permission denied"),
            ]
            shown = {}
            for arguments, line in cases:
                # In the order of names, whatever the file system's: Photos, then shut.
                ordered = ["--sort=name", *arguments]
                shown[tuple(arguments)] = (run_as(True, *ordered), run_as(False, *ordered))
            compared = run_as(True, "--compare", known)
        finally:
            os.chmod(shut, 0o755)
            shutil.rmtree(tools)
        message = "quorvel: cannot read " + self.tree.path("shut/f.txt") + ": Permission denied\n"
        for arguments, line in cases:
            with self.subTest(arguments=arguments):
                unknown, whole = shown[tuple(arguments)]
                self.assertEqual((unknown.returncode, unknown.stderr.decode()), (3, message))
                self.assertEqual(whole.returncode, 0)
                lines = unknown.stdout.decode().splitlines()
                self.assertIn(line, lines)
                # Every other line is as the listing of the readable folder has it, but for the
                # time it was made and, with totals, the sums that miss the size.
                others = [(a, b) for a, b in zip(lines, whole.stdout.decode().splitlines())
                          if a != b and a != line and not STAMP.search(a)
                          and "generated" not in a and "Listed <time" not in a
                          and "<title>" not in a]
                self.assertEqual(len(lines), len(whole.stdout.decode().splitlines()))
                if "--totals" in arguments:
                    self.assertEqual([a for a, _ in others], [
                        "|___shut   ( 1 file, at least 0 B )",
                        "3 directories, 3 files, at least 1,286,907 B"])
                else:
                    self.assertEqual(others, [])
        self.assertEqual(compared.returncode, 2, compared.stderr)
        self.assertEqual(compared.stderr.decode(), message)
        self.assertNotIn(b"~ ", compared.stdout)
        self.assertIn(b"0 added, 0 removed, 0 changed", compared.stdout)

    def test_closed_pipe_ends_quietly_with_failure(self):
        # Far more than a pipe holds, so the program is still writing when the reader goes.
        many = self.tree.path("many")
        os.makedirs(many)
        for i in range(4000):
            open(os.path.join(many, "%04d-%s" % (i, "x" * 200)), "wb").close()
        process = subprocess.Popen([PROGRAM, "-t", self.tree.root], stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE, stdin=subprocess.DEVNULL,
                                   env=environment())
        self.assertEqual(process.stdout.read(100)[:2], b"\r\n")
        process.stdout.close()
        error = process.stderr.read()
        status = process.wait(timeout=HANG_GUARD)
        # A negative status would be a death by signal.
        self.assertEqual((status, error), (1, b""))

    def test_without_a_directory_the_current_one_is_listed(self):
        for args in ([], ["--tree", "--size"]):
            with self.subTest(args=args):
                result = subprocess.run([PROGRAM, "--lf"] + args, cwd=self.tree.root,
                                        capture_output=True, env=environment(),
                                        stdin=subprocess.DEVNULL, timeout=HANG_GUARD)
                self.assertEqual(result.returncode, 0, result.stderr)
                style = "tree" if args else "list"
                self.assertEqual(split_report(self, result.stdout, "./", crlf=False),
                                 body("./", style, size=bool(args)))

    def test_wrong_usage_exits_2_with_a_one_line_hint(self):
        root = self.tree.root
        output = self.tree.outside("out.txt")
        # Without DIRECTORY the current directory is listed: see
        # test_without_a_directory_the_current_one_is_listed.
        cases = [
            ["--nonsense", root],
            ["-x", root],
            ["-tx", root],
            ["--l", root],
            ["--tree=yes", root],
            ["-o"],
            [root, "--output"],
            [root, root],
            [""],
            ["--replace", root],
            ["--append", root],
            ["--replace", "--append", "-o", output, root],
        ]
        for args in cases:
            with self.subTest(args=args):
                result = run(args)
                self.assertEqual(result.returncode, 2)
                self.assertEqual(result.stdout, b"")
                message = result.stderr.decode()
                self.assertEqual(message.count("\n"), 1, message)
                self.assertTrue(message.startswith("quorvel: "), message)
                self.assertIn("--help", message)
        self.assertFalse(os.path.exists(output))

    def test_help_names_only_options_that_work(self):
        for option in ("-h", "--help", "--he"):
            result = run([option])
            self.assertEqual((result.returncode, result.stderr), (0, b""))
            self.assertTrue(result.stdout.startswith(b"Usage: quorvel [OPTIONS] [DIRECTORY]\n"))
        help_text = run(["--help"]).stdout.decode()
        # "  -o, --output FILE   ...": the names, and the value, up to two blanks.
        tags = [re.split(r"\s{2,}", line.strip())[0]
                for line in help_text.splitlines() if re.match(r"\s+-", line)]
        self.assertEqual(len(tags), 33, help_text)
        # A value of each kind the help names; of choices ("--sort=none|name"), the last one.
        values = {"FILE": "x", "N": "2", "GLOB": "*.o", "OLD": "old.json", "DATE": "2011-09-15"}
        for tag in tags:
            value = re.search(r"[ =](\S+)$", tag)
            value = value and values.get(value.group(1), value.group(1).split("|")[-1])
            for name in re.findall(r"(--?[\w-]+)", re.sub(r"[ =]\S+$", "", tag)):
                with self.subTest(option=name):
                    # Help ends the reading, so anything that comes before it was understood.
                    args = [name] if name in ("-h", "--help", "-V", "--version") else \
                        [name] + ([value] if value else []) + ["--help"]
                    result = run(args)
                    self.assertEqual((result.returncode, result.stderr), (0, b""), args)

    def test_version(self):
        for option in ("-V", "--version"):
            result = run([option])
            self.assertEqual((result.returncode, result.stdout, result.stderr),
                             (0, b"quorvel 3.22\n", b""))


# Names of many scripts, each a file and a folder, so that a name the ANSI code page of Windows
# cannot hold shows up as lost or mangled.
SCRIPT_NAMES = [
    ("Japanese", "日本語フォルダ"),
    ("Greek", "Ωμέγα"),
    ("Cyrillic", "Привет мир"),
    ("Arabic", "مرحبا"),
    ("Hebrew", "שלום"),
    ("an emoji outside the Basic Multilingual Plane", "emoji-\U0001F600"),
    ("accents of code page 1252", "café-naïve-Ärger"),
    ("a combining accent", "e\u0301toile"),
]

# (size, its text, noon UTC of a day, its date text), given out in turn.
STAMPS = [
    (0, "0", utc(2001, 1, 2), "01/02/01"),
    (1234, "1,234", utc(2011, 9, 15), "09/15/11"),
    (1234567, "1,234,567", utc(2019, 12, 31), "12/31/19"),
    (5, "5", utc(2024, 2, 29), "02/29/24"),
]


class ScriptTree:
    """Each name of SCRIPT_NAMES as a file (the name and ".txt") and a folder that holds the next
    name's file and folder; below the last name a chain of folders whose Windows paths pass 260
    and 1,000 characters, with one file at the bottom. Every folder holds at most one file and
    one folder, so the listing does not depend on the file system's order."""

    def __init__(self):
        self.base = tempfile.mkdtemp(prefix="quorvel-cli-")
        self.root = os.path.join(self.base, "Données-日本")
        self.levels = [(name + ".txt", name) for _, name in SCRIPT_NAMES]
        self.levels += [(None, "Tiefe-ñ-%d-%s" % (level, "x" * 90)) for level in range(10)]
        self.levels.append(("bottom.txt", None))
        folders = [self.root]
        os.mkdir(self.root)
        for index, (file, folder) in enumerate(self.levels):
            size, _, when, _ = STAMPS[index % len(STAMPS)]
            if file:
                path = os.path.join(folders[-1], file)
                with open(path, "wb") as f:
                    f.truncate(size)
                os.utime(path, (when, when))
            if folder:
                folders.append(os.path.join(folders[-1], folder))
                os.mkdir(folders[-1])
        # A folder's time changes with what is made in it: the times go on from the bottom up.
        for index in range(len(folders) - 1, 0, -1):
            when = STAMPS[(index - 1) % len(STAMPS)][2]
            os.utime(folders[index], (when, when))

    def body(self, root, tree):
        """The lines below the header, with sizes and dates, for the top folder named root."""
        lines, folder, prefix = [], root, ""
        for index, (file, sub) in enumerate(self.levels):
            _, size, _, date = STAMPS[index % len(STAMPS)]
            indent = prefix + ("|   " if sub else "    ") if tree else "    "
            if file:
                lines.append("%s%s   ( %s B, %s )" % (indent, file, size, date))
            if not sub:
                continue
            lines.append(indent)
            folder += sub + "\\"
            if tree:
                lines.append("%s|___%s   ( %s )" % (prefix, sub, date))
                prefix += "    "
            else:
                lines.append("%s   ( %s )" % (folder, date))
        return lines

    def remove(self):
        shutil.rmtree(self.base, ignore_errors=True)


def latin1(text):
    """Text as split_report sees UTF-8 bytes: one character per byte."""
    return text.encode().decode("latin-1")


def windows_path(path):
    """Wine shows the Linux file system as drive Z:."""
    return "Z:" + path.replace("/", "\\")


def run_wine(args):
    """The Windows program under Wine."""
    return subprocess.run([WINE_RUN, PROGRAM] + args, capture_output=True,
                          stdin=subprocess.DEVNULL, env=environment(), timeout=HANG_GUARD)


def without_console_controls(screen):
    """The text a terminal shows: Wine's console adds cursor controls and carriage returns."""
    return re.sub(r"\x1b\[[0-9;?]*[A-Za-z]", "", screen.decode("utf-8", "replace")).replace("\r", "")


class WineTest(unittest.TestCase):
    """quorvelc.exe under Wine lists a directory with Windows paths."""

    def setUp(self):
        self.tree = Tree()
        # Wine shows the Linux file system as drive Z:.
        self.root = "Z:" + self.tree.root.replace("/", "\\") + "\\"

    def tearDown(self):
        self.tree.remove()

    def wine(self, args):
        return run_wine(args)

    def test_lists_a_directory_to_standard_output_and_to_a_file(self):
        result = self.wine(["--tree", "--size", self.root])
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(split_report(self, result.stdout, self.root), body(self.root, "tree", True))

        output = self.tree.outside("out.txt")
        result = self.wine(["-o", "Z:" + output.replace("/", "\\"), self.root])
        self.assertEqual(result.returncode, 0, result.stderr)
        lines = body(self.root.replace("\\", "/"), "list")
        with open(output, "rb") as f:
            self.assertEqual(split_report(self, f.read(), self.root),
                             [line.replace("/", "\\") for line in lines])

        result = self.wine([self.root + "missing"])
        self.assertEqual((result.returncode, result.stdout), (1, b""))
        self.assertIn(("quorvel: " + self.root + "missing\\ occurs error!").encode(),
                      result.stderr)

    def test_replacing_and_appending_are_all_or_nothing(self):
        folder = tempfile.mkdtemp(dir=self.tree.base)
        output = os.path.join(folder, "out.txt")
        windows_output = "Z:" + output.replace("/", "\\")
        old = b"old listing\r\n\x1a"
        length = len(self.wine([self.root]).stdout)
        for mode in ("--replace", "--append"):
            with self.subTest(mode=mode, fails=True):
                with open(output, "wb") as f:
                    f.write(old)
                limit = length // 2 + len(old)
                result = subprocess.run(
                    [FILE_SIZE_LIMIT, str(limit), WINE_RUN, PROGRAM, mode, "-o", windows_output,
                     self.root], capture_output=True, stdin=subprocess.DEVNULL,
                    env=environment(), timeout=HANG_GUARD)
                # With the system's reason, in the system's language.
                self.assertEqual(result.returncode, 1)
                self.assertRegex(result.stderr.decode(errors="replace"),
                                 "^" + re.escape("quorvel: " + windows_output +
                                                 " can not be written! ") + r".+\.\r\n$")
                self.assertEqual(os.listdir(folder), ["out.txt"])
                with open(output, "rb") as f:
                    self.assertEqual(f.read(), old)
            with self.subTest(mode=mode, fails=False):
                result = self.wine([mode, "-o", windows_output, self.root])
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(os.listdir(folder), ["out.txt"])
                with open(output, "rb") as f:
                    reports = split_reports(f.read())
                self.assertEqual(reports[0], b"old listing\r\n" if mode == "--append" else b"")
                self.assertEqual(len(reports), 2)

    def test_a_link_at_the_output_stays_a_link(self):
        """The file the link points to (here in another folder) takes the listing, as on Linux."""
        elsewhere = self.tree.outside("elsewhere")
        os.mkdir(elsewhere)
        target = os.path.join(elsewhere, "inventory.txt")
        with open(target, "wb") as f:
            f.write(b"old listing\r\n")
        for name, pointer in (("absolute", target), ("relative", "elsewhere/inventory.txt")):
            with self.subTest(link=name):
                link = self.tree.outside(name + "-link.txt")
                os.symlink(pointer, link)
                result = self.wine(["--replace", "-o", windows_path(link), self.root])
                self.assertEqual((result.returncode, result.stderr), (0, b""))
                self.assertEqual(os.readlink(link), pointer)
                with open(target, "rb") as f:
                    self.assertEqual(split_report(self, f.read(), self.root),
                                     [line.replace("/", "\\") for line in
                                      body(self.root.replace("\\", "/"), "list")])
                self.assertEqual(replacement_names(elsewhere), [])
                self.assertEqual(replacement_names(self.tree.base), [])


class WineScriptsTest(unittest.TestCase):
    """quorvelc.exe under Wine with names of every script and paths of any length."""

    def setUp(self):
        self.tree = ScriptTree()
        self.root = windows_path(self.tree.root) + "\\"

    def tearDown(self):
        self.tree.remove()

    def wine(self, args):
        return run_wine(args)

    def test_names_of_every_script_and_deep_paths_are_listed_whole(self):
        self.assertGreater(len(windows_path(self.tree.root)) + sum(
            len(part or "") + 1 for _, part in self.tree.levels), 1000)
        for args, tree in (([], False), (["--tree"], True)):
            with self.subTest(tree=tree):
                # The directory is given in another script as well: the arguments arrive whole.
                result = self.wine(args + ["--size", "--date", self.root[:-1]])
                self.assertEqual((result.returncode, result.stderr), (0, b""))
                lines = split_report(self, result.stdout, latin1(self.root))
                self.assertEqual(lines, [latin1(line) for line in self.tree.body(self.root, tree)])

    def test_output_file_and_notice_named_in_any_script(self):
        output = os.path.join(self.tree.base, "Отчёт 日本 \U0001F600.txt")
        result = self.wine(["-tsd", "-o", windows_path(output), self.root])
        self.assertEqual((result.returncode, result.stdout, result.stderr), (0, b"", b""))
        with open(output, "rb") as f:
            lines = split_report(self, f.read(), latin1(self.root))
        self.assertEqual(lines, [latin1(line) for line in self.tree.body(self.root, True)])
        missing = self.root + "Ωμέγα-missing"
        result = self.wine([missing])
        self.assertEqual((result.returncode, result.stdout), (1, b""))
        self.assertEqual(result.stderr, ("quorvel: " + missing + "\\ occurs error!\r\n").encode())

    # A console takes characters: bytes written to it would be read in its code page.
    def test_console_shows_every_name_as_characters(self):
        master, slave = os.openpty()
        process = subprocess.Popen([WINE_RUN, PROGRAM, "-t", self.root], stdin=slave,
                                   stdout=slave, stderr=slave, env=environment(), close_fds=True)
        os.close(slave)
        screen = b""
        while True:
            ready, _, _ = select.select([master], [], [], HANG_GUARD)
            if not ready:
                process.kill()
                self.fail("no output and no end: " + repr(screen))
            try:
                chunk = os.read(master, 65536)
            except OSError:
                break
            if not chunk:
                break
            screen += chunk
        os.close(master)
        self.assertEqual(process.wait(timeout=HANG_GUARD), 0)
        shown = without_console_controls(screen)
        self.assertIn("\n" + self.root + "\n", shown)
        for script, name in SCRIPT_NAMES:
            # Wine's console shows a character outside the Basic Multilingual Plane as two
            # replacement characters; the program hands it over whole all the same.
            if max(map(ord, name)) > 0xFFFF:
                continue
            with self.subTest(script=script):
                self.assertIn("|___" + name + "\n", shown)


class InterruptTest(unittest.TestCase):
    """Ctrl-C (or SIGTERM) while a large tree is being listed: the program stops, says what it
    cancelled, ends with 130 and leaves the output file exactly as it was."""

    OLD = b"old listing\r\n\x1a"

    @classmethod
    def setUpClass(cls):
        cls.base = tempfile.mkdtemp(prefix="quorvel-interrupt-")
        cls.root = os.path.join(cls.base, "Big")
        for d in range(100):
            folder = os.path.join(cls.root, "folder %03d" % d)
            os.makedirs(folder)
            for f in range(1000):
                open(os.path.join(folder, "file %04d.txt" % f), "wb").close()

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.base, ignore_errors=True)

    def interrupt(self, args, when, signum=signal.SIGINT):
        """Runs the program on a terminal and sends it the signal as soon as the terminal
        shows the text when; gives back the exit status and what the terminal showed."""
        sent = []

        def react(process, screen):
            if not sent and when in screen:
                process.send_signal(signum)
                sent.append(signum)

        terminal = PtyRun(args, stdout=subprocess.DEVNULL, react=react)
        return terminal.status, terminal.screen

    def test_interrupted_listing_leaves_the_file_as_it_was(self):
        # The progress line shows from the first directory on, long before the tree is read.
        for mode, signum in (("new", signal.SIGINT), ("--replace", signal.SIGTERM),
                             ("--append", signal.SIGINT)):
            with self.subTest(mode=mode):
                folder = tempfile.mkdtemp(dir=self.base)
                output = os.path.join(folder, "inventory.txt")
                args = ["-tsd", "-o", output, self.root]
                if mode != "new":
                    with open(output, "wb") as f:
                        f.write(self.OLD)
                    os.utime(output, (utc(2020, 1, 1),) * 2)
                    args.insert(0, mode)
                status, screen = self.interrupt(args, b"entries, reading", signum)
                self.assertEqual(status, 130, screen)
                self.assertIn(("quorvel: interrupted: the listing of %s was cancelled; %s is left "
                               "as it was" % (self.root, output)).encode(), screen)
                if mode == "new":
                    self.assertEqual(os.listdir(folder), [])
                else:
                    self.assertEqual(os.listdir(folder), ["inventory.txt"])
                    with open(output, "rb") as f:
                        self.assertEqual(f.read(), self.OLD)
                    self.assertEqual(os.stat(output).st_mtime, utc(2020, 1, 1))

    def test_interrupt_at_the_question_touches_nothing(self):
        folder = tempfile.mkdtemp(dir=self.base)
        output = os.path.join(folder, "inventory.txt")
        with open(output, "wb") as f:
            f.write(self.OLD)
        status, screen = self.interrupt(["-o", output, self.root], b"[Y/n] ")
        self.assertEqual(status, 130, screen)
        self.assertNotIn(b"entries, reading", screen)
        with open(output, "rb") as f:
            self.assertEqual(f.read(), self.OLD)
        self.assertEqual(os.listdir(folder), ["inventory.txt"])


def run_suite(*cases):
    """Runs the tests of the case classes; the exit status: 0 when they all passed."""
    suite = unittest.TestSuite(unittest.defaultTestLoader.loadTestsFromTestCase(case)
                               for case in cases)
    result = unittest.TextTestRunner(verbosity=2, stream=sys.stdout).run(suite)
    failed = len(result.failures) + len(result.errors)
    print("%d passed, %d failed" % (result.testsRun - failed, failed))
    return 0 if result.wasSuccessful() and result.testsRun > 0 else 1


def main():
    global PROGRAM, WINE_RUN, FILE_SIZE_LIMIT
    args = sys.argv[1:]
    if args[:1] == ["--wine"]:
        WINE_RUN, PROGRAM = args[1], os.path.abspath(args[2])
        FILE_SIZE_LIMIT = os.path.join(os.path.dirname(WINE_RUN), "file-size-limit")
        return run_suite(WineTest, WineScriptsTest)
    PROGRAM = os.path.abspath(args[0])
    # Names of test classes after the program run those alone (the ThreadSanitizer build's
    # InterruptTest).
    return run_suite(*[globals()[name] for name in args[1:]] or [CliTest, InterruptTest])


if __name__ == "__main__":
    sys.exit(main())
