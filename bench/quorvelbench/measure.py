"""Running a command through the measuring program, and the medians of its runs."""

import os
import shutil
import statistics
from pathlib import Path

from .common import fail, say


class Sample:
    def __init__(self, wall, cpu, rss_kib, status):
        self.wall, self.cpu, self.rss_kib, self.status = wall, cpu, rss_kib, status


class Stats:
    def __init__(self, samples):
        walls = [s.wall for s in samples]
        self.wall = statistics.median(walls)
        self.fastest = min(walls)
        self.cpu = statistics.median(s.cpu for s in samples)
        self.rss = statistics.median(s.rss_kib for s in samples) / 1024.0
        self.rss_max = max(s.rss_kib for s in samples) / 1024.0
        self.status = max((s.status for s in samples), key=abs)


def listing_env(tz=""):
    """The environment of the timed commands: LC_ALL=C, TZ as it is unless a zone is given."""
    env = dict(os.environ, LC_ALL="C")
    env.pop("LANGUAGE", None)
    if tz:
        env["TZ"] = tz
    return env


def spawn_measured(measure, argv, stdout_path, stderr_path, env):
    """Runs argv with its output in stdout_path, through the measuring program (wall time from
    fork to wait4, user+sys and peak RSS from the child's rusage)."""
    result = stdout_path.parent / "measure.txt"
    actions = [
        (os.POSIX_SPAWN_OPEN, 0, "/dev/null", os.O_RDONLY, 0),
        (os.POSIX_SPAWN_OPEN, 1, str(stdout_path), os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644),
        (os.POSIX_SPAWN_OPEN, 2, str(stderr_path), os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644),
    ]
    pid = os.posix_spawn(measure, [measure, str(result)] + argv, env, file_actions=actions)
    _, status = os.waitpid(pid, 0)
    if os.waitstatus_to_exitcode(status) != 0:
        fail("could not measure %s: %s" % (" ".join(argv), stderr_path.read_text(errors="replace")))
    wall, cpu, rss, code = result.read_text().split()
    return Sample(float(wall), float(cpu), int(rss), int(code))


class Runner:
    """Runs the commands' templates with this quorvel, the tools and the environment, and keeps
    the first failure of each command on each directory."""

    def __init__(self, work, quorvel, tools, env):
        self.out = work / "out"
        self.out.mkdir(parents=True, exist_ok=True)
        self.measure = str(tools["measure"])
        self.tools = {"QUORVEL": str(quorvel)}
        for name in ("floor", "probe"):
            if name in tools:
                self.tools[name.upper()] = str(tools[name])
        for name in ("find", "tree", "ls"):
            self.tools[name] = shutil.which(name)
        self.env = env
        self.errors = {}

    def with_quorvel(self, binary):
        other = Runner.__new__(Runner)
        other.__dict__.update(self.__dict__, tools=dict(self.tools, QUORVEL=str(binary)), errors={})
        return other

    def with_env(self, env):
        other = Runner.__new__(Runner)
        other.__dict__.update(self.__dict__, env=env, errors={})
        return other

    def argv(self, template, directory, output):
        argv = [self.tools.get(part, part) if i == 0 else part for i, part in enumerate(template)]
        argv = [directory if part == "DIR" else part for part in argv]
        if template[0] == "QUORVEL":
            argv += ["-o", str(output), "--replace", directory]
        return argv

    def run(self, name, template, directory, output=None):
        """One run; the listing ends up in output (a scratch file unless one is given)."""
        keep = output is not None
        output = Path(output or self.out / "listing.txt")
        stdout = output if template[0] != "QUORVEL" else self.out / "stdout.txt"
        stderr = self.out / "stderr.txt"
        for path in (output, stdout):
            path.unlink(missing_ok=True)
        sample = spawn_measured(self.measure, self.argv(template, directory, output), stdout,
                                stderr, self.env)
        if sample.status != 0 and (name, directory) not in self.errors:
            self.errors[(name, directory)] = "exit %d: %s" % (
                sample.status, stderr.read_bytes()[:300].decode(errors="replace").strip())
        if not keep:
            output.unlink(missing_ok=True)
        return sample

    def run_argv(self, argv, stdout_name):
        """One measured run of argv with its standard output in the output folder."""
        stdout = self.out / stdout_name
        return spawn_measured(self.measure, argv, stdout, self.out / "stderr.txt", self.env)


def print_stats_row(name, s, extra=""):
    """A command's medians: wall, fastest, user+sys, peak RSS; then extra and its exit status."""
    note = "" if s.status == 0 else "  (exit %d)" % s.status
    say("  %-46s %8.3f %8.3f %10.3f %9.1f%s%s" % (name, s.wall, s.fastest, s.cpu, s.rss, extra, note))


STATS_HEADER = "  %-46s %8s %8s %10s %9s" % ("command", "wall s", "fastest", "user+sys s",
                                              "peak MiB")
