#!/usr/bin/env python3
"""The web page as a phone application, in headless Chromium (the DevTools pipe, real touch events).

  phone_app_test.py offline --web DIR --publisher BIN --content DIR --catalog FILE --out DIR
  phone_app_test.py update  --web DIR --publisher BIN --content DIR --catalog FILE --out DIR
  phone_app_test.py screens --web DIR --publisher BIN --content DIR --catalog FILE --out DIR
  phone_app_test.py duel    --web DIR --publisher BIN --content DIR --catalog FILE --out DIR

offline: the manifest is served with its type and every field a home screen needs, its icons load at
their sizes, the page links it with the mobile meta tags; the service worker installs, keeps the build's
files in the build's cache and controls the page. With the network switched off (DevTools network
emulation) a reload draws the game and level 1 plays to a goal, with a buzz and the screen kept awake
(both seen in the page's log); the page hidden holds the game clock (a shot in flight waits, the trace's
hold event) and shown again resumes it; the back gesture opens the pause panel and a second one closes it;
with the sound switched off a goal gives no buzz.
update: a new build replaces the cache only once all of its files were fetched.
screens: a 390x844 phone at device scale factor 2 and 3 with a simulated safe area (a notch and a home
bar): the world fills the whole page at the full pixel ratio, the HUD and the buttons keep inside the safe
area (taps on PLAY, level 1 and the match's pause button press them; the HUD's numbers and its COINS
caption are drawn inside).
duel: a friend's duel link (/play/?duel=CODE) opened on a phone whose worker keeps an older build than the
service has runs the service's build (the plain /play/ still opens the kept one), and offline the kept page;
the service's duel answers are never kept: asked twice through the page, the second shows the friend who
joined in between, and no cache holds them.

Exit status 77 (skipped) only when --web is empty. Screenshots go to --out.
"""
import argparse
import json
import os
import shutil
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import cdp  # noqa: E402
from browser_test import (PAGE_LOAD_S, STEP_S, Player, check_match_picture, close_ad,  # noqa: E402
                          press_until, shoot_until_goal, start_level_one)
import game_ui  # noqa: E402
from duel_challenger import api  # noqa: E402
from publisher_service import PublisherService  # noqa: E402

SKIP = 77
MANIFEST_FIELDS = {
    "name": "TopBins",
    "start_url": "/play/",
    "display": "fullscreen",
    "orientation": "portrait",
}


def version_of(web):
    with open(os.path.join(web, "version.txt")) as f:
        return f.read().strip()


def build_files(version):
    return ["topbins.%s.%s" % (version, ext) for ext in ("js", "wasm", "data")]


def wait_js(page, expression, timeout, what):
    """Polls a page expression until it is truthy; its value."""
    deadline = time.monotonic() + timeout
    while True:
        try:
            value = page.evaluate(expression)
        except cdp.ProtocolError:
            value = None
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError("waited %g s for %s (%s)" % (timeout, what, expression))
        time.sleep(0.25)


def swipe_until_shot(page, player, after, aim=game_ui.SHOT_TO, tries=4):
    """A swipe from the ball; one made while the next turn is still being set up is not a kick, as for a
    player, and is made again."""
    for _ in range(tries):
        mark = max(after, len(page.trace))
        player.swipe(game_ui.SHOT_FROM, aim)
        try:
            return page.wait_event("shoot", 3, after=mark)
        except AssertionError:
            pass
    raise AssertionError("%d swipes and no shot" % tries)


def console_lines(page, prefix):
    return [c for c in page.console if c.startswith(prefix)]


def reload_through_worker(page):
    """A plain reload (not a hard one, which would pass the service worker by)."""
    with page._cv:
        page.trace = []
    page.send("Page.reload", {})


def set_offline(page, offline):
    page.send("Network.enable")
    page.send("Network.emulateNetworkConditions", {"offline": offline, "latency": 0,
                                                    "downloadThroughput": -1, "uploadThroughput": -1})


