#!/usr/bin/env python3
"""Plays the bot's level runs in the headless runner built for Node and in the desktop build, and counts
the runs whose traces are not equal byte for byte.

  scripts/web-agreement.py BUILD_DIR NODE_RUNNER [--seeds N] [--first S] [--jobs J]

Each seed is one bot run of every game level (`--autoplay --levels --runs 1 --trace`): six level runs,
from the first kick to completion or failure. Prints a line per disagreeing seed (the first line where the
traces part) and the table: seeds, level runs, shots, judged shots, and how many runs disagree.
Exit 1 when any run disagrees.
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor


def play(cmd, seed, folder):
    out = subprocess.run(cmd + ["--headless", "--autoplay", "--levels", "--runs", "1", "--seed", str(seed),
                                "--data-dir", folder, "--trace", "-"],
                         capture_output=True, text=True, timeout=600)
    if out.returncode != 0:
        raise RuntimeError("seed %d: exit %d: %s" % (seed, out.returncode, out.stderr[-500:]))
    return [line for line in out.stdout.splitlines() if line.startswith("{")]


def runs_of(trace):
    """The trace cut at each scene start: one level run each."""
    runs, cur, started = [], [], False
    for line in trace:
        if '"event":"scene"' in line:
            if started:
                runs.append(cur)
                cur = []
            started = True
        cur.append(line)
    if cur:
        runs.append(cur)
    return runs


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("build")
    ap.add_argument("node_runner")
    ap.add_argument("--seeds", type=int, default=1000)
    ap.add_argument("--first", type=int, default=1)
    ap.add_argument("--jobs", type=int, default=max(1, (os.cpu_count() or 2) // 2))
    args = ap.parse_args()
    node = shutil.which("node") or shutil.which("nodejs")
    desk_cmd = [os.path.join(args.build, "topbins")]
    node_cmd = [node, "--no-experimental-fetch", args.node_runner]
    totals = {"runs": 0, "shots": 0, "judged": 0, "disagree": 0}
    with tempfile.TemporaryDirectory(prefix="topbins-agree-") as tmp:
        def one(seed):
            a = play(desk_cmd, seed, os.path.join(tmp, "d%d" % seed))
            b = play(node_cmd, seed, os.path.join(tmp, "n%d" % seed))
            ra, rb = runs_of(a), runs_of(b)
            bad = []
            for i in range(max(len(ra), len(rb))):
                x = ra[i] if i < len(ra) else []
                y = rb[i] if i < len(rb) else []
                if x != y:
                    at = next((k for k, (p, q) in enumerate(zip(x, y)) if p != q), min(len(x), len(y)))
                    bad.append("seed %d, run %d, line %d: %s | %s" % (seed, i + 1, at, x[at] if at < len(x) else "-",
                                                                    y[at] if at < len(y) else "-"))
            shots = sum(1 for line in a if '"event":"shoot"' in line)
            judged = sum(1 for line in a if '"event":"finish"' in line)
            return len(ra), shots, judged, bad

        with ThreadPoolExecutor(args.jobs) as pool:
            for n, (runs, shots, judged, bad) in enumerate(pool.map(one, range(args.first, args.first + args.seeds))):
                totals["runs"] += runs
                totals["shots"] += shots
                totals["judged"] += judged
                totals["disagree"] += len(bad)
                for line in bad:
                    print(line)
                if (n + 1) % 100 == 0:
                    print("... %d seeds" % (n + 1), file=sys.stderr)
    print("seeds %d, level runs %d, shots %d, judged %d: %d runs disagree" % (
        args.seeds, totals["runs"], totals["shots"], totals["judged"], totals["disagree"]))
    return 1 if totals["disagree"] else 0


if __name__ == "__main__":
    sys.exit(main())
