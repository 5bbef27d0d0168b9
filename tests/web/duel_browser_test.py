#!/usr/bin/env python3
"""An online duel between the desktop game and the web page, against the real publisher service whose
verifier is the desktop build.

  duel_browser_test.py --web DIR --publisher BIN --topbins BIN --content DIR --catalog FILE --out DIR

The challenger (the desktop build's headless runner, each half played on the fixed step and recorded)
makes the duel and shoots five. The friend opens the link /play/?duel=CODE in headless Chromium at 540x960
with touch emulation: he keeps each of the five shots as it flies, holding the keeper's "<" or ">" with a
finger, sees each outcome, then shoots five with swipes. Every keep outcome the page showed is the one the
service decided with the desktop verifier. The challenger then keeps the friend's five (desktop), each
outcome the service's, and both sides are answered the same score, which the page shows.

Exit status 77 (skipped) only when --web is empty. Screenshots go to --out (duel-*.png).
"""
import argparse
import json
import os
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import cdp  # noqa: E402
import game_ui  # noqa: E402
from browser_test import PAGE_LOAD_S, STEP_S, Player, press_until  # noqa: E402
from duel_challenger import Challenger  # noqa: E402
from publisher_service import PublisherService  # noqa: E402

SKIP = 77
WIDTH, HEIGHT = 540, 960
# The keeper's buttons in the duel's HUD (reference frame).
KEEPER_BUTTONS = {"Left": (190, 260), "Right": (890, 260)}
# The way the friend holds in each of his keeping halves (None: he stands).
FRIEND_KEEPS = ["Left", "Right", None, "Left", "Right"]
# The way the challenger holds in each of his.
CHALLENGER_KEEPS = [None, "Left", "Right", None, "Left"]
# The friend's swipes: from in front of the ball up the screen, to one side or the other of the goal.
FRIEND_AIMS = [(240, 1260), (840, 1260), (540, 1150), (250, 1240), (830, 1240)]


def save(page, out, name):
    path = os.path.join(out, "duel-%s.png" % name)
    with open(path, "wb") as f:
        f.write(page.screenshot())
    return path


def outcome_text(goal):
    return "goal" if goal else "no goal"


def hold_touch(page, ref, seconds):
    """A finger pressed on a reference-frame point and held there."""
    x, y = game_ui.to_screen(ref, page.width, page.height)
    page.touch("touchStart", x, y)
    time.sleep(seconds)
    page.touch("touchEnd")


# The duel's name keys, as the duel screen lays them out (rows from the top, 94 wide, centred).
NAME_ROWS = ["1234567890", "QWERTYUIOP", "ASDFGHJKL-", "ZXCVBNM_"]
NAME_OK = (540, 550)
YOUR_TURN = (800, 880)


def name_key(c):
    for r, row in enumerate(NAME_ROWS):
        if c in row:
            return (540 + 94 * (row.index(c) - (len(row) - 1) / 2), 1180 - 110 * r)
    raise ValueError(c)


class Tapper:
    """Presses reference-frame points with a finger, for press_until."""
    def __init__(self, page):
        self.page = page

    def press(self, ref):
        self.page.tap_touch(*game_ui.to_screen(ref, self.page.width, self.page.height))


def tap_until(page, ref, event, timeout=STEP_S, **fields):
    """Taps a reference-frame point until the trace shows its effect (a tap during a fade is ignored)."""
    return press_until(page, Tapper(page), ref, event, timeout, **fields)


def log_line(page, prefix, timeout, after=0):
    """The first log line of the trace starting with `prefix` at index >= after: (index, text)."""
    def match(trace):
        for i in range(after, len(trace)):
            e = trace[i]
            if e.get("event") == "log" and e.get("text", "").startswith(prefix):
                return (i, e["text"])
        return None
    return page.wait_for(match, timeout, "log line %r" % (prefix,))


