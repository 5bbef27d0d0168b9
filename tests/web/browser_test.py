#!/usr/bin/env python3
"""The game's web page played in headless Chromium with real touch or mouse events.

  browser_test.py touch  --web DIR --publisher BIN --content DIR --out DIR
  browser_test.py mouse  --web DIR --publisher BIN --content DIR --out DIR
  browser_test.py scenes --web DIR --publisher BIN --content DIR --out DIR
  browser_test.py native --topbins BIN --out DIR

touch: a phone-sized page (540x960, touch emulation) served by the publisher service at /play/:
accept the privacy alert, press PLAY, pick level 1, swipe up on the ball until a shot scores, check a
screenshot's pixels (pitch below, HUD above), reload and find the coins kept. mouse: the same with
mouse presses, moves and releases on a wider page. scenes: screenshots of the main menu and the duel.
native: taps the same screen points in the desktop
build's headless runner, so that the button table and the swipe are checked without a browser.

Exit status 77 (skipped) only when --web is empty: the test command was asked not to build the page.
"""
import argparse
import json
import os
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import cdp  # noqa: E402
import game_ui  # noqa: E402
from publisher_service import PublisherService  # noqa: E402

SKIP = 77
PAGE_LOAD_S = 90      # the wasm compiles and the first scene builds on a software renderer
STEP_S = 30


def grass(c):
    return c[1] > c[0] + 25 and c[1] > c[2] + 25


def bright(c):
    return min(c) > 170


def yellowish(c):
    return c[0] > 180 and c[1] > 140 and c[2] < 110


