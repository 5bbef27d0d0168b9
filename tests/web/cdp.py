"""A small client of Chromium's DevTools protocol over --remote-debugging-pipe.

The browser reads commands on its file descriptor 3 and writes answers and events on 4, each message
one JSON text ended by a NUL byte. A pipe needs no port and no WebSocket library, and the browser dies
with its pipe, so a failed test never leaves it running. Only the standard library is used.
"""
import base64
import fcntl
import json
import os
import queue
import shutil
import struct
import subprocess
import tempfile
import threading
import time
import zlib


class ProtocolError(Exception):
    pass


def chromium_binary():
    for name in ("chromium", "chromium-browser", "google-chrome"):
        path = shutil.which(name)
        if path:
            return path
    raise FileNotFoundError("no chromium on PATH (Debian package: chromium)")


def chromium_flags(user_data_dir, width, height):
    flags = [
        "--headless=new",
        "--use-angle=swiftshader",
        "--enable-unsafe-swiftshader",
        "--no-first-run",
        "--no-default-browser-check",
        "--disable-background-networking",
        "--disable-component-update",
        "--disable-sync",
        "--disable-extensions",
        # A page in the background is not throttled: the tests measure and step frames.
        "--disable-background-timer-throttling",
        "--disable-renderer-backgrounding",
        "--disable-backgrounding-occluded-windows",
        # Sound may start without a user gesture in a test; the page still asks for one.
        "--autoplay-policy=no-user-gesture-required",
        "--mute-audio",
        "--user-data-dir=" + user_data_dir,
        "--window-size=%d,%d" % (width, height),
        "--remote-debugging-pipe",
    ]
    # Chromium's sandbox refuses to run as root; anyone else keeps it.
    if os.geteuid() == 0:
        flags.append("--no-sandbox")
    return flags


