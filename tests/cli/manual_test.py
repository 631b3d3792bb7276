#!/usr/bin/env python3
"""The manual page and the bash completion of quorvel, checked against the program itself.

    manual_test.py QUORVEL MANUAL_PAGE COMPLETION BUILD_DIR

Every option that "quorvel --help" shows must be in the manual page, with the same value, and
the manual page must name no option the program lacks; the page carries the program's version.
The completion is run in bash, as bash runs it, on a small tree. "cmake --install" of the build
installs all three.
"""
import os
import re
import subprocess
import sys
import tempfile
import unittest

QUORVEL, MANUAL, COMPLETION, BUILD = (os.path.abspath(arg) for arg in sys.argv[1:5])


def parse_tag(tag):
    """"-o, --output FILE" -> {"-o": "FILE", "--output": "FILE"}: one value for all the names;
    an optional value, "--archives[=N]", as "[=N]"."""
    names, value = [], None
    for item in tag.split(", "):
        item = item.strip()
        match = re.fullmatch(r"(--?[^\s=\[]+)(?:[ =](\S+)|(\[=\S+\]))?", item)
        if not match:
            raise ValueError(f"not an option: {item!r} in {tag!r}")
        names.append(match.group(1))
        value = match.group(2) or match.group(3) or value
    return {name: value for name in names}


def help_options(help_text):
    options = {}
    for line in help_text.splitlines():
        match = re.match(r"\s+(-\S.*)", line)
        if match:
            # The names end where the description begins, after two blanks or more.
            options.update(parse_tag(re.split(r"\s{2,}", match.group(1))[0]))
    return options


def roff_text(line):
    """The text of a roff line: font changes and the quotes of macro arguments dropped."""
    line = re.sub(r"^\.(B|BR|BI|I|IR|RB)\s+", "", line)
    line = re.sub(r"\\f[BIRP]", "", line).replace("\\-", "-").replace('"', "")
    return line.strip()


def manual_sections(source):
    sections, name = {}, None
    for line in source.splitlines():
        if line.startswith(".SH "):
            name = line[4:].strip().strip('"')
            sections[name] = []
        elif name is not None:
            sections[name].append(line)
    return sections


def manual_options(source):
    lines = manual_sections(source).get("OPTIONS", [])
    options = {}
    for previous, line in zip(lines, lines[1:]):
        if previous.startswith(".TP"):
            options.update(parse_tag(roff_text(line)))
    return options


def run(*args):
    return subprocess.run(args, capture_output=True, text=True, check=True).stdout


class ManualPageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        with open(MANUAL, encoding="utf-8") as page:
            cls.source = page.read()
        cls.help = run(QUORVEL, "--help")

    def test_every_option_of_the_help_and_no_other(self):
        from_help = help_options(self.help)
        from_manual = manual_options(self.source)
        self.assertIn("--help", from_help)  # the help text was read at all
        missing = sorted(set(from_help) - set(from_manual))
        unknown = sorted(set(from_manual) - set(from_help))
        self.assertEqual(missing, [], "options of --help missing from the manual page")
        self.assertEqual(unknown, [], "options of the manual page that --help does not show")
        for name, value in from_help.items():
            self.assertEqual(from_manual[name], value, f"the value of {name}")

    def test_exit_statuses_and_examples(self):
        sections = manual_sections(self.source)
        statuses = [line for previous, line in zip(sections["EXIT STATUS"],
                                                   sections["EXIT STATUS"][1:])
                    if previous.startswith(".TP")]
        # The same statuses as the help's last line names: "Exit status: 0 ..., 1 ..., 130 ...".
        help_line = next(line for line in run(QUORVEL, "--help").splitlines()
                         if line.startswith("Exit status:"))
        from_help = [".B " + number for number in re.findall(r"(?:: |, )(\d+) ", help_line)]
        self.assertEqual(statuses, from_help)
        self.assertEqual(statuses[:3], [".B 0", ".B 1", ".B 2"])
        self.assertTrue(any(line.startswith("quorvel ") for line in sections["EXAMPLES"]))

    def test_carries_the_programs_version(self):
        title = next(line for line in self.source.splitlines() if line.startswith(".TH "))
        version = run(QUORVEL, "--version").strip()
        self.assertIn(f'"{version}"', title)

    def test_reading_of_option_lines(self):
        cases = [
            ("-t, --tree", {"-t": None, "--tree": None}),
            ("-o, --output FILE", {"-o": "FILE", "--output": "FILE"}),
            ("--sort=KEY", {"--sort": "KEY"}),
            ("-L N, --max-depth=N", {"-L": "N", "--max-depth": "N"}),
            ("--archives[=N]", {"--archives": "[=N]"}),
        ]
        for tag, expected in cases:
            self.assertEqual(parse_tag(tag), expected, tag)
        self.assertEqual(roff_text(r"\fB\-o\fR, \fB\-\-output\fR \fIFILE\fR"),
                         "-o, --output FILE")


class CompletionTest(unittest.TestCase):
    """Bash completes options, files after -o, and directories elsewhere."""

    def complete(self, *words, cwd):
        script = (f'source "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); _quorvel; '
                  'printf "%s\\n" "${COMPREPLY[@]}"')
        result = subprocess.run(["bash", "-c", script, "bash", COMPLETION, QUORVEL, *words],
                                capture_output=True, text=True, cwd=cwd, check=True)
        return sorted(line for line in result.stdout.splitlines() if line)

    def test_cases(self):
        longs = sorted(name for name in help_options(run(QUORVEL, "--help"))
                       if name.startswith("--"))
        with tempfile.TemporaryDirectory() as tree:
            for directory in ("Photos", "Photo album", "Work"):
                os.mkdir(os.path.join(tree, directory))
            for file in ("Photo list.txt", "notes.txt"):
                open(os.path.join(tree, file), "w").close()
            cases = [
                (["--"], longs),
                (["--tr"], ["--tree"]),
                (["--rep"], ["--replace"]),
                # An optional value is given after "=" only: the next word is a directory.
                (["--arch"], ["--archives"]),
                (["--archives", "W"], ["Work"]),
                (["-o", "no"], ["notes.txt"]),
                (["--output", "=", "Ph"], ["Photo album", "Photo list.txt", "Photos"]),
                (["--tree", "-o", "out.txt", "Ph"], ["Photo album", "Photos"]),
                (["W"], ["Work"]),
                (["-t", ""], ["Photo album", "Photos", "Work"]),
            ]
            for words, expected in cases:
                self.assertEqual(self.complete(*words, cwd=tree), expected, words)

    def test_registered_for_quorvel(self):
        result = run("bash", "-c", 'source "$1"; complete -p quorvel', "bash", COMPLETION)
        self.assertIn("-F _quorvel", result)


class InstallTest(unittest.TestCase):
    def test_installs_program_manual_page_and_completion_under_usr_local(self):
        with tempfile.TemporaryDirectory() as staging:
            subprocess.run(["cmake", "--install", BUILD], env=dict(os.environ, DESTDIR=staging),
                           capture_output=True, check=True)
            installed = sorted(os.path.relpath(os.path.join(folder, name), staging)
                               for folder, _, names in os.walk(staging) for name in names)
            self.assertEqual(installed, ["usr/local/bin/quorvel",
                                         "usr/local/share/bash-completion/completions/quorvel",
                                         "usr/local/share/man/man1/quorvel.1"])
            with open(os.path.join(staging, "usr/local/share/man/man1/quorvel.1"), "rb") as page, \
                    open(MANUAL, "rb") as built:
                self.assertEqual(page.read(), built.read())


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1] + sys.argv[5:], verbosity=2)
