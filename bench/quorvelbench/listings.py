"""Checking listings: against the reference build's, and against what their trees hold."""

import hashlib
import json
from pathlib import Path

from .commands import COMMANDS, EXTRA, EXTRA_NAMES, EXTRA_TREES, HTML, JSON, QUORVEL_MODES, \
    SORTED, TOTALS
from .common import file_hash


def listing_body(path):
    """The listing without its six header lines (the timestamp differs from run to run)."""
    data = Path(path).read_bytes()
    at = 0
    for _ in range(6):
        at = data.find(b"\n", at) + 1
        if at == 0:
            return b""
    return data[at:]


def first_difference(a, b):
    lines_a, lines_b = a.split(b"\n"), b.split(b"\n")
    for k, (x, y) in enumerate(zip(lines_a, lines_b)):
        if x != y:
            return k + 1, x, y
    k = min(len(lines_a), len(lines_b))
    return k + 1, b"".join(lines_a[k:k + 1]), b"".join(lines_b[k:k + 1])


def check_listings(zones, trees, reference, work):
    """Every quorvel mode on every tree, in every time zone of zones (label, runner): the body
    has one line per file and two per directory (spacer and directory line), the deepest file of
    a chain is there, and the body is byte for byte the reference build's. Returns
    {(tree, mode): problems or None}."""
    results = {}
    cache_dir = work / "reference-listings"
    cache_dir.mkdir(parents=True, exist_ok=True)
    for kind, info in trees.items():
        for name, template, _ in COMMANDS:
            if name not in QUORVEL_MODES:
                continue
            problems = []
            for zone, runner in zones:
                problems += ["TZ %s: %s" % (zone, text) for text in
                             check_one(runner, name, template, info, reference, cache_dir, zone)]
            results[(kind, name)] = "; ".join(problems) or None
    return results


def check_one(runner, name, template, info, reference, cache_dir, zone):
    """The problems of one listing, if any."""
    mine = runner.out / "check.txt"
    runner.run(name, template, info["path"], mine)
    body = listing_body(mine) if mine.exists() else b""
    mine.unlink(missing_ok=True)
    problems = []
    lines = body.count(b"\n")
    expected = info["files"] + 2 * info["dirs"]
    if lines != expected:
        problems.append("%d body lines, expected %d" % (lines, expected))
    deepest = info.get("deepest_file")
    if deepest is not None:
        tail = b"\n".join(body.rsplit(b"\n", info["files"] // (info["dirs"] + 1) + 2)[1:])
        if deepest.encode("utf-8", "surrogateescape") not in tail:
            problems.append("the deepest file %r is missing" % deepest)
    if reference:
        problems += compare_with_reference(runner, reference, name, template, info, body,
                                           cache_dir, zone)
    return problems


def reference_body(runner, reference, template, name, info):
    """The body of the reference build's listing of the tree."""
    theirs = runner.out / "reference.txt"
    runner.with_quorvel(reference).run(name, template, info["path"], theirs)
    body = listing_body(theirs) if theirs.exists() else b""
    theirs.unlink(missing_ok=True)
    return body


def compare_with_reference(runner, reference, name, template, info, body, cache_dir, zone):
    key = file_hash(reference.resolve(), info["stamp"], name, zone)
    cached = cache_dir / (key + ".json")
    if cached.exists():
        want = json.loads(cached.read_text())
    else:
        ref_body = reference_body(runner, reference, template, name, info)
        want = {"sha256": hashlib.sha256(ref_body).hexdigest(), "bytes": len(ref_body)}
        if ref_body:
            cached.write_text(json.dumps(want))
    if hashlib.sha256(body).hexdigest() == want["sha256"]:
        return []
    # Run the reference again to show where the two part.
    ref_body = reference_body(runner, reference, template, name, info)
    line, ref_line, my_line = first_difference(ref_body, body)
    return ["differs from the reference at body line %d: reference %r, now %r"
            % (line, ref_line[:120], my_line[:120])]


def size_text(n):
    """The listing's size text: thousands separators, at most three of them."""
    head, groups = str(n), []
    while len(head) > 3 and len(groups) < 3:
        groups.insert(0, head[-3:])
        head = head[:-3]
    return ",".join([head] + groups)


def count_text(n, one, many):
    return "%s %s" % (size_text(n), one if n == 1 else many)


def check_extra(runner, trees):
    """The listings of the options beyond the plain listing on the bushy and the wide tree: the
    JSON document parses and holds every entry, the HTML page has a row for each, the totals line
    counts every directory and file and adds up the sizes the JSON gives, the sorted listing has
    all its lines. Returns {(tree, command): problems or None}."""
    results = {}
    for kind in EXTRA_TREES:
        info = trees[kind]
        entries, dirs, files = info["entries"], info["dirs"], info["files"]
        listings = {}
        for name, template, _ in EXTRA:
            path = runner.out / "check-extra.txt"
            sample = runner.run(name, template, info["path"], path)
            listings[name] = (sample.status, path.read_bytes() if path.exists() else b"")
            path.unlink(missing_ok=True)
        problems = {name: [] for name in EXTRA_NAMES}
        for name, (status, data) in listings.items():
            if status != 0:
                problems[name].append("exit %d" % status)
        total = None
        try:
            document = json.loads(listings[JSON][1])
            found, total, stack = 0, 0, list(document["entries"])
            while stack:
                entry = stack.pop()
                found += 1
                total += entry.get("size", 0) if entry["type"] == "file" else 0
                stack.extend(entry.get("entries", []))
            if found != entries:
                problems[JSON].append("%d entries, expected %d" % (found, entries))
        except (ValueError, KeyError) as error:
            problems[JSON].append("not a listing: %s" % error)
        lines = listings[TOTALS][1].split(b"\r\n")[6:-1]
        if len(lines) != files + 2 * dirs + 1:
            problems[TOTALS].append("%d body lines, expected %d" % (len(lines), files + 2 * dirs + 1))
        if total is not None:
            want = "%s, %s, %s B" % (count_text(dirs, "directory", "directories"),
                                     count_text(files, "file", "files"), size_text(total))
            if lines[-1:] != [want.encode()]:
                problems[TOTALS].append("last line %r, expected %r" % (lines[-1:], want))
        lines = listings[SORTED][1].count(b"\n") - 6
        if lines != files + 2 * dirs:
            problems[SORTED].append("%d body lines, expected %d" % (lines, files + 2 * dirs))
        # A row is a list item of the tree, or the summary of a folder that opens.
        page = listings[HTML][1]
        rows = page.count(b"\n<li") - page.count(b'<li class="o">') + page.count(b"<summary>")
        if rows != entries:
            problems[HTML].append("%d rows, expected %d" % (rows, entries))
        for name in EXTRA_NAMES:
            results[(kind, name)] = "; ".join(problems[name]) or None
    return results
