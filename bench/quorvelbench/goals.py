"""Every goal of the benchmark in one table, and Goals, the verdicts of one run.

A goal has a name (the group it is printed under), a text that says what it compares, and a
limit. Name and text are completed with the run's figures (str.format fields; {limit} is the
limit). A ratio is printed with its figure and its limit after the text; a goal "at most" holds
when its figure is within the limit, which its text states; a fact holds or not; information is
printed with its figure and never fails.
"""

from collections import namedtuple

from .common import say

Goal = namedtuple("Goal", "name text limit")

GOALS = {
    # Warm, every command on the cached trees (bench/run).
    "bushy: stat / find": Goal("1", "bushy: --tree --size --date / find -printf", 0.5),
    "bushy: stat / floor": Goal("1", "bushy: --tree --size --date / floor stat+output", 1.25),
    "bushy: names / floor": Goal("2", "bushy: --tree / floor names+output", 1.3),
    "wide: stat / find": Goal("3", "wide: --tree --size --date / find -printf", 0.5),
    "wide: stat / floor": Goal("3", "wide: --tree --size --date / floor stat+output", 1.25),
    "wide: names / floor": Goal("3", "wide: --tree / floor names+output", 1.3),
    "wide: peak": Goal("3", "wide: quorvel's peak RSS {peak:.1f} MiB <= {limit:g} MiB and below "
                       "every peer (lowest {lowest:.1f} MiB)", 32),
    "wide: exact": Goal("3", "wide: listings exact (line counts, reference)", None),
    "list stat / tree stat": Goal("4", "{kind}: --list --size --date / --tree --size --date", 1.1),
    "list / tree": Goal("4", "{kind}: --list / --tree", 1.1),
    "chain600: whole": Goal("5", "chain600: every mode lists all {entries:,} entries, paths of "
                            "{bytes} bytes", None),
    # The list view's directory lines hold full paths, so its bytes per entry grow with depth
    # whatever the walk does; the floor writes the same bytes, and so measures that growth.
    "depth growth": Goal("5", "depth 600/150, time per entry over the floor's: {mode}", 1.25),
    "json / tree stat": Goal("6", "bushy: --format=json / --tree --size --date", 1.3),
    "totals / tree stat": Goal("6", "bushy: -tsd --totals / --tree --size --date", 1.6),
    "sorted / tree stat": Goal("6", "bushy: -tsd --sort=name / --tree --size --date", 1.2),
    "options: peak": Goal("6", "bushy, wide: peak RSS of every quorvel command {peak:.1f} MiB <= "
                          "{limit:g} MiB", 32),
    "options: right": Goal("6", "bushy, wide: JSON, HTML, totals and sorted listings complete and "
                           "right", None),
    "identity": Goal("identity", "all {listings} listings ({zones} time zones) byte-identical to "
                     "the reference", None),
    "identity not checked": Goal("identity", "NOT CHECKED (--no-reference); line counts of "
                                 "{listings} listings right", None),

    # Cold, the page cache dropped before every command. The goal is what this machine can do at
    # all (the probe); how far ahead of find and of the build before the read-ahead quorvel is
    # depends on the disk and the cores, so it is told.
    "cold: not run": Goal("cold", "{kind}, cold: not run (not root, or --no-cold): the page cache "
                          "was not dropped", None),
    "warm: peak": Goal("cold", "peak RSS of every quorvel command, warm {warm:.1f} MiB <= "
                       "{limit:g} MiB", 64),
    "cold: / find": Goal("cold", "{kind}, cold: --tree --size --date / find -printf", None),
    "cold: / reference": Goal("cold", "{kind}, cold: --tree --size --date / the same of {ref}",
                              None),
    "cold: reference not run": Goal("cold", "{kind}, cold: against {ref}: not run "
                                    "(--no-reference)", None),
    "cold: / probe": Goal("cold", "{kind}, cold: --tree --size --date / {probe}", 1.10),
    "cold: peak": Goal("cold", "peak RSS of quorvel, cold {cold:.1f} MiB <= {limit:g} MiB", 64),
    "cold and warm: peak": Goal("cold", "peak RSS of quorvel, cold {cold:.1f} MiB, of every "
                                "quorvel command warm {warm:.1f} MiB <= {limit:g} MiB", 64),

    # Comparing with a listing and checksums, warm.
    "sums: not run": Goal("compare", "comparing and checksums: not run", None),
    "compare / json": Goal("compare", "{kind}: --compare with its own listing / --format=json",
                           1.5),
    "compare: peak": Goal("compare", "{kind}: peak RSS of --compare {peak:.1f} MiB <= {limit:g} "
                          "MiB", 64),
    "sums / sha256sum": Goal("checksum", "sums, warm: --checksum / find | xargs sha256sum", 0.6),
    "one file / sha256sum": Goal("checksum", "one large file, warm: --checksum / sha256sum", 1.1),
    "sums: right": Goal("checksum", "the comparison finds nothing, the checksums are "
                        "sha256sum's{problems}", None),

    # Through slowfs, every request answered after the latency; against find at 1 ms only.
    "slowfs: / find": Goal("slowfs {latency}", "--tree --size --date / find -printf", 0.12),
    "slowfs: / probe": Goal("slowfs {latency}", "--tree --size --date / {probe}", 1.25),
    "slowfs: identical": Goal("slowfs {latency}", "all {modes} listings through slowfs "
                              "byte-identical to the plain walk's", None),
    "slowfs: peak": Goal("slowfs {latency}", "peak RSS of quorvel through slowfs {peak:.1f} MiB "
                         "<= {limit:g} MiB", 64),
    "windows slowfs: / before": Goal("windows slowfs {latency}", "quorvelc --tree --size --date / "
                                     "{ref}'s", 0.35),
    "windows slowfs: identical": Goal("windows slowfs {latency}", "the listing through slowfs "
                                      "byte-identical to {ref}'s, {lines} body lines ({expected} "
                                      "expected)", None),

    # The catalogue.
    "add / json": Goal("add", "bushy: --add / writing its JSON listing", 2.0),
    "add / updatedb": Goal("add", "bushy: --add / updatedb indexing the same tree for plocate",
                           0.6),
    "add: peak": Goal("add", "bushy: peak RSS of --add {peak:.1f} MiB <= {limit:g} MiB", 64),
    "catalogue / listings": Goal("size", "catalogue of {volumes} volumes {size:.1f} MB <= their "
                                 "JSON listings {listings:.1f} MB", 0.6),
    "forget: shrinks": Goal("size", "after --forget of 1 of {volumes} volumes the file is {after:.1f} "
                            "MB of {before:.1f} MB", 0.85),
    "rare / plocate": Goal("rare {names}", "--find of a rare name / plocate -b -i", 1.0),
    "rare: as many": Goal("rare {names}", "--find and plocate find as many", None),
    "tenth / plocate": Goal("tenth {names}", "--find of a part of {share:.0f}% of the names / "
                            "plocate -b -i", 0.5),
    "tenth: as many": Goal("tenth {names}", "--find and plocate find as many", None),
    "pair / plocate": Goal("pair {names}", "--find of two characters / plocate -b -i", 1.0),
    "pair: as many": Goal("pair {names}", "--find and plocate find as many", None),
    "only-on: peak": Goal("only-on", "--only-on of one of {volumes} volumes ({files:,} files "
                          "read): peak RSS {peak:.1f} MiB <= {limit:g} MiB", 64),

    # Archives listed as folders: only the central directories of the zips are read.
    "zips / unzip": Goal("zip", "{zips} zips of {members} members: --archives -tsd / unzip -Z1",
                         1.5),
    "zips: right": Goal("zip", "every member listed by both{problems}", None),

    # The HTML page in a browser: seconds from opening, milliseconds from the last key.
    "page: usable": Goal("page", "usable within {limit:.1f} s of opening: {usable:.2f} s{before}",
                         3.0),
    "page: search": Goal("page", "results within {limit:.0f} ms of the last key: at most "
                         "{worst:.0f} ms", 200),
    "page: size": Goal("page", "file no larger than before: {size:.1f} MB against {before:.1f} MB",
                       1.0),
}


