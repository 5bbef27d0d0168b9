#!/usr/bin/env python3
"""The web page's cost in headless Chromium, each figure next to its aim:

  first frame   time from navigation to the end of the first animation frame that draws (aim: 3 s)
  match frame   mean frame interval of a live match against an empty WebGL 2 page of the same size,
                both at the browser's own frame pacing (aim: at most 2x)
  download      gzip -9 size of the page's files: html, script, wasm, data (aim: at most 8 MB)

  web_bench.py --web DIR --publisher BIN --content DIR [--catalog FILE] [--short]

--short measures briefly and only proves that every figure is produced (what CI runs); the full run
exits 1 when a figure misses its aim. Exit 77 (skipped) when --web is empty.
"""
import argparse
import gzip
import os
import statistics
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "web"))
import cdp  # noqa: E402
import game_ui  # noqa: E402
from browser_test import Player  # noqa: E402
from publisher_service import PublisherService  # noqa: E402

WIDTH, HEIGHT = 540, 960
FIRST_FRAME_AIM_S = 3.0
FRAME_RATIO_AIM = 2.0
DOWNLOAD_AIM = 8 * 1000 * 1000

# Runs before the page's own scripts: notes the first animation frame that issues a draw call, and
# the timestamps of the frames while recording.
PROBE = """
(() => {
  const m = window.__bench = {firstDraw: null, firstPaint: null, draws: 0, clears: 0, recording: false, stamps: [], work: []};
  for (const C of [window.WebGL2RenderingContext, window.WebGLRenderingContext]) {
    if (!C) continue;
    for (const f of ['drawArrays', 'drawElements', 'drawArraysInstanced', 'drawElementsInstanced', 'drawRangeElements']) {
      const orig = C.prototype[f];
      if (orig) C.prototype[f] = function(...a) { m.draws++; return orig.apply(this, a); };
    }
    const clear = C.prototype.clear;
    if (clear) C.prototype.clear = function(...a) { m.clears++; return clear.apply(this, a); };
  }
  // While `paused` the page's frames wait: a callback asked for then is held and asked for again on resume(),
  // so a page not being measured costs nothing.
  const raf = window.requestAnimationFrame.bind(window);
  const held = [];
  m.paused = false;
  m.resume = () => { m.paused = false; for (const cb of held.splice(0)) window.requestAnimationFrame(cb); };
  window.requestAnimationFrame = cb => m.paused ? (held.push(cb), 0) : raf(ts => {
    const t0 = performance.now(), d0 = m.draws, c0 = m.clears;
    try { cb(ts); } finally {
      const t1 = performance.now();
      if (m.draws > d0 && m.firstDraw === null) m.firstDraw = t1;
      // The first frame that puts anything on the canvas, a clear included (all the empty page does).
      if ((m.draws > d0 || m.clears > c0) && m.firstPaint === null) m.firstPaint = t1;
      if (m.recording && m.stamps[m.stamps.length - 1] !== ts) { m.stamps.push(ts); m.work.push(t1 - t0); }
    }
  });
})();
"""


def download_size(web):
    files = {}
    for name in sorted(os.listdir(web)):
        path = os.path.join(web, name)
        if os.path.isfile(path) and os.path.splitext(name)[1] in (".html", ".js", ".wasm", ".data"):
            with open(path, "rb") as f:
                files[name] = len(gzip.compress(f.read(), compresslevel=9))
    return files


def frames(page, seconds, during=None):
    """Mean and 95th-percentile frame interval (ms) and mean script time per frame over `seconds`."""
    page.evaluate("window.__bench.stamps = []; window.__bench.work = []; window.__bench.recording = true")
    if during:
        time.sleep(seconds / 2)
        during()
        time.sleep(seconds / 2)
    else:
        time.sleep(seconds)
    m = page.evaluate("window.__bench.recording = false, window.__bench")
    stamps = m["stamps"]
    if len(stamps) < 3:
        raise AssertionError("only %d frames in %g s" % (len(stamps), seconds))
    gaps = sorted(b - a for a, b in zip(stamps, stamps[1:]))
    return {"frames": len(stamps), "mean_ms": (stamps[-1] - stamps[0]) / (len(stamps) - 1),
            "p95_ms": gaps[int(0.95 * (len(gaps) - 1))], "script_ms": statistics.mean(m["work"])}


