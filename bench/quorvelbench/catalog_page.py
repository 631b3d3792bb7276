"""The page of every volume of a catalogue in headless Chromium (bench/run --catalog-page).

Five bushy trees of other seeds (the trees of --catalog, 1,000,000 entries together at full
scale) are added as five volumes; "quorvel --show --format=html" writes the one page of them
all, which is opened and searched as --page opens and searches the page of one tree, against the
same goals: usable within 3 s of opening, results within 200 ms of the last key. The time the
page takes to be written from the catalogue is printed beside them.
"""

import os
import statistics
import time

from .build import quorvel_under_test
from .common import fail, run_logged, say
from .goals import Goals
from .page import SEARCHES, chromium_version, open_page
from .trees import FULL_SCALE, QUICK_SCALE, make_trees

import browser  # noqa: E402  (on the path through .page)

VOLUMES = 5
ROUNDS = 3


def run_catalog_page(args, work):
    """Adds the five trees, writes the page of every volume and opens it; gives back the goals,
    None when Chromium is missing."""
    if not os.path.exists(browser.CHROMIUM):
        say("catalog page: SKIPPED, %s is missing (Debian's chromium package)" % browser.CHROMIUM)
        return None
    quorvel, _ = quorvel_under_test(args, work, announce=False)
    scale = QUICK_SCALE if args.quick else FULL_SCALE
    rounds = args.rounds or (1 if args.quick else ROUNDS)
    trees = [make_trees(work, scale, seed, kinds=["bushy"],
                        subdir="catalog-trees-%g/%d" % (scale, seed))["bushy"]["path"]
             for seed in range(1, VOLUMES + 1)]
    out = work / "catalog-page"
    out.mkdir(parents=True, exist_ok=True)
    db = out / "five.db"
    for stale in (db, db.with_name("five.db-wal"), db.with_name("five.db-shm")):
        stale.unlink(missing_ok=True)
    for i, tree in enumerate(trees):
        run_logged([str(quorvel), "--catalog", str(db), "--add", "--name", "volume%d" % (i + 1),
                    str(tree)], work / "logs" / "catalog-page-add.log")
    page = out / "all.html"
    started = time.monotonic()
    run_logged([str(quorvel), "--catalog", str(db), "--show", "--format=html", "--replace",
                "-o", str(page)], work / "logs" / "catalog-page-show.log")
    written = time.monotonic() - started
    if not page.exists():
        fail("the page of every volume was not written")
    say("catalog page: %s, %.1f MB, written in %.2f s" % (page, page.stat().st_size / 1e6,
                                                            written))
    opened = []
    for r in range(rounds):
        say("catalog page: round %d of %d" % (r + 1, rounds))
        opened.append(open_page(page, SEARCHES))
    usable = statistics.median(f["usable"] for f in opened) / 1000
    say()
    say("page of %d volumes in headless %s, %d rounds, medians: usable %.2f s, load %.2f s, "
        "cpu %.2f s" % (VOLUMES, chromium_version(), rounds, usable,
                        statistics.median(f["load"] for f in opened) / 1000,
                        statistics.median(f["cpu"] for f in opened)))
    latencies = {}
    for figures in opened:
        for text, result in figures["searches"]:
            latencies.setdefault(text, []).append(result)
    for text, results in latencies.items():
        say("  search %-12s %6.0f ms from the last key, %s, %d shown"
            % ('"%s"' % text, statistics.median(r["latency"] for r in results),
               results[0]["found"], results[0]["shown"]))
    worst = max(statistics.median(r["latency"] for r in results)
                for results in latencies.values()) / 1000
    say()
    say("catalog page goals")
    goals = Goals()
    goals.at_most("page: usable", usable, also=all(f["shown"] for f in opened), usable=usable,
                  before="")
    goals.at_most("page: search", worst * 1000, worst=worst * 1000)
    goals.print(named=False)
    return goals
