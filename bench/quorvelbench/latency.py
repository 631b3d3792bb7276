"""Through slowfs, a FUSE file system that answers every request after a set latency, as a
share does: quorvel against find -printf and the probe."""

import os
import platform
import subprocess
import time
from pathlib import Path

from .build import SLOWFS_PACKAGES, build_tool, install_through_cmake, quorvel_under_test
from .cold import check_probe
from .commands import FIND_PRINTF, QUORVEL_MODES, T_SD, TEMPLATES, probe_template
from .common import fail, say, say_goals, say_load
from .goals import Goals, text
from .listings import first_difference, listing_body
from .measure import STATS_HEADER, Runner, Stats, listing_env, print_stats_row
from .trees import make_trees
from .warm import zone_label

# The bushy tree at this scale (10,000 entries, 500 directories), so that find -printf, which
# pays a round trip per entry, stays under a minute at 1 ms.
SLOW_SCALE, SLOW_QUICK_SCALE = 0.05, 0.01
SLOW_KIND = "bushy"
SLOW_ROUNDS = 5
SLOW_PROBE_THREADS = 64
SLOW_PROBE = "probe --threads %d" % SLOW_PROBE_THREADS
# How long slowfs lets the kernel keep attributes and entries unless --cache says otherwise:
# slowfs's own default, as long as Linux's SMB client keeps them.
DEFAULT_CACHE = "1s"
# Before each command the benchmark waits this much longer than the cache lasts, so that no
# command finds what the one before it looked up: every run pays all its round trips, as the
# first listing of a share does.
PAUSE_BEYOND_CACHE = 0.2


def parse_time(text, units):
    """text, a number with one of the units (unit, factor), times the factor; None when it is
    not, or beyond 10,000."""
    for unit, factor in units:
        if text.endswith(unit):
            try:
                value = float(text[:-len(unit)]) * factor
            except ValueError:
                return None
            return value if 0 <= value <= 10000 else None
    return None


def latency_ms(text):
    """'1ms', '0.2ms' or '200us' in milliseconds; None when it is none of these."""
    return parse_time(text, (("ms", 1.0), ("us", 0.001)))


def slowfs_seconds(text):
    """A time as slowfs takes it ('0', '1s', '100ms', '200us') in seconds; None when it is none
    of these."""
    return 0.0 if text == "0" else parse_time(text, (("ms", 1e-3), ("us", 1e-6), ("s", 1.0)))


def check_times(args):
    """Stops the benchmark when --latency or --cache is no time slowfs takes."""
    if latency_ms(args.latency) is None:
        fail("--latency %r: give a time such as 1ms, 0.2ms or 200us" % args.latency)
    if slowfs_seconds(args.cache or DEFAULT_CACHE) is None:
        fail("--cache %r: give a time such as 1s, 100ms or 0" % args.cache)


def unescape_mountinfo(field):
    return bytes(field, "latin-1").decode("unicode_escape").encode("latin-1").decode(
        "utf-8", "surrogateescape")