class Browser:
    """One headless Chromium with a fresh, empty profile, removed on close."""

    def __init__(self, width=540, height=960, log=None):
        self._log = log
        self._profile = tempfile.mkdtemp(prefix="topbins-chromium-")
        to_browser_r, to_browser_w = os.pipe()
        from_browser_r, from_browser_w = os.pipe()
        # Lifted above 4 first, so that putting one on 3 never overwrites the other.
        child_r = fcntl.fcntl(to_browser_r, fcntl.F_DUPFD_CLOEXEC, 10)
        child_w = fcntl.fcntl(from_browser_w, fcntl.F_DUPFD_CLOEXEC, 10)
        for fd in (to_browser_r, from_browser_w):
            os.close(fd)

        def child_fds():
            # The protocol's fixed descriptors in the child: 3 reads commands, 4 writes answers
            # (dup2 leaves them open across exec; everything else Python opened is close-on-exec).
            os.dup2(child_r, 3)
            os.dup2(child_w, 4)

        argv = [chromium_binary()] + chromium_flags(self._profile, width, height) + ["about:blank"]
        self._stderr = tempfile.TemporaryFile()
        self.proc = subprocess.Popen(argv, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                     stderr=self._stderr, preexec_fn=child_fds, close_fds=False)
        os.close(child_r)
        os.close(child_w)
        self._out = os.fdopen(to_browser_w, "wb", buffering=0)
        self._in = os.fdopen(from_browser_r, "rb", buffering=0)
        self._next_id = 0
        self._lock = threading.Lock()
        self._waiting = {}          # id -> queue of its answer
        self._listeners = []        # callables(message) for events
        self._closed = False
        self._reader = threading.Thread(target=self._read_loop, daemon=True)
        self._reader.start()
        self.version = self.send("Browser.getVersion")

    def _read_loop(self):
        buf = b""
        while True:
            try:
                chunk = self._in.read(65536)
            except OSError:
                chunk = b""
            if not chunk:
                break
            buf += chunk
            while True:
                end = buf.find(b"\0")
                if end < 0:
                    break
                raw, buf = buf[:end], buf[end + 1:]
                msg = json.loads(raw)
                if "id" in msg:
                    with self._lock:
                        q = self._waiting.pop(msg["id"], None)
                    if q:
                        q.put(msg)
                else:
                    for listener in list(self._listeners):
                        listener(msg)
        with self._lock:
            waiting, self._waiting = self._waiting, {}
        for q in waiting.values():
            q.put({"error": {"message": "the browser closed its pipe"}})

    def add_listener(self, fn):
        self._listeners.append(fn)

    def send(self, method, params=None, session=None, timeout=30):
        with self._lock:
            self._next_id += 1
            mid = self._next_id
            q = queue.Queue()
            self._waiting[mid] = q
        msg = {"id": mid, "method": method, "params": params or {}}
        if session:
            msg["sessionId"] = session
        try:
            self._out.write(json.dumps(msg).encode() + b"\0")
        except OSError as e:
            raise ProtocolError("%s: cannot write to the browser: %s" % (method, e))
        try:
            answer = q.get(timeout=timeout)
        except queue.Empty:
            raise ProtocolError("%s: no answer within %g s" % (method, timeout))
        if "error" in answer:
            raise ProtocolError("%s: %s" % (method, answer["error"].get("message")))
        return answer.get("result", {})

    def new_page(self, width=540, height=960, mobile=False, touch=False):
        target = self.send("Target.createTarget", {"url": "about:blank"})["targetId"]
        session = self.send("Target.attachToTarget", {"targetId": target, "flatten": True})["sessionId"]
        return Page(self, target, session, width, height, mobile, touch)

    def stderr_tail(self, n=4000):
        self._stderr.seek(0)
        return self._stderr.read().decode(errors="replace")[-n:]

    def close(self):
        if self._closed:
            return
        self._closed = True
        try:
            self.send("Browser.close", timeout=5)
        except ProtocolError:
            pass
        try:
            self.proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
        for f in (self._out, self._in):
            try:
                f.close()
            except OSError:
                pass
        shutil.rmtree(self._profile, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


INPUT_COUNTER = """
window.__inputSeen = {touch: 0, mouse: 0};
addEventListener('touchstart', () => window.__inputSeen.touch++, {capture: true, passive: true});
addEventListener('mousedown', () => window.__inputSeen.mouse++, {capture: true, passive: true});
"""


class Page:
    """A tab: its console's TRACE lines are parsed into `trace`, every console line kept in `console`."""

    def __init__(self, browser, target, session, width, height, mobile, touch):
        self.browser = browser
        self.target = target
        self.session = session
        self.width, self.height = width, height
        self.console = []
        self.trace = []
        self.errors = []
        self._cv = threading.Condition()
        browser.add_listener(self._on_message)
        self.send("Runtime.enable")
        self.send("Page.enable")
        self.send("Log.enable")
        self.send("Emulation.setDeviceMetricsOverride",
                  {"width": width, "height": height, "deviceScaleFactor": 1, "mobile": mobile})
        if touch:
            self.send("Emulation.setTouchEmulationEnabled", {"enabled": True, "maxTouchPoints": 1})
        # Counts what input reaches the page, before any of the page's own handlers see it.
        self.send("Page.addScriptToEvaluateOnNewDocument", {"source": INPUT_COUNTER})

    def input_counts(self):
        """{touch, mouse}: touchstart and mousedown events the page's window saw since it loaded."""
        return self.evaluate("window.__inputSeen || null")

    def send(self, method, params=None, timeout=30):
        return self.browser.send(method, params, session=self.session, timeout=timeout)

    def _on_message(self, msg):
        if msg.get("sessionId") != self.session:
            return
        method = msg.get("method")
        p = msg.get("params", {})
        if method == "Runtime.consoleAPICalled":
            text = " ".join(str(a.get("value", a.get("description", ""))) for a in p.get("args", []))
            with self._cv:
                self.console.append(text)
                if text.startswith("TRACE "):
                    try:
                        self.trace.append(json.loads(text[6:]))
                    except ValueError:
                        self.errors.append("unreadable trace line: " + text[:200])
                self._cv.notify_all()
        elif method == "Runtime.exceptionThrown":
            d = p.get("exceptionDetails", {})
            with self._cv:
                self.errors.append(d.get("exception", {}).get("description") or d.get("text", "exception"))
                self._cv.notify_all()
        elif method == "Log.entryAdded" and p.get("entry", {}).get("level") == "error":
            with self._cv:
                self.console.append("[browser] " + p["entry"].get("text", ""))

    def responsive(self, timeout=5):
        """True when the page's main thread answers within `timeout` seconds."""
        try:
            self.send("Runtime.evaluate", {"expression": "1", "returnByValue": True}, timeout=timeout)
            return True
        except ProtocolError:
            return False

    # Navigation and waiting

    def navigate(self, url):
        with self._cv:
            self.trace = []
        answer = self.send("Page.navigate", {"url": url})
        if answer.get("errorText"):
            raise ProtocolError("navigation to %s failed: %s" % (url, answer["errorText"]))

    def reload(self):
        with self._cv:
            self.trace = []
        self.send("Page.reload", {"ignoreCache": True})

    def wait_for(self, predicate, timeout, what):
        """Waits until predicate(trace) returns something true and returns it; fails naming `what`."""
        deadline = time.monotonic() + timeout
        with self._cv:
            while True:
                found = predicate(self.trace)
                if found:
                    return found
                left = deadline - time.monotonic()
                if left <= 0:
                    break
                self._cv.wait(min(left, 0.25))
        raise AssertionError("waited %g s for %s; last trace lines:\n%s\nlast console lines:\n%s%s" % (
            timeout, what, "\n".join(json.dumps(e) for e in self.trace[-15:]),
            "\n".join(self.console[-10:]),
            ("\npage errors:\n" + "\n".join(self.errors[-5:])) if self.errors else ""))

    def wait_event(self, event, timeout, after=0, **fields):
        """The first trace event of that kind (and those field values) at index >= after."""
        def match(trace):
            for i in range(after, len(trace)):
                e = trace[i]
                if e.get("event") == event and all(e.get(k) == v for k, v in fields.items()):
                    return (i, e)
            return None
        desc = event + (" " + json.dumps(fields) if fields else "")
        return self.wait_for(match, timeout, "trace event " + desc)

    def evaluate(self, expression):
        r = self.send("Runtime.evaluate", {"expression": expression, "returnByValue": True, "awaitPromise": True})
        if "exceptionDetails" in r:
            raise ProtocolError("evaluate %r: %s" % (expression, r["exceptionDetails"].get("text")))
        return r.get("result", {}).get("value")

    # Input: coordinates in CSS pixels from the page's top-left corner

    def touch(self, kind, x=None, y=None):
        points = [] if kind == "touchEnd" else [{"x": x, "y": y, "id": 1, "radiusX": 4, "radiusY": 4, "force": 1}]
        self.send("Input.dispatchTouchEvent", {"type": kind, "touchPoints": points})

    def tap_touch(self, x, y):
        self.touch("touchStart", x, y)
        time.sleep(0.08)
        self.touch("touchEnd")

    def swipe_touch(self, start, end, steps=8, step_s=0.03):
        self.touch("touchStart", *start)
        for i in range(1, steps + 1):
            time.sleep(step_s)
            self.touch("touchMove", start[0] + (end[0] - start[0]) * i / steps,
                       start[1] + (end[1] - start[1]) * i / steps)
        time.sleep(step_s)
        self.touch("touchEnd")

    def mouse(self, kind, x, y, buttons):
        self.send("Input.dispatchMouseEvent", {"type": kind, "x": x, "y": y, "button": "left",
                                               "buttons": buttons, "clickCount": 1 if kind != "mouseMoved" else 0})

    def click_mouse(self, x, y):
        self.mouse("mouseMoved", x, y, 0)
        self.mouse("mousePressed", x, y, 1)
        time.sleep(0.08)
        self.mouse("mouseReleased", x, y, 0)

    def swipe_mouse(self, start, end, steps=8, step_s=0.03):
        self.mouse("mouseMoved", start[0], start[1], 0)
        self.mouse("mousePressed", start[0], start[1], 1)
        for i in range(1, steps + 1):
            time.sleep(step_s)
            self.mouse("mouseMoved", start[0] + (end[0] - start[0]) * i / steps,
                       start[1] + (end[1] - start[1]) * i / steps, 1)
        time.sleep(step_s)
        self.mouse("mouseReleased", end[0], end[1], 0)

    def screenshot(self):
        data = self.send("Page.captureScreenshot", {"format": "png"})["data"]
        return base64.b64decode(data)


def decode_png(data):
    """(width, height, rows of (r, g, b) tuples) of an 8-bit, non-interlaced RGB or RGBA PNG."""
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("not a PNG")
    pos, idat, header = 8, b"", None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        elif kind == b"IEND":
            break
    width, height, depth, colour, _, _, interlace = header
    if depth != 8 or colour not in (2, 6) or interlace:
        raise ValueError("PNG kind not handled: depth %d colour %d interlace %d" % (depth, colour, interlace))
    bpp = 3 if colour == 2 else 4
    raw = zlib.decompress(idat)
    stride = width * bpp
    rows, prev, i = [], bytearray(stride), 0
    for _ in range(height):
        f = raw[i]
        line = bytearray(raw[i + 1:i + 1 + stride])
        i += 1 + stride
        for x in range(stride):
            a = line[x - bpp] if x >= bpp else 0
            b = prev[x]
            c = prev[x - bpp] if x >= bpp else 0
            if f == 1:
                line[x] = (line[x] + a) & 255
            elif f == 2:
                line[x] = (line[x] + b) & 255
            elif f == 3:
                line[x] = (line[x] + ((a + b) >> 1)) & 255
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[x] = (line[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append([tuple(line[x:x + 3]) for x in range(0, stride, bpp)])
        prev = line
    return width, height, rows
