#!/bin/bash
# Plays N scripted daily runs in the Node build and in the desktop build, verifies every Node record with
# the desktop verifier, and compares the two builds' records byte for byte. Prints the table.
#   scripts/daily-agreement.sh DESKTOP_TOPBINS NODE_RUNNER_JS [N] [JOBS]
# Each run has its own seed, one of fourteen dates, a tap on START and ten kicks at random points of the
# goal mouth (then spare kicks, in case one never launched), at random lengths and moments.
set -euo pipefail
desktop=$1; node_js=$2; n=${3:-1000}; jobs=${4:-3}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 - "$work" "$n" <<'PY'
import json, random, sys
work, n = sys.argv[1], int(sys.argv[2])
with open(work + "/runs.txt", "w") as out:
    for i in range(n):
        rnd = random.Random(1000 + i)
        lines = [{"t": round(rnd.uniform(0.3, 1.5), 3), "click": "DailyStartButton"}]
        t = lines[0]["t"] + rnd.uniform(1.0, 2.0)
        for k in range(10):
            aim = [round(rnd.uniform(-3.4, 3.4), 2), round(rnd.uniform(0.2, 2.4), 2), 0]
            lines.append({"t": round(t, 3), "kick": {"aim": aim, "up": rnd.randint(220, 380)}})
            t += rnd.uniform(7.5, 9.0)
        for k in range(8):
            lines.append({"t": round(t, 3), "kick": {"aim": [round(rnd.uniform(-2, 2), 2), 0.5, 0], "up": 260}})
            t += 8
        open("%s/s%04d.jsonl" % (work, i), "w").write("\n".join(json.dumps(l) for l in lines) + "\n")
        out.write("%04d 2027-01-%02d %d %.1f\n" % (i, 1 + i % 14, 1 + i, t + 6))
PY
play() {  # play WHO I DATE SEED UNTIL
    local who=$1 i=$2 date=$3 seed=$4 until=$5 cmd
    if [ "$who" = node ]; then cmd=(node --no-experimental-fetch "$node_js"); else cmd=("$desktop"); fi
    "${cmd[@]}" --headless --scene Daily --date "$date" --seed "$seed" --script "$work/s$i.jsonl" --until "$until" \
        --data-dir "$work/d_${who}_$i" --run-record "$work/r_${who}_$i.json" >/dev/null 2>&1 || true
    rm -rf "$work/d_${who}_$i"
    if [ "$who" = node ]; then
        if [ -f "$work/r_node_$i.json" ]; then
            "$desktop" verify "$work/r_node_$i.json" >"$work/v_$i.txt" 2>/dev/null || true
        else
            echo "no record" >"$work/v_$i.txt"
        fi
    fi
}
export -f play
export work desktop node_js
xargs -P "$jobs" -L 1 bash -c 'play node "$@"; play desktop "$@"' _ <"$work/runs.txt"
total=0 accepted=0 refused=0 norecord=0 same=0
while read -r i _; do
    total=$((total + 1))
    v=$(cat "$work/v_$i.txt")
    case "$v" in
        score*) accepted=$((accepted + 1)) ;;
        "no record") norecord=$((norecord + 1)) ;;
        *) refused=$((refused + 1)); echo "run $i: $v" ;;
    esac
    if cmp -s "$work/r_node_$i.json" "$work/r_desktop_$i.json"; then same=$((same + 1)); fi
done <"$work/runs.txt"
printf '%-44s %6s\n' "daily runs played in the Node build" "$total" \
    "verified by the desktop verifier (same score)" "$accepted" \
    "refused by the desktop verifier" "$refused" \
    "ended without a record" "$norecord" \
    "records byte-identical to the desktop's" "$same"