def line(name, value, unit, limit, ok, extra=""):
    print("%-12s %10.3f %-3s (aim: %s) %s%s" % (name, value, unit, limit, "ok" if ok else "MISSED", extra))
    return ok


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
    seconds = 1.5 if args.short else 8.0
    ok = True

    sizes = download_size(args.web)
    total = sum(sizes.values())
    ok &= line("download", total / 1e6, "MB", "at most %g MB" % (DOWNLOAD_AIM / 1e6), total <= DOWNLOAD_AIM,
               "  " + ", ".join("%s %.2f" % kv for kv in ((k, v / 1e6) for k, v in sizes.items())))

    with tempfile.TemporaryDirectory(prefix="topbins-web-bench-") as tmp, \
            PublisherService(args.publisher, args.content, args.web, tmp, args.catalog) as service, \
            cdp.Browser(WIDTH, HEIGHT) as browser:
        # The empty page is served the same way, from a folder of its own.
        page = browser.new_page(WIDTH, HEIGHT, mobile=True, touch=True)
        page.send("Page.addScriptToEvaluateOnNewDocument", {"source": PROBE})
        page.navigate("file://" + os.path.join(HERE, "empty.html"))
        page.wait_for(lambda _: page.evaluate("window.__bench && window.__bench.draws >= 0 && "
                                              "performance.now() > 1000"), 20, "the empty page")
        empty = frames(page, seconds)

        # First frame: a fresh load of the game's page.
        page.navigate(service.url("/play/?trace=1&seed=1&scene=KickScene&data=bench"))
        deadline = time.monotonic() + 60
        first = None
        while first is None and time.monotonic() < deadline:
            time.sleep(0.1)
            first = page.evaluate("window.__bench ? window.__bench.firstDraw : null")
        if first is None:
            raise AssertionError("the game's page drew nothing within 60 s")
        ok &= line("first frame", first / 1000, "s", "within %g s" % FIRST_FRAME_AIM_S, first / 1000 <= FIRST_FRAME_AIM_S)

        # A live match: past the count-down, the privacy alert answered, one shot during the measurement.
        i, _ = page.wait_event("scene", 90, name="KickScene")
        page.wait_event("active", 30, after=i, name="MainCanvas", active=True)
        player = Player(page, "touch")
        if any(e.get("event") == "active" and e.get("name") == "PrivacyPolicyAlert" and e.get("active")
               for e in page.trace):
            player.press("AcceptPolicyButton")
            time.sleep(0.5)
        mark = len(page.trace)
        match = frames(page, seconds, during=lambda: player.swipe(game_ui.SHOT_FROM, game_ui.SHOT_TO))
        page.wait_event("shoot", 5, after=mark)  # the measured frames held a shot in flight

    ratio = match["mean_ms"] / empty["mean_ms"]
    ok &= line("match frame", match["mean_ms"], "ms", "at most %gx the empty page's" % FRAME_RATIO_AIM,
               ratio <= FRAME_RATIO_AIM,
               "  ratio %.2f; empty page %.3f ms; p95 match %.1f ms, empty %.1f ms; script per frame %.2f ms, "
               "empty %.2f ms; %d and %d frames" % (ratio, empty["mean_ms"], match["p95_ms"], empty["p95_ms"],
                                                    match["script_ms"], empty["script_ms"], match["frames"],
                                                    empty["frames"]))
    if args.short:
        print("short run: figures produced")
        return 0
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
