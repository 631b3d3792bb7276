"""The default mode: the listings checked, every command timed on every cached tree, then the
cold rounds and the goals of comparing and checksums."""

import os
import platform

from . import cold, sums
from .build import build_reference, build_tool, quorvel_under_test, resolve_commit
from .commands import COMMANDS, EXTRA_NAMES, EXTRA_TREES, FIND_PRINTF, FLOOR_FOR, JSON, L, L_SD, \
    PEERS, QUORVEL_MODES, SORTED, T, T_SD, TOTALS, commands_for
from .common import say, say_goals, say_load
from .goals import Goals
from .listings import check_extra, check_listings
from .measure import STATS_HEADER, Runner, Stats, listing_env, print_stats_row
from .trees import FULL_SCALE, QUICK_SCALE, TREE_TITLES, make_trees

ROUNDS = 7
COLD_ROUNDS = 5


def zone_label(env):
    if env.get("TZ"):
        return env["TZ"]
    target = os.path.realpath("/etc/localtime")
    return "unset (the machine's, %s)" % target.split("zoneinfo/")[-1]


def run_rounds(runner, trees, rounds):
    samples = {(kind, name): [] for kind in trees for name, _, _ in commands_for(kind)}
    for round_no in range(rounds):
        say("round %d of %d" % (round_no + 1, rounds))
        for kind, info in trees.items():
            # Each round starts at another command, so no command always follows the same one.
            commands = commands_for(kind)
            shift = round_no % len(commands)
            for name, template, _ in commands[shift:] + commands[:shift]:
                samples[(kind, name)].append(runner.run(name, template, info["path"]))
    return samples


def print_table(trees, stats, runner):
    for kind, info in trees.items():
        say()
        say("%s: %s -- %s directories, %s files, %d levels, longest directory path %d bytes"
            % (kind, TREE_TITLES[kind], format(info["dirs"], ","), format(info["files"], ","),
               info["max_depth"], info["longest_dir_path"]))
        say(STATS_HEADER + "  wall / floor with output")
        for name, _, kind_of_floor in commands_for(kind):
            s = stats[(kind, name)]
            ratio = ""
            if kind_of_floor:
                ratio = "%6.2fx %s" % (s.wall / stats[(kind, FLOOR_FOR[kind_of_floor])].wall,
                                       FLOOR_FOR[kind_of_floor].split()[1])
            print_stats_row(name, s, "  " + ratio)
    if runner.errors:
        say()
        say("commands that failed (first time each):")
        for (name, directory), text in runner.errors.items():
            say("  %s on %s: %s" % (name, directory, text))


def evaluate(trees, stats, checks, extra_checks, with_reference, zones):
    g = Goals()

    def wall(kind, name):
        return stats[(kind, name)].wall

    for kind in ("bushy", "wide"):
        g.ratio(kind + ": stat / find", wall(kind, T_SD) / wall(kind, FIND_PRINTF))
        g.ratio(kind + ": stat / floor", wall(kind, T_SD) / wall(kind, "floor stat+output"))
        g.ratio(kind + ": names / floor", wall(kind, T) / wall(kind, "floor names+output"))
    peak = max(stats[("wide", name)].rss_max for name in QUORVEL_MODES)
    lowest_peer = min(stats[("wide", name)].rss for name in PEERS)
    g.at_most("wide: peak", peak, also=peak < lowest_peer, peak=peak, lowest=lowest_peer)
    wide_problems = [checks[("wide", name)] for name in QUORVEL_MODES if checks[("wide", name)]]
    g.fact("wide: exact", not wide_problems)
    for kind in ("bushy", "wide"):
        g.ratio("list stat / tree stat", wall(kind, L_SD) / wall(kind, T_SD), kind=kind)
        g.ratio("list / tree", wall(kind, L) / wall(kind, T), kind=kind)
    fact_chain_whole(g, trees, checks)
    for name, floor in ((L_SD, "floor stat+output"), (L, "floor names+output")):
        g.ratio("depth growth",
                depth_growth(trees, stats, name) / depth_growth(trees, stats, floor),
                mode=name.replace("quorvel ", ""))
    for key, name in (("json / tree stat", JSON), ("totals / tree stat", TOTALS),
                      ("sorted / tree stat", SORTED)):
        g.ratio(key, wall("bushy", name) / wall("bushy", T_SD))
    peak = max(stats[(kind, name)].rss_max for kind in EXTRA_TREES
               for name in QUORVEL_MODES + EXTRA_NAMES)
    g.at_most("options: peak", peak, peak=peak)
    extra_problems = [(key, text) for key, text in extra_checks.items() if text]
    g.fact("options: right", not extra_problems)
    problems = [(key, text) for key, text in checks.items() if text] + extra_problems
    fact_identity(g, checks, problems, with_reference, zones)
    return g, problems


def evaluate_listings(trees, checks, with_reference, zones):
    """The goals about the listings alone, when nothing warm was timed."""
    g = Goals()
    fact_chain_whole(g, trees, checks)
    problems = [(key, text) for key, text in checks.items() if text]
    fact_identity(g, checks, problems, with_reference, zones)
    return g, problems