def play_friend(page, url, out):
    """The friend's side on the page: the link, his name on the game's keys, five keeps with a finger on
    "<" or ">", each outcome seen, five shots swiped."""
    report = {"kept": [], "finished_in_page": [], "shots": []}
    page.navigate(url)
    i, _ = page.wait_event("scene", PAGE_LOAD_S, name="DuelScene")
    # The first time, the name the challenger will see.
    page.wait_event("active", STEP_S, after=i, name="DuelNamePanel", active=True)
    typed = ""
    for c in "BOB":
        typed += c
        tap_until(page, name_key(c), "text", name="DuelNameText", text=typed)
    tap_until(page, NAME_OK, "active", name="DuelNamePanel", active=False)
    mark, _ = log_line(page, "Duel online: joined as b", STEP_S)
    for n, way in enumerate(FRIEND_KEEPS):
        k, _ = log_line(page, "Duel online: b keeps shot %d" % (n + 1), STEP_S, after=mark)
        # The recorded shot is struck; then the keeper's finger goes down on his button and holds it.
        s, _ = page.wait_event("shoot", STEP_S, after=k)
        if way:
            if n == 0:
                x, y = game_ui.to_screen(KEEPER_BUTTONS[way], page.width, page.height)
                page.touch("touchStart", x, y)
                time.sleep(0.3)
                save(page, out, "keeping")
                time.sleep(0.9)
                page.touch("touchEnd")
            else:
                hold_touch(page, KEEPER_BUTTONS[way], 1.2)
        f, fin = page.wait_event("finish", STEP_S, after=s)
        # The service's answer to the keep step, as the page shows it.
        mark, line = log_line(page, ("Duel online: keep %d goal" % (n + 1), "Duel online: keep %d no goal" % (n + 1)),
                              STEP_S, after=f)
        outcome = line[len("Duel online: keep %d " % (n + 1)):]
        # The service agreed with the page's own banner: its word is not shown over it.
        overruled = [e for e in page.trace[f:] if e.get("event") == "text" and e.get("name") == "DuelOnlineOutcome"
                     and e.get("text")]
        assert not overruled, "keep %d: the service overruled the page: %s" % (n + 1, overruled)
        if n == 0:
            save(page, out, "outcome")
        report["kept"].append(outcome)
        report["finished_in_page"].append(outcome_text(fin.get("goal")))
        # The page played the half as the desktop verifier did: the ball ended the same way.
        assert outcome_text(fin.get("goal")) == outcome, \
            "keep %d: the page's ball ended %s, the service decided %s" % (n + 1, fin, outcome)
    mark, _ = log_line(page, "Duel online: b shoots five", STEP_S, after=mark)
    for n, aim in enumerate(FRIEND_AIMS):
        t, _ = page.wait_event("turn", STEP_S, after=mark)
        # A person looks at the spot before swiping, as the challenger's shots do (from 0.5 s on).
        time.sleep(0.6)
        for attempt in range(4):
            before = len(page.trace)
            a, b = game_ui.to_screen(game_ui.SHOT_FROM, page.width, page.height), \
                game_ui.to_screen(aim, page.width, page.height)
            page.swipe_touch(a, b)
            try:
                s, shot = page.wait_event("shoot", 3, after=before)
                break
            except AssertionError:
                if attempt == 3:
                    raise
        if n == 0:
            save(page, out, "shooting")
        f, fin = page.wait_event("finish", STEP_S, after=s)
        report["shots"].append(outcome_text(fin.get("goal")))
        mark = f
    log_line(page, "Duel online: sent shots", STEP_S, after=mark)
    log_line(page, "Duel online: waiting for a", STEP_S, after=mark)
    page.wait_event("active", STEP_S, after=mark, name="DuelWaitPanel", active=True)
    save(page, out, "waiting")
    return report


def friend_result(page, menu_url, score, out):
    """The friend opens the game again: the menu's badge leads to the result, with the service's score."""
    page.navigate(menu_url)
    page.wait_event("scene", PAGE_LOAD_S, name="MainMenu")
    # The menu's first visit in this store asks for the privacy policy first.
    page.wait_event("active", STEP_S, name="PrivacyPolicyAlert", active=True)
    press_until(page, Player(page, "touch"), "AcceptPolicyButton", "active", name="PrivacyPolicyAlert", active=False)
    i, _ = page.wait_event("active", STEP_S, name="YourTurnButton", active=True)
    # The badge names a finished duel whose result this player has not seen yet.
    page.wait_event("text", STEP_S, name="YourTurnButtonText", text="DUEL RESULT")
    time.sleep(0.5)
    save(page, out, "menu-badge")
    tap_until(page, YOUR_TURN, "scene", name="DuelScene")
    _, line = log_line(page, "Duel online: finished ", STEP_S, after=i)
    shown = line[len("Duel online: finished "):]
    assert shown == "%d-%d" % (score["a"], score["b"]), "the page shows %s, the service %s" % (shown, score)
    page.wait_event("active", STEP_S, name="PanelResult", active=True)
    time.sleep(1.0)
    save(page, out, "result")
    return shown


