"""Listing a folder of zip files with --archives against unzip -Z1 over the same files, warm.

quorvel reads each zip's central directory alone; unzip -Z1 prints the names it holds, which is
the least a program can do to list a zip. Both read the same files, interleaved, round by round.
"""

import io
import os
import platform
import random
import shutil
import zipfile

from .build import build_tool, install_through_cmake, quorvel_under_test
from .common import fail, say, say_goals
from .goals import Goals
from .measure import STATS_HEADER, Runner, Stats, listing_env, print_stats_row

# zips in the folder, members in each, bytes in a member (before deflating)
FULL = (400, 400, 2000)
QUICK = (40, 100, 500)
ROUNDS = 5
QUORVEL = "quorvel --archives --tree --size --date"
UNZIP = "unzip -Z1 over every zip"


def make_zips(work, shape, seed):
    """The folder of zips, made once per shape and seed: folders of members, as photos and
    exports are kept."""
    count, members, size = shape
    folder = work / ("zips-%d-%d-%d-%d" % (count, members, size, seed))
    done = folder / ".complete"
    if done.exists():
        return folder
    shutil.rmtree(folder, ignore_errors=True)
    folder.mkdir(parents=True)
    rng = random.Random(seed)
    for z in range(count):
        data = io.BytesIO()
        with zipfile.ZipFile(data, "w", zipfile.ZIP_DEFLATED) as archive:
            for m in range(members):
                name = "%04d/%s-%05d.jpg" % (m // 50, rng.choice(["beach", "city", "snow"]), m)
                archive.writestr(name, rng.randbytes(size // 4) * 4)
        (folder / ("photos-%03d.zip" % z)).write_bytes(data.getvalue())
    done.touch()
    return folder


def commands(runner, folder):
    return [
        (QUORVEL, [runner.tools["QUORVEL"], "--archives", "--tree", "--size", "--date",
                   str(folder)], "archives.txt"),
        (UNZIP, [shutil.which("unzip"), "-Z1", str(folder / "*.zip")], "unzip.txt"),
    ]


def check(runner, folder, count, members):
    """Both list every member of every zip."""
    problems = []
    for name, argv, out in commands(runner, folder):
        sample = runner.run_argv(argv, out)
        lines = (runner.out / out).read_bytes().count(b".jpg")
        if sample.status != 0 or lines != count * members:
            problems.append("%s: exit %d, %d members of %d" % (name, sample.status, lines,
                                                                count * members))
    return problems


def run_archives(args, work):
    """--archives: the zip goal alone."""
    install_through_cmake(["unzip"], "unzip")
    if not shutil.which("unzip"):
        fail("unzip is not installed")
    shape = QUICK if args.quick else FULL
    quorvel, _ = quorvel_under_test(args, work)
    runner = Runner(work, quorvel, {"measure": build_tool(work, "measure")}, listing_env())
    folder = make_zips(work, shape, args.seed)
    load_at_start = os.getloadavg()[0]
    problems = check(runner, folder, shape[0], shape[1])
    timed = commands(runner, folder)
    samples = {name: [] for name, _, _ in timed}
    rounds = args.rounds or (1 if args.quick else ROUNDS)
    for round_no in range(rounds):
        say("zips, round %d of %d" % (round_no + 1, rounds))
        shift = round_no % len(timed)
        for name, argv, out in timed[shift:] + timed[:shift]:
            samples[name].append(runner.run_argv(argv, out))
    stats = {name: Stats(value) for name, value in samples.items()}
    say()
    say("quorvel %s; %s, %d cores; load average %.2f at the start, %.2f at the end"
        % (quorvel, platform.node(), os.cpu_count(), load_at_start, os.getloadavg()[0]))
    say()
    say("%d zip files of %d members each (%.1f MB), warm"
        % (shape[0], shape[1], sum(f.stat().st_size for f in folder.glob("*.zip")) / 1e6))
    say(STATS_HEADER)
    for name, s in stats.items():
        print_stats_row(name, s)
    goals = Goals()
    goals.ratio("zips / unzip", stats[QUORVEL].wall / stats[UNZIP].wall,
                zips=shape[0], members=shape[1])
    goals.fact("zips: right", not problems,
               problems="" if not problems else ": " + "; ".join(problems))
    say()
    say_goals(goals, args.quick, "few zips")
    return goals
