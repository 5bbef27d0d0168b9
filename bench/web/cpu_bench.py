#!/usr/bin/env python3
"""The web page's frame in the browser's CPU time, on a phone-sized page at pixel ratio 1 and 3 and on a
540x960 page at ratio 1, and the first frame with the browser warm.

  cpu_bench.py --web DIR --publisher BIN --content DIR [--catalog FILE] [--short] [--pairs N] [--seconds S]
               [--only WxHxRATIO] [--against OTHER_DIR]

A browser paced at 60 Hz shows a frame interval of 16.7 ms whatever a frame costs, so the cost is read
from the CPU time of every process of the browser (/proc/<pid>/stat: user and system time of the
browser, its renderer and its GPU process, where the software renderer draws) over the measured frames,
divided by the number of frames. Each figure is set against an empty WebGL 2 page that clears a
drawing buffer of the same size at the same ratio, measured in the same run.

The game and the empty page run in two browsers side by side; the one not being measured is paused
(its animation frames held), and the two are measured in alternating pairs (game then empty, empty then
game, ...). Each pair gives a ratio; the median of the pairs is the figure, with its spread (lowest and
highest pair) and the machine's load average before and after. Where the CPU went is split by process
and thread (the renderer's main thread runs the game's wasm, its JavaScript and the WebGL calls; the GPU
process's threads run the command decoder and the software rasteriser).

At 540x960 both pages are then loaded again in alternating pairs, the browsers warm: the time from
navigation to the game's first frame that draws against the empty page's first cleared frame.
--against another build's page folder measures that page too, in the same pairs in a third browser: the
figures before and after a change from one run, with the ratio of the two pages pair by pair.
--short (what CI runs) measures few and brief pairs and proves that every figure is produced.
"""
import argparse
import collections
import contextlib
import os
import re
import statistics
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


def read_stat(path):
    with open(path) as f:
        stat = f.read()
    return stat[stat.index("(") + 1:stat.rindex(")")], stat[stat.rindex(")") + 2:].split()


def process_tree(root):
    """The pids of `root` and all its descendants."""
    parents = {}
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            parents[int(name)] = int(read_stat("/proc/%s/stat" % name)[1][1])
        except (OSError, ValueError, IndexError):
            continue
    tree, grew = {root}, True
    while grew:
        grew = False
        for pid, ppid in parents.items():
            if ppid in tree and pid not in tree:
                tree.add(pid)
                grew = True
    return tree


def process_kind(pid):
    """browser, renderer, gpu-process, utility... from the process's --type= switch."""
    try:
        with open("/proc/%d/cmdline" % pid, "rb") as f:
            # A child rewrites its command line as one string with spaces.
            args = f.read().replace(b"\0", b" ").split()
    except OSError:
        return "gone"
    for a in args:
        if a.startswith(b"--type="):
            return a[7:].decode()
    return "browser"


def thread_times(root):
    """{(pid, tid): (process kind, thread name, CPU seconds)} of every thread of the browser's processes."""
    out = {}
    for pid in process_tree(root):
        kind = process_kind(pid)
        try:
            tids = os.listdir("/proc/%d/task" % pid)
        except OSError:
            continue
        for tid in tids:
            try:
                comm, fields = read_stat("/proc/%d/task/%s/stat" % (pid, tid))
            except (OSError, ValueError):
                continue
            out[(pid, int(tid))] = (kind, comm, (int(fields[11]) + int(fields[12])) / TICK)
    return out


def thread_group(kind, comm):
    # Worker pools are one group each: the "ThreadPoolForeg" threads, the software rasteriser's "Thread<NN>".
    # A process's main thread is named after the program.
    comm = re.sub(r"<\d+>$", "<n>", comm)
    return "%s/%s" % (kind, "main" if comm == "chromium" else comm)


def cpu_delta(before, after):
    """CPU seconds over the interval, in total and by process kind and thread group."""
    total, groups = 0.0, collections.Counter()
    for key, (kind, comm, t) in after.items():
        d = t - before.get(key, (kind, comm, 0.0))[2]
        total += d
        groups[thread_group(kind, comm)] += d
    return total, groups


def loadavg():
    return os.getloadavg()[0]


