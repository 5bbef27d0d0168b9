#!/usr/bin/env python3
"""Compares two traces of the same seed and script event by event (the desktop build's and another
build's, such as the headless runner under Node), and says where floating point parts them.

  compare_traces.py A.jsonl B.jsonl [--abs 1e-4] [--rel 1e-5]

Events must come in the same order with the same kind, frame and fields; numbers may differ by the
tolerance (|a-b| <= abs + rel*|a|). The report names, per event kind and field, the largest difference
seen, and the first event where the traces part. `wall_time` of the last line is the run's own clock
and is never compared, nor are `http_done` lines (an answer comes when the network
delivers it). Exit 0 when the traces agree within the tolerance, 1 otherwise.
"""
import argparse
import json
import sys

IGNORED = {("end", "wall_time")}
# An answer's arrival depends on the network's timing, not on the seed: left out of both traces.
OUTSIDE = {"http_done"}


def load(path):
    with open(path) as f:
        return [json.loads(line) for line in f if line.strip().startswith("{")]


def _walk(a, b, path, out):
    """Yields (field path, a, b) for every leaf; a type or shape mismatch is a leaf of its own."""
    if isinstance(a, dict) and isinstance(b, dict):
        for k in sorted(set(a) | set(b)):
            _walk(a.get(k), b.get(k), path + (k,), out)
    elif isinstance(a, list) and isinstance(b, list) and len(a) == len(b):
        for i, (x, y) in enumerate(zip(a, b)):
            _walk(x, y, path + (str(i),), out)
    else:
        out.append((".".join(path), a, b))


def number(v):
    return isinstance(v, (int, float)) and not isinstance(v, bool)


def compare(a, b, abs_tol=1e-4, rel_tol=1e-5, skip=OUTSIDE):
    """{'agree': bool, 'events': n, 'first': description or None, 'largest': {(kind, field): diff}}."""
    a = [e for e in a if e.get("event") not in skip]
    b = [e for e in b if e.get("event") not in skip]
    largest, first = {}, None
    for i in range(max(len(a), len(b))):
        if i >= len(a) or i >= len(b):
            first = first or "event %d: only one trace has it: %s" % (i, json.dumps(a[i] if i < len(a) else b[i]))
            break
        ea, eb = a[i], b[i]
        kind = ea.get("event")
        if kind != eb.get("event") or ea.get("frame") != eb.get("frame"):
            first = first or "event %d: %s at frame %s against %s at frame %s" % (
                i, kind, ea.get("frame"), eb.get("event"), eb.get("frame"))
            break
        leaves = []
        _walk(ea, eb, (), leaves)
        for field, x, y in leaves:
            if (kind, field) in IGNORED or x == y:
                continue
            if number(x) and number(y):
                d = abs(x - y)
                key = (kind, field)
                largest[key] = max(largest.get(key, 0.0), d)
                if d > abs_tol + rel_tol * abs(x) and not first:
                    first = "event %d (%s, frame %s): %s %r against %r, off by %g" % (i, kind, ea.get("frame"), field, x, y, d)
            elif not first:
                first = "event %d (%s, frame %s): %s %r against %r" % (i, kind, ea.get("frame"), field, x, y)
    return {"agree": first is None, "events": min(len(a), len(b)), "first": first, "largest": largest}


def report(result):
    lines = ["%d events compared: %s" % (result["events"], "they agree" if result["agree"] else "they part")]
    if result["first"]:
        lines.append("first difference: " + result["first"])
    for (kind, field), d in sorted(result["largest"].items(), key=lambda kv: -kv[1]):
        lines.append("  largest difference of %s.%s: %g" % (kind, field, d))
    return "\n".join(lines)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("a")
    ap.add_argument("b")
    ap.add_argument("--abs", type=float, default=1e-4)
    ap.add_argument("--rel", type=float, default=1e-5)
    args = ap.parse_args()
    result = compare(load(args.a), load(args.b), args.abs, args.rel)
    print(report(result))
    return 0 if result["agree"] else 1


if __name__ == "__main__":
    sys.exit(main())
