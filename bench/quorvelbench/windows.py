"""quorvelc.exe under Wine: on the bushy tree, and through slowfs against the build before the
Windows read-ahead. Wine is not Windows: the times are information, the ratio to the build
before is the goal."""

import json
import os
import statistics
import subprocess
import sys
import time
from pathlib import Path

from .build import SLOWFS_PACKAGES, WINDOWS_PACKAGES, build_reference, build_tool, \
    build_windows, install_through_cmake, reference_worktree, resolve_commit
from .cold import COLD_KIND
from .common import REPO, RUN, fail, say, say_goals
from .goals import Goals
from .latency import DEFAULT_CACHE, SLOW_KIND, SlowMount, check_times, goal_label
from .listings import first_difference, listing_body
from .references import WINDOWS_SLOW_REFERENCE_COMMIT
from .trees import FULL_SCALE, QUICK_SCALE, TREE_TITLES, make_trees

WINDOWS_ROUNDS = 3
# The bushy tree at this scale (4,000 entries, 200 directories): through 1 ms the build before
# the read-ahead and cmd's dir pay several round trips per entry under Wine, which opens,
# lists and looks up each folder's entries in requests of its own: each stays under a minute.
WINDOWS_SLOW_SCALE, WINDOWS_SLOW_QUICK_SCALE = 0.02, 0.005
WINDOWS_SLOW_DRIVE = "q:"


def wine_path(path):
    return "Z:" + str(path).replace("/", "\\")