def fact_chain_whole(g, trees, checks):
    deep = trees["chain600"]
    g.fact("chain600: whole", all(not checks[("chain600", name)] for name in QUORVEL_MODES),
           entries=deep["entries"], bytes=deep["longest_dir_path"])


def fact_identity(g, checks, problems, with_reference, zones):
    if with_reference:
        g.fact("identity", not problems, listings=len(checks) * zones, zones=zones)
    else:
        g.fact("identity not checked", False, listings=len(checks))


def depth_growth(trees, stats, name):
    """Wall time per entry on the 600-level chain over that on the 150-level chain."""
    return (stats[("chain600", name)].wall / trees["chain600"]["entries"]) / (
        stats[("chain150", name)].wall / trees["chain150"]["entries"])


def print_depth_info(trees, stats):
    say()
    say("time per entry, 600 / 150 levels (the tree view's prefixes and the list view's paths")
    say("make the lines longer with depth; the floor writes the list view's bytes):")
    for name, _, _ in COMMANDS:
        if name != "ls -RUa" and name not in EXTRA_NAMES:
            say("  %-30s %6.2fx" % (name, depth_growth(trees, stats, name)))


def run_warm(args, work):
    """The default mode; gives back the goals."""
    scale = QUICK_SCALE if args.quick else FULL_SCALE
    rounds = args.rounds or (1 if args.quick else ROUNDS)
    load_at_start = os.getloadavg()[0]
    run_cold = not args.no_cold and cold.can_drop_caches()
    if not args.no_cold and not run_cold:
        say("cold mode skipped: not root, so the page cache cannot be dropped")
    cold_rounds = args.cold_rounds or (1 if args.quick else COLD_ROUNDS)
    quorvel, commit = quorvel_under_test(args, work)
    tools = {name: build_tool(work, name) for name in ("floor", "measure", "probe")}
    reference = None
    if not args.no_reference:
        reference = build_reference(work, resolve_commit(args.ref))
    cold_reference = None
    if run_cold and not args.no_reference:
        cold_reference = build_reference(work, resolve_commit(args.cold_ref))
    trees = make_trees(work, scale, args.seed)

    env = listing_env(args.tz)
    runner = Runner(work, quorvel, tools, env)
    say("warming the cache")
    for info in trees.values():
        runner.run("floor stat", ["FLOOR", "--stat", "DIR"], info["path"])
    say("checking the listings" + (" against the reference" if reference else ""))
    zones = [(zone_label(env), runner)]
    if args.check_tz and args.check_tz != env.get("TZ"):
        zones.append((args.check_tz, runner.with_env(dict(env, TZ=args.check_tz))))
    checks = check_listings(zones, trees, reference, work)
    stats, extra_checks = None, {}
    sums_stats = sums_problems = sums_trees = None
    if not args.cold_only:
        extra_checks = check_extra(runner, trees)
        # One untimed round so every program and its libraries are in memory.
        run_rounds(runner, trees, 1)
        samples = run_rounds(runner, trees, rounds)
        stats = {key: Stats(value) for key, value in samples.items()}
        sums_stats, sums_problems, sums_trees = sums.run_sums(
            runner, trees, work, scale, args.seed,
            args.rounds or (1 if args.quick else sums.SUMS_ROUNDS))
    cold_stats = None
    if run_cold:
        cold_stats = cold.run_cold(runner, trees, cold_reference, cold_rounds)

    say()
    say("quorvel %s (%s)" % (commit, quorvel))
    say("reference %s" % (args.ref if reference else "not used"))
    say("%s, %s, %d cores; TZ %s, LC_ALL=C; %d rounds, medians; output files in %s"
        % (platform.node(), platform.release(), os.cpu_count(), zone_label(env), rounds,
           work / "out"))
    say("listings checked in TZ %s" % ", ".join(zone for zone, _ in zones))
    say_load(load_at_start)
    warm_peak = None
    if stats is not None:
        print_table(trees, stats, runner)
        print_depth_info(trees, stats)
        goals, problems = evaluate(trees, stats, checks, extra_checks, reference is not None,
                                   len(zones))
        warm_peak = max(s.rss_max for (kind, name), s in stats.items()
                        if name in QUORVEL_MODES or name in EXTRA_NAMES)
    else:
        goals, problems = evaluate_listings(trees, checks, reference is not None, len(zones))
    if cold_stats is not None:
        cold.print_cold_table(cold_stats, args.cold_ref)
    cold.evaluate_cold(goals, cold_stats, warm_peak, args.cold_ref)
    if sums_stats is not None:
        sums.print_sums_table(sums_stats, sums_trees)
    sums.evaluate_sums(goals, sums_stats, sums_problems)
    say()
    say_goals(goals, args.quick)
    for (kind, name), text in problems:
        say("  %s, %s: %s" % (kind, name, text))
    return goals