class SlowMount:
    """slowfs serving source at mountpoint, for a with block: mounted on entry, unmounted on
    exit, also when the benchmark fails or is interrupted, with no process left behind. cache
    is how long the kernel may keep attributes and entries; pause() waits that out."""

    def __init__(self, slowfs, source, mountpoint, latency, cache, log):
        self.slowfs, self.source, self.mountpoint = slowfs, source, Path(mountpoint)
        self.latency, self.cache, self.log, self.process = latency, cache, log, None
        self.pause_seconds = slowfs_seconds(cache) + PAUSE_BEYOND_CACHE

    def pause(self):
        time.sleep(self.pause_seconds)

    def mounted(self):
        """Whether a slowfs is mounted at the mount point."""
        with open("/proc/self/mountinfo") as mounts:
            for line in mounts:
                fields = line.split()
                rest = fields[fields.index("-") + 1:]
                if unescape_mountinfo(fields[4]) == str(self.mountpoint) and rest[0] == "fuse.slowfs":
                    return True
        return False

    def unmount(self):
        """Unmounts, waiting while a command still uses the mount; lazily after 5 s."""
        deadline = time.monotonic() + 5
        while self.mounted():
            if subprocess.call(["fusermount3", "-u", str(self.mountpoint)],
                               stderr=subprocess.DEVNULL) == 0:
                return
            if time.monotonic() > deadline:
                subprocess.call(["fusermount3", "-u", "-z", str(self.mountpoint)],
                                stderr=subprocess.DEVNULL)
                return
            time.sleep(0.2)

    def __enter__(self):
        self.unmount()  # left by a benchmark that was killed
        self.mountpoint.mkdir(parents=True, exist_ok=True)
        try:
            with open(self.log, "wb") as log:
                self.process = subprocess.Popen(
                    [str(self.slowfs), "--latency", self.latency, "--cache", self.cache,
                     str(self.source), str(self.mountpoint)],
                    stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT,
                    start_new_session=True)  # an interrupt reaches the benchmark, which unmounts
            deadline = time.monotonic() + 10
            while not self.mounted():
                if self.process.poll() is not None or time.monotonic() > deadline:
                    fail("slowfs did not mount %s; its output: %s"
                         % (self.mountpoint, Path(self.log).read_text(errors="replace").strip()))
                time.sleep(0.05)
        except BaseException:
            self.stop()
            raise
        return self

    def __exit__(self, *exception):
        self.stop()
        return False

    def stop(self):
        if self.process is None:
            return
        self.unmount()
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.terminate()
            try:
                self.process.wait(timeout=5)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.process = None
        try:
            self.mountpoint.rmdir()
        except OSError:
            pass


def run_paused(mount, runner, name, template, directory, output=None):
    """A command on the mount, after the kernel's caches of it have run out."""
    mount.pause()
    return runner.run(name, template, directory, output)


def check_slow_listings(mount, runner, info, mounted):
    """Every quorvel mode through the mount against the same listing of the tree read directly
    (the plain walk: the tree is cached, so nothing is read ahead): the bodies must be the same
    bytes once the list view's directory paths name the tree. Returns the problems and the
    samples of the runs through the mount."""
    problems, samples = [], []
    plain, slow = runner.out / "plain.txt", runner.out / "slow.txt"
    theirs, mine = (b"\n" + info["path"].encode() + b"/", b"\n" + mounted.encode() + b"/")
    for name in QUORVEL_MODES:
        runner.run(name, TEMPLATES[name], info["path"], plain)
        samples.append(run_paused(mount, runner, name, TEMPLATES[name], mounted, slow))
        want = listing_body(plain) if plain.exists() else b""
        got = (listing_body(slow) if slow.exists() else b"").replace(mine, theirs)
        plain.unlink(missing_ok=True)
        slow.unlink(missing_ok=True)
        lines = got.count(b"\n")
        if lines != info["files"] + 2 * info["dirs"]:
            problems.append("%s: %d body lines, expected %d"
                            % (name, lines, info["files"] + 2 * info["dirs"]))
        if got != want:
            line, plain_line, slow_line = first_difference(want, got)
            problems.append("%s: through slowfs differs at body line %d: %r, read directly %r"
                            % (name, line, slow_line[:120], plain_line[:120]))
    return problems, samples


def run_slow_rounds(mount, runner, commands, mounted, rounds):
    samples = {name: [] for name, _ in commands}
    for round_no in range(rounds):
        say("round %d of %d" % (round_no + 1, rounds))
        shift = round_no % len(commands)
        for name, template in commands[shift:] + commands[:shift]:
            samples[name].append(run_paused(mount, runner, name, template, mounted))
    return samples


def goal_label(args):
    """The goals' name: the latency, and the cache when it is not the default."""
    return args.latency + ("" if args.cache in (None, DEFAULT_CACHE) else " cache " + args.cache)


