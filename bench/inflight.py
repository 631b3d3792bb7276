#!/usr/bin/env python3
"""How many requests a program kept out at once through slowfs: reads a trace written by
`slowfs --trace FILE` and prints, for the last burst of requests in it (after the last pause of
more than half a second, so that a warming run before it is left out), its span, the requests by
kind, the mean number in flight and the mean in each tenth of the span; where the trace names
the thread that asked, also the threads that asked most, with the share of the span each spent
waiting for an answer (a thread near 100% waited one request at a time all along).

    bench/inflight.py TRACE
"""
import collections
import sys


def main(path):
    rows = []
    with open(path) as trace:
        for line in trace:
            what, began, ended, *thread = line.split()
            rows.append((int(began), int(ended), what, thread[0] if thread else None))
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
    busy = sum(ended - began for began, ended, _, _ in rows)
    kinds = collections.Counter(what for _, _, what, _ in rows)
    print("span %.3f s, %d requests (%s), %.1f in flight on average, %.2f ms each"
          % (span / 1e6, len(rows), ", ".join("%s %d" % kv for kv in sorted(kinds.items())),
             busy / span, busy / len(rows) / 1000))
    tenth = span / 10
    slices = [0.0] * 10
    for began, ended, _, _ in rows:
        for k in range(10):
            low = first + k * tenth
            overlap = min(ended, low + tenth) - max(began, low)
            if overlap > 0:
                slices[k] += overlap
    print("in flight in each tenth: " + " ".join("%.1f" % (s / tenth) for s in slices))
    threads = collections.defaultdict(list)
    for began, ended, what, thread in rows:
        if thread is not None:
            threads[thread].append((began, ended, what))
    for thread, asked in sorted(threads.items(), key=lambda kv: -len(kv[1]))[:3]:
        kinds = collections.Counter(what for _, _, what in asked)
        print("thread %s: %d requests (%s), waiting %.0f%% of the span"
              % (thread, len(asked), ", ".join("%s %d" % kv for kv in sorted(kinds.items())),
                 100.0 * sum(ended - began for began, ended, _ in asked) / span))


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit("usage: inflight.py TRACE")
    main(sys.argv[1])