class Side:
    """One page in a browser of its own, paused while the other side is measured."""

    def __init__(self, name, width, height, ratio):
        self.name = name
        self.browser = cdp.Browser(width, height)
        self.page = self.browser.new_page(width, height, mobile=True, touch=True)
        self.page.send("Emulation.setDeviceMetricsOverride",
                       {"width": width, "height": height, "deviceScaleFactor": ratio, "mobile": True})
        self.page.send("Page.addScriptToEvaluateOnNewDocument", {"source": PROBE})
        self.windows = []            # {"cpu_ms", "interval_ms", "frames"} per measured window
        self.groups = collections.Counter()
        self.frames = 0

    def pause(self):
        self.page.evaluate("window.__bench.paused = true")

    def resume(self):
        self.page.evaluate("window.__bench.resume()")

    def measure(self, seconds, during=None):
        """CPU ms per frame over `seconds` of frames, the paced frame interval and the frames counted."""
        self.resume()
        time.sleep(0.3)  # the frames run again at their pace
        page = self.page
        page.evaluate("window.__bench.stamps = []; window.__bench.recording = true")
        t0 = thread_times(self.browser.proc.pid)
        if during:
            time.sleep(seconds / 2)
            during()
            time.sleep(seconds / 2)
        else:
            time.sleep(seconds)
        t1 = thread_times(self.browser.proc.pid)
        m = page.evaluate("window.__bench.recording = false, window.__bench.paused = true, window.__bench")
        stamps = m["stamps"]
        if len(stamps) < 3:
            raise AssertionError("%s: only %d frames in %g s" % (self.name, len(stamps), seconds))
        total, groups = cpu_delta(t0, t1)
        self.groups.update(groups)
        self.frames += len(stamps)
        w = {"cpu_ms": total * 1000 / len(stamps), "interval_ms": (stamps[-1] - stamps[0]) / (len(stamps) - 1),
             "frames": len(stamps)}
        self.windows.append(w)
        return w

    def close(self):
        self.browser.close()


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
        time.sleep(0.02)
    raise AssertionError("%s: no %s within %g s" % (url, field, timeout))


def spread(values):
    return "median %.2f, spread %.2f-%.2f" % (statistics.median(values), min(values), max(values))


def start_match(page, url):
    """Loads the game's page and plays up to a live match: past the count-down, the privacy alert answered."""
    page.send("Emulation.setFocusEmulationEnabled", {"enabled": True})
    page.navigate(url)
    i, _ = page.wait_event("scene", 90, name="KickScene")
    page.wait_event("active", 30, after=i, name="MainCanvas", active=True)
    player = Player(page, "touch")
    if any(e.get("event") == "active" and e.get("name") == "PrivacyPolicyAlert" and e.get("active")
           for e in page.trace):
        player.press("AcceptPolicyButton")
        time.sleep(0.5)
    time.sleep(1.0)
    return player


