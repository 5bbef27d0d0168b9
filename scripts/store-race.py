#!/usr/bin/env python3
"""Races on one data folder, as players and their machines make them: a game killed with kill -9 at a random
moment, a second copy started on the folder while the first plays, the reminders' listing run during play.

    scripts/store-race.py BUILD_DIR [--rounds N] [--seed S]

After every round: nothing was moved aside (the store is never damaged here), the second copy was refused
(exit 1) whenever the first was still running and had saved, the listing read the store (exit 0), and the store holds at
least the balance of the last save the killed game's trace acknowledged. Prints the figures; exits 1 on
the first thing lost or moved."""
import argparse
import json
import os
import random
import sqlite3
import subprocess
import sys
import tempfile
import time


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("build")
    ap.add_argument("--rounds", type=int, default=100)
    ap.add_argument("--seed", type=int, default=1)
    a = ap.parse_args()
    game = os.path.join(a.build, "topbins")
    rnd = random.Random(a.seed)
    work = tempfile.mkdtemp(prefix="topbins-race-")
    data = os.path.join(work, "data")
    script = os.path.join(work, "goals.jsonl")
    aims = ["[-2.5,1.5,0]", "[2.5,1.5,0]", "[-2.8,0.4,0]", "[2.8,0.4,0]"]
    with open(script, "w") as f:
        for i in range(300):
            f.write('{"t":%d,"kick":{"aim":%s,"up":200}}\n' % (4 + i * 3, aims[i % 4]))
    starts = refused = listed = kills = saves = 0
    best = 0
    for r in range(a.rounds):
        first = subprocess.Popen([game, "--headless", "--scene", "KickScene", "--script", script, "--until", "900",
                                  "--trace", "-", "--data-dir", data], stdout=subprocess.PIPE, text=True)
        starts += 1
        acknowledged, pending = None, None
        want = rnd.randint(0, 3)  # saves to wait for before the others come (0: at once)
        got = 0
        while got < want:
            line = first.stdout.readline()
            if not line:
                break
            j = json.loads(line)
            if j["event"] == "store" and j.get("key") == "TotalEarning":
                pending = j["value"]
            elif j["event"] == "save" and pending is not None:
                acknowledged, got = pending, got + 1
        saves += got
        time.sleep(rnd.uniform(0, 0.05))
        second = subprocess.run([game, "--headless", "--scene", "MainMenu", "--until", "0.2", "--data-dir", data],
                                capture_output=True, text=True)
        starts += 1
        alive = first.poll() is None
        listing = subprocess.run([game, "notifications", "--data-dir", data], capture_output=True, text=True)
        time.sleep(rnd.uniform(0, 0.3))
        first.kill()
        first.wait()
        first.stdout.close()
        kills += 1
        moved = [n for n in os.listdir(data) if ".broken-" in n]
        if moved:
            sys.exit(f"round {r}: moved aside: {moved}")
        # Once the first has saved it surely holds the folder; started together, either may be the one refused.
        if alive and got > 0 and second.returncode != 1:
            sys.exit(f"round {r}: the second copy was not refused (exit {second.returncode}): {second.stderr}")
        refused += second.returncode == 1
        if listing.returncode != 0:
            sys.exit(f"round {r}: the listing failed (exit {listing.returncode}): {listing.stderr}")
        listed += 1
        db = sqlite3.connect(os.path.join(data, "prefs.db"))
        row = db.execute("SELECT int_value FROM prefs WHERE key = 'TotalEarning'").fetchone()
        db.close()
        stored = row[0] if row else 0
        if acknowledged is not None and stored < acknowledged:
            sys.exit(f"round {r}: the store holds {stored} coins, the trace acknowledged {acknowledged}")
        if stored < best:
            sys.exit(f"round {r}: the balance went down from {best} to {stored}")
        best = stored
    print(f"{a.rounds} rounds: {starts} starts, {kills} kill -9, {refused} second copies refused, {listed} listings, "
          f"{saves} acknowledged saves waited for, final balance {best}; nothing moved aside, nothing lost")


if __name__ == "__main__":
    main()