def page_visibility(page, hidden):
    """The page hidden or shown as a phone does it when the player switches away: the document's state
    and its visibilitychange event (the browser's own tab switching is not available headless)."""
    page.evaluate("""(() => {
      const hidden = %s;
      Object.defineProperty(document, 'hidden', {configurable: true, get: () => hidden});
      Object.defineProperty(document, 'visibilityState', {configurable: true,
                                                          get: () => hidden ? 'hidden' : 'visible'});
      document.dispatchEvent(new Event('visibilitychange'));
      return true;
    })()""" % ("true" if hidden else "false"))


def check_manifest(page, service, version):
    head = page.evaluate("""(() => {
      const q = s => document.querySelector(s);
      return {manifest: q('link[rel=manifest]') && q('link[rel=manifest]').getAttribute('href'),
              touchIcon: q('link[rel=apple-touch-icon]') && q('link[rel=apple-touch-icon]').getAttribute('href'),
              viewport: q('meta[name=viewport]').content,
              theme: q('meta[name=theme-color]') && q('meta[name=theme-color]').content,
              capable: q('meta[name=apple-mobile-web-app-capable]') &&
                       q('meta[name=apple-mobile-web-app-capable]').content};
    })()""")
    assert head["manifest"] == "manifest.webmanifest", head
    assert "viewport-fit=cover" in head["viewport"], head
    assert head["theme"] and head["capable"] == "yes" and head["touchIcon"], head
    got = page.evaluate("""fetch('manifest.webmanifest', {cache: 'no-store'}).then(async r =>
        ({type: r.headers.get('content-type'), cache: r.headers.get('cache-control'), body: await r.json()}))""")
    assert got["type"] == "application/manifest+json", got["type"]
    m = got["body"]
    for k, v in MANIFEST_FIELDS.items():
        assert m.get(k) == v, "manifest %s: %r, not %r" % (k, m.get(k), v)
    assert m.get("short_name"), m
    assert "standalone" in m.get("display_override", []), m
    assert m.get("theme_color", "").startswith("#") and m.get("background_color", "").startswith("#"), m
    icons = {(i["sizes"], i.get("purpose", "any")): i["src"] for i in m["icons"]}
    for key in (("192x192", "any"), ("512x512", "any"), ("512x512", "maskable")):
        assert key in icons, "no %s %s icon in %s" % (key[0], key[1], m["icons"])
    # Each icon loads as a picture of its stated size; so does the home-screen icon the page links.
    sizes = page.evaluate("""Promise.all(%s.map(src => new Promise(ok => {
        const img = new Image(); img.onload = () => ok([src, img.naturalWidth, img.naturalHeight]);
        img.onerror = () => ok([src, 0, 0]); img.src = src; })))""" % json.dumps(
        list(icons.values()) + [head["touchIcon"]]))
    for (src, w, h), want in zip(sizes, [k[0] for k in icons] + ["180x180"]):
        assert "%dx%d" % (w, h) == want, "icon %s is %dx%d, not %s" % (src, w, h, want)
    # The worker is asked for again on every visit; the build's files are kept.
    heads = page.evaluate("""Promise.all(%s.map(f => fetch(f, {cache: 'no-store'}).then(r =>
        [f, r.status, r.headers.get('content-type'), r.headers.get('cache-control')])))""" % json.dumps(
        ["sw.js"] + build_files(version)))
    want_type = {"js": "text/javascript", "wasm": "application/wasm", "data": "application/octet-stream"}
    for f, status, typ, cache in heads:
        assert status == 200, (f, status)
        if f == "sw.js":
            assert typ.startswith("text/javascript") and cache == "no-cache", (f, typ, cache)
        else:
            assert typ.startswith(want_type[f.rsplit(".", 1)[1]]) and "immutable" in cache, (f, typ, cache)
    return {"manifest": {k: m[k] for k in ("name", "short_name", "display", "orientation")},
            "icons": sizes}


