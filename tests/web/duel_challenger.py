"""The desktop side of an online duel for the browser tests: the game's headless runner plays each of the
challenger's halves on the fixed step and records it, and the recorded step goes to the real service.

  c = Challenger(topbins, service_url, workdir)
  c.create("Alice"); c.shoot_five(); ...; c.keep(i, way)

Every outcome is the service's: it runs the desktop build's verifier on each keep step.
"""
import json
import os
import subprocess
import urllib.error
import urllib.request

# The challenger's five shots, each in its own half-turn scene 6 s apart (the outcome of the one before is
# shown for 2 s first). The first is a slow swipe on the 540x960 screen (origin bottom-left) whose finger
# goes on moving for half a second after the strike, bending the ball while the friend's finger is already
# on his button; the others are kicks at a point of the goal mouth (world metres).
SHOTS = [{"swipe": {"from": [270, 220], "to": [120, 630], "frames": 40}},
         {"kick": {"aim": [3.4, 1.8, 0], "up": 250}},
         {"kick": {"aim": [-3.4, 1.8, 0], "up": 250}},
         {"kick": {"aim": [3.4, 1.8, 0], "up": 250}},
         {"kick": {"aim": [0, 1.8, 0], "up": 250}}]


def api(base, method, path, body=None):
    """(status, JSON answer) of one request to the service."""
    data = None if body is None else json.dumps(body).encode()
    req = urllib.request.Request(base + path, data=data, method=method,
                                 headers={"Content-Type": "application/json"} if data else {})
    try:
        with urllib.request.urlopen(req, timeout=60) as r:
            return r.status, json.loads(r.read() or b"null")
    except urllib.error.HTTPError as e:
        return e.code, json.loads(e.read() or b"null")


class Challenger:
    def __init__(self, topbins, base, workdir):
        self.topbins, self.base, self.dir = topbins, base, workdir
        self.data = os.path.join(workdir, "challenger-data")
        os.makedirs(self.data, exist_ok=True)
        # No network for the game itself: the test speaks to the service for it.
        with open(os.path.join(self.data, "settings.json"), "w") as f:
            json.dump({"publisher_url": "http://127.0.0.1:9/", "geolocation_url": "http://127.0.0.1:9/"}, f)
        self.code = self.secret = self.short = None
        self.seed = 0
        self.shown = []  # what the challenger's game showed of each of his keeps

    def call(self, method, path, body=None, want=200):
        status, answer = api(self.base, method, path, body)
        assert status == want, "%s %s: %d %s" % (method, path, status, answer)
        return answer

    def create(self, name):
        d = self.call("POST", "/v1/duels", {"name": name}, want=201)
        self.code, self.secret, self.short, self.seed = d["code"], d["secret"], d["short"], d["seed"]
        assert d["link"] == "/play/?duel=" + self.code, d
        return d

    def state(self):
        return self.call("GET", "/v1/duels/%s?role=a&secret=%s" % (self.code, self.secret))

    def _play(self, name, script, until, extra):
        path = os.path.join(self.dir, name + ".jsonl")
        with open(path, "w") as f:
            f.write("".join(json.dumps(e) + "\n" for e in script))
        record, trace = os.path.join(self.dir, name + ".json"), os.path.join(self.dir, name + "-trace.jsonl")
        out = subprocess.run([self.topbins, "--headless", "--scene", "DuelScene", "--seed", str(self.seed),
                              "--online-role", "a", "--script", path, "--until", str(until), "--duel-record", record,
                              "--trace", trace, "--data-dir", self.data] + extra,
                             capture_output=True, text=True, timeout=300)
        assert out.returncode == 0, "%s: %s" % (name, out.stderr[-2000:])
        with open(record) as f:
            step = json.load(f)
        with open(trace) as f:
            shown = [json.loads(line)["text"] for line in f
                     if '"event":"log"' in line and '"Duel: turn ' in line]
        return step, shown

    def shoot_five(self):
        """The five shots, played against a keeper who stands and sent as the "shots" step."""
        script = [dict(shot, t=0.5 + 6 * i) for i, shot in enumerate(SHOTS)]
        step, _ = self._play("a-shots", script, 32, [])
        assert step["kind"] == "shots" and len(step["shots"]) == 5, step
        answer = self.call("POST", "/v1/duels/%s/steps" % self.code,
                           {"role": "a", "secret": self.secret, "kind": "shots", "shots": step["shots"]})
        assert answer["accepted"] and answer["state"] == "b_keeps", answer
        return step["shots"]

    def keep(self, way):
        """Keeps the friend's next shot, holding `way` ("Left", "Right" or None) from 0.7 s into the half; the
        outcome the service decided and the one the challenger's game showed."""
        st = self.state()
        assert st["state"] == "a_keeps" and "next_shot" in st, st
        nxt = st["next_shot"]
        shot_file = os.path.join(self.dir, "a-keep-%d-shot.json" % nxt["index"])
        with open(shot_file, "w") as f:
            json.dump({"turn": nxt["turn"], "shot": nxt["shot"]}, f)
        script = [{"t": 0.7, "key": way}] if way else []
        step, shown = self._play("a-keep-%d" % nxt["index"], script, 8, ["--duel-keep", shot_file])
        assert step["kind"] == "keep" and step["index"] == nxt["index"], step
        answer = self.call("POST", "/v1/duels/%s/steps" % self.code,
                           {"role": "a", "secret": self.secret, "kind": "keep", "index": nxt["index"],
                            "keep": step["keep"]})
        assert answer["accepted"], answer
        assert len(shown) == 1, shown
        self.shown.append(shown[0])
        return nxt["index"], answer["outcome"], shown[0]