def limit(key):
    return GOALS[key].limit


def text(key, **figures):
    return GOALS[key].text.format(limit=GOALS[key].limit, **figures)


class Goals:
    def __init__(self):
        self.rows = []

    def add(self, key, text_of_row, held, figures):
        self.rows.append((GOALS[key].name.format(**figures), text_of_row, held))

    def ratio(self, key, value, **figures):
        """value, a ratio, at most the goal's limit."""
        self.add(key, "%-62s %6.2fx (<= %.2f)" % (text(key, **figures), value, limit(key)),
                 value <= limit(key), figures)

    def at_most(self, key, value, also=True, **figures):
        """value at most the goal's limit (and also true), as the text states."""
        self.add(key, text(key, **figures), value <= limit(key) and also, figures)

    def fact(self, key, held, **figures):
        self.add(key, text(key, **figures), held, figures)

    def skipped(self, key, **figures):
        self.add(key, text(key, **figures), None, figures)

    def information(self, key, value, **figures):
        self.add(key, "%-62s %6.2fx" % (text(key, **figures), value), "information", figures)

    def failed(self):
        return [row for row in self.rows if row[2] is False]

    def print(self, named=True):
        for goal, text_of_row, held in self.rows:
            verdict = ("SKIPPED" if held is None else held if isinstance(held, str)
                       else "HOLDS" if held else "FAILS")
            if named:
                say("  %-9s %-80s %s" % (goal, text_of_row, verdict))
            else:
                say("  %-86s %s" % (text_of_row, verdict))
