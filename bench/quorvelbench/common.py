"""Printing, stopping, the logs of build steps, and where the repository is."""

import hashlib
import os
import subprocess
import sys
from pathlib import Path

REPO = Path(__file__).resolve().parent.parent.parent
BENCH_SRC = REPO / "bench"
# The command itself, which runs again inside a Wine session to time the Windows build.
RUN = BENCH_SRC / "run"


def say(text=""):
    print(text, flush=True)


def fail(text):
    say("bench: " + text)
    sys.exit(2)


def run_logged(argv, log, cwd=None):
    """Runs a build step with its output in the log; stops the benchmark when it fails."""
    with open(log, "ab") as out:
        out.write(("\n$ " + " ".join(argv) + "\n").encode())
        out.flush()
        status = subprocess.call(argv, cwd=cwd, stdout=out, stderr=subprocess.STDOUT)
    if status != 0:
        tail = Path(log).read_bytes()[-3000:].decode(errors="replace")
        fail("%s failed (exit %d); end of %s:\n%s" % (" ".join(argv), status, log, tail))


def file_hash(*parts):
    digest = hashlib.sha256()
    for part in parts:
        digest.update(part if isinstance(part, bytes) else str(part).encode())
        digest.update(b"\0")
    return digest.hexdigest()[:16]


def say_load(load_at_start):
    """The load average at the start and now, with a warning when other work was running."""
    load = (load_at_start, os.getloadavg()[0])
    say("load average %.2f at the start, %.2f at the end%s"
        % (load + ("; other work on the machine makes the times noisy"
                   if max(load) > 0.5 * os.cpu_count() else "",)))


def say_goals(goals, quick, what="small trees"):
    say("goals" + (" (quick mode: %s, the ratios mean little)" % what if quick else ""))
    goals.print()