def cached_files(page):
    """{cache name: [paths]} of the page's origin."""
    return page.evaluate("""caches.keys().then(names => Promise.all(names.map(n => caches.open(n)
        .then(c => c.keys()).then(ks => [n, ks.map(k => new URL(k.url).pathname)]))))
        .then(pairs => Object.fromEntries(pairs))""")


def wait_controlled(page, version):
    wait_js(page, "navigator.serviceWorker.ready.then(r => !!r.active)", STEP_S, "an active service worker")
    caches = wait_js(page, "caches.keys().then(k => k.includes('topbins-%s') ? k : null)" % version, STEP_S,
                     "the build's cache")
    assert caches == ["topbins-%s" % version], "caches: %s" % caches
    files = cached_files(page)["topbins-%s" % version]
    for f in ["/play/"] + ["/play/" + n for n in build_files(version)]:
        assert f in files, "%s not in the cache: %s" % (f, files)
    return files


def run_offline(args, service, browser, out):
    report = {}
    width, height = 540, 960
    page = browser.new_page(width, height, mobile=True, touch=True)
    player = Player(page, "touch")
    version = version_of(args.web)
    url = service.url("/play/?trace=1&seed=7&data=phone-offline")
    page.navigate(url)
    page.wait_event("scene", PAGE_LOAD_S, frame=0)
    report.update(check_manifest(page, service, version))
    wait_controlled(page, version)
    # The first load was before the worker: the next one is under it.
    reload_through_worker(page)
    page.wait_event("scene", PAGE_LOAD_S, frame=0)
    assert page.evaluate("!!navigator.serviceWorker.controller"), "the service worker does not control the page"

    set_offline(page, True)
    assert page.evaluate("fetch('/healthz').then(() => 'online', () => 'offline')") == "offline"
    reload_through_worker(page)
    start_level_one(page, player, first_visit=True)

    # The first shot, hidden in flight: the clock stands still until the page is back.
    mark = len(page.trace)
    player.swipe(game_ui.SHOT_FROM, game_ui.SHOT_TO)
    i, _ = page.wait_event("shoot", 5, after=mark)
    page_visibility(page, True)
    h, held = page.wait_event("hold", 5, after=i)
    assert held.get("held") is True, held
    time.sleep(4.0)  # longer than any shot takes to be judged
    late = [e for e in page.trace[i:] if e.get("event") in ("finish", "turn")]
    assert not late, "the game went on while the page was hidden: %s" % late
    hidden_until = page.trace[-1].get("frame")
    page_visibility(page, False)
    r, resumed = page.wait_event("hold", 5, after=h + 1)
    assert resumed.get("held") is False, resumed
    j, fin = page.wait_event("finish", 15, after=r)
    report["hold"] = {"hidden_frame": held["frame"], "frames_drawn_while_hidden": hidden_until - held["frame"],
                      "finish_after_resume_s": round(fin["t"] - resumed["t"], 2)}
    shots = 1
    if not fin.get("goal"):
        page.wait_event("turn", 10, after=j)
        shots += len(shoot_until_goal(page, player))
    report["offline_shots"] = shots
    k, _ = page.wait_event("turn", 15, after=j)
    time.sleep(0.5)
    report["picture"] = check_match_picture(page.screenshot(), width, height, os.path.join(out, "offline-match.png"))
    buzz = console_lines(page, "TopBins: vibrate")
    assert buzz, "no vibration on the goal; console: %s" % page.console[-10:]
    awake = console_lines(page, "TopBins: wake lock")
    assert awake, "no wake lock asked for during the level; console: %s" % page.console[-10:]
    report["vibrate"], report["wake_lock"] = buzz[:2], awake[:2]
    # No request reached the network: the publisher's service is off as it is without one.
    assert not any(e.get("event") == "ad" and e.get("action") == "opening" for e in page.trace), \
        "an ad opened offline"
    time.sleep(1.0)

    # The back gesture is the back key: pause, and back again resumes.
    mark = len(page.trace)
    page.evaluate("history.back(), true")
    page.wait_event("active", STEP_S, after=mark, name="PausePanel", active=True)
    with open(os.path.join(out, "back-paused.png"), "wb") as f:
        f.write(page.screenshot())
    mark = len(page.trace)
    page.evaluate("history.back(), true")
    page.wait_event("active", STEP_S, after=mark, name="PausePanel", active=False)
    assert page.evaluate("location.pathname") == "/play/", "the back gesture left the page"

    # With the sound switched off (the pause panel's switch) a goal gives no buzz.
    mark = len(page.trace)
    page.evaluate("history.back(), true")
    page.wait_event("active", STEP_S, after=mark, name="PausePanel", active=True)
    press_until(page, player, "PauseSoundButton", "store", key="SoundOn", value=0)
    mark = len(page.trace)
    page.evaluate("history.back(), true")
    page.wait_event("active", STEP_S, after=mark, name="PausePanel", active=False)
    buzzes = len(console_lines(page, "TopBins: vibrate"))
    mark = len(page.trace)
    goal, results = False, []
    for k in range(10):
        # Straight, then a little to each side: the keeper reads a player who always aims the same.
        aim = (game_ui.SHOT_TO[0] + (0, -90, 90)[k % 3], game_ui.SHOT_TO[1])
        i, _ = swipe_until_shot(page, player, mark, aim)
        j, fin = page.wait_event("finish", 15, after=i)
        results.append(fin)
        mark = j
        if fin.get("goal"):
            goal = True
            break
        mark, _ = page.wait_event("turn", 10, after=j)
    assert goal, "no goal with the sound off: %s" % results
    time.sleep(0.5)
    assert len(console_lines(page, "TopBins: vibrate")) == buzzes, \
        "a buzz with the sound off: %s" % console_lines(page, "TopBins: vibrate")
    report["sound_off"] = {"shots_to_a_goal": len(results), "buzzes": 0}
    if page.errors:
        raise AssertionError("the page threw: %s" % page.errors[:3])
    return report


