"""The catalogue's goals (bench/run --catalog).

Adds the bushy tree (200,000 entries) against writing its JSON listing and against Debian's
updatedb indexing the same tree for plocate, with the peak memory of the add. Searches 1,000,000
names on five volumes (five bushy trees of other seeds) for a rare name, for a part that a tenth
of the names hold and for two characters, side by side with plocate on a database its own
updatedb made of the same five trees; then 10,000,000 names on fifty volumes (the five listings
imported ten times each under other roots, one name made unique) for a rare name, against a
plocate database that plocate-build made of the same paths. Weighs the catalogues against their
JSON listings, the file after a volume is forgotten against before, and the peak memory of
--only-on. The searches use --match-accents, so that they count as plocate -i does (accents
kept); the folding and the index are the same either way. Every command runs in turn, round
after round, and the medians count. The load of the machine is printed before and after: other
work on it shows in the figures.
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
# Each listing of the five imported this many times: fifty volumes, 10,000,000 names.
COPIES = 10
ROUNDS = 7
# plocate -b -i: the base name only, case ignored, as --find matches.
PLOCATE = ["plocate", "-b", "-i"]  # the program's path is found when the benchmark runs


def names_of(tree):
    for _, directories, files in os.walk(tree):
        yield from directories
        yield from files


def choose_patterns(trees):
    """A name held once among all volumes, a part of names (three characters, the shortest the
    index looks up) held by the names nearest to a tenth of them, and two characters held by the
    names nearest to a hundredth."""
    count, parts, pairs = collections.Counter(), collections.Counter(), collections.Counter()
    total = 0
    for tree in trees:
        for name in names_of(tree):
            total += 1
            count[name] += 1
            folded = name.lower()
            parts.update({folded[i:i + 3] for i in range(len(folded) - 2)})
            pairs.update({folded[i:i + 2] for i in range(len(folded) - 1)})
    rare = sorted(name for name, n in count.items()
                  if n == 1 and name.isascii() and name.isprintable() and len(name) >= 8
                  and not any(c in name for c in "*?[\\\""))
    def nearest(counter, share):
        return min((part for part in counter if part.isascii() and part.isalnum()),
                   key=lambda part: abs(counter[part] - total * share))
    common, pair = nearest(parts, 0.1), nearest(pairs, 0.01)
    return rare[len(rare) // 2], (common, parts[common] / total), (pair, pairs[pair] / total), total


def copy_listings(listings, trees, out, rare, unique):
    """Fifty listings: each of the five imported ten times under another root, and the path of
    every entry of them for plocate-build; in the last copy of the tree that holds the rare name,
    it is renamed to the unique one. Gives the listings and the file of paths."""
    copies, paths = [], out / "fifty-paths.txt"
    old_entry = ('{"name": "%s"' % rare).encode()
    new_entry = ('{"name": "%s"' % unique).encode()
    holders = [i for i, listing in enumerate(listings) if old_entry in listing.read_bytes()]
    if len(holders) != 1:
        fail("the rare name %s is in %d listings" % (rare, len(holders)))
    with open(paths, "wb") as listed:
        for copy in range(COPIES):
            for i, (listing, tree) in enumerate(zip(listings, trees)):
                root = ("/copy%02d" % copy).encode()
                text = listing.read_bytes().replace(b'"directory": "', b'"directory": "' +
                                                    root, 1)
                renamed = copy == COPIES - 1 and i == holders[0]
                if renamed:
                    if text.count(old_entry) != 1:
                        fail("the rare name %s is not once in %s" % (rare, listing))
                    text = text.replace(old_entry, new_entry)
                target = out / ("copy%02d-%d.json" % (copy, i + 1))
                target.write_bytes(text)
                copies.append(target)
                for folder, directories, files in os.walk(os.fsencode(tree)):
                    for name in directories + files:
                        if renamed and name == rare.encode():
                            name = unique.encode()
                        listed.write(root + os.path.join(folder, name) + b"\n")
    return copies, paths


def searches(g, timed, rounds, quorvel, db, located, patterns, names, out):
    """Each pattern searched in the catalogue and by plocate in turn, round after round."""
    for goal, pattern, share in patterns:
        ours, theirs = [], []
        counts = set()
        for _ in range(rounds):
            ours.append(timed([quorvel, "--catalog", db, "--lf", "--match-accents", "--find",
                               pattern], name="find"))
            theirs.append(timed([shutil.which(PLOCATE[0])] + PLOCATE[1:] + ["-d", located, pattern],
                                name="plocate"))
            counts.add((len((out / "find.out").read_bytes().splitlines()),
                        len((out / "plocate.out").read_bytes().splitlines())))
        wall = statistics.median(s.wall for s in ours)
        other = statistics.median(s.wall for s in theirs)
        say("%s: --find %s: %.4f s, plocate %.4f s, results %s" % (names, pattern, wall, other,
                                                                    sorted(counts)))
        g.ratio(goal + " / plocate", wall / other, share=share * 100, names=names)
        g.fact(goal + ": as many", all(a == b for a, b in counts), names=names)


def run_catalog(args, work):
    """The add, the catalogues of five and of fifty volumes, the searches; gives back the goals."""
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
    roots = Path(trees[0]).parent.parent
    say("load average before: %.2f %.2f %.2f" % os.getloadavg())

    def timed(argv, stdout=None, name="x"):
        return spawn_measured(measure, [str(part) for part in argv],
                                  Path(stdout or out / ("%s.out" % name)),
                                  out / ("%s.err" % name), env)

    def updatedb(output, root):
        # Nothing pruned: the trees lie where the system's configuration leaves paths out (/tmp).
        return [shutil.which("updatedb"), "--output", str(output), "--database-root", str(root),
                "--require-visibility", "0", "--prunepaths", "", "--prunenames", "",
                "--prunefs", ""]

    # The add of one tree against its JSON listing and against updatedb, warm.
    bushy = trees[0]
    timed([quorvel, "--format=json", "-o", out / "warm.json", "--replace", bushy])
    json_runs, add_runs, updatedb_runs = [], [], []
    db = out / "add.db"
    for _ in range(rounds):
        json_runs.append(timed([quorvel, "--format=json", "-o", out / "bushy.json", "--replace",
                                bushy], name="json"))
        for stale in (db, Path(str(db) + "-wal"), Path(str(db) + "-shm")):
            stale.unlink(missing_ok=True)
        add_runs.append(timed([quorvel, "--catalog", db, "--add", bushy], name="add"))
        if add_runs[-1].status != 0:
            fail("the add failed: %s" % (out / "add.err").read_text())
        updatedb_runs.append(timed(updatedb(out / "bushy.plocate", bushy), name="updatedb"))
    json_wall = statistics.median(s.wall for s in json_runs)
    add_wall = statistics.median(s.wall for s in add_runs)
    updatedb_wall = statistics.median(s.wall for s in updatedb_runs)
    peak = max(s.rss_kib for s in add_runs) / 1024
    say("bushy: JSON listing %.3f s, --add %.3f s, updatedb %.3f s, peak %.1f MiB"
        % (json_wall, add_wall, updatedb_wall, peak))
    g.ratio("add / json", add_wall / json_wall)
    g.ratio("add / updatedb", add_wall / updatedb_wall)
    g.at_most("add: peak", peak, peak=peak)

    # Five volumes: the catalogue, their JSON listings, and plocate's database of the same trees.
    five = out / "five.db"
    for stale in (five, Path(str(five) + "-wal"), Path(str(five) + "-shm")):
        stale.unlink(missing_ok=True)
    listings, size_of_listings = [], 0
    for i, tree in enumerate(trees):
        listing = out / ("volume%d.json" % (i + 1))
        timed([quorvel, "--format=json", "-o", listing, "--replace", tree], name="json")
        listings.append(listing)
        size_of_listings += listing.stat().st_size
        if timed([quorvel, "--catalog", five, "--add", "--name", "volume%d" % (i + 1), tree],
                 name="add").status != 0:
            fail("the add failed: %s" % (out / "add.err").read_text())
    located = out / "plocate.db"
    run_logged(updatedb(located, roots), work / "logs" / "updatedb.log")
    size = five.stat().st_size
    g.at_most("catalogue / listings", size / size_of_listings, volumes=VOLUMES, size=size / 1e6,
              listings=size_of_listings / 1e6)

    rare, (common, share), (pair, pair_share), total = choose_patterns(trees)
    say("%d names; rare: %s; part of %.1f%% of them: %s; two characters of %.1f%%: %s"
        % (total, rare, share * 100, common, pair_share * 100, pair))
    names = "%gM" % (total / 1e6)
    searches(g, timed, rounds, quorvel, five, located,
             [("rare", rare, 0), ("tenth", common, share), ("pair", pair, pair_share)], names, out)

    # --only-on reads every file of the catalogue; a forgotten volume gives its space back.
    only = timed([quorvel, "--catalog", five, "--only-on", "volume1"], name="only-on")
    if only.status not in (0, 1):
        fail("--only-on failed: %s" % (out / "only-on.err").read_text())
    g.at_most("only-on: peak", only.rss_kib / 1024, peak=only.rss_kib / 1024, volumes=VOLUMES,
              files=total)
    forgetting = out / "forget.db"
    shutil.copyfile(five, forgetting)
    before = forgetting.stat().st_size
    if timed([quorvel, "--catalog", forgetting, "--forget", "volume3"],
             name="forget").status != 0:
        fail("--forget failed: %s" % (out / "forget.err").read_text())
    after = forgetting.stat().st_size
    g.at_most("forget: shrinks", after / before, volumes=VOLUMES, before=before / 1e6,
              after=after / 1e6)

    # Fifty volumes, 10,000,000 names: the listings imported, plocate-build on the same paths.
    unique = "only-" + rare
    copies, paths = copy_listings(listings, trees, out, rare, unique)
    fifty = out / "fifty.db"
    for stale in (fifty, Path(str(fifty) + "-wal"), Path(str(fifty) + "-shm")):
        stale.unlink(missing_ok=True)
    say("importing %d listings" % len(copies))
    for i, listing in enumerate(copies):
        if timed([quorvel, "--catalog", fifty, "--add", "--name", "copy%d" % i, listing],
                 name="add").status != 0:
            fail("the import failed: %s" % (out / "add.err").read_text())
    fifty_located = out / "fifty.plocate"
    # The paths are of no disc here: plocate must not ask whether they can be seen.
    run_logged(["plocate-build", "-p", "-l", "no", str(paths), str(fifty_located)],
               work / "logs" / "plocate-build.log")
    size = fifty.stat().st_size
    size_of_copies = sum(listing.stat().st_size for listing in copies)
    g.at_most("catalogue / listings", size / size_of_copies, volumes=len(copies),
              size=size / 1e6, listings=size_of_copies / 1e6)
    searches(g, timed, rounds, quorvel, fifty, fifty_located, [("rare", unique, 0)],
             "%gM" % (total * COPIES / 1e6), out)
    for listing in copies:
        listing.unlink()
    paths.unlink()
    say("load average after: %.2f %.2f %.2f" % os.getloadavg())
    say()
    say_goals(g, args.quick)
    return g
