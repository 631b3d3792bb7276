"""The cold rounds: on the bushy tree, every command after the page cache was dropped."""

import os

from .commands import FIND_PRINTF, T_SD, TEMPLATES, probe_template
from .common import fail, say
from .measure import STATS_HEADER, Stats, print_stats_row
from .trees import TREE_TITLES

COLD_KIND = "bushy"
COLD_REFERENCE = "the cold reference --tree --size --date"
# Enough threads to keep the device busy on 2 cores; on a cold local disk more only add work.
COLD_PROBE_THREADS = 32
COLD_PROBE = "probe --threads %d" % COLD_PROBE_THREADS


def check_probe(runner, template, directory, info):
    """Stops the benchmark when the probe does not see every directory and file of the tree:
    then it is no measure of what a lister must do."""
    sample = runner.run("probe", template, directory)
    text = (runner.out / "stderr.txt").read_text(errors="replace").strip()
    want = "probe: %d directories, %d files, 0 unreadable" % (info["dirs"], info["files"])
    if sample.status != 0 or text != want:
        fail("the probe on %s said %r (exit %d), expected %r" % (directory, text, sample.status,
                                                                 want))


def can_drop_caches():
    return os.geteuid() == 0 and os.access("/proc/sys/vm/drop_caches", os.W_OK)


def drop_caches():
    """Writes back what is dirty, then drops the page cache, the dentries and the inodes, so
    the next command reads every directory and every inode from the device."""
    os.sync()
    with open("/proc/sys/vm/drop_caches", "w") as control:
        control.write("3\n")


def cold_commands(runner, cold_reference):
    commands = [(T_SD, runner, TEMPLATES[T_SD]), (FIND_PRINTF, runner, TEMPLATES[FIND_PRINTF]),
                (COLD_PROBE, runner, probe_template(COLD_PROBE_THREADS))]
    if cold_reference:
        commands.append((COLD_REFERENCE, runner.with_quorvel(cold_reference), TEMPLATES[T_SD]))
    return commands


def run_cold(runner, trees, cold_reference, rounds):
    """The probe checked on the tree, then the cold rounds."""
    info = trees[COLD_KIND]
    check_probe(runner, probe_template(COLD_PROBE_THREADS), info["path"], info)
    return run_cold_rounds(cold_commands(runner, cold_reference), info, rounds)


def run_cold_rounds(commands, info, rounds):
    """Every command of every round starts after the page cache was dropped; each round starts
    at another command."""
    samples = {name: [] for name, _, _ in commands}
    for round_no in range(rounds):
        say("cold round %d of %d" % (round_no + 1, rounds))
        shift = round_no % len(commands)
        for name, runner, template in commands[shift:] + commands[:shift]:
            drop_caches()
            samples[name].append(runner.run(name, template, info["path"]))
    return {name: Stats(value) for name, value in samples.items()}


def print_cold_table(stats, cold_ref):
    say()
    say("%s, cold: the page cache dropped before every command (%s)"
        % (COLD_KIND, TREE_TITLES[COLD_KIND]))
    say(STATS_HEADER)
    for name, s in stats.items():
        print_stats_row(name if name != COLD_REFERENCE else T_SD.replace("quorvel", cold_ref[:7]),
                        s)


def evaluate_cold(g, cold_stats, warm_peak, cold_ref):
    if cold_stats is None:
        g.skipped("cold: not run", kind=COLD_KIND)
        if warm_peak is not None:
            g.at_most("warm: peak", warm_peak, warm=warm_peak)
        return
    mine = cold_stats[T_SD]
    g.information("cold: / find", mine.wall / cold_stats[FIND_PRINTF].wall, kind=COLD_KIND)
    if COLD_REFERENCE in cold_stats:
        g.information("cold: / reference", mine.wall / cold_stats[COLD_REFERENCE].wall,
                      kind=COLD_KIND, ref=cold_ref[:7])
    else:
        g.skipped("cold: reference not run", kind=COLD_KIND, ref=cold_ref[:7])
    g.ratio("cold: / probe", mine.wall / cold_stats[COLD_PROBE].wall, kind=COLD_KIND,
            probe=COLD_PROBE)
    if warm_peak is None:
        g.at_most("cold: peak", mine.rss_max, cold=mine.rss_max)
    else:
        g.at_most("cold and warm: peak", max(mine.rss_max, warm_peak), cold=mine.rss_max,
                  warm=warm_peak)