# Asks for the served worker again and waits for the new one's end: "redundant" when its install failed,
# "activated" when it took over.
NEW_WORKER_STATE = """navigator.serviceWorker.getRegistration().then(r => r.update().then(() => new Promise(done => {
    const w = r.installing || r.waiting;
    if (!w) return done('no new worker');
    const check = () => { if (w.state === 'redundant' || w.state === 'activated') done(w.state); };
    w.addEventListener('statechange', check);
    check();
})))"""


def run_update(args, service, browser, out, web):
    """Two builds in one served folder: the second's worker, missing a file, fails whole and the first
    build's cache goes on serving; once its files are all there it takes over and the old cache goes."""
    page = browser.new_page(540, 960, mobile=True, touch=True)
    old = version_of(web)
    page.navigate(service.url("/play/?trace=1&seed=3&scene=MainMenu&data=phone-update"))
    page.wait_event("scene", PAGE_LOAD_S, frame=0)
    wait_controlled(page, old)
    # A new build: the same game under a new version, as the build names it.
    new = "%012x" % (int(old, 16) ^ 0xfff)
    for name in ("index.html", "sw.js"):
        with open(os.path.join(web, name)) as f:
            text = f.read()
        with open(os.path.join(web, name + ".next"), "w") as f:
            f.write(text.replace(old, new))
    for ext in ("js", "data"):  # the WebAssembly is not there yet
        shutil.copy(os.path.join(web, "topbins.%s.%s" % (old, ext)), os.path.join(web, "topbins.%s.%s" % (new, ext)))
    os.replace(os.path.join(web, "sw.js.next"), os.path.join(web, "sw.js"))
    os.replace(os.path.join(web, "index.html.next"), os.path.join(web, "index.html"))
    outcome = page.evaluate(NEW_WORKER_STATE)
    assert outcome == "redundant", "the new worker with a file missing ended %s" % outcome
    caches = page.evaluate("caches.keys()")
    assert caches == ["topbins-%s" % old], "after a partial fetch the caches are %s" % caches
    # Offline, the old build still starts from its cache.
    set_offline(page, True)
    reload_through_worker(page)
    page.wait_event("scene", PAGE_LOAD_S, name="MainMenu")
    script = page.evaluate("[...document.scripts].map(s => s.getAttribute('src')).filter(Boolean)[0]")
    assert script == "topbins.%s.js" % old, "offline the page runs %s" % script
    set_offline(page, False)
    # The missing file arrives: the new build installs whole and replaces the old cache.
    shutil.copy(os.path.join(web, "topbins.%s.wasm" % old), os.path.join(web, "topbins.%s.wasm" % new))
    outcome = page.evaluate(NEW_WORKER_STATE)
    assert outcome == "activated", "the new worker with every file ended %s" % outcome
    caches = wait_js(page, "caches.keys().then(k => k.length == 1 && k[0] == 'topbins-%s' ? k : null)" % new,
                     STEP_S, "the new build's cache alone")
    files = cached_files(page)["topbins-%s" % new]
    assert "/play/topbins.%s.wasm" % new in files, files
    reload_through_worker(page)
    page.wait_event("scene", PAGE_LOAD_S, name="MainMenu")
    script = page.evaluate("[...document.scripts].map(s => s.getAttribute('src')).filter(Boolean)[0]")
    assert script == "topbins.%s.js" % new, "after the update the page runs %s" % script
    if page.errors:
        raise AssertionError("the page threw: %s" % page.errors[:3])
    return {"old": old, "new": new, "caches": caches}


