"""Comparing a tree with its own listing, and checksums against sha256sum, warm."""

import json
import os
import platform
import shutil

from .build import build_tool, quorvel_under_test
from .common import fail, say, say_goals
from .goals import Goals
from .measure import STATS_HEADER, Runner, Stats, listing_env, print_stats_row
from .trees import FULL_SCALE, QUICK_SCALE, SUMS_TITLE, TREE_TITLES, make_sums_trees, make_trees

COMPARE_KIND = "bushy"
SUMS_ROUNDS = 3


def sums_commands(runner, listing, trees, sums):
    quorvel = runner.tools["QUORVEL"]
    bushy = trees[COMPARE_KIND]["path"]
    return [
        ("bushy: quorvel --format=json", [quorvel, "--format=json", bushy], "json.txt"),
        ("bushy: quorvel --compare (own listing)", [quorvel, "--compare", str(listing), bushy],
         "compare.txt"),
        ("sums: quorvel --format=json --checksum",
         [quorvel, "--format=json", "--checksum", sums["many"]], "sums.json"),
        ("sums: find | xargs sha256sum",
         [shutil.which("sh"), "-c", "find \"$1\" -type f -print0 | xargs -0 sha256sum", "sh",
          sums["many"]],
         "sums.txt"),
        ("one file: quorvel --format=json --checksum",
         [quorvel, "--format=json", "--checksum", sums["single"]], "single.json"),
        ("one file: sha256sum", [shutil.which("sha256sum"), sums["single_file"]], "single.txt"),
    ]


def check_sums(runner, commands):
    """The comparison of a tree with its own listing finds nothing; the checksums of the listing
    are those sha256sum gives."""
    problems = []
    outputs = {}
    for name, argv, out in commands:
        sample = runner.run_argv(argv, out)
        outputs[name] = (sample.status, (runner.out / out).read_bytes())
    status, text = outputs["bushy: quorvel --compare (own listing)"]
    if status != 0 or not text.startswith(b"0 added, 0 removed, 0 changed, "):
        problems.append("the comparison with its own listing: exit %d, %r" % (status, text[-200:]))
    for mine, theirs in (("sums: quorvel --format=json --checksum", "sums: find | xargs sha256sum"),
                         ("one file: quorvel --format=json --checksum", "one file: sha256sum")):
        listed, stack = set(), list(json.loads(outputs[mine][1])["entries"])
        while stack:
            entry = stack.pop()
            listed.update([entry["sha256"]] if "sha256" in entry else [])
            stack.extend(entry.get("entries", []))
        summed = {line.split()[0].decode() for line in outputs[theirs][1].splitlines()}
        if listed != summed or outputs[mine][0] != 0:
            problems.append("%s: %d checksums, %d of them as sha256sum gives (exit %d)"
                            % (mine, len(listed), len(listed & summed), outputs[mine][0]))
    return problems


def run_sums_rounds(runner, commands, rounds):
    """Every command of the comparing and checksum goals, warm, interleaved."""
    for name, argv, out in commands:  # untimed: the trees and the programs in memory
        runner.run_argv(argv, out)
    samples = {name: [] for name, _, _ in commands}
    for round_no in range(rounds):
        say("comparing and checksums, round %d of %d" % (round_no + 1, rounds))
        shift = round_no % len(commands)
        for name, argv, out in commands[shift:] + commands[:shift]:
            samples[name].append(runner.run_argv(argv, out))
    return {name: Stats(value) for name, value in samples.items()}


def run_sums(runner, trees, work, scale, seed, rounds):
    """The listing of the bushy tree to compare it with, the checksum trees, the checks and the
    rounds. Returns (stats, problems, sums)."""
    sums = make_sums_trees(work, scale, seed)
    listing = runner.out / "bushy-listing.json"
    sample = runner.run_argv([runner.tools["QUORVEL"], "--format=json",
                              trees[COMPARE_KIND]["path"]], listing.name)
    if sample.status != 0:
        fail("the JSON listing of %s failed" % COMPARE_KIND)
    commands = sums_commands(runner, listing, trees, sums)
    problems = check_sums(runner, commands)
    return run_sums_rounds(runner, commands, rounds), problems, sums


def print_sums_table(stats, sums):
    say()
    say("comparing (%s) and checksums (%s, %.2f GB; one file of %.2f GB), warm"
        % (TREE_TITLES[COMPARE_KIND], SUMS_TITLE, sums["bytes"] / 1e9,
           os.path.getsize(sums["single_file"]) / 1e9))
    say(STATS_HEADER)
    for name, s in stats.items():
        print_stats_row(name, s)


def evaluate_sums(g, stats, problems):
    if stats is None:
        g.skipped("sums: not run")
        return
    json_listing, compare, sums, find_sums, single, sha = stats.values()
    g.ratio("compare / json", compare.wall / json_listing.wall, kind=COMPARE_KIND)
    g.at_most("compare: peak", compare.rss_max, kind=COMPARE_KIND, peak=compare.rss_max)
    g.ratio("sums / sha256sum", sums.wall / find_sums.wall)
    g.ratio("one file / sha256sum", single.wall / sha.wall)
    g.fact("sums: right", not problems, problems="" if not problems else ": " + "; ".join(problems))


def run_sums_only(args, work):
    """--sums-only: the comparing and checksum goals alone, on the bushy tree and the checksum
    trees."""
    scale = QUICK_SCALE if args.quick else FULL_SCALE
    quorvel, _ = quorvel_under_test(args, work)
    tools = {name: build_tool(work, name) for name in ("floor", "measure")}
    trees = make_trees(work, scale, args.seed, kinds=[COMPARE_KIND])
    runner = Runner(work, quorvel, tools, listing_env())
    load_at_start = os.getloadavg()[0]
    stats, problems, sums = run_sums(runner, trees, work, scale, args.seed,
                                     args.rounds or (1 if args.quick else SUMS_ROUNDS))
    say()
    say("quorvel %s; %s, %d cores; load average %.2f at the start, %.2f at the end"
        % (quorvel, platform.node(), os.cpu_count(), load_at_start, os.getloadavg()[0]))
    print_sums_table(stats, sums)
    goals = Goals()
    evaluate_sums(goals, stats, problems)
    say()
    say_goals(goals, args.quick)
    return goals
