#!/usr/bin/env python3
"""The publisher's pages in headless Chromium, driven over the DevTools pipe (tests/web/cdp.py).

The real service on a free loopback port with the sample catalog and a few real requests; an
account made by the real binary. A person's steps: typing into the login form and clicking its
button, unticking "Ads on" and saving, choosing a PNG file and uploading it. Checks what they
would see (charts drawn, tables equal to `topbins-publisher stats`, the note that the change is
live) and what the games get (the next AdsStatus answer, the uploaded icon). On the boards page a
name of markup shows as text, and hiding it there takes it off the public board at once. Screenshots
of the overview, an application's page, the requests page and the boards page at a desktop and a
phone size go to --out.
"""
import argparse
import base64
import datetime
import json
import os
import re
import shutil
import sqlite3
import struct
import subprocess
import sys
import tempfile
import time
import urllib.error
import urllib.request
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "web"))
import cdp  # noqa: E402

GAME = "com.topbins.freekick"
OTHER = "com.topbins.cornerking"
PASSWORD = "a long test password"
MARKUP = "<script>alert(1)</script>"
BOARD_MARKUP = "<img src=x onerror=alert(2)>"


def png(width, height, rgb):
    """A real RGB PNG of one colour."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    row = b"\0" + bytes(rgb) * width
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(row * height)) + chunk(b"IEND", b""))


class Service:
    def __init__(self, binary, content, catalog, workdir):
        self.binary, self.workdir = binary, workdir
        self.content = os.path.join(workdir, "content")
        shutil.copytree(content, self.content)
        self.db = "sqlite:" + os.path.join(workdir, "publisher.db")
        self.run("import", catalog)
        made = subprocess.run([binary, "admin", "add", "alice", "--db", self.db],
                              input=(PASSWORD + "\n" + PASSWORD + "\n").encode(),
                              capture_output=True, timeout=60)
        assert made.returncode == 0, made.stderr
        self.log_path = os.path.join(workdir, "service.log")
        self.log = open(self.log_path, "w+")
        self.proc = subprocess.Popen([binary, "serve", "--db", self.db, "--listen", "127.0.0.1:0",
                                      "--content", self.content, "--access-log", "off"],
                                     stdin=subprocess.DEVNULL, stdout=self.log, stderr=self.log)
        deadline = time.monotonic() + 20
        self.port = None
        while time.monotonic() < deadline and self.proc.poll() is None:
            m = re.search(r"listening on 127\.0\.0\.1:(\d+)", open(self.log_path).read())
            if m:
                self.port = int(m.group(1))
                break
            time.sleep(0.05)
        if not self.port:
            self.close()
            raise RuntimeError("the service did not start:\n" + open(self.log_path).read())

    def run(self, *args):
        r = subprocess.run([self.binary] + list(args) + ["--db", self.db], capture_output=True, timeout=60)
        assert r.returncode == 0, r.stderr
        return r.stdout.decode()

    def url(self, path):
        return "http://127.0.0.1:%d%s" % (self.port, path)

    def post(self, path, body):
        req = urllib.request.Request(self.url(path), data=body.encode(),
                                     headers={"Content-Type": "application/x-www-form-urlencoded"})
        try:
            with urllib.request.urlopen(req, timeout=10) as r:
                return r.status, r.read().decode()
        except urllib.error.HTTPError as e:
            return e.code, e.read().decode()

    def get(self, path):
        try:
            with urllib.request.urlopen(self.url(path), timeout=10) as r:
                return r.status, r.read()
        except urllib.error.HTTPError as e:
            return e.code, e.read()

    def close(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        self.log.close()


def seed(service):
    """Real requests of the games: ads status, promotions from three regions, clicks, house ads."""
    for _ in range(3):
        assert service.post("/cp/cp_manager.php", "request=AdsStatus&identifier=" + GAME)[1] == "Yes"
    for region, n in (("Europe", 4), ("Asia", 2), ("<b>Mars</b>", 1)):
        for _ in range(n):
            status, _ = service.post("/cp/cp_manager.php",
                                     "request=NewRequest&identifier=%s&city=&country=&region=%s&platform=Android"
                                     "&Lon=&Lat=" % (GAME, urllib.request.quote(region)))
            assert status == 200
    assert service.post("/cp/cp_manager.php", "request=ClickUpdate&identifier=" + GAME)[0] == 200
    for _ in range(2):
        assert service.post("/lumo_ads/lumoads.php", "request=NewRequest&identifier=" + GAME)[0] == 200
    assert service.post("/lumo_ads/lumoads.php", "request=OnClick&identifier=" + GAME)[0] == 200
    # The click counters are written by the service's background pass.
    time.sleep(1.5)


class Person:
    """One tab, used as a person would: load, type, click; each step waits for the next page."""

    def __init__(self, browser, width, height, mobile=False):
        self.page = browser.new_page(width=width, height=height, mobile=mobile, touch=mobile)
        self.dialogs = []
        browser.add_listener(self._on_message)

    def _on_message(self, msg):
        if msg.get("sessionId") == self.page.session and msg.get("method") == "Page.javascriptDialogOpening":
            self.dialogs.append(msg["params"].get("message"))
            self.page.send("Page.handleJavaScriptDialog", {"accept": True})

    def js(self, expression):
        return self.page.evaluate(expression)

    def wait_js(self, expression, what, timeout=20):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            try:
                value = self.js(expression)
            except cdp.ProtocolError:
                value = None
            if value:
                return value
            time.sleep(0.05)
        raise AssertionError("waited %g s for %s (at %s)" % (timeout, what, self.js("location.href")))

    def _await_new_document(self, action):
        self.js("window.__old = 1")
        action()
        self.wait_js("document.readyState === 'complete' && !window.__old", "the next page")

    def load(self, url):
        self._await_new_document(lambda: self.page.navigate(url))

    def status(self):
        return self.js("performance.getEntriesByType('navigation')[0].responseStatus")

    def click(self, selector):
        rect = self.js("(() => { const e = document.querySelector(%s); e.scrollIntoView({block: 'center'});"
                       " const r = e.getBoundingClientRect(); return [r.x + r.width / 2, r.y + r.height / 2]; })()"
                       % json.dumps(selector))
        self.page.click_mouse(rect[0], rect[1])

    def click_and_wait(self, selector):
        self._await_new_document(lambda: self.click(selector))

    def type_into(self, selector, text):
        self.click(selector)
        self.js("document.querySelector(%s).select && document.querySelector(%s).select()"
                % (json.dumps(selector), json.dumps(selector)))
        self.page.send("Input.insertText", {"text": text})

    def log_in(self, service, password):
        if self.js("location.pathname") != "/admin/login":
            self.load(service.url("/admin/login"))
        self.type_into("input[name=name]", "alice")
        self.type_into("input[name=password]", password)
        self.click_and_wait("form[action='/admin/login'] button")

    def screenshot(self, path):
        size = self.js("[document.documentElement.scrollWidth, Math.min(document.documentElement.scrollHeight, 4000)]")
        data = self.page.send("Page.captureScreenshot", {
            "format": "png", "captureBeyondViewport": True,
            "clip": {"x": 0, "y": 0, "width": size[0], "height": size[1], "scale": 1}})["data"]
        with open(path, "wb") as f:
            f.write(base64.b64decode(data))


CANVAS_INK = """[...document.querySelectorAll('canvas[data-chart]')].map(c => {
  const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
  let n = 0; for (let i = 3; i < d.length; i += 4) if (d[i] > 0) n++; return n; })"""

TABLES = """Object.fromEntries([...document.querySelectorAll('table.stats')].map(t =>
  [t.dataset.app, [...t.tBodies[0].rows].map(r => [...r.cells].map(c => c.textContent))]))"""


def check_no_session(browser, service):
    p = Person(browser, 1280, 900)
    for path in ("/admin/", "/admin/requests", "/admin/boards", "/admin/apps/" + GAME):
        p.load(service.url(path))
        assert p.js("location.pathname") == "/admin/login", (path, p.js("location.href"))
    status = p.js("fetch('/admin/apps/%s', {method: 'POST', body: new URLSearchParams({title: 'x', weight: '1',"
                  " android: '1'})}).then(r => r.status)" % GAME)
    assert status == 401, status
    assert json.loads(service.run("app", "list", "--json"))["apps"][1]["title"] != "x"


def check_overview(p, service):
    p.load(service.url("/admin/"))
    assert p.js("location.pathname") == "/admin/login"
    p.log_in(service, PASSWORD)
    assert p.js("location.pathname") == "/admin/", p.js("location.href")
    p.wait_js("[...document.querySelectorAll('canvas[data-chart]')].every(c => c.dataset.drawn === '1')"
              " && document.querySelectorAll('canvas[data-chart]').length > 0", "the charts drawn")
    ink = p.js(CANVAS_INK)
    apps = json.loads(service.run("app", "list", "--json"))["apps"]
    assert len(ink) == len(apps), ink
    assert all(n > 2000 for n in ink), "every chart has lines, axes and labels drawn: %s" % ink
    # The tables equal what `stats` prints, day by day, for the last 30 days.
    stats = json.loads(service.run("stats", "--json"))
    first = (datetime.datetime.now(datetime.timezone.utc).date() - datetime.timedelta(days=29)).isoformat()
    tables = p.js(TABLES)
    assert sorted(tables) == sorted(a["identifier"] for a in apps), tables.keys()
    cols = ("ads_status", "promo_requests", "promoted", "cp_clicks", "cp_clicked", "house_ads", "house_clicks")
    seen = 0
    for app, rows in tables.items():
        expected = [[s["day"]] + [str(s[c]) for c in cols] for s in stats
                    if s["application"] == app and s["day"] >= first]
        assert [r[:8] for r in rows] == expected, (app, rows, expected)
        seen += len(rows)
    assert seen >= 2, "the seeded requests show in the tables"
    game_row = tables[GAME][-1]
    assert game_row[1] == "3" and game_row[2] == "7", game_row


def check_ads_off(p, service):
    p.load(service.url("/admin/apps/" + GAME))
    assert p.js("document.querySelector('input[name=ads]').checked")
    p.click("input[name=ads]")
    assert not p.js("document.querySelector('input[name=ads]').checked")
    p.click_and_wait("form.edit button[type=submit]")
    note = p.js("(document.querySelector('.note') || {}).textContent")
    assert note and "The next ads-status and promotion requests get it" in note, note
    assert service.post("/cp/cp_manager.php", "request=AdsStatus&identifier=" + GAME) == (200, "No")
    p.load(service.url("/admin/"))
    assert "application %s: ads on -> off" % GAME in p.js("document.querySelector('table.audit').textContent")


def check_upload(p, service, workdir):
    picture = png(120, 80, (200, 40, 40))
    path = os.path.join(workdir, "new-icon.png")
    with open(path, "wb") as f:
        f.write(picture)
    p.load(service.url("/admin/apps/" + OTHER))
    doc = p.page.send("DOM.getDocument")
    node = p.page.send("DOM.querySelector", {"nodeId": doc["root"]["nodeId"],
                                             "selector": "form[action$='/icon'] input[type=file]"})["nodeId"]
    p.page.send("DOM.setFileInputFiles", {"nodeId": node, "files": [path]})
    p.click_and_wait("form[action$='/icon'] button")
    assert "Icon replaced" in (p.js("(document.querySelector('.note') || {}).textContent") or "")
    status, body = service.get("/cp/icons/%s.png" % OTHER)
    assert status == 200 and body == picture, (status, len(body))
    p.wait_js("document.querySelector('img[src$=\"/icon.png\"]').naturalWidth === 120", "the new icon shown")


def check_no_csrf(p, service):
    p.load(service.url("/admin/apps/" + GAME))
    before = json.loads(service.run("app", "list", "--json"))
    p.js("document.querySelector('form.edit input[name=csrf]').remove()")
    p.type_into("input[name=title]", "Changed without a token")
    p.click_and_wait("form.edit button[type=submit]")
    assert p.status() == 403, p.status()
    assert p.js("document.title").startswith("Forbidden")
    assert json.loads(service.run("app", "list", "--json")) == before, "nothing changed"


def check_markup_title(p, service):
    service.run("app", "set", OTHER, "--title", MARKUP)
    for path in ("/admin/", "/admin/apps/" + OTHER, "/admin/requests"):
        p.load(service.url(path))
        time.sleep(0.3)
        assert p.dialogs == [], p.dialogs
        assert p.js("document.querySelectorAll('script').length") == 2, path
    p.load(service.url("/admin/"))
    texts = p.js("[...document.querySelectorAll('section.app h2')].map(h => h.textContent)")
    assert MARKUP in texts, texts
    p.load(service.url("/admin/requests"))
    assert "<b>Mars</b>" in p.js("document.querySelector('table.regions').textContent")
    assert p.js("document.querySelectorAll('table.regions b').length") == 0


def seed_board(service):
    """Today's board: two players' runs written into the service's tables, one of them under a name of
    markup (the service's own rule refuses such a name; another hand may not)."""
    today = datetime.datetime.now(datetime.timezone.utc).date().isoformat()
    db = sqlite3.connect(service.db[len("sqlite:"):], timeout=10)
    with db:
        for n, (player, name, score) in enumerate((("a1", BOARD_MARKUP, 900), ("b2", "Bob 2", 400))):
            at = today + "T08:0%d:00.000Z" % n
            db.execute("INSERT INTO players (id, secret_hash, name, created) VALUES (?, '00', ?, ?)",
                       (player, name, at))
            db.execute("INSERT INTO runs (date, player, score, record_hash, record, submitted_at, address)"
                       " VALUES (?, ?, ?, ?, '{}', ?, '127.0.0.1')", (today, player, score, "h" + player, at))
    db.close()
    return today


def public_names(service, day):
    status, body = service.get("/v1/daily/%s/board" % day)
    assert status == 200, status
    return [row["name"] for row in json.loads(body)["top"]]


BOARD_NAMES = "[...document.querySelectorAll('table.board tbody tr')].map(r => r.cells[1].textContent)"


def check_boards(p, service, day):
    # The public board is read (and kept in memory) before the hide.
    assert public_names(service, day) == [BOARD_MARKUP, "Bob 2"]
    p.load(service.url("/admin/"))
    p.click_and_wait("nav a[href='/admin/boards']")
    time.sleep(0.3)
    assert p.dialogs == [], p.dialogs
    assert p.js(BOARD_NAMES) == [BOARD_MARKUP, "Bob 2"], p.js(BOARD_NAMES)
    assert p.js("document.querySelectorAll('table.board img').length") == 0
    assert p.js("document.querySelectorAll('script').length") == 2
    row = "table.board tr[data-player=a1] "
    p.type_into(row + "input[name=reason]", "markup in the name")
    p.click_and_wait(row + "button")
    note = p.js("(document.querySelector('.note') || {}).textContent") or ""
    assert "Name hidden. The public board has it now" in note, note
    assert public_names(service, day) == ["Player 1", "Bob 2"], public_names(service, day)
    assert p.js("document.querySelector(%s).className" % json.dumps(row.strip())) == "hidden"
    p.load(service.url("/admin/"))
    audit = p.js("document.querySelector('table.audit').textContent")
    assert 'board: hid the name "%s" of player a1: markup in the name' % BOARD_MARKUP in audit, audit
    # Undone from the list of hidden names, then hidden again for the screenshots.
    p.load(service.url("/admin/boards?date=" + day))
    p.click_and_wait("table.hidden form button")
    assert public_names(service, day) == [BOARD_MARKUP, "Bob 2"]
    assert "Name shown again" in p.js("document.querySelector('.note').textContent")
    p.type_into(row + "input[name=reason]", "markup in the name")
    p.click_and_wait(row + "button")
    assert public_names(service, day) == ["Player 1", "Bob 2"]


def check_slowed_guessing(service):
    with cdp.Browser() as browser:
        p = Person(browser, 1280, 900)
        p.load(service.url("/admin/login"))
        for i in range(5):
            p.log_in(service, "wrong guess %d" % i)
            assert p.status() == 401, (i, p.status())
            assert "Wrong name or password" in p.js("document.body.textContent")
        p.log_in(service, PASSWORD)
        assert p.status() == 429, p.status()
        assert p.js("document.title").startswith("Too many tries")
        time.sleep(1.1)
        p.load(service.url("/admin/login"))
        p.log_in(service, PASSWORD)
        assert p.js("location.pathname") == "/admin/", "after the wait the right password opens"


def screenshots(browser, service, out):
    names = []
    for size, (w, h, mobile) in (("desktop", (1280, 900, False)), ("phone", (390, 844, True))):
        p = Person(browser, w, h, mobile)
        for page, path in (("overview", "/admin/"), ("app", "/admin/apps/" + GAME), ("requests", "/admin/requests"),
                           ("boards", "/admin/boards")):
            p.load(service.url(path))
            p.wait_js("[...document.querySelectorAll('canvas[data-chart]')].every(c => c.dataset.drawn === '1')",
                      "the charts drawn")
            name = os.path.join(out, "admin-%s-%s.png" % (page, size))
            p.screenshot(name)
            names.append(name)
    return names


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--publisher", required=True)
    ap.add_argument("--content", required=True)
    ap.add_argument("--catalog", required=True)
    ap.add_argument("--out", required=True)
    args = ap.parse_args()
    try:
        cdp.chromium_binary()
    except FileNotFoundError as e:
        print("skipped:", e)
        return 77
    os.makedirs(args.out, exist_ok=True)
    workdir = tempfile.mkdtemp(prefix="topbins-admin-")
    service = Service(args.publisher, args.content, args.catalog, workdir)
    failed = []
    try:
        seed(service)
        day = seed_board(service)
        with cdp.Browser(width=1280, height=900) as browser:
            check_no_session(browser, service)
            print("ok: without a session every page leads to the login, an action answers 401")
            p = Person(browser, 1280, 900)
            check_overview(p, service)
            print("ok: logged in; every chart drawn; the tables equal `stats`")
            check_ads_off(p, service)
            print("ok: ads off saved; the next AdsStatus answers No; audited")
            check_upload(p, service, workdir)
            print("ok: an uploaded PNG is served")
            check_no_csrf(p, service)
            print("ok: a form without its token is refused (403) and changes nothing")
            check_markup_title(p, service)
            print("ok: a title of markup shows as text and runs nothing")
            check_boards(p, service, day)
            print("ok: the boards page shows a name of markup as text; hidden there, it is off the public board")
            for name in screenshots(browser, service, args.out):
                print("screenshot:", name)
            csp = [line for line in p.page.console if "Content Security Policy" in line]
            assert not csp, csp
            assert not p.page.errors, p.page.errors
        check_slowed_guessing(service)
        print("ok: five wrong passwords slow the sixth try (429), the right one opens after the wait")
    except AssertionError as e:
        failed.append(e)
        import traceback
        traceback.print_exc()
    finally:
        service.close()
        if failed:
            print(open(service.log_path).read()[-3000:])
        shutil.rmtree(workdir, ignore_errors=True)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