def page_script(page):
    """The build the page runs: its script's file name."""
    return page.evaluate("[...document.scripts].map(s => s.getAttribute('src')).filter(Boolean)[0]")


def run_duel(args, service, browser, out, web):
    page = browser.new_page(540, 960, mobile=True, touch=True)
    old = version_of(web)
    page.navigate(service.url("/play/?trace=1&seed=3&scene=MainMenu&data=phone-duel"))
    page.wait_event("scene", PAGE_LOAD_S, frame=0)
    wait_controlled(page, old)
    status, duel = api(service.url(""), "POST", "/v1/duels", {"name": "Alice"})
    assert status == 201, (status, duel)
    link = service.url(duel["link"] + "&trace=1&data=phone-duel")
    # The service moves on to a new build; the phone's worker still keeps the old one (its sw.js is the
    # old build's until the browser looks for an update).
    new = "%012x" % (int(old, 16) ^ 0xabc)
    for ext in ("js", "wasm", "data"):
        shutil.copy(os.path.join(web, "topbins.%s.%s" % (old, ext)), os.path.join(web, "topbins.%s.%s" % (new, ext)))
    with open(os.path.join(web, "index.html")) as f:
        text = f.read()
    with open(os.path.join(web, "index.html.next"), "w") as f:
        f.write(text.replace(old, new))
    os.replace(os.path.join(web, "index.html.next"), os.path.join(web, "index.html"))
    report = {"old": old, "new": new}
    # The plain page is the kept one: the worker serves it from its cache.
    reload_through_worker(page)
    page.wait_event("scene", PAGE_LOAD_S, frame=0)
    assert page.evaluate("!!navigator.serviceWorker.controller"), "the service worker does not control the page"
    assert page_script(page) == "topbins.%s.js" % old, "the plain page runs %s" % page_script(page)
    # The duel's state asked for through the (controlled) page twice, the friend joining in between: the
    # second answer is the service's new one, and no cache of the page holds either.
    ask = "fetch('/v1/duels/%s?role=a&secret=%s').then(r => r.json().then(j => [r.headers.get('cache-control'), j]))" % (
        duel["code"], duel["secret"])
    cache_control, before = page.evaluate(ask)
    assert cache_control == "no-store" and before["names"]["b"] is None, (cache_control, before)
    status, joined = api(service.url(""), "POST", "/v1/duels/%s/join" % duel["code"], {"name": "Bob"})
    assert status == 200, (status, joined)
    _, after = page.evaluate(ask)
    assert after["names"]["b"] == "Bob", "the page was answered a kept duel state: %s" % after
    kept = [p for files in cached_files(page).values() for p in files if p.startswith("/v1/")]
    assert not kept, "service answers in the page's caches: %s" % kept
    report["state_asked_twice"] = [before["names"], after["names"]]
    # The duel link is the service's page, and it starts.
    page.navigate(link)
    page.wait_event("scene", PAGE_LOAD_S, frame=0)
    report["duel_link_online"] = page_script(page)
    assert report["duel_link_online"] == "topbins.%s.js" % new, "the duel link runs the kept %s" % page_script(page)
    # Without the service (the page's network emulation does not reach the worker's own requests, so the
    # service is stopped) the duel link still opens the kept page, and the game says the service is away.
    service.stop()
    page.navigate(link)
    page.wait_event("scene", PAGE_LOAD_S, frame=0)
    report["duel_link_offline"] = page_script(page)
    assert report["duel_link_offline"] == "topbins.%s.js" % old, "offline the duel link runs %s" % page_script(page)
    if page.errors:
        raise AssertionError("the page threw: %s" % page.errors[:3])
    return report


