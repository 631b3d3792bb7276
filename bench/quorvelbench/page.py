"""The HTML page of the bushy tree in headless Chromium, against its goals (bench/run --page).

The page of the 200,000-entry bushy tree is written by the build under test and by the build
before the page could search (PAGE_REFERENCE_COMMIT). Each page is opened in a fresh headless
Chromium, driven through the DevTools protocol, and timed with the page's own clock
(performance.now(), from the start of the navigation):
  usable   the load event has fired, the field has answered a first search and a frame has been
           drawn after it (the top of the tree is on the screen by then);
  search   a word typed key by key, 120 ms between the keys as a quick typist goes: from the
           last key to the frame that shows its results, for a substring, a glob and a word
           that thousands of names hold (so that the first 1,000 results are drawn);
  size     the page's bytes against the reference build's page of the same tree.
Beside them, as information: the same page with the closed folders' rows as elements rather
than text, then also with every folder open, or without the style's content-visibility, so that
what each technique gives is seen; the Chromium processes' CPU time, which other work on the
machine changes less than wall time.
"""

import os
import statistics
import subprocess
import sys
from pathlib import Path

from .build import build_reference, quorvel_under_test
from .common import REPO, say
from .goals import Goals
from .references import PAGE_REFERENCE_COMMIT
from .trees import FULL_SCALE, QUICK_SCALE, make_trees

sys.path.insert(0, str(REPO / "tests" / "cli"))
import browser  # noqa: E402

ROUNDS = 3
SEARCHES = ["minutes", "*.jp*g", "e"]
KEY_PAUSE = 0.12

# The page's search may wait for the keys that come after it (its form is busy meanwhile): the
# results are drawn in the frame after it has run.
AFTER_RESULTS = """function afterResults(then) {
  var form = document.getElementById("search");
  if (form && form.hasAttribute("aria-busy")) setTimeout(afterResults, 0, then);
  else requestAnimationFrame(function () { setTimeout(then, 0); });
}
"""

FIRST_SEARCH = AFTER_RESULTS + """new Promise(function (resolve) {
  // The page before the search has no field: it is usable once a frame is drawn after loading.
  var field = document.getElementById("find");
  if (field) {
    field.value = "zz";
    field.dispatchEvent(new Event("input"));
  }
  afterResults(function () {
    var paint = performance.getEntriesByName("first-contentful-paint")[0];
    var navigation = performance.getEntriesByType("navigation")[0];
    resolve({usable: performance.now(), load: navigation.loadEventStart,
             paint: paint ? paint.startTime : null,
             shown: !!field && !document.getElementById("search").hidden,
             found: field ? document.getElementById("found").textContent : ""});
  });
})"""

WATCH_KEYS = AFTER_RESULTS + """window.afterResults = afterResults;
(function () {
  var field = document.getElementById("find");
  field.value = "";
  field.dispatchEvent(new Event("input"));
  window.benchKeys = {last: 0, painted: 0, key: 0};
  field.addEventListener("keydown", function (event) {
    benchKeys.last = event.timeStamp; benchKeys.painted = 0; benchKeys.key++;
  }, true);
  // After the page's own listener, so after the search: the frame that shows the results of
  // the last key, not of one before it.
  field.addEventListener("input", function () {
    var key = benchKeys.key;
    afterResults(function () { if (key === benchKeys.key) benchKeys.painted = performance.now(); });
  });
  field.focus();
  return true;
})()"""

LAST_KEY = """new Promise(function (resolve) {
  (function poll() {
    if (benchKeys.painted > benchKeys.last) resolve({latency: benchKeys.painted - benchKeys.last,
        found: document.getElementById("found").textContent,
        shown: document.getElementById("results").children.length});
    else setTimeout(poll, 5);
  })();
})"""


def cpu_seconds(session):
    """utime + stime of every process of Chromium's session, by process id."""
    ticks = os.sysconf("SC_CLK_TCK")
    times = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry) as f:
                fields = f.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        if int(fields[3]) == session:
            times[int(entry)] = (int(fields[11]) + int(fields[12])) / ticks
    return times


def open_page(path, searches):
    """Opens the page in a fresh browser; the figures of the opening and of each search."""
    with browser.Browser(width=1200, height=800, timeout=600) as b:
        before = cpu_seconds(b.process.pid)
        b.call("Page.navigate", url="file://" + str(path))
        b.wait_event("Page.loadEventFired")
        figures = b.evaluate(FIRST_SEARCH)
        after = cpu_seconds(b.process.pid)
        figures["cpu"] = sum(t - before.get(pid, 0.0) for pid, t in after.items())
        figures["searches"] = []
        if searches:
            b.evaluate(WATCH_KEYS)
        for text in searches:
            b.evaluate("document.getElementById('find').select(), true")
            b.type_text(text, KEY_PAUSE)
            figures["searches"].append((text, b.evaluate(LAST_KEY)))
        return figures


