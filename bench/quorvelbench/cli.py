"""The options of bench/run, and which mode they run."""

import argparse
import os
import signal
import sys
import time
from pathlib import Path

from . import catalog, catalog_page, latency, page, sums, warm, windows
from .build import install_missing
from .common import say
from .references import COLD_REFERENCE_COMMIT, REFERENCE_COMMIT


def parse(usage, argv=None):
    parser = argparse.ArgumentParser(description=usage,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--quick", action="store_true", help="small trees, one round")
    parser.add_argument("--strict", action="store_true", help="exit 1 when a goal fails")
    parser.add_argument("--rounds", type=int, help="timed rounds (default 7, quick 1)")
    parser.add_argument("--bench-dir", default=os.environ.get("BENCH_DIR", "/tmp/quorvel-bench"))
    parser.add_argument("--ref", default=os.environ.get("QUORVEL_REF", REFERENCE_COMMIT),
                        help="reference commit for the identity check")
    parser.add_argument("--no-reference", action="store_true", help="skip the reference build")
    parser.add_argument("--quorvel", help="use this binary instead of building the release preset")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--tz", default=os.environ.get("BENCH_TZ", ""),
                        help="time zone of the timed commands (default: TZ as it is, usually "
                             "unset, so the machine's zone)")
    parser.add_argument("--check-tz", default=os.environ.get("BENCH_CHECK_TZ", "Europe/Berlin"),
                        help="a further time zone for the identity check (empty: none)")
    parser.add_argument("--cold-rounds", type=int, help="cold rounds (default 5, quick 1)")
    parser.add_argument("--no-cold", action="store_true", help="skip the cold rounds")
    parser.add_argument("--cold-only", action="store_true",
                        help="check the listings, then only the cold rounds and their goals")
    parser.add_argument("--cold-ref", default=os.environ.get("QUORVEL_COLD_REF",
                                                             COLD_REFERENCE_COMMIT),
                        help="the build the cold goals compare with")
    parser.add_argument("--windows", action="store_true",
                        help="time quorvelc.exe under Wine on the bushy tree (information only)")
    parser.add_argument("--latency",
                        help="list the bushy tree through slowfs, a file system that answers "
                             "every request after this time (1ms, 0.2ms)")
    parser.add_argument("--cache",
                        help="with --latency: how long slowfs lets the kernel keep attributes "
                             "and entries (1s, slowfs's default; 0: nothing, as a share mounted "
                             "with actimeo=0 or noac)")
    parser.add_argument("--catalog", action="store_true",
                        help="only the catalogue's goals")
    parser.add_argument("--sums-only", action="store_true",
                        help="only the goals of comparing and of checksums")
    parser.add_argument("--page", action="store_true",
                        help="only the HTML page of the bushy tree in headless Chromium")
    parser.add_argument("--catalog-page", action="store_true",
                        help="only the page of every volume of a catalogue of 1,000,000 entries "
                             "in headless Chromium")
    parser.add_argument("--windows-timing", help=argparse.SUPPRESS)
    args = parser.parse_args(argv)
    if args.cache is not None and not args.latency:
        parser.error("--cache goes with --latency")
    return args


def mode(args):
    """The mode the options name, and whether a blank line comes before its last line."""
    if args.windows and args.latency:
        return windows.run_windows_latency, True
    if args.windows:
        return windows.run_windows, True
    if args.latency:
        return latency.run_latency, True
    if args.catalog:
        return catalog.run_catalog, False
    if args.page:
        return page.run_page, False
    if args.catalog_page:
        return catalog_page.run_catalog_page, False
    if args.sums_only:
        return sums.run_sums_only, True
    return warm.run_warm, True


def main(usage):
    args = parse(usage)
    if args.windows_timing:
        windows.windows_timing(args.windows_timing)
        return
    # Ended by a signal, the benchmark still unmounts what it mounted and waits for its children.
    for number in (signal.SIGTERM, signal.SIGHUP):
        signal.signal(number, lambda signum, frame: sys.exit(128 + signum))
    started = time.time()
    work = Path(args.bench_dir).resolve()
    (work / "logs").mkdir(parents=True, exist_ok=True)
    install_missing([args.tz, args.check_tz])
    run, blank_line = mode(args)
    goals = run(args, work)
    if blank_line:
        say()
    say("done in %.0f s" % (time.time() - started))
    if args.strict and goals is not None and goals.failed():
        sys.exit(1)