def run_screens(args, service, browser, out):
    """A 390x844 phone with a notch (47 px) and a home bar (34 px), at ratio 2 and 3."""
    report = {}
    width, height, top, bottom = 390, 844, 47, 34
    insets = (0, top, 0, bottom)
    for ratio in (2, 3):
        page = browser.new_page(width, height, mobile=True, touch=True)
        page.send("Emulation.setDeviceMetricsOverride",
                  {"width": width, "height": height, "deviceScaleFactor": ratio, "mobile": True})
        page.send("Emulation.setSafeAreaInsetsOverride", {"insets": {"top": top, "bottom": bottom,
                                                                     "left": 0, "right": 0}})
        page.navigate(service.url("/play/?trace=1&seed=3&data=phone-screens-%d" % ratio))
        page.wait_event("scene", PAGE_LOAD_S, frame=0)
        page.wait_event("active", STEP_S, name="PrivacyPolicyAlert", active=True)
        box = page.evaluate("""(() => { const c = document.getElementById('canvas'), r = c.getBoundingClientRect();
            return {x: r.left, y: r.top, w: r.width, h: r.height, pw: c.width, ph: c.height, dpr: devicePixelRatio}; })()""")
        # The world fills the whole page, the notch and the home bar too, at the full pixel ratio.
        assert (box["x"], box["y"], box["w"], box["h"]) == (0, 0, width, height), \
            "ratio %d: the game is at %s, not on the whole page" % (ratio, box)
        assert (box["pw"], box["ph"]) == (width * ratio, height * ratio), "ratio %d: drawing buffer %s" % (ratio, box)

        # Taps land where the buttons are drawn, inside the safe area; the pause button at the HUD's right
        # edge is on the narrow screen and takes a tap.
        class Inside(Player):
            def press(self, button):
                x, y = game_ui.button_point(button, width, height, insets)
                self.page.tap_touch(x, y)
        player = Inside(page, "touch")
        press_until(page, player, "AcceptPolicyButton", "active", name="PrivacyPolicyAlert", active=False)
        page.wait_event("scene", STEP_S, name="MainMenu")
        press_until(page, player, "PlayButton", "scene", name="SelectLevel")
        j, _ = press_until(page, player, "Level1Button", "fade", scene="Loading")
        close_ad(page, player, j)
        i, _ = page.wait_event("scene", PAGE_LOAD_S, after=j, name="KickScene")
        page.wait_event("active", STEP_S, after=i, name="MainCanvas", active=True)
        time.sleep(1.0)
        png = page.screenshot()
        path = os.path.join(out, "safe-area-dpr%d.png" % ratio)
        with open(path, "wb") as f:
            f.write(png)
        w, h, rows = cdp.decode_png(png)
        assert (w, h) == (width * ratio, height * ratio), "ratio %d: screenshot %dx%d" % (ratio, w, h)
        # The notch and home-bar strips show the world, not the page's black.
        strips = [rows[y][x] for y in list(range(0, top * ratio - 1, 4)) + list(range(h - bottom * ratio + 1, h, 4))
                  for x in range(0, w, 9)]
        assert sum(max(c) >= 16 for c in strips) > len(strips) * 0.9, "ratio %d: the world leaves the insets black" % ratio
        # The HUD's numbers (LEVEL, GOALS, CHANCES: light on the dark bar) are inside the safe area, under
        # the notch; the notch strip has no HUD text. The band is the reference frame's top 300 rows.
        scale, fx, fy = game_ui.frame(width, height, insets)
        band = range(int((fy - 1920 * scale) * ratio), int((fy - 1620 * scale) * ratio))
        light = sum(min(rows[y][x]) > 170 for y in band for x in range(0, w, 2))
        assert light > 150 * ratio, "ratio %d: only %d light pixels in the HUD band" % (ratio, light)
        # The COINS caption at the HUD's left edge is drawn whole: light pixels in its box, which is on the page.
        cx, cy = game_ui.to_screen(game_ui.COINS_CAPTION[:2], width, height, insets)
        half_w, half_h = game_ui.COINS_CAPTION[2] / 2 * scale, game_ui.COINS_CAPTION[3] / 2 * scale
        assert cx - half_w >= 0 and top <= cy - half_h, "ratio %d: the COINS caption is off the safe area" % ratio
        caption = sum(min(rows[y][x]) > 170 for y in range(int((cy - half_h) * ratio), int((cy + half_h) * ratio))
                      for x in range(int((cx - half_w) * ratio), int((cx + half_w) * ratio)))
        assert caption > 20 * ratio, "ratio %d: the COINS caption is not drawn (%d light pixels)" % (ratio, caption)
        press_until(page, player, "PauseButton", "active", name="PausePanel", active=True)
        report["dpr%d" % ratio] = dict(box, hud_light=light, coins_light=caption)
        if page.errors:
            raise AssertionError("ratio %d: the page threw: %s" % (ratio, page.errors[:3]))
    return report


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("case", choices=["offline", "update", "screens", "duel"])
    ap.add_argument("--web", default="")
    ap.add_argument("--publisher")
    ap.add_argument("--content")
    ap.add_argument("--catalog")
    ap.add_argument("--out", default=".")
    args = ap.parse_args()
    if not args.web:
        print("SKIPPED: the web page was not built; build it with scripts/build-web.sh and configure with "
              "-DTOPBINS_WEB_DIR=<build>/web")
        return SKIP
    if not os.path.isfile(os.path.join(args.web, "version.txt")):
        print("FAILED: no version.txt in the web build folder %s" % args.web)
        return 1
    os.makedirs(args.out, exist_ok=True)
    with tempfile.TemporaryDirectory(prefix="topbins-phone-test-") as tmp:
        # The served folder is a copy: the update case writes a second build into it.
        web = os.path.join(tmp, "web")
        shutil.copytree(args.web, web)
        with PublisherService(args.publisher, args.content, web, tmp, args.catalog) as service, \
                cdp.Browser(540, 960) as browser:
            try:
                if args.case == "offline":
                    report = run_offline(args, service, browser, args.out)
                elif args.case == "update":
                    report = run_update(args, service, browser, args.out, web)
                elif args.case == "duel":
                    report = run_duel(args, service, browser, args.out, web)
                else:
                    report = run_screens(args, service, browser, args.out)
            except Exception:
                print("browser stderr (tail):\n%s\npublisher log (tail):\n%s" % (
                    browser.stderr_tail(1500), service.log_tail()))
                raise
    print(json.dumps(report))
    return 0


if __name__ == "__main__":
    sys.exit(main())