def write_page(program, tree, out):
    env = dict(os.environ, LC_ALL="C")
    subprocess.run([str(program), "--format=html", "--replace", "-o", str(out), str(tree)],
                   check=True, env=env, stdout=subprocess.DEVNULL)
    say("  %s: %.1f MB" % (out, out.stat().st_size / 1e6))


def variant(page, out, replace):
    text = page.read_bytes()
    for old, new in replace:
        assert old in text, old
        text = text.replace(old, new)
    out.write_bytes(text)
    return out


def run_page(args, work):
    """--page: this build's page and the reference build's of the bushy tree. Gives back the
    goals, None when Chromium is missing."""
    quorvel, _ = quorvel_under_test(args, work, announce=False)
    reference = build_reference(work, PAGE_REFERENCE_COMMIT)
    scale = QUICK_SCALE if args.quick else FULL_SCALE
    tree = make_trees(work, scale, args.seed, kinds=["bushy"])["bushy"]["path"]
    return run(work, quorvel, reference, tree, args.rounds or (1 if args.quick else ROUNDS))


def run(work, quorvel, reference, tree, rounds):
    """Writes and opens the pages; prints the figures and the goals. Gives back the goals, None
    when Chromium is missing."""
    if not os.path.exists(browser.CHROMIUM):
        say("page: SKIPPED, %s is missing (Debian's chromium package)" % browser.CHROMIUM)
        return None
    out = Path(work) / "out"
    out.mkdir(parents=True, exist_ok=True)
    say("page: writing the pages of %s" % tree)
    page = out / "page.html"
    write_page(quorvel, tree, page)
    today = None
    if reference:
        today = out / "page-reference.html"
        write_page(reference, tree, today)
    # The rows of the closed folders as elements, as the page had them before they were text.
    elements = [(b"<noscript>", b""), (b"</noscript>", b"")]
    as_elements = variant(page, out / "page-elements.html", elements)
    all_open = variant(page, out / "page-all-open.html",
                       elements + [(b"<details>", b"<details open>")])
    no_cv = variant(page, out / "page-no-content-visibility.html",
                    elements + [(b"details > ul, noscript > ul { content-visibility: auto; "
                                 b"contain-intrinsic-size: auto 20em; }", b"")])
    opened = []
    for r in range(rounds):
        say("page: round %d of %d" % (r + 1, rounds))
        opened.append(open_page(page, SEARCHES))
    usable = statistics.median(f["usable"] for f in opened) / 1000
    say()
    say("page of the bushy tree in headless %s, %d rounds, medians"
        % (chromium_version(), rounds))
    say("  %-52s %8s %8s %8s %8s" % ("", "usable", "load", "paint", "cpu"))

    def row(name, figures):
        say("  %-52s %7.2fs %7.2fs %7.2fs %7.2fs"
            % (name, statistics.median(f["usable"] for f in figures) / 1000,
               statistics.median(f["load"] for f in figures) / 1000,
               statistics.median(f["paint"] or 0 for f in figures) / 1000,
               statistics.median(f["cpu"] for f in figures)))

    row("this build (first 2 levels open, the deeper rows text)", opened)
    row("  the deeper rows elements, closed", [open_page(as_elements, [])])
    row("  the deeper rows elements, every folder open", [open_page(all_open, [])])
    row("  the deeper rows elements, no content-visibility", [open_page(no_cv, [])])
    today_figures = None
    if today:
        today_figures = open_page(today, [])
        row("build %s (before the search)" % PAGE_REFERENCE_COMMIT[:7], [today_figures])
    say()
    worst = say_searches(opened)
    say()
    say("page goals")
    goals = Goals()
    goals.at_most("page: usable", usable, also=all(f["shown"] for f in opened), usable=usable,
                  before=" (before: %.1f s)" % (today_figures["usable"] / 1000)
                  if today_figures else "")
    goals.at_most("page: search", worst * 1000, worst=worst * 1000)
    if today:
        goals.at_most("page: size", page.stat().st_size / today.stat().st_size,
                      size=page.stat().st_size / 1e6, before=today.stat().st_size / 1e6)
    goals.print(named=False)
    return goals


def say_searches(opened):
    """Each search's median time from the last key over the pages opened; gives the worst, in
    seconds."""
    latencies = {}
    for figures in opened:
        for text, result in figures["searches"]:
            latencies.setdefault(text, []).append(result)
    for text, results in latencies.items():
        say("  search %-12s %6.0f ms from the last key, %s, %d shown"
            % ('"%s"' % text, statistics.median(r["latency"] for r in results),
               results[0]["found"], results[0]["shown"]))
    return max(statistics.median(r["latency"] for r in results)
               for results in latencies.values()) / 1000


def chromium_version():
    try:
        return subprocess.run([browser.CHROMIUM, "--version"], capture_output=True, text=True,
                              timeout=60).stdout.strip() or "Chromium"
    except (OSError, subprocess.SubprocessError):
        return "Chromium"

