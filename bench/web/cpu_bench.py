#!/usr/bin/env python3
"""The web page's frame in the browser's CPU time, on a phone-sized page at pixel ratio 1 and 3 and on a
540x960 page at ratio 1, and the first frame with the browser warm.

  cpu_bench.py --web DIR --publisher BIN --content DIR [--catalog FILE] [--short]

A browser paced at 60 Hz shows a frame interval of 16.7 ms whatever a frame costs, so the cost is read
from the CPU time of every process of the browser (/proc/<pid>/stat: user and system time of the
browser, its renderer and its GPU process, where the software renderer draws) over the measured frames,
divided by the number of frames. Each figure is set against an empty WebGL 2 page that clears a
drawing buffer of the same size at the same ratio, measured in the same run, and the match at ratio 3
against the match at ratio 1. At 540x960 both pages are then loaded once more, the browser warm: the
time from navigation to the game's first frame that draws against the empty page's first cleared frame.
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


def first_frame(page, url, field, timeout=60):
    """Milliseconds from navigating to `url` to the end of the first animation frame that sets `field`."""
    before = page.evaluate("performance.timeOrigin")
    page.navigate(url)
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        try:
            # Read off the new document only, not the one being left.
            value = page.evaluate("performance.timeOrigin !== %r && window.__bench ? window.__bench.%s : null" % (
                before, field))
        except cdp.ProtocolError:
            value = None
        if value is not None:
            return value
        time.sleep(0.05)
    raise AssertionError("%s: no %s within %g s" % (url, field, timeout))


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
        # A phone's page at ratio 1 and 3, and the desktop window's 540x960 at ratio 1.
        for width, height, ratio in ((WIDTH, HEIGHT, 1), (WIDTH, HEIGHT, 3), (540, 960, 1)):
            # A browser of its own for each run: nothing of another run is in its processes.
            with cdp.Browser(width, height) as browser:
                page = browser.new_page(width, height, mobile=True, touch=True)
                page.send("Emulation.setDeviceMetricsOverride",
                          {"width": width, "height": height, "deviceScaleFactor": ratio, "mobile": True})
                page.send("Page.addScriptToEvaluateOnNewDocument", {"source": PROBE})
                page.navigate("file://" + empty_path)
                page.wait_for(lambda _: page.evaluate("window.__bench && performance.now() > 1500"), 20,
                              "the empty page")
                buffer = page.evaluate("[document.getElementById('c').width, document.getElementById('c').height]")
                empty = measure(page, browser, seconds)

                game_url = service.url("/play/?trace=1&seed=1&scene=KickScene&data=cpu-bench-%dx%d-%d" % (
                    width, height, ratio))
                page.navigate(game_url)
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
                warm = None
                if (width, height) == (540, 960):
                    # The first frame once more, the browser warm (both pages loaded once, their files cached
                    # and compiled): the game's first frame that draws against the empty page's first clear.
                    warm = (first_frame(page, game_url, "firstDraw"),
                            first_frame(page, "file://" + empty_path, "firstPaint"))
            assert game_buffer == buffer, "ratio %d: the game's buffer %s, the empty page's %s" % (
                ratio, game_buffer, buffer)
            results[(width, height, ratio)] = (match, empty, buffer)
            print("cpu frame  DPR %d  %dx%d px: match %7.2f ms CPU a frame, empty page %6.2f ms, ratio %5.2f; "
                  "paced interval %.1f ms and %.1f ms; %d and %d frames; page %dx%d (aim 2)" % (
                      ratio, buffer[0], buffer[1], match["cpu_ms"], empty["cpu_ms"], match["cpu_ms"] / empty["cpu_ms"],
                      match["interval_ms"], empty["interval_ms"], match["frames"], empty["frames"], width, height))
            if warm:
                print("first draw, browser warm, %dx%d: game %.0f ms, empty page %.0f ms, ratio %.2f (aim 2)" % (
                    width, height, warm[0], warm[1], warm[0] / warm[1]))
    m1, m3 = results[(WIDTH, HEIGHT, 1)][0], results[(WIDTH, HEIGHT, 3)][0]
    p1, p3 = results[(WIDTH, HEIGHT, 1)][2], results[(WIDTH, HEIGHT, 3)][2]
    print("cpu frame  DPR 3 against DPR 1: match %.2fx the CPU a frame for %.2fx the pixels" % (
        m3["cpu_ms"] / m1["cpu_ms"], (p3[0] * p3[1]) / (p1[0] * p1[1])))
    if args.short:
        print("short run: figures produced")
    return 0


if __name__ == "__main__":
    sys.exit(main())