def print_split(game, empty, top):
    """CPU ms per frame by thread group, the game's largest first, beside the empty page's."""
    g = {k: v * 1000 / game.frames for k, v in game.groups.items()}
    e = {k: v * 1000 / empty.frames for k, v in empty.groups.items()}
    names = sorted(set(g) | set(e), key=lambda k: -max(g.get(k, 0), e.get(k, 0)))[:top]
    print("  where the CPU went, ms a frame (game / empty page): " + "; ".join(
        "%s %.2f / %.2f" % (k, g.get(k, 0), e.get(k, 0)) for k in names if max(g.get(k, 0), e.get(k, 0)) >= 0.05))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--web", default="")
    ap.add_argument("--publisher", required=True)
    ap.add_argument("--content", required=True)
    ap.add_argument("--catalog")
    ap.add_argument("--short", action="store_true")
    ap.add_argument("--pairs", type=int, help="alternating pairs per size (default 3 short, 9 full)")
    ap.add_argument("--seconds", type=float, help="seconds of frames in each measured window (1 short, 3 full)")
    ap.add_argument("--only", help="measure one size only, e.g. 540x960x1")
    ap.add_argument("--against", help="another build's page folder, measured in the same pairs (before and after)")
    args = ap.parse_args()
    if not args.web:
        print("SKIPPED: the web page was not built; build it with scripts/build-web.sh")
        return 77
    pairs = args.pairs or (3 if args.short else 9)
    seconds = args.seconds or (1.0 if args.short else 3.0)
    warm_pairs = 2 if args.short else 7
    sizes = ((WIDTH, HEIGHT, 1), (WIDTH, HEIGHT, 3), (540, 960, 1))
    if args.only:
        sizes = tuple(s for s in sizes if "%dx%dx%d" % s == args.only)
    results = {}
    print("cpu bench: %d alternating pairs of %.1f s windows a size; load average %.2f on %d cores" % (
        pairs, seconds, loadavg(), os.cpu_count()))
    with contextlib.ExitStack() as stack:
        tmp = stack.enter_context(tempfile.TemporaryDirectory(prefix="topbins-cpu-bench-"))
        # The page measured, and the other build's when asked: each served by a service of its own.
        pages = [("game", args.web)] + ([("against", args.against)] if args.against else [])
        services = {}
        for name, web in pages:
            os.makedirs(os.path.join(tmp, name))
            services[name] = stack.enter_context(
                PublisherService(args.publisher, args.content, web, os.path.join(tmp, name), args.catalog))
        empty_path = os.path.join(tmp, "empty.html")
        with open(empty_path, "w") as f:
            f.write(EMPTY)
        empty_url = "file://" + empty_path
        # A phone's page at ratio 1 and 3, and the desktop window's 540x960 at ratio 1.
        for width, height, ratio in sizes:
            load0 = loadavg()
            urls = {name: services[name].url("/play/?trace=1&seed=1&scene=KickScene&data=cpu-bench-%dx%d-%d" % (
                width, height, ratio)) for name, _ in pages}
            # Browsers of their own for each size: nothing of another run is in their processes.
            games = [Side(name, width, height, ratio) for name, _ in pages]
            empty = Side("empty page", width, height, ratio)
            sides = games + [empty]
            try:
                empty.page.navigate(empty_url)
                empty.page.wait_for(lambda _: empty.page.evaluate("window.__bench && performance.now() > 1500"), 20,
                                    "the empty page")
                empty.pause()
                buffer = empty.page.evaluate("[document.getElementById('c').width, document.getElementById('c').height]")
                players, marks = {}, {}
                for game in games:
                    players[game.name] = start_match(game.page, urls[game.name])
                    game_buffer = game.page.evaluate("[Module.canvas.width, Module.canvas.height]")
                    assert game_buffer == buffer, "ratio %d: the %s's buffer %s, the empty page's %s" % (
                        ratio, game.name, game_buffer, buffer)
                    game.pause()
                    marks[game.name] = len(game.page.trace)
                ratios = collections.defaultdict(list)
                for i in range(pairs):
                    # In turn forwards and backwards (game then empty page, empty page then game): a drift of
                    # the machine's load weighs on every side alike.
                    got = {}
                    for side in (sides if i % 2 == 0 else sides[::-1]):
                        player = players.get(side.name)
                        shot = (lambda p=player: p.swipe(game_ui.SHOT_FROM, game_ui.SHOT_TO)) if player else None
                        got[side.name] = side.measure(seconds, during=shot)["cpu_ms"]
                    for game in games:
                        ratios[game.name].append(got[game.name] / got["empty page"])
                    if args.against:
                        ratios["game/against"].append(got["game"] / got["against"])
                # The measured frames held shots in flight.
                shots = {}
                for game in games:
                    shots[game.name] = sum(1 for e in game.page.trace[marks[game.name]:] if e.get("event") == "shoot")
                    if shots[game.name] == 0:
                        raise AssertionError("no shot was taken during the %s's measured frames" % game.name)
                warm = None
                if (width, height) == (540, 960):
                    # The first frame once more, the browsers warm (every page loaded once, its files cached
                    # and compiled): the game's first frame that draws against the empty page's first clear,
                    # in alternating pairs too.
                    warm = collections.defaultdict(list)
                    for i in range(warm_pairs):
                        for side in (sides if i % 2 == 0 else sides[::-1]):
                            if side is empty:
                                warm[side.name].append(first_frame(side.page, empty_url, "firstPaint"))
                            else:
                                warm[side.name].append(first_frame(side.page, urls[side.name], "firstDraw"))
                            side.pause()
            finally:
                for side in sides:
                    side.close()
            load1 = loadavg()
            em = [w["cpu_ms"] for w in empty.windows]
            for game in games:
                gm = [w["cpu_ms"] for w in game.windows]
                if game.name == "game":
                    results[(width, height, ratio)] = (statistics.median(gm), buffer)
                label = "match" if game.name == "game" else "against"
                print("cpu frame  DPR %d  %dx%d px: %s %7.2f ms CPU a frame, empty page %6.2f ms, ratio %5.2f (aim 2); "
                      "pairs: ratio %s; %s %s ms, empty %s ms; paced interval %.1f and %.1f ms; %d and %d frames; "
                      "%d shots; page %dx%d; load %.2f to %.2f" % (
                          ratio, buffer[0], buffer[1], label, statistics.median(gm), statistics.median(em),
                          statistics.median(ratios[game.name]), spread(ratios[game.name]), label, spread(gm), spread(em),
                          statistics.median(w["interval_ms"] for w in game.windows),
                          statistics.median(w["interval_ms"] for w in empty.windows), game.frames, empty.frames,
                          shots[game.name], width, height, load0, load1))
                print_split(game, empty, 8)
            if args.against:
                print("cpu frame  DPR %d  %dx%d px: this page against the other build's, pairs: %s" % (
                    ratio, buffer[0], buffer[1], spread(ratios["game/against"])))
            if warm:
                e = warm["empty page"]
                for game in games:
                    g = warm[game.name]
                    wr = [a / b for a, b in zip(g, e)]
                    print("first draw, browser warm, %dx%d: %s %.0f ms, empty page %.0f ms, ratio %.2f (aim 2); "
                          "%d pairs: ratio %s; %s %s ms, empty %s ms" % (
                              width, height, "game" if game.name == "game" else "against", statistics.median(g),
                              statistics.median(e), statistics.median(wr), len(g), spread(wr), game.name, spread(g),
                              spread(e)))
                if args.against:
                    print("first draw, browser warm: this page against the other build's, pairs: %s" % spread(
                        [a / b for a, b in zip(warm["game"], warm["against"])]))
    if (WIDTH, HEIGHT, 1) in results and (WIDTH, HEIGHT, 3) in results:
        (m1, p1), (m3, p3) = results[(WIDTH, HEIGHT, 1)], results[(WIDTH, HEIGHT, 3)]
        print("cpu frame  DPR 3 against DPR 1: match %.2fx the CPU a frame for %.2fx the pixels" % (
            m3 / m1, (p3[0] * p3[1]) / (p1[0] * p1[1])))
    print("cpu bench: load average %.2f at the end" % loadavg())
    if args.short:
        print("short run: figures produced")
    return 0


if __name__ == "__main__":
    sys.exit(main())
