#!/usr/bin/env python3
"""Where the web page's time goes, in headless Chromium:

  profile_page.py --web DIR --publisher BIN --content DIR [--catalog FILE] [--size 540x960x1] [--seconds S]

1. First draw: the page's load from navigation to its first drawn frame, step by step (the files'
   downloads from the resource timings, the wasm's compile, the preloaded data, the store read, the
   window's opening in the first frame), the browser warm (the page loaded once before).
2. A live match's frames (one shot in flight): the browser's CPU time by process and thread; the
   renderer's main thread sampled by V8's profiler and split into the game's wasm, the WebGL calls of the
   JavaScript glue (the command path: the GL functions and the WebGL methods they call), the rest of the
   glue, the garbage collector and the rest; the largest functions.
3. The WebGL calls a frame by name, and those that wait for the GPU process (getError, getParameter and
   the like).
A build linked with TOPBINS_WEB_PROFILING=ON keeps the wasm's function names.
"""
import argparse
import collections
import json
import os
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "web"))
import cdp  # noqa: E402
import game_ui  # noqa: E402
from cpu_bench import cpu_delta, loadavg, start_match, thread_times  # noqa: E402
from publisher_service import PublisherService  # noqa: E402
from web_bench import PROBE  # noqa: E402

# Marks of the page's start-up, set before its scripts run: when the runtime is ready, when the preloaded
# files' run dependencies are all met, when the wasm was compiled, when the game said it started.
STARTUP = """
(() => {
  const marks = window.__startup = {};
  const mark = name => { if (!(name in marks)) marks[name] = performance.now(); };
  for (const f of ['instantiateStreaming', 'instantiate', 'compileStreaming', 'compile']) {
    const orig = WebAssembly[f];
    if (!orig) continue;
    WebAssembly[f] = function(...a) {
      mark('wasm ' + f + ' called');
      return orig.apply(this, a).then(r => { mark('wasm ' + f + ' done'); return r; });
    };
  }
  let mod;
  Object.defineProperty(window, 'Module', {
    configurable: true,
    get() { return mod; },
    set(m) {
      mod = m;
      const started = m.onGameStarted;
      m.onGameStarted = function(...a) { mark('game started (window open)'); return started && started.apply(this, a); };
      const ready = m.onRuntimeInitialized;
      m.onRuntimeInitialized = function(...a) { mark('runtime initialized'); return ready && ready.apply(this, a); };
      m.monitorRunDependencies = left => { mark(left ? 'run dependencies' : 'run dependencies met'); };
      mark('page script');
    },
  });
  // The game's own marks start and end a profile of its opening and of its first frame (recorded while the
  // DevTools profiler is enabled).
  const phases = {'topbins: store read': ['open', true], 'topbins: window open': ['open', false],
                  'topbins: first frame': ['first frame', true], 'topbins: first frame stepped': ['first frame', false]};
  const markOrig = performance.mark.bind(performance);
  performance.mark = function(name, ...a) {
    const p = phases[name];
    if (p) (p[1] ? console.profile : console.profileEnd).call(console, p[0]);
    return markOrig(name, ...a);
  };
})();
"""

# Counts the WebGL calls by name while counting.
GL_COUNTER = """
(() => {
  const c = window.__glCalls = {counting: false, calls: {}};
  const P = WebGL2RenderingContext.prototype;
  for (const name of Object.getOwnPropertyNames(P)) {
    const d = Object.getOwnPropertyDescriptor(P, name);
    if (!d || typeof d.value !== 'function' || name === 'constructor') continue;
    const orig = d.value;
    P[name] = function(...a) { if (c.counting) c.calls[name] = (c.calls[name] || 0) + 1; return orig.apply(this, a); };
  }
})();
"""

# WebGL calls that return a value from the GPU process: each one waits for the commands before it.
SYNC_CALLS = ("getError", "getParameter", "getProgramParameter", "getShaderParameter", "getUniformLocation",
              "getAttribLocation", "getActiveUniform", "readPixels", "finish", "getShaderInfoLog",
              "getProgramInfoLog", "checkFramebufferStatus", "getBufferSubData", "clientWaitSync", "getExtension",
              "getSupportedExtensions", "isContextLost", "getContextAttributes", "getFramebufferAttachmentParameter")


def categorise(frame):
    url, name = frame.get("url", ""), frame.get("functionName", "")
    if name in ("(program)", "(idle)", "(garbage collector)", "(root)"):
        return name
    if (url.startswith("wasm://") or url.split("?")[0].endswith(".wasm") or name.startswith("wasm-function[")
            or name.startswith("$") or name.isdigit()):
        return "wasm (the game)"
    if "topbins" in url:
        if name.startswith(("_gl", "_emscripten_gl", "_emscripten_webgl")) or name in SYNC_CALLS:
            return "JS glue: WebGL calls"
        return "JS glue: other"
    if not url:
        return "browser built-ins (WebGL methods, timers)"
    return "other scripts"