def run(args):
    if not args.web:
        print("SKIPPED: the web page was not built (the test command was asked not to build it); "
              "build it with scripts/build-web.sh and configure with -DTOPBINS_WEB_DIR=<build>/web")
        return SKIP
    if not os.path.isfile(os.path.join(args.web, "index.html")):
        print("FAILED: no index.html in the web build folder %s" % args.web)
        return 1
    os.makedirs(args.out, exist_ok=True)
    report = {}
    with tempfile.TemporaryDirectory(prefix="topbins-web-duel-") as tmp, \
            PublisherService(args.publisher, args.content, args.web, tmp, args.catalog,
                             verifier=args.topbins) as service, \
            cdp.Browser(WIDTH, HEIGHT) as browser:
        base = service.url("")
        alice = Challenger(args.topbins, base, tmp)
        alice.create("Alice")
        alice.shoot_five()
        report["duel"] = {"seed": alice.seed, "short": alice.short}
        page = browser.new_page(WIDTH, HEIGHT, mobile=True, touch=True)
        url = service.url("/play/?duel=%s&trace=1&data=duel-friend" % alice.code)
        try:
            friend = report["friend"] = play_friend(page, url, args.out)
            # The challenger keeps the friend's five on the desktop: each half the page recorded is decided by
            # the desktop verifier and shown the same by the desktop game.
            kept = []
            for way in CHALLENGER_KEEPS:
                index, outcome, shown_line = alice.keep(way)
                assert shown_line.split(" ", 3)[3].split(" area")[0] == outcome, \
                    "keep %d: the desktop showed %r, the service decided %r" % (index, shown_line, outcome)
                kept.append(outcome)
            report["challenger_kept"] = kept
            # Every outcome is the service's: the ones the page showed for its keeps too.
            final = alice.state()
            assert final["state"] == "finished", final
            decided = {(o["shooter"], o["index"]): o["outcome"] for o in final["outcomes"]}
            assert [decided[("a", i)] for i in range(5)] == friend["kept"], \
                "the page showed %s, the service decided %s" % (friend["kept"], final["outcomes"])
            assert [decided[("b", i)] for i in range(5)] == kept, (kept, final["outcomes"])
            # The finger on "<" or ">" is what the page recorded of each keep, and nothing when it stood.
            for n, (way, keep) in enumerate(zip(FRIEND_KEEPS, final["keeps"]["b"])):
                ways = {k[1] for k in keep["keys"]} - {"none"}
                assert ways == ({way.lower()} if way else set()), \
                    "keep %d: held %s, the page recorded %s" % (n + 1, way, keep)
            report["friend_keeps"] = [k["keys"] for k in final["keeps"]["b"]]
            score = final["score"]
            assert score == {"a": friend["kept"].count("goal"), "b": kept.count("goal")}, (score, friend, kept)
            report["score"] = score
            # The friend comes back to the game and sees the same score.
            report["result"] = friend_result(page, service.url("/play/?trace=1&data=duel-friend"), score, args.out)
            if page.errors:
                raise AssertionError("the page threw: %s" % page.errors[:3])
        except Exception:
            print("page %s\nlast trace lines:\n%s\nlast console lines:\n%s\nbrowser stderr (tail):\n%s\n"
                  "publisher log (tail):\n%s" % (
                      url, "\n".join(json.dumps(e)[:300] for e in page.trace[-30:]),
                      "\n".join(c[:300] for c in page.console[-10:]), browser.stderr_tail(1500), service.log_tail()))
            try:
                save(page, args.out, "failed")
            except Exception as e:  # the screenshot only helps to read the failure
                print("no screenshot of the failure: %s" % e)
            raise
    print(json.dumps(report))
    return 0


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--web", default="")
    ap.add_argument("--publisher")
    ap.add_argument("--topbins")
    ap.add_argument("--content")
    ap.add_argument("--catalog")
    ap.add_argument("--out", default=".")
    return run(ap.parse_args())


if __name__ == "__main__":
    sys.exit(main())