def windows_timing(job_file):
    """Inside one session of cmake/with-wine: runs the commands of the job, interleaved, and
    writes their wall times beside it."""
    job = json.loads(Path(job_file).read_text())
    wine_run = str(REPO / "cmake" / "wine-run")
    pause = job.get("pause", 0)
    times = {name: [] for name, _ in job["commands"]}
    links = []
    try:
        # Drive letters of the prefix for the session: dosdevices links to Unix directories.
        for letter, target in job.get("drives", {}).items():
            link = Path(os.environ["WINEPREFIX"]) / "dosdevices" / letter
            if link.is_symlink():
                link.unlink()  # left by a session that was killed
            os.symlink(target, link)
            links.append(link)
        for name, argv in job["commands"]:  # one untimed round: Wine and the programs in memory
            time.sleep(pause)
            subprocess.call([wine_run, *argv], stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
        for round_no in range(job["rounds"]):
            shift = round_no % len(job["commands"])
            for name, argv in job["commands"][shift:] + job["commands"][:shift]:
                time.sleep(pause)
                started = time.perf_counter()
                status = subprocess.call([wine_run, *argv], stdout=subprocess.DEVNULL,
                                         stderr=subprocess.DEVNULL)
                times[name].append((time.perf_counter() - started, status))
    finally:
        for link in links:
            link.unlink()
    Path(job_file + ".out").write_text(json.dumps(times))


def time_under_wine(job, env):
    """Runs the job in one session of cmake/with-wine; the times of its commands."""
    status = subprocess.call([str(REPO / "cmake" / "with-wine"), sys.executable, str(RUN),
                              "--windows-timing", str(job)], env=env)
    result = Path(str(job) + ".out")
    if status != 0 or not result.exists():
        fail("the timing under Wine failed (exit %d)" % status)
    return json.loads(result.read_text())


def wine_env(work):
    env = dict(os.environ)
    env.setdefault("WINEPREFIX", str(work / "wine"))
    return env


def medians_of(times):
    return {name: statistics.median(t for t, _ in runs) for name, runs in times.items()}


def run_windows(args, work):
    """quorvelc.exe of this tree and of the cold reference under Wine on the bushy tree, against
    cmd's dir /s /a; Wine is not Windows, so the ratios are for information only. No goals."""
    scale = QUICK_SCALE if args.quick else FULL_SCALE
    install_through_cmake(WINDOWS_PACKAGES, "what the Windows build and Wine need")
    say("building quorvelc.exe (windows-release preset)")
    mine = build_windows(REPO, work / "logs" / "windows-build.log")
    ref_commit = resolve_commit(args.cold_ref)
    build_reference(work, ref_commit)
    reference = build_windows(work / ("reference-" + ref_commit[:12]),
                              work / "logs" / "reference-windows-build.log")
    info = make_trees(work, scale, args.seed)[COLD_KIND]
    out = work / "out"
    out.mkdir(parents=True, exist_ok=True)
    tree = wine_path(info["path"])
    listing = ["--tree", "--size", "--date", "--replace", tree, "-o"]
    commands = [
        ("quorvelc --tree --size --date", [str(mine), *listing, wine_path(out / "win-mine.txt")]),
        ("%s quorvelc --tree --size --date" % ref_commit[:7],
         [str(reference), *listing, wine_path(out / "win-ref.txt")]),
        ("cmd /c dir /s /a", ["cmd", "/c", "dir /s /a %s > %s" % (tree, wine_path(out / "win-dir.txt"))]),
    ]
    rounds = args.rounds or (1 if args.quick else WINDOWS_ROUNDS)
    job = out / "windows-job.json"
    job.write_text(json.dumps({"commands": commands, "rounds": rounds}))
    env = wine_env(work)
    say("timing under Wine (prefix %s), %d rounds" % (env["WINEPREFIX"], rounds))
    times = time_under_wine(job, env)
    medians = medians_of(times)
    say()
    say("%s under Wine (%s), warm, %d rounds, medians; information only: Wine is not Windows"
        % (COLD_KIND, TREE_TITLES[COLD_KIND], rounds))
    for name, runs in times.items():
        bad = [code for _, code in runs if code != 0]
        say("  %-46s %8.3f s%s" % (name, medians[name], "  (exit %d)" % bad[0] if bad else ""))
    names = list(medians)
    say("  %-46s %7.2fx" % ("quorvelc / cmd /c dir /s /a", medians[names[0]] / medians[names[2]]))
    say("  %-46s %7.2fx" % ("quorvelc / %s's quorvelc" % ref_commit[:7],
                            medians[names[0]] / medians[names[1]]))
    return None


def run_windows_latency(args, work):
    """quorvelc.exe of this tree and of the build before the Windows read-ahead, and cmd's
    dir /s /a, on the bushy tree through slowfs shown as a drive of the Wine prefix, interleaved
    in one Wine session; the kernel's caches of the mount run out before every command."""
    check_times(args)
    cache = args.cache or DEFAULT_CACHE
    install_through_cmake(WINDOWS_PACKAGES + SLOWFS_PACKAGES,
                          "what the Windows build, Wine and slowfs need")
    if not os.path.exists("/dev/fuse"):
        fail("there is no /dev/fuse: slowfs cannot be mounted here")
    say("building quorvelc.exe (windows-release preset)")
    mine = build_windows(REPO, work / "logs" / "windows-build.log")
    ref_commit = resolve_commit(WINDOWS_SLOW_REFERENCE_COMMIT)
    say("building %s's quorvelc.exe (windows-release preset)" % ref_commit[:7])
    log = work / "logs" / "reference-windows-build.log"
    reference = build_windows(reference_worktree(work, ref_commit, log), log)
    slowfs = build_tool(work, "slowfs")
    scale = WINDOWS_SLOW_QUICK_SCALE if args.quick else WINDOWS_SLOW_SCALE
    info = make_trees(work, scale, args.seed, [SLOW_KIND],
                      "trees-winslow-quick" if args.quick else "trees-winslow")[SLOW_KIND]
    out = work / "out"
    out.mkdir(parents=True, exist_ok=True)
    drive = WINDOWS_SLOW_DRIVE.upper() + "\\"
    listing = ["--tree", "--size", "--date", "--replace", drive, "-o"]
    mine_out, ref_out = out / "winslow-mine.txt", out / "winslow-ref.txt"
    ref_name = "%s quorvelc --tree --size --date" % ref_commit[:7]
    commands = [
        ("quorvelc --tree --size --date", [str(mine), *listing, wine_path(mine_out)]),
        (ref_name, [str(reference), *listing, wine_path(ref_out)]),
        ("cmd /c dir /s /a", ["cmd", "/c", "dir /s /a %s > %s"
                              % (drive, wine_path(out / "winslow-dir.txt"))]),
    ]
    for path in (mine_out, ref_out):
        path.unlink(missing_ok=True)
    rounds = args.rounds or (1 if args.quick else WINDOWS_ROUNDS)
    mountpoint = work / "slowfs-wine-mnt"
    env = wine_env(work)
    with SlowMount(slowfs, info["path"], mountpoint, args.latency, cache,
                   work / "logs" / "slowfs.log") as mount:
        job = out / "winslow-job.json"
        job.write_text(json.dumps({"commands": commands, "rounds": rounds,
                                   "pause": mount.pause_seconds,
                                   "drives": {WINDOWS_SLOW_DRIVE: str(mountpoint)}}))
        say("slowfs, %s a request, cache %s, over %s at %s, drive %s of the prefix %s"
            % (args.latency, cache, info["path"], mountpoint, drive, env["WINEPREFIX"]))
        say("timing under Wine, %d rounds after an untimed one" % rounds)
        times = time_under_wine(job, env)
    medians = medians_of(times)
    say()
    say("%s through slowfs, %s a request, cache %s (%s entries: %s directories, %s files), "
        "under Wine; %d rounds, medians; the absolute times are information only: Wine is not "
        "Windows"
        % (SLOW_KIND, args.latency, cache, format(info["entries"], ","),
           format(info["dirs"], ","), format(info["files"], ","), rounds))
    failed = []
    for name, runs in times.items():
        bad = [code for _, code in runs if code != 0]
        failed += bad
        say("  %-46s %8.3f s  fastest %8.3f s%s" % (name, medians[name], min(t for t, _ in runs),
                                                    "  (exit %d)" % bad[0] if bad else ""))
    names = list(medians)
    say("  %-46s %7.2fx" % ("quorvelc / cmd /c dir /s /a", medians[names[0]] / medians[names[2]]))
    say("  (Wine answers the directory queries of a process one at a time, under one lock held")
    say("  while it looks up every entry: there the threads overlap little more than the opening")
    say("  of folders; docs/benchmark.md)")
    g = Goals()
    label = goal_label(args)
    g.ratio("windows slowfs: / before", medians[names[0]] / medians[ref_name], latency=label,
            ref=ref_commit[:7])
    mine_body = listing_body(mine_out) if mine_out.exists() else b""
    ref_body = listing_body(ref_out) if ref_out.exists() else b""
    lines = mine_body.count(b"\n")
    expected = info["files"] + 2 * info["dirs"]
    g.fact("windows slowfs: identical", not failed and mine_body == ref_body and lines == expected,
           latency=label, ref=ref_commit[:7], lines=lines, expected=expected)
    if mine_body != ref_body:
        line, theirs, ours = first_difference(ref_body, mine_body)
        say("  the listings differ at body line %d: %r, %s's %r"
            % (line, ours[:120], ref_commit[:7], theirs[:120]))
    say()
    say_goals(g, args.quick, "a small tree")
    return g
