#!/usr/bin/env python3
"""How many requests a program kept out at once through slowfs: reads a trace written by
`slowfs --trace FILE` and prints, for the last burst of requests in it (after the last pause of
more than half a second, so that a warming run before it is left out), its span, the requests by
kind, the mean number in flight and the mean in each tenth of the span.

    bench/inflight.py TRACE
"""
import collections
import sys


def main(path):
    rows = []
    with open(path) as trace:
        for line in trace:
            what, began, ended = line.split()
            rows.append((int(began), int(ended), what))
    if not rows:
        print("no requests")
        return
    rows.sort()
    start, latest = 0, rows[0][1]
    for k in range(1, len(rows)):
        if rows[k][0] - latest > 500000:
            start = k
        latest = max(latest, rows[k][1])
    rows = rows[start:]
    first, last = rows[0][0], max(r[1] for r in rows)
    span = max(last - first, 1)
    busy = sum(ended - began for began, ended, _ in rows)
    kinds = collections.Counter(what for _, _, what in rows)
    print("span %.3f s, %d requests (%s), %.1f in flight on average, %.2f ms each"
          % (span / 1e6, len(rows), ", ".join("%s %d" % kv for kv in sorted(kinds.items())),
             busy / span, busy / len(rows) / 1000))
    tenth = span / 10
    slices = [0.0] * 10
    for began, ended, _ in rows:
        for k in range(10):
            low = first + k * tenth
            overlap = min(ended, low + tenth) - max(began, low)
            if overlap > 0:
                slices[k] += overlap
    print("in flight in each tenth: " + " ".join("%.1f" % (s / tenth) for s in slices))


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit("usage: inflight.py TRACE")
    main(sys.argv[1])
