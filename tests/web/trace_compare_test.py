#!/usr/bin/env python3
"""The trace comparison on a real trace: the desktop build's level 1 with a goal, compared with a
second run of the same seed and script, and with copies changed the ways another build could part.

  trace_compare_test.py --topbins BIN
"""
import argparse
import copy
import json
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import compare_traces  # noqa: E402

# Level 1 started directly with the first run behind it: the menus' way there is left out, since the
# publisher's answers and the clock-timed reminders on it come when the outside world says.
SCRIPT = [{"t": 4.5, "swipe": {"from": [270, 220], "to": [275, 560], "frames": 8}}]
PREFS = ["settingDone0001=11111", "Level1Locked=0", "PolicyAccepted=1"]


def desktop_trace(binary, tmp, name):
    script = os.path.join(tmp, "script.jsonl")
    with open(script, "w") as f:
        f.write("".join(json.dumps(e) + "\n" for e in SCRIPT))
    out = subprocess.run([binary, "--headless", "--data-dir", os.path.join(tmp, name), "--seed", "7", "--script", script,
                          "--trace", "-", "--until", "9", "--size", "540x960",
                          "--scene", "KickScene"] + [a for p in PREFS for a in ("--pref", p)], capture_output=True, text=True, timeout=120)
    assert out.returncode == 0, out.stderr[-2000:]
    return [json.loads(line) for line in out.stdout.splitlines() if line.startswith("{")]


def first_index(trace, kind):
    return next(i for i, e in enumerate(trace) if e.get("event") == kind)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--topbins", required=True)
    args = ap.parse_args()
    with tempfile.TemporaryDirectory(prefix="topbins-trace-compare-") as tmp:
        a = desktop_trace(args.topbins, tmp, "one")
        b = desktop_trace(args.topbins, tmp, "two")
    shot = first_index(a, "shoot")
    assert a[shot + 1:] and any(e.get("event") == "finish" for e in a[shot:]), "the fixture has no finished shot"

    # The same seed and script: the same events; only the last line's wall-clock time differs.
    same = compare_traces.compare(a, b)
    assert same["agree"], compare_traces.report(same)
    assert set(same["largest"]) <= {("end", "wall_time")} or not same["largest"], same["largest"]

    def changed(edit):
        c = copy.deepcopy(a)
        edit(c)
        return c

    def nudge(by):
        def edit(c):
            c[shot]["vel"][1] += by
        return edit

    cases = [
        # (what, changed copy, agree?, text the report must hold)
        ("round-off in the launch", changed(nudge(1e-6)), True, "largest difference of shoot.vel.1: 1e-06"),
        ("a launch off by a centimetre a second", changed(nudge(0.01)), False, "shoot, frame"),
        ("an event missing", changed(lambda c: c.pop(shot)), False, "event %d:" % shot),
        ("a shot one frame late", changed(lambda c: c[shot].update(frame=c[shot]["frame"] + 1)), False,
         "event %d: shoot at frame" % shot),
        ("a goal judged a miss", changed(lambda c: [e.update(goal=False) for e in c if e.get("event") == "finish"]), False,
         "goal True against False"),
        ("a trace cut short", a[:-3], False, "only one trace has it"),
    ]
    failures = []
    for what, other, agree, text in cases:
        r = compare_traces.compare(a, other)
        rep = compare_traces.report(r)
        if r["agree"] != agree or text not in rep:
            failures.append("%s: expected agree=%s and %r in:\n%s" % (what, agree, text, rep))
    if failures:
        print("\n\n".join(failures))
        return 1
    print("%d events; %d cases as expected" % (len(a), len(cases)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