def run_latency(args, work):
    """quorvel --tree --size --date, find -printf and the probe on the bushy tree through slowfs,
    a file system that answers every request after args.latency."""
    check_times(args)
    milliseconds = latency_ms(args.latency)
    cache = args.cache or DEFAULT_CACHE
    install_through_cmake(SLOWFS_PACKAGES, "fuse3, libfuse3-dev and pkg-config, which slowfs needs")
    if not os.path.exists("/dev/fuse"):
        fail("there is no /dev/fuse: slowfs cannot be mounted here")
    quorvel, commit = quorvel_under_test(args, work)
    tools = {name: build_tool(work, name) for name in ("measure", "probe", "slowfs")}
    scale = SLOW_QUICK_SCALE if args.quick else SLOW_SCALE
    info = make_trees(work, scale, args.seed, [SLOW_KIND],
                      "trees-slowfs-quick" if args.quick else "trees-slowfs")[SLOW_KIND]
    rounds = args.rounds or (1 if args.quick else SLOW_ROUNDS)
    env = listing_env(args.tz)
    runner = Runner(work, quorvel, tools, env)
    commands = [(SLOW_PROBE, probe_template(SLOW_PROBE_THREADS)), (T_SD, TEMPLATES[T_SD]),
                (FIND_PRINTF, TEMPLATES[FIND_PRINTF])]
    load_at_start = os.getloadavg()[0]
    mountpoint = work / "slowfs-mnt"
    with SlowMount(tools["slowfs"], info["path"], mountpoint, args.latency, cache,
                   work / "logs" / "slowfs.log") as mount:
        mounted = str(mountpoint)
        say("slowfs, %s a request, cache %s, over %s at %s"
            % (args.latency, cache, info["path"], mounted))
        say("checking the listings through slowfs against the tree read directly")
        problems, check_samples = check_slow_listings(mount, runner, info, mounted)
        mount.pause()
        check_probe(runner, probe_template(SLOW_PROBE_THREADS), mounted, info)
        # One untimed round: the programs in memory, slowfs's threads started.
        run_slow_rounds(mount, runner, commands, mounted, 1)
        samples = run_slow_rounds(mount, runner, commands, mounted, rounds)
    stats = {name: Stats(value) for name, value in samples.items()}

    say()
    say("quorvel %s (%s)" % (commit, quorvel))
    say("%s, %s, %d cores; TZ %s, LC_ALL=C; %d rounds, medians"
        % (platform.node(), platform.release(), os.cpu_count(), zone_label(env), rounds))
    say_load(load_at_start)
    say()
    say("%s through slowfs, %s a request, cache %s (%s entries: %s directories, %s files, "
        "%d levels); the kernel's caches run out before every command"
        % (SLOW_KIND, args.latency, cache, format(info["entries"], ","),
           format(info["dirs"], ","), format(info["files"], ","), info["max_depth"]))
    say(STATS_HEADER + "  wall / probe")
    for name, s in stats.items():
        print_stats_row(name, s, "  %6.2fx" % (s.wall / stats[SLOW_PROBE].wall))
    if runner.errors:
        for (name, directory), error in runner.errors.items():
            say("  failed: %s on %s: %s" % (name, directory, error))
    mine = stats[T_SD]
    g = Goals()
    label = goal_label(args)
    if milliseconds == 1:
        g.ratio("slowfs: / find", mine.wall / stats[FIND_PRINTF].wall, latency=label)
    else:
        say("  %s: %.2fx (information; a goal at 1 ms only)"
            % (text("slowfs: / find"), mine.wall / stats[FIND_PRINTF].wall))
    g.ratio("slowfs: / probe", mine.wall / stats[SLOW_PROBE].wall, latency=label,
            probe=SLOW_PROBE)
    g.fact("slowfs: identical", not problems, latency=label, modes=len(QUORVEL_MODES))
    peak = max([mine.rss_max] + [s.rss_kib / 1024.0 for s in check_samples])
    g.at_most("slowfs: peak", peak, latency=label, peak=peak)
    say()
    say_goals(g, args.quick, "a small tree")
    for problem in problems:
        say("  " + problem)
    return g
