"""The catalogue's goals (bench/run --catalog).

Adds the bushy tree (200,000 entries) against writing its JSON listing, with the peak memory of
the add; searches 1,000,000 names on five volumes (five bushy trees of other seeds) for a rare
name and for a part that a tenth of the names hold, side by side with Debian's plocate on a
database its own updatedb made of the same five trees; and weighs the catalogue file against the
five volumes' JSON listings. Every command runs in turn, round after round, and the medians
count. The load of the machine is printed before and after: other work on it shows in the
figures.
"""

import collections
import os
import shutil
import statistics
from pathlib import Path

from .build import apt_install, build_tool, quorvel_under_test
from .common import fail, run_logged, say, say_goals
from .goals import Goals
from .measure import spawn_measured
from .trees import FULL_SCALE, QUICK_SCALE, make_trees

VOLUMES = 5
ROUNDS = 7
# plocate -b -i: the base name only, case ignored, as --find matches.
PLOCATE = ["plocate", "-b", "-i"]  # the program's path is found when the benchmark runs


def names_of(tree):
    for _, directories, files in os.walk(tree):
        yield from directories
        yield from files


def choose_patterns(trees):
    """A name held once among all volumes, and a part of names (three characters, the shortest
    the index looks up) held by the names nearest to a tenth of them."""
    count, parts = collections.Counter(), collections.Counter()
    total = 0
    for tree in trees:
        for name in names_of(tree):
            total += 1
            count[name] += 1
            folded = name.lower()
            parts.update({folded[i:i + 3] for i in range(len(folded) - 2)})
    rare = sorted(name for name, n in count.items()
                  if n == 1 and name.isascii() and name.isprintable() and len(name) >= 8
                  and "*" not in name and "?" not in name and "[" not in name)
    common = min((part for part in parts if part.isascii() and part.isalnum()),
                 key=lambda part: abs(parts[part] - total / 10))
    return rare[len(rare) // 2], common, parts[common] / total, total


def run_catalog(args, work):
    """The add, the catalogue of five volumes, the searches; gives back the goals."""
    quorvel, _ = quorvel_under_test(args, work, announce=False)
    scale = QUICK_SCALE if args.quick else FULL_SCALE
    rounds = args.rounds or (1 if args.quick else ROUNDS)
    g = Goals()
    if not shutil.which("plocate"):
        if os.geteuid() != 0:
            fail("plocate is missing; run as root to install it")
        say("installing plocate")
        apt_install(["plocate"])
    measure = str(build_tool(work, "measure"))
    env = dict(os.environ, TZ="UTC")
    out = work / "catalog"
    out.mkdir(parents=True, exist_ok=True)
    trees = [make_trees(work, scale, seed, kinds=["bushy"],
                            subdir="catalog-trees-%g/%d" % (scale, seed))["bushy"]["path"]
             for seed in range(1, VOLUMES + 1)]
    say("load average before: %.2f %.2f %.2f" % os.getloadavg())

    def timed(argv, stdout=None, name="x"):
        return spawn_measured(measure, [str(part) for part in argv],
                                  Path(stdout or out / ("%s.out" % name)),
                                  out / ("%s.err" % name), env)

    # The add of one tree against its JSON listing, warm.
    bushy = trees[0]
    timed([quorvel, "--format=json", "-o", out / "warm.json", "--replace", bushy])
    json_runs, add_runs = [], []
    db = out / "add.db"
    for _ in range(rounds):
        json_runs.append(timed([quorvel, "--format=json", "-o", out / "bushy.json", "--replace",
                                bushy], name="json"))
        db.unlink(missing_ok=True)
        add_runs.append(timed([quorvel, "--catalog", db, "--add", bushy], name="add"))
        if add_runs[-1].status != 0:
            fail("the add failed: %s" % (out / "add.err").read_text())
    json_wall = statistics.median(s.wall for s in json_runs)
    add_wall = statistics.median(s.wall for s in add_runs)
    peak = max(s.rss_kib for s in add_runs) / 1024
    say("bushy: JSON listing %.3f s, --add %.3f s, peak %.1f MiB" % (json_wall, add_wall, peak))
    g.ratio("add / json", add_wall / json_wall)
    g.at_most("add: peak", peak, peak=peak)

    # Five volumes: the catalogue, their JSON listings, and plocate's database of the same trees.
    db = out / "five.db"
    db.unlink(missing_ok=True)
    listings = 0
    for i, tree in enumerate(trees):
        listing = out / ("volume%d.json" % (i + 1))
        timed([quorvel, "--format=json", "-o", listing, "--replace", tree], name="json")
        listings += listing.stat().st_size
        if timed([quorvel, "--catalog", db, "--add", "--name", "volume%d" % (i + 1), tree],
                 name="add").status != 0:
            fail("the add failed: %s" % (out / "add.err").read_text())
    located = out / "plocate.db"
    roots = Path(trees[0]).parent.parent
    # Nothing pruned: the trees lie where the system's configuration leaves paths out (/tmp).
    run_logged(["updatedb", "--output", str(located), "--database-root", str(roots),
                    "--require-visibility", "0", "--prunepaths", "", "--prunenames", "",
                    "--prunefs", ""], work / "logs" / "updatedb.log")
    size = db.stat().st_size
    g.at_most("catalogue / listings", size / listings, volumes=VOLUMES, size=size / 1e6,
              listings=listings / 1e6)

    rare, common, share, total = choose_patterns(trees)
    say("%d names; rare: %s; part of %.1f%% of them: %s" % (total, rare, share * 100, common))
    for goal, pattern in (("rare", rare), ("tenth", common)):
        ours, theirs = [], []
        counts = set()
        for _ in range(rounds):
            ours.append(timed([quorvel, "--catalog", db, "--lf", "--find", pattern], name="find"))
            theirs.append(timed([shutil.which(PLOCATE[0])] + PLOCATE[1:] + ["-d", located, pattern],
                                name="plocate"))
            counts.add((len((out / "find.out").read_bytes().splitlines()),
                        len((out / "plocate.out").read_bytes().splitlines())))
        wall = statistics.median(s.wall for s in ours)
        other = statistics.median(s.wall for s in theirs)
        say("--find %s: %.4f s, plocate %.4f s, results %s" % (pattern, wall, other,
                                                                  sorted(counts)))
        g.ratio(goal + " / plocate", wall / other, share=share * 100)
        g.fact(goal + ": as many", all(a == b for a, b in counts))
    say("load average after: %.2f %.2f %.2f" % os.getloadavg())
    say()
    say_goals(g, args.quick)
    return g
