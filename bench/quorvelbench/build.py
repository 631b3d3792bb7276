"""What the benchmark needs built or installed: quorvel, the reference builds, its own tools."""

import os
import shutil
import subprocess
from pathlib import Path

from .common import BENCH_SRC, REPO, fail, file_hash, run_logged, say

APT_PACKAGES = {"tree": "tree", "find": "findutils", "git": "git", "cmake": "cmake",
                "ninja": "ninja-build", "g++": "g++"}
# What the Windows build needs to make SQLite from Debian's source package (see test.sh).
SQLITE_SOURCE_PACKAGES = ["libsqlite3-0", "dpkg-dev", "xz-utils", "tcl", "gcc", "make"]
WINDOWS_PACKAGES = ["mingw-w64", *SQLITE_SOURCE_PACKAGES, "wine", "wine64", "xvfb", "xauth"]
SLOWFS_PACKAGES = ["fuse3", "libfuse3-dev", "pkg-config"]
# The benchmark's own programs and what they are linked with.
TOOL_LIBRARIES = {"floor": [], "measure": [], "probe": ["-pthread"], "slowfs": ["FUSE3"]}


def install_missing(zones):
    missing = sorted({pkg for cmd, pkg in APT_PACKAGES.items() if not shutil.which(cmd)})
    if any(zone and not Path("/usr/share/zoneinfo", zone).exists() for zone in zones):
        missing.append("tzdata")
    if not missing:
        return
    if os.geteuid() != 0:
        fail("missing packages %s; run as root to install them" % " ".join(missing))
    say("installing " + " ".join(missing))
    apt_install(missing)


def apt_install(packages):
    env = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
    for argv in (["apt-get", "update"], ["apt-get", "install", "-y", *packages]):
        if subprocess.call(argv, env=env, stdout=subprocess.DEVNULL) != 0:
            fail("%s failed" % " ".join(argv))


def install_through_cmake(packages, what):
    """The packages a mode needs beyond the usual, as the tests' steps install theirs."""
    if subprocess.call([str(REPO / "cmake" / "install-missing"), *packages]) != 0:
        fail("could not install %s" % what)


def build_preset(source, log, preset, program):
    run_logged(["cmake", "--preset", preset], log, cwd=source)
    run_logged(["cmake", "--build", "--preset", preset, "-j2"], log, cwd=source)
    binary = source / "build" / preset / "cli" / program
    if not binary.exists():
        fail("the %s build made no %s" % (preset, binary))
    return binary


def build_release(source, log):
    return build_preset(source, log, "release", "quorvel")


def build_windows(source, log):
    return build_preset(source, log, "windows-release", "quorvelc.exe")


def quorvel_under_test(args, work, announce=True):
    """The binary given with --quorvel, or this tree's release build; and what to call it."""
    if args.quorvel:
        return Path(args.quorvel).resolve(), "(given binary)"
    if announce:
        say("building quorvel (release preset)")
    binary = build_release(REPO, work / "logs" / "build.log")
    commit = subprocess.run(["git", "-C", str(REPO), "describe", "--always", "--dirty"],
                            capture_output=True, text=True).stdout.strip()
    return binary, commit


def build_tool(work, name):
    """The floor, the measuring program, the probe and slowfs, compiled with -O2 whenever their
    source changes."""
    source = BENCH_SRC / (name + ".cpp")
    argv = ["g++", "-O2", "-std=c++20", "-Wall", "-Wextra"]
    libraries = []
    for library in TOOL_LIBRARIES[name]:
        if library == "FUSE3":
            flags = subprocess.run(["pkg-config", "--cflags", "--libs", "fuse3"],
                                   capture_output=True, text=True)
            if flags.returncode != 0:
                fail("pkg-config found no fuse3: %s" % flags.stderr.strip())
            libraries += flags.stdout.split()
        else:
            libraries.append(library)
    stamp = file_hash(source.read_bytes(), *argv, *libraries)
    binary = work / "bin" / ("%s-%s" % (name, stamp))
    if not binary.exists():
        binary.parent.mkdir(parents=True, exist_ok=True)
        run_logged([*argv, "-o", str(binary), str(source), *libraries],
                   work / "logs" / "tools.log")
    return binary


def resolve_commit(commit):
    result = subprocess.run(["git", "-C", str(REPO), "rev-parse", "--verify", commit + "^{commit}"],
                            capture_output=True, text=True)
    if result.returncode != 0:
        fail("reference commit %s not found" % commit)
    return result.stdout.strip()


def reference_worktree(work, commit, log):
    """The worktree of a reference commit, made once."""
    tree = work / ("reference-" + commit[:12])
    subprocess.call(["git", "-C", str(REPO), "worktree", "prune"])
    if not (tree / ".git").exists():
        shutil.rmtree(tree, ignore_errors=True)
        run_logged(["git", "-C", str(REPO), "worktree", "add", "--detach", str(tree), commit], log)
    return tree


def build_reference(work, commit):
    """The reference build lives in a worktree of its own and is made once per commit."""
    tree = work / ("reference-" + commit[:12])
    binary = tree / "build" / "release" / "cli" / "quorvel"
    if binary.exists():
        return binary
    say("building the reference %s in %s" % (commit[:12], tree))
    log = work / "logs" / "reference-build.log"
    return build_release(reference_worktree(work, commit, log), log)
