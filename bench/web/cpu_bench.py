#!/usr/bin/env python3
"""The web page's frame in the browser's CPU time, on a phone-sized page at pixel ratio 1 and 3.

  cpu_bench.py --web DIR --publisher BIN --content DIR [--catalog FILE] [--short]

A browser paced at 60 Hz shows a frame interval of 16.7 ms whatever a frame costs, so the cost is read
from the CPU time of every process of the browser (/proc/<pid>/stat: user and system time of the
browser, its renderer and its GPU process, where the software renderer draws) over the measured frames,
divided by the number of frames. Each figure is set against an empty WebGL 2 page that clears a
drawing buffer of the same size at the same ratio, measured in the same run, and the match at ratio 3
against the match at ratio 1.
"""
import argparse
import os
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "web"))
import cdp  # noqa: E402
import game_ui  # noqa: E402
from browser_test import Player  # noqa: E402
from publisher_service import PublisherService  # noqa: E402
from web_bench import PROBE  # noqa: E402

WIDTH, HEIGHT = 390, 844
TICK = os.sysconf("SC_CLK_TCK")

# The baseline: a WebGL 2 canvas whose drawing buffer follows the pixel ratio, as the game's does,
# cleared and presented on every animation frame.
EMPTY = """<!doctype html><html><head><meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1, user-scalable=no">
<style>html,body{margin:0;height:100%;overflow:hidden;background:#000}canvas{display:block;width:100vw;height:100vh}</style>
</head><body><canvas id="c"></canvas><script>
"use strict";
const canvas = document.getElementById("c");
const gl = canvas.getContext("webgl2");
let n = 0;
function frame() {
  const w = Math.round(innerWidth * devicePixelRatio), h = Math.round(innerHeight * devicePixelRatio);
  if (canvas.width !== w || canvas.height !== h) { canvas.width = w; canvas.height = h; }
  gl.viewport(0, 0, w, h);
  n++;
  gl.clearColor(0.1, 0.4 + 0.1 * Math.sin(n / 30), 0.2, 1);
  gl.clear(gl.COLOR_BUFFER_BIT | gl.DEPTH_BUFFER_BIT);
  requestAnimationFrame(frame);
}
requestAnimationFrame(frame);
</script></body></html>
"""


def process_tree(root):
    """The pids of `root` and all its descendants."""
    parents = {}
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % name) as f:
                stat = f.read()
        except OSError:
            continue
        fields = stat[stat.rindex(")") + 2:].split()
        parents[int(name)] = int(fields[1])
    tree, grew = {root}, True
    while grew:
        grew = False
        for pid, ppid in parents.items():
            if ppid in tree and pid not in tree:
                tree.add(pid)
                grew = True
    return tree


def cpu_seconds(root):
    """User plus system CPU time of the browser's processes, in seconds."""
    total = 0
    for pid in process_tree(root):
        try:
            with open("/proc/%d/stat" % pid) as f:
                stat = f.read()
        except OSError:
            continue
        fields = stat[stat.rindex(")") + 2:].split()
        total += int(fields[11]) + int(fields[12])  # utime, stime
    return total / TICK


def measure(page, browser, seconds, during=None):
    """CPU ms per frame, the paced frame interval and the frames counted."""
    page.evaluate("window.__bench.stamps = []; window.__bench.recording = true")
    c0 = cpu_seconds(browser.proc.pid)
    if during:
        time.sleep(seconds / 2)
        during()
        time.sleep(seconds / 2)
    else:
        time.sleep(seconds)
    c1 = cpu_seconds(browser.proc.pid)
    m = page.evaluate("window.__bench.recording = false, window.__bench")
    stamps = m["stamps"]
    if len(stamps) < 3:
        raise AssertionError("only %d frames in %g s" % (len(stamps), seconds))
    return {"cpu_ms": (c1 - c0) * 1000 / len(stamps), "interval_ms": (stamps[-1] - stamps[0]) / (len(stamps) - 1),
            "frames": len(stamps)}


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--web", default="")
    ap.add_argument("--publisher", required=True)
    ap.add_argument("--content", required=True)
    ap.add_argument("--catalog")
    ap.add_argument("--short", action="store_true")
    args = ap.parse_args()
    if not args.web:
        print("SKIPPED: the web page was not built; build it with scripts/build-web.sh")
        return 77
    seconds = 2.0 if args.short else 8.0
    results = {}
    with tempfile.TemporaryDirectory(prefix="topbins-cpu-bench-") as tmp, \
            PublisherService(args.publisher, args.content, args.web, tmp, args.catalog) as service:
        empty_path = os.path.join(tmp, "empty.html")
        with open(empty_path, "w") as f:
            f.write(EMPTY)
        for ratio in (1, 3):
            # A browser of its own for each ratio: nothing of the other run is in its processes.
            with cdp.Browser(WIDTH, HEIGHT) as browser:
                page = browser.new_page(WIDTH, HEIGHT, mobile=True, touch=True)
                page.send("Emulation.setDeviceMetricsOverride",
                          {"width": WIDTH, "height": HEIGHT, "deviceScaleFactor": ratio, "mobile": True})
                page.send("Page.addScriptToEvaluateOnNewDocument", {"source": PROBE})
                page.navigate("file://" + empty_path)
                page.wait_for(lambda _: page.evaluate("window.__bench && performance.now() > 1500"), 20,
                              "the empty page")
                buffer = page.evaluate("[document.getElementById('c').width, document.getElementById('c').height]")
                empty = measure(page, browser, seconds)

                page.navigate(service.url("/play/?trace=1&seed=1&scene=KickScene&data=cpu-bench-%d" % ratio))
                i, _ = page.wait_event("scene", 90, name="KickScene")
                page.wait_event("active", 30, after=i, name="MainCanvas", active=True)
                player = Player(page, "touch")
                if any(e.get("event") == "active" and e.get("name") == "PrivacyPolicyAlert" and e.get("active")
                       for e in page.trace):
                    player.press("AcceptPolicyButton")
                    time.sleep(0.5)
                time.sleep(1.0)
                game_buffer = page.evaluate("[Module.canvas.width, Module.canvas.height]")
                mark = len(page.trace)
                match = measure(page, browser, seconds, during=lambda: player.swipe(game_ui.SHOT_FROM, game_ui.SHOT_TO))
                page.wait_event("shoot", 5, after=mark)  # the measured frames held a shot in flight
            assert game_buffer == buffer, "ratio %d: the game's buffer %s, the empty page's %s" % (
                ratio, game_buffer, buffer)
            results[ratio] = (match, empty, buffer)
            print("cpu frame  DPR %d  %dx%d px: match %7.2f ms CPU a frame, empty page %6.2f ms, ratio %5.2f; "
                  "paced interval %.1f ms and %.1f ms; %d and %d frames" % (
                      ratio, buffer[0], buffer[1], match["cpu_ms"], empty["cpu_ms"], match["cpu_ms"] / empty["cpu_ms"],
                      match["interval_ms"], empty["interval_ms"], match["frames"], empty["frames"]))
    m1, m3 = results[1][0], results[3][0]
    p1, p3 = results[1][2], results[3][2]
    print("cpu frame  DPR 3 against DPR 1: match %.2fx the CPU a frame for %.2fx the pixels" % (
        m3["cpu_ms"] / m1["cpu_ms"], (p3[0] * p3[1]) / (p1[0] * p1[1])))
    if args.short:
        print("short run: figures produced")
    return 0


if __name__ == "__main__":
    sys.exit(main())