def profile_split(profile):
    nodes = {n["id"]: n for n in profile["nodes"]}
    parent = {}
    for n in profile["nodes"]:
        for c in n.get("children", []):
            parent[c] = n["id"]
    self_us = collections.Counter()
    for sample, dt in zip(profile["samples"], profile["timeDeltas"]):
        self_us[sample] += dt

    def category(nid):
        # A native function (a WebGL method) is put with the glue function that called it.
        n = nodes[nid]
        cat = categorise(n["callFrame"])
        if cat.startswith("browser built-ins") and nid in parent:
            up = categorise(nodes[parent[nid]]["callFrame"])
            if up.startswith("JS glue"):
                return "JS glue: WebGL calls" if up.endswith("WebGL calls") else up
        return cat

    by_cat, by_fn = collections.Counter(), collections.Counter()
    for nid, us in self_us.items():
        by_cat[category(nid)] += us
        f = nodes[nid]["callFrame"]
        by_fn["%s [%s]" % (f.get("functionName") or "(anonymous)", category(nid))] += us
    return by_cat, by_fn


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--web", required=True)
    ap.add_argument("--publisher", required=True)
    ap.add_argument("--content", required=True)
    ap.add_argument("--catalog")
    ap.add_argument("--size", default="540x960x1")
    ap.add_argument("--seconds", type=float, default=4.0)
    ap.add_argument("--dump", help="folder to write the profiles of the game's opening and first frame into "
                                   "(.cpuprofile, which the browser's DevTools open)")
    args = ap.parse_args()
    width, height, ratio = (int(v) for v in args.size.split("x"))
    print("profile: %dx%d at ratio %d; load average %.2f on %d cores" % (width, height, ratio, loadavg(),
                                                                       os.cpu_count()))
    with tempfile.TemporaryDirectory(prefix="topbins-profile-") as tmp, \
            PublisherService(args.publisher, args.content, args.web, tmp, args.catalog) as service, \
            cdp.Browser(width, height) as browser:
        page = browser.new_page(width, height, mobile=True, touch=True)
        page.send("Emulation.setDeviceMetricsOverride",
                  {"width": width, "height": height, "deviceScaleFactor": ratio, "mobile": True})
        page.send("Page.addScriptToEvaluateOnNewDocument", {"source": PROBE})
        page.send("Page.addScriptToEvaluateOnNewDocument", {"source": STARTUP})
        url = service.url("/play/?trace=1&seed=1&scene=KickScene&data=profile")
        player = start_match(page, url)

        # 1. The first draw once more, the browser warm.
        before = page.evaluate("performance.timeOrigin")
        page.navigate(url)
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline:
            if page.evaluate("performance.timeOrigin !== %r && window.__bench && window.__bench.firstDraw" % before):
                break
            time.sleep(0.05)
        marks = page.evaluate("window.__startup")
        marks.update(page.evaluate("Object.fromEntries(performance.getEntriesByType('mark').map(e => [e.name, e.startTime]))"))
        marks["first frame that draws"] = page.evaluate("window.__bench.firstDraw")
        res = page.evaluate("performance.getEntriesByType('resource').map(e => [e.name.split('/').pop().split('?')[0], "
                            "e.startTime, e.responseEnd, e.transferSize, e.encodedBodySize])")
        nav = page.evaluate("(e => [e.responseEnd, e.domContentLoadedEventEnd])(performance.getEntriesByType('navigation')[0])")
        print("first draw, browser warm: %.0f ms" % marks["first frame that draws"])
        print("  page html until %.0f ms, DOM ready %.0f ms" % (nav[0], nav[1]))
        for name, start, end, transfer, body in sorted(res, key=lambda r: r[1]):
            print("  file %-32s %6.0f to %6.0f ms, %8d bytes (%s)" % (name, start, end, body,
                                                                     "from the cache" if transfer == 0 else "fetched"))
        for name, t in sorted(marks.items(), key=lambda kv: kv[1]):
            print("  %-34s at %6.0f ms" % (name, t))
        attrs = page.evaluate("(() => { const c = Module.canvas; const gl = GL && GL.currentContext && GL.currentContext.GLctx;"
                              " return gl ? [gl.getContextAttributes(), c.width, c.height, innerWidth, innerHeight,"
                              " devicePixelRatio] : null; })()")
        print("  context attributes %s; buffer %dx%d for a %dx%d page at ratio %g" % tuple(
            [attrs[0]] + attrs[1:]) if attrs else "  (no context found)")

        # The same load under the profiler: what the main thread ran until the first drawn frame, and in the
        # game's opening and its first frame.
        phases = {}
        browser.add_listener(lambda msg: phases.__setitem__(msg["params"]["title"], msg["params"]["profile"]) if (
            msg.get("sessionId") == page.session and msg.get("method") == "Profiler.consoleProfileFinished") else None)
        page.send("Profiler.enable")
        page.send("Profiler.setSamplingInterval", {"interval": 100})
        page.send("Profiler.start")
        before = page.evaluate("performance.timeOrigin")
        page.navigate(url)
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline:
            if page.evaluate("performance.timeOrigin !== %r && window.__bench && window.__bench.firstDraw" % before):
                break
            time.sleep(0.05)
        first = page.evaluate("window.__bench.firstDraw")
        load = page.send("Profiler.stop", timeout=60)["profile"]
        page.send("Profiler.disable")
        by_cat, by_fn = profile_split(load)
        print("  under the profiler, first draw at %.0f ms; the main thread: %s" % (first, "; ".join(
            "%s %.0f ms" % (k, v / 1000) for k, v in by_cat.most_common() if v >= 1000)))
        print("  largest functions of the load (self time, ms):")
        for k, v in by_fn.most_common(25):
            print("    %6.1f  %s" % (v / 1000, k))
        time.sleep(0.5)
        for title in ("open", "first frame"):
            if title not in phases:
                print("  (no profile of the game's %s)" % title)
                continue
            if args.dump:
                with open(os.path.join(args.dump, "profile-%s.cpuprofile" % title.replace(" ", "-")), "w") as f:
                    json.dump(phases[title], f)
            by_cat, by_fn = profile_split(phases[title])
            print("  the game's %s, sampled %.0f ms: %s" % (title, sum(by_cat.values()) / 1000, "; ".join(
                "%s %.0f ms" % (k, v / 1000) for k, v in by_cat.most_common() if v >= 1000)))
            for k, v in by_fn.most_common(12):
                print("    %6.1f  %s" % (v / 1000, k[:160]))

        # 2. A live match.
        i, _ = page.wait_event("scene", 90, name="KickScene")
        page.wait_event("active", 30, after=i, name="MainCanvas", active=True)
        time.sleep(1.0)
        page.send("Profiler.enable")
        page.send("Profiler.setSamplingInterval", {"interval": 250})
        page.evaluate("window.__bench.stamps = []; window.__bench.recording = true")
        t0 = thread_times(browser.proc.pid)
        page.send("Profiler.start")
        time.sleep(args.seconds / 2)
        player.swipe(game_ui.SHOT_FROM, game_ui.SHOT_TO)
        time.sleep(args.seconds / 2)
        profile = page.send("Profiler.stop", timeout=60)["profile"]
        t1 = thread_times(browser.proc.pid)
        frames = len(page.evaluate("window.__bench.recording = false, window.__bench.stamps"))
        total, groups = cpu_delta(t0, t1)
        print("match: %d frames; the browser's CPU %.2f ms a frame (with the profiler sampling)" % (
            frames, total * 1000 / frames))
        kinds = collections.Counter()
        for g, s in groups.items():
            kinds[g.split("/")[0]] += s
        print("  by process: " + "; ".join("%s %.2f" % (k, v * 1000 / frames) for k, v in kinds.most_common() if v > 0))
        print("  by thread: " + "; ".join("%s %.2f" % (k, v * 1000 / frames) for k, v in groups.most_common(12)
                                          if v > 0))
        by_cat, by_fn = profile_split(profile)
        sampled = sum(by_cat.values())
        print("  the renderer's main thread, sampled %.0f ms: " % (sampled / 1000) + "; ".join(
            "%s %.2f ms a frame (%.0f%%)" % (k, v / 1000 / frames, 100 * v / sampled) for k, v in by_cat.most_common()))
        print("  largest functions (self time, ms a frame):")
        for k, v in by_fn.most_common(15):
            print("    %6.3f  %s" % (v / 1000 / frames, k))

        # 3. The WebGL calls of a frame.
        page.send("Profiler.disable")
        page.evaluate(GL_COUNTER)
        page.evaluate("window.__bench.stamps = []; window.__bench.recording = true; window.__glCalls.counting = true")
        time.sleep(2.0)
        calls = page.evaluate("window.__glCalls.counting = false, window.__bench.recording = false, window.__glCalls.calls")
        frames = len(page.evaluate("window.__bench.stamps"))
        n = sum(calls.values())
        print("WebGL calls: %.0f a frame over %d frames; largest: %s" % (n / frames, frames, ", ".join(
            "%s %.1f" % (k, v / frames) for k, v in sorted(calls.items(), key=lambda kv: -kv[1])[:12])))
        uploads = {k: v for k, v in calls.items() if k.startswith(("texImage", "texSubImage", "bufferData",
                                                                    "bufferSubData", "compressedTex"))}
        print("  uploads a frame (textures, buffers): %s" % (
            ", ".join("%s %.2f" % (k, v / frames) for k, v in sorted(uploads.items())) or "none"))
        sync = {k: v for k, v in calls.items() if k in SYNC_CALLS}
        print("  calls that wait for the GPU process, a frame: %s" % (
            ", ".join("%s %.2f" % (k, v / frames) for k, v in sorted(sync.items())) or "none"))
        print("profile: load average %.2f at the end" % loadavg())
    return 0


if __name__ == "__main__":
    sys.exit(main())
