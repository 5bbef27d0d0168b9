#!/usr/bin/env python3
"""The headless runner built for Node (topbins-node.js) against the desktop build: the same levels, seed
and script, traces compared event by event.

  node_trace_test.py --topbins BIN --node-runner topbins-node.js

Both builds compute the same floating point to the bit (no contraction, the game's own elementary
functions), so the whole traces must be equal, every field exactly, to the end: the levels' scripted
runs, and the bot's shots at every keeper level with its trace. The report says where they part if they
do, and by how many frames the ball's contacts moved.
Exit 77 (skipped) when --node-runner is empty: the web build was not made.
"""
import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import compare_traces  # noqa: E402

PLAY_EVENTS = {"shoot", "finish", "turn", "keeper_dive", "keeper_level", "store", "save", "scene", "wall"}
LEVELS = (1, 3, 5)  # keeper only; hurdles; the wall


def script():
    """Six swipes from the ball toward different parts of the goal, each bent once in flight."""
    lines, t = [], 4.5
    for to in ((275, 560), (330, 600), (200, 640), (300, 700), (240, 520), (350, 560)):
        lines.append({"t": t, "swipe": {"from": [270, 220], "to": list(to), "frames": 6}})
        lines.append({"t": t + 0.3, "pointer": "down", "x": to[0], "y": to[1]})
        lines.append({"t": t + 0.4, "pointer": "move", "x": to[0] + 40, "y": to[1] + 10})
        lines.append({"t": t + 0.5, "pointer": "up", "x": to[0] + 40, "y": to[1] + 10})
        t += 4.5
    return lines


def run(cmd, tmp, name, level, script_path):
    args = ["--headless", "--data-dir", os.path.join(tmp, name), "--seed", "11", "--scene", "KickScene",
            "--script", script_path, "--trace", "-", "--until", "32", "--size", "540x960",
            "--pref", "settingDone0001=11111", "--pref", "PolicyAccepted=1", "--pref", "CurrentLevel=%d" % level,
            "--pref", "Level%dLocked=0" % level]
    out = subprocess.run(cmd + args, capture_output=True, text=True, timeout=300)
    assert out.returncode == 0, "%s: exit %d\n%s" % (name, out.returncode, out.stderr[-2000:])
    trace = [json.loads(line) for line in out.stdout.splitlines() if line.startswith("{")]
    assert trace and trace[-1].get("event") == "end", "%s: no end line" % name
    return trace


def contact_offsets(a, b):
    """Each desktop ball contact against the nearest node contact of the same tag: the counts, how many
    lie at another frame, and the largest offset in frames."""
    cb = {}
    for e in b:
        if e.get("event") == "contact":
            cb.setdefault(e.get("tag"), []).append(e["frame"])
    ca = [(e.get("tag"), e["frame"]) for e in a if e.get("event") == "contact"]
    offs = [min((f2 - f for f2 in cb.get(tag, [])), key=abs, default=None) for tag, f in ca]
    unmatched = sum(1 for d in offs if d is None)
    offs = [d for d in offs if d is not None]
    return (len(ca), sum(len(v) for v in cb.values()), sum(1 for d in offs if d),
            max(offs, key=abs) if offs else 0, unmatched)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--topbins", required=True)
    ap.add_argument("--node-runner", default="")
    args = ap.parse_args()
    if not args.node_runner:
        print("SKIPPED: the Node runner was not built (scripts/build-web.sh makes BUILD/node/topbins-node.js)")
        return 77
    node = shutil.which("node") or shutil.which("nodejs")
    assert node, "no node on PATH (Debian package: nodejs)"
    failures = []
    with tempfile.TemporaryDirectory(prefix="topbins-node-trace-") as tmp:
        path = os.path.join(tmp, "script.jsonl")
        with open(path, "w") as f:
            f.write("".join(json.dumps(e) + "\n" for e in script()))
        for level in LEVELS:
            desk = run([args.topbins], tmp, "desktop-%d" % level, level, path)
            web = run([node, "--no-experimental-fetch", args.node_runner], tmp, "node-%d" % level, level, path)
            whole = compare_traces.compare(desk, web, 0.0, 0.0)
            play = compare_traces.compare([e for e in desk if e.get("event") in PLAY_EVENTS],
                                          [e for e in web if e.get("event") in PLAY_EVENTS])
            shots = sum(1 for e in desk if e.get("event") == "shoot")
            goals = sum(1 for e in desk if e.get("event") == "finish" and e.get("goal"))
            n_a, n_b, moved, worst, unmatched = contact_offsets(desk, web)
            print("level %d: %d events, %d shots, %d goals" % (level, len(desk), shots, goals))
            print("  whole trace: " + compare_traces.report(whole).replace("\n", "\n  "))
            print("  play events: " + compare_traces.report(play).replace("\n", "\n  "))
            print("  ball contacts: %d desktop, %d node; %d at another frame than the nearest of its kind, "
                  "the largest offset %+d frames; %d with none of its kind" % (n_a, n_b, moved, worst, unmatched))
            if shots < 6:
                failures.append("level %d: only %d shots were taken" % (level, shots))
            if not whole["agree"]:
                failures.append("level %d: the traces part: %s" % (level, whole["first"]))
            if moved or unmatched or n_a != n_b:
                failures.append("level %d: %d ball contacts moved, %d unmatched" % (level, moved, unmatched))
        # The bot: its aim, spread and bends drawn from its own generator, every keeper level.
        bot = ["--headless", "--autoplay", "--seed", "5", "--shots", "4", "--trace", "-"]
        outs = []
        for name, cmd in (("desktop", [args.topbins]), ("node", [node, "--no-experimental-fetch", args.node_runner])):
            out = subprocess.run(cmd + bot + ["--data-dir", os.path.join(tmp, "bot-" + name)],
                                 capture_output=True, text=True, timeout=300)
            assert out.returncode == 0, "bot %s: exit %d\n%s" % (name, out.returncode, out.stderr[-2000:])
            outs.append([line for line in out.stdout.splitlines() if line.startswith("{")])
        desk, web = outs
        shots = sum(1 for line in desk if '"event":"shoot"' in line)
        same = next((i for i, (a, b) in enumerate(zip(desk, web)) if a != b), None)
        print("bot: %d trace lines, %d shots; %s" % (len(desk), shots,
              "equal" if same is None and len(desk) == len(web) else "they part at line %s" % same))
        if shots < 40:
            failures.append("bot: only %d shots were taken" % shots)
        if same is not None or len(desk) != len(web):
            failures.append("bot: the traces part at line %s: %s / %s" % (
                same, desk[same] if same is not None else len(desk), web[same] if same is not None else len(web)))
    if failures:
        print("\n".join(failures))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
