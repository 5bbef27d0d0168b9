"""The publisher service with the web page, on a free port of 127.0.0.1, for one test or benchmark."""
import os
import re
import subprocess
import time


class PublisherService:
    def __init__(self, binary, content, web, workdir, catalog=None, verifier=None):
        self.binary, self.content, self.web, self.workdir, self.catalog = binary, content, web, workdir, catalog
        # The game's binary that decides daily runs and duel half-turns (`--verifier`); None: the service's own
        # choice.
        self.verifier = verifier
        self.proc = None
        self.port = None
        self._log_path = os.path.join(workdir, "publisher.log")

    def __enter__(self):
        db = "sqlite:" + os.path.join(self.workdir, "publisher.db")
        if self.catalog:
            subprocess.run([self.binary, "import", self.catalog, "--db", db], check=True,
                           stdout=subprocess.DEVNULL, timeout=60)
        self._log = open(self._log_path, "w+")
        command = [self.binary, "serve", "--db", db, "--listen", "127.0.0.1:0", "--content", self.content,
                   "--web", self.web, "--access-log", "off"]
        if self.verifier:
            command += ["--verifier", self.verifier]
        self.proc = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=self._log, stderr=self._log)
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline:
            m = re.search(r"listening on 127\.0\.0\.1:(\d+)", self.log_tail(100000))
            if m:
                self.port = int(m.group(1))
                return self
            if self.proc.poll() is not None:
                break
            time.sleep(0.05)
        self.__exit__()
        raise RuntimeError("the publisher service did not start:\n" + self.log_tail())

    def url(self, path):
        return "http://127.0.0.1:%d%s" % (self.port, path)

    def log_tail(self, n=3000):
        try:
            with open(self._log_path, errors="replace") as f:
                return f.read()[-n:]
        except OSError:
            return ""

    def stop(self):
        """Ends the service (a test's way of taking the network away from a page and its worker)."""
        if self.proc and self.proc.poll() is None:
            self.proc.terminate()
            self.proc.wait(timeout=10)

    def __exit__(self, *exc):
        if self.proc and self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        if getattr(self, "_log", None):
            self._log.close()