def check_match_picture(png, width, height, path):
    """Pitch green over most of the lower third; HUD (white numbers, the yellow goal scale) in the top band."""
    with open(path, "wb") as f:
        f.write(png)
    w, h, rows = cdp.decode_png(png)
    assert (w, h) == (width, height), "screenshot is %dx%d, page %dx%d" % (w, h, width, height)
    # The pitch: the reference frame's rows 170 to 640 from the bottom (the lower third, above a banner ad).
    total = green = 0
    for y in range(h - int(640 * h / 1920), h - int(170 * h / 1920), 3):
        for x in range(0, w, 3):
            total += 1
            green += grass(rows[y][x])
    assert green > total * 0.8, "lower third: %d of %d pixels pitch green (%s)" % (green, total, path)
    # The HUD band: the reference frame's top 300 rows.
    band = int(300 * h / 1920)
    light = yellow = 0
    for y in range(0, band):
        for x in range(0, w):
            c = rows[y][x]
            light += bright(c)
            yellow += yellowish(c)
    assert light > 150, "HUD band: only %d light (text) pixels (%s)" % (light, path)
    assert yellow > 40, "HUD band: only %d yellow (goal scale) pixels (%s)" % (yellow, path)
    # Between the HUD and the pitch the picture is not one flat colour: stands and goal are drawn.
    mid = [rows[y][x] for y in range(band, h * 2 // 3, 7) for x in range(0, w, 7)]
    assert len(set(mid)) > 20, "middle of the picture has only %d colours (%s)" % (len(set(mid)), path)
    return {"pitch_share": round(green / total, 3), "hud_light": light, "hud_yellow": yellow}


class Player:
    """Presses the page as a finger or a mouse would, in reference-frame points."""

    def __init__(self, page, kind):
        self.page, self.kind = page, kind

    def at(self, ref):
        return game_ui.to_screen(ref, self.page.width, self.page.height)

    def press(self, button):
        x, y = game_ui.button_point(button, self.page.width, self.page.height)
        if self.kind == "touch":
            self.page.tap_touch(x, y)
        else:
            self.page.click_mouse(x, y)

    def swipe(self, ref_from, ref_to):
        a, b = self.at(ref_from), self.at(ref_to)
        if self.kind == "touch":
            self.page.swipe_touch(a, b)
        else:
            self.page.swipe_mouse(a, b)


def press_until(page, player, button, event, timeout=STEP_S, **fields):
    """Presses a button until the trace shows its effect: a press made during a scene fade or before
    the button's scene has its first frame is ignored by the game, as it would be for a player."""
    mark = len(page.trace)
    deadline = time.monotonic() + timeout
    while True:
        player.press(button)
        try:
            return page.wait_event(event, 2.5, after=mark, **fields)
        except AssertionError:
            if time.monotonic() > deadline:
                raise


def close_ad(page, player, after, wait_s=3):
    """A full-screen ad that opens (within wait_s) after trace index `after` is closed with its X, as a
    player would; True when there was one."""
    try:
        i, ad = page.wait_event("ad", wait_s, after=after, action="opening")
    except AssertionError:
        return False
    # The close button shows at once for an interstitial, after a count-down for a video.
    press_until(page, player, "AdCloseButton", "ad", timeout=60, action="closed", format=ad.get("format"))
    return True


def start_level_one(page, player, first_visit):
    # The new document's first line (frame 0), not a late line of the page before a reload.
    page.wait_event("scene", PAGE_LOAD_S, frame=0)
    if first_visit:
        page.wait_event("active", STEP_S, name="PrivacyPolicyAlert", active=True)
        press_until(page, player, "AcceptPolicyButton", "active", name="PrivacyPolicyAlert", active=False)
        page.wait_event("store", 5, key="PolicyAccepted", value=1)
    i, _ = page.wait_event("scene", STEP_S, name="MainMenu")
    press_until(page, player, "PlayButton", "scene", name="SelectLevel")
    j, _ = press_until(page, player, "Level1Button", "fade", scene="Loading")
    # Leaving the level select is where the ad controller shows an interstitial.
    close_ad(page, player, j)
    page.wait_event("scene", STEP_S, after=j, name="Loading")
    i, _ = page.wait_event("scene", PAGE_LOAD_S, name="KickScene")
    page.wait_event("active", STEP_S, after=i, name="MainCanvas", active=True)
    return i


def shoot_until_goal(page, player, tries=6):
    """Swipes up from the ball; a shot the keeper saves is followed by the next turn and another swipe."""
    results = []
    for _ in range(tries):
        mark = len(page.trace)
        player.swipe(game_ui.SHOT_FROM, game_ui.SHOT_TO)
        i, shot = page.wait_event("shoot", 5, after=mark)
        j, fin = page.wait_event("finish", 15, after=i)
        results.append((shot, fin))
        if fin.get("goal"):
            return results
        page.wait_event("turn", 10, after=j)
    raise AssertionError("no goal in %d shots: %s" % (tries, json.dumps(results)))


def run_browser(args, kind):
    if not args.web:
        print("SKIPPED: the web page was not built (the test command was asked not to build it); "
              "build it with scripts/build-web.sh and configure with -DTOPBINS_WEB_DIR=<build>/web")
        return SKIP
    if not os.path.isfile(os.path.join(args.web, "index.html")):
        print("FAILED: no index.html in the web build folder %s" % args.web)
        return 1
    width, height = (540, 960) if kind == "touch" else (720, 960)
    os.makedirs(args.out, exist_ok=True)
    report = {"input": kind, "size": [width, height]}
    with tempfile.TemporaryDirectory(prefix="topbins-web-test-") as tmp, \
            PublisherService(args.publisher, args.content, args.web, tmp, args.catalog) as service, \
            cdp.Browser(width, height) as browser:
        page = browser.new_page(width, height, mobile=(kind == "touch"), touch=(kind == "touch"))
        player = Player(page, kind)
        url = service.url("/play/?trace=1&seed=7&data=browser-%s" % kind)
        try:
            page.navigate(url)
            start_level_one(page, player, first_visit=True)
            shots = shoot_until_goal(page, player)
            report["shots"] = len(shots)
            report["goal_shot"] = shots[-1][0]
            page.wait_event("store", 5, key="TotalEarning", value=15)
            page.wait_event("text", 10, name="EarningText", text="15 $")
            k, _ = page.wait_event("store", 5, key="TotalEarning", value=15)
            page.wait_event("save", 5, after=k)
            # The next turn puts the camera back behind the ball: the picture a player aims in.
            page.wait_event("turn", 10, after=k)
            time.sleep(0.5)
            report["picture"] = check_match_picture(page.screenshot(), width, height,
                                                    os.path.join(args.out, "%s-match.png" % kind))
            # A player who closes the page a moment after the goal keeps the coins.
            time.sleep(1.0)
            page.reload()
            start_level_one(page, player, first_visit=False)
            shown = page.wait_event("text", 10, name="EarningText", text="15 $")
            for e in page.trace:
                if e.get("event") == "active" and e.get("name") == "PrivacyPolicyAlert" and e.get("active"):
                    raise AssertionError("the privacy alert came back after the reload: %s" % e)
                if e.get("event") == "store" and e.get("key") in ("TotalEarning", "PolicyAccepted") \
                        and e.get("value") == 0:
                    raise AssertionError("progress was reset after the reload: %s" % e)
            report["after_reload"] = shown[1]
            seen = page.input_counts()
            report["input_seen"] = seen
            assert seen and seen[kind] > 0, "no %s events reached the page: %s" % (kind, seen)
            if kind == "mouse":
                assert seen["touch"] == 0, "touch events in the mouse test: %s" % seen
            if page.errors:
                raise AssertionError("the page threw: %s" % page.errors[:3])
        except Exception:
            if not page.responsive():
                print("THE PAGE DOES NOT ANSWER: its main thread has been busy or blocked for 5 s or more")
            print("page %s\nlast trace lines:\n%s\nlast console lines:\n%s\nbrowser stderr (tail):\n%s\n"
                  "publisher log (tail):\n%s" % (
                      url, "\n".join(json.dumps(e)[:300] for e in page.trace[-25:]),
                      "\n".join(c[:300] for c in page.console[-10:]), browser.stderr_tail(1500), service.log_tail()))
            try:
                with open(os.path.join(args.out, "%s-failed.png" % kind), "wb") as f:
                    f.write(page.screenshot())
            except Exception as e:  # the screenshot is only a help for reading the failure
                print("no screenshot of the failure: %s" % e)
            raise
    print(json.dumps(report))
    return 0


def run_scenes(args):
    """The main menu, the duel and the daily challenge opened directly (scene=NAME), saved for a look and
    checked loosely: the menu is drawn (not one flat colour), the duel's lower third is mostly pitch, the
    daily challenge reads the same rules file as the desktop (a run the service replays must be the same
    challenge); and the menu's quit question, answered YES, leaves the game with a line on the page."""
    if not args.web:
        print("SKIPPED: the web page was not built (the test command was asked not to build it)")
        return SKIP
    width, height = 540, 960
    os.makedirs(args.out, exist_ok=True)
    report = {}
    with tempfile.TemporaryDirectory(prefix="topbins-web-test-") as tmp, \
            PublisherService(args.publisher, args.content, args.web, tmp, args.catalog) as service, \
            cdp.Browser(width, height) as browser:
        page = browser.new_page(width, height, mobile=True, touch=True)
        for scene in ("MainMenu", "DuelScene", "Daily"):
            page.navigate(service.url("/play/?trace=1&seed=3&scene=%s&data=scenes" % scene))
            page.wait_event("scene", PAGE_LOAD_S, name=scene)
            if scene == "MainMenu":
                # The first visit's privacy alert covers the menu; accepted, it stays away (same store).
                page.wait_event("active", STEP_S, name="PrivacyPolicyAlert", active=True)
                press_until(page, Player(page, "touch"), "AcceptPolicyButton", "active",
                            name="PrivacyPolicyAlert", active=False)
            time.sleep(2.0)  # past the scene's first frames and fades
            png = page.screenshot()
            path = os.path.join(args.out, "%s.png" % scene)
            with open(path, "wb") as f:
                f.write(png)
            if scene == "MainMenu":
                # The back key asks whether to quit; YES leaves the game and the page says how to come back.
                mark = len(page.trace)
                for kind in ("keyDown", "keyUp"):
                    page.send("Input.dispatchKeyEvent", {"type": kind, "key": "Escape", "code": "Escape",
                                                         "windowsVirtualKeyCode": 27, "nativeVirtualKeyCode": 27})
                page.wait_event("active", STEP_S, after=mark, name="PopUpCanvas", active=True)
                # The back key also asks for an interstitial, which opens over the question.
                close_ad(page, Player(page, "touch"), mark)
                press_until(page, Player(page, "touch"), "YesButton", "active", name="PopUpCanvas", active=False)
                status, deadline = "", time.monotonic() + STEP_S
                while "You left TopBins" not in status and time.monotonic() < deadline:
                    time.sleep(0.2)
                    status = page.evaluate("document.getElementById('status').textContent") or ""
                assert "You left TopBins" in status, "YES on the quit question: the page says %r" % status
                report["quit"] = status
            w, h, rows = cdp.decode_png(png)
            colours = len({rows[y][x] for y in range(0, h, 5) for x in range(0, w, 5)})
            lower = [rows[y][x] for y in range(h * 2 // 3, h, 3) for x in range(0, w, 3)]
            share = sum(grass(c) for c in lower) / len(lower)
            report[scene] = {"colours": colours, "pitch_share_lower_third": round(share, 3)}
            assert colours > 30, "%s: only %d colours (%s)" % (scene, colours, path)
            if scene == "DuelScene":
                assert share > 0.5, "%s: lower third only %.0f%% pitch (%s)" % (scene, share * 100, path)
            if scene == "Daily":
                errors = [e for e in page.trace if e.get("event") == "log" and "daily" in e.get("text", "")
                          and e.get("level") == "error"]
                assert not errors, "the daily challenge on the page: %s" % errors[:2]
        if page.errors:
            raise AssertionError("the page threw: %s" % page.errors[:3])
    print(json.dumps(report))
    return 0


def run_native(args):
    """The same taps and swipe through the desktop build's headless runner (pointer origin bottom-left)."""
    results = {}
    # 390x844 is narrower than the reference: the frame fits the width, and the pause button at its right
    # edge is on the screen.
    for width, height in ((540, 960), (720, 960), (390, 844)):
        def point(ref):
            x, y = game_ui.to_screen(ref, width, height)
            return x, height - y

        def tap(t, name):
            x, y = point(game_ui.BUTTONS[name][:2])
            return [{"t": t, "pointer": "down", "x": x, "y": y}, {"t": t + 0.05, "pointer": "up", "x": x, "y": y}]
        script = tap(4, "AcceptPolicyButton") + tap(5, "PlayButton") + tap(7, "Level1Button")
        a, b = point(game_ui.SHOT_FROM), point(game_ui.SHOT_TO)
        script.append({"t": 14, "swipe": {"from": [a[0], a[1]], "to": [b[0], b[1]], "frames": 8}})
        script += tap(18, "PauseButton")
        with tempfile.TemporaryDirectory(prefix="topbins-web-native-") as tmp:
            path = os.path.join(tmp, "script.jsonl")
            with open(path, "w") as f:
                f.write("".join(json.dumps(e) + "\n" for e in script))
            # The service at a local port where nothing listens: the game plays as without the network, whatever
            # else serves the default address on this machine.
            os.makedirs(os.path.join(tmp, "data"))
            with open(os.path.join(tmp, "data", "settings.json"), "w") as f:
                json.dump({"publisher_url": "http://127.0.0.1:18741/", "geolocation_url": "http://127.0.0.1:18741/"}, f)
            out = subprocess.run([args.topbins, "--headless", "--data-dir", os.path.join(tmp, "data"), "--seed", "7",
                                  "--script", path, "--trace", "-", "--until", "19", "--size",
                                  "%dx%d" % (width, height)], capture_output=True, text=True, timeout=120)
        assert out.returncode == 0, out.stderr[-2000:]
        trace = [json.loads(line) for line in out.stdout.splitlines() if line.startswith("{")]

        def index(event, **fields):
            for i, e in enumerate(trace):
                if e.get("event") == event and all(e.get(k) == v for k, v in fields.items()):
                    return i
            raise AssertionError("%dx%d: no %s %s in the desktop trace" % (width, height, event, fields))
        steps = [index("store", key="PolicyAccepted", value=1), index("scene", name="SelectLevel"),
                 index("scene", name="KickScene"), index("shoot"), index("finish"),
                 index("active", name="PausePanel", active=True)]
        assert steps == sorted(steps), "%dx%d: steps out of order: %s" % (width, height, steps)
        results["%dx%d" % (width, height)] = trace[steps[-2]]
    print(json.dumps(results))
    return 0


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("case", choices=["touch", "mouse", "scenes", "native"])
    ap.add_argument("--web", default="")
    ap.add_argument("--publisher")
    ap.add_argument("--content")
    ap.add_argument("--catalog")
    ap.add_argument("--topbins")
    ap.add_argument("--out", default=".")
    args = ap.parse_args()
    if args.case == "native":
        return run_native(args)
    if args.case == "scenes":
        return run_scenes(args)
    return run_browser(args, args.case)


if __name__ == "__main__":
    sys.exit(main())
