"""What the web tests share: a scratch library home, `lumen serve` started on a free loopback
port and stopped as a user stops it, the command line's own answers to compare with, plain
HTTP requests, and a headless Chromium driven through its WebDriver.

Standard library only, but for Selenium, which only the browser test imports (through
chromium())."""

import http.client
import json
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import urllib.parse

SKIP = 77  # the status ctest counts as skipped (SKIP_RETURN_CODE)


def missing(what):
    """A tool the test drives is not installed: a failure in CI, where scripts/deps.sh web has
    run, else a skip that says how to get it."""
    message = f"{what} is not installed: bash scripts/deps.sh web installs it"
    if os.environ.get("CI"):
        sys.exit(f"FAIL: {message}")
    print(f"SKIP: {message}", file=sys.stderr)
    sys.exit(SKIP)


class Scratch:
    """A folder of the test's own, removed at the end unless LUMENBROOK_KEEP_SCRATCH is set."""

    def __init__(self, name):
        self.path = tempfile.mkdtemp(prefix=f"lume-{name}-")

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        if os.environ.get("LUMENBROOK_KEEP_SCRATCH"):
            print(f"scratch kept in {self.path}", file=sys.stderr)
        else:
            shutil.rmtree(self.path, ignore_errors=True)

    def sub(self, *parts):
        p = os.path.join(self.path, *parts)
        os.makedirs(p, exist_ok=True)
        return p


def sample_library(bin_dir, dest):
    """A copy of the sample library the build made (share/lumenbrook beside bin/) at dest."""
    sample = os.path.join(os.path.dirname(os.path.abspath(bin_dir)), "share", "lumenbrook")
    if not os.path.isdir(sample):
        sys.exit(f"FAIL: no sample library at {sample}: build first")
    shutil.copytree(sample, dest, symlinks=True)
    return dest


def program_env(home, scratch_home):
    """The environment every program of a test runs in: the scratch library home, a home of
    its own (nothing written into the user's), no password of the user's own."""
    env = dict(os.environ)
    env.update(LUMENBROOK_HOME=home, HOME=scratch_home, LC_ALL="C.UTF-8", LUMENBROOK_SOUND="null")
    for name in ("LUMENBROOK_WEB_PASSWORD", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "http_proxy",
                 "https_proxy", "HTTP_PROXY", "HTTPS_PROXY"):
        env.pop(name, None)
    return env


class Lumen:
    """The command line on the same library, the answers the server must give."""

    def __init__(self, bin_dir, env):
        self.program = os.path.join(bin_dir, "lumen")
        self.env = env

    def run(self, *args, ok=(0,)):
        r = subprocess.run([self.program, *args], env=self.env, capture_output=True, timeout=120)
        if r.returncode not in ok:
            raise AssertionError(f"lumen {' '.join(args)} ended with {r.returncode}: "
                                 f"{r.stderr.decode(errors='replace')}")
        return r

    def search(self, group, subject=None, ref=None, word=None, new=False, raw=False):
        args = ["search", "--group", group, "--format", "json"]
        for flag, value in (("--subject", subject), ("--ref", ref), ("--word", word)):
            if value is not None:
                args += [flag, value]
        if new:
            args.append("--new")
        out = self.run(*args, ok=(0, 1)).stdout  # 1: nothing found, as grep says it
        return out if raw else json.loads(out)

    def show(self, group, item_id):
        return json.loads(self.run("show", "--group", group, "--format", "json", item_id).stdout)

    def default_group(self):
        """The group lumen searches when none is named, as it says when it finds nothing there."""
        r = self.run("search", "--subject", "QQQQNOTHING", ok=(1,))
        m = re.search(r"default File Group (\S+)", r.stderr.decode(errors="replace"))
        if not m:
            raise AssertionError(f"lumen does not name its default group: {r.stderr!r}")
        return m.group(1)

    def groups(self):
        return json.loads(self.run("groups", "--format", "json").stdout)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


FIRST_LINE = re.compile(r"^Lumenbrook serves (.+) at (http://[^/]+/)$")


class Server:
    """`lumen serve` on a free port of 127.0.0.1, its output kept in files of the scratch
    folder. stop() ends it with SIGTERM and insists on a clean exit."""

    def __init__(self, bin_dir, env, log_dir, args=(), prefix=()):
        # prefix: a command the server is started through (taskset for the benchmark)
        self.bin_dir, self.env, self.log_dir, self.args, self.prefix = bin_dir, env, log_dir, list(args), list(prefix)
        self.proc = None
        self.url = None

    def start(self):
        # The port is free when asked for and taken by the server a moment later; another
        # program may take it in between, so a server that ends at once is tried again.
        for attempt in range(3):
            port = free_port()
            out_path = os.path.join(self.log_dir, f"serve-{port}.out")
            self.err_path = os.path.join(self.log_dir, f"serve-{port}.err")
            with open(out_path, "wb") as out, open(self.err_path, "wb") as err:
                self.proc = subprocess.Popen(
                    [*self.prefix, os.path.join(self.bin_dir, "lumen"), "serve", "--listen", f"127.0.0.1:{port}", *self.args],
                    env=self.env, stdin=subprocess.DEVNULL, stdout=out, stderr=err)
            line = self._first_line(out_path)
            if line is not None:
                m = FIRST_LINE.match(line)
                if not m:
                    self.kill()
                    raise AssertionError(f"the first line of lumen serve is {line!r}")
                self.library, self.url = m.group(1), m.group(2)
                if self.url != f"http://127.0.0.1:{port}/":
                    self.kill()
                    raise AssertionError(f"lumen serve --listen 127.0.0.1:{port} says {line!r}")
                return self
        raise AssertionError(f"lumen serve did not start: {self.errors()}")

    def _first_line(self, out_path):
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline:
            with open(out_path, "rb") as f:
                data = f.read()
            if b"\n" in data:
                return data.split(b"\n", 1)[0].decode("utf-8", "replace")
            if self.proc.poll() is not None:
                return None
            time.sleep(0.02)
        self.kill()
        raise AssertionError("lumen serve printed no first line within 20 s")

    def errors(self):
        try:
            with open(self.err_path, "rb") as f:
                return f.read().decode("utf-8", "replace").strip()
        except OSError:
            return ""

    def stop(self):
        """SIGTERM, as a service manager stops it: it must end within 10 s with status 0."""
        if self.proc is None or self.proc.poll() is not None:
            rc = None if self.proc is None else self.proc.returncode
            raise AssertionError(f"lumen serve ended before it was stopped (status {rc}): {self.errors()}")
        self.proc.send_signal(signal.SIGTERM)
        try:
            rc = self.proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.kill()
            raise AssertionError("lumen serve did not end within 10 s of SIGTERM")
        if rc != 0:
            raise AssertionError(f"lumen serve ended with status {rc} on SIGTERM: {self.errors()}")

    def kill(self):
        if self.proc is not None and self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()

    def __enter__(self):
        return self.start()

    def __exit__(self, *exc):
        if exc[0] is None:
            self.stop()
        else:
            self.kill()

    def http(self):
        host, port = urllib.parse.urlsplit(self.url).netloc.split(":")
        return http.client.HTTPConnection(host, int(port), timeout=30)

    def request(self, method, path, body=None, headers=None):
        """One request on a connection of its own: (status, headers, body bytes)."""
        conn = self.http()
        try:
            data = None if body is None else json.dumps(body).encode()
            hdrs = dict(headers or {})
            if data is not None:
                hdrs.setdefault("Content-Type", "application/json")
            conn.request(method, path, body=data, headers=hdrs)
            r = conn.getresponse()
            return r.status, dict(r.getheaders()), r.read()
        finally:
            conn.close()


def query(path, **params):
    """path?params, the values encoded as a form would send them."""
    return path + "?" + urllib.parse.urlencode({k: v for k, v in params.items() if v is not None})


def chromium(profile_dir):
    """Headless Chromium through chromedriver: the browser from LUMENBROOK_CHROMIUM or PATH,
    the driver from LUMENBROOK_CHROMEDRIVER, PATH or Debian's place, a profile of its own."""
    try:
        from selenium import webdriver
        from selenium.webdriver.chrome.service import Service
    except ImportError:
        missing(f"Python Selenium for {sys.executable} (Debian python3-selenium)")
    binary = os.environ.get("LUMENBROOK_CHROMIUM") or shutil.which("chromium") or shutil.which("chromium-browser")
    if not binary:
        missing("Chromium (Debian chromium)")
    driver = (os.environ.get("LUMENBROOK_CHROMEDRIVER") or shutil.which("chromedriver")
              or ("/usr/bin/chromedriver" if os.path.exists("/usr/bin/chromedriver") else None))
    if not driver:
        missing("ChromeDriver (Debian chromium-driver)")
    options = webdriver.ChromeOptions()
    options.binary_location = binary
    # No connection of its own to anywhere: the machines this runs on may have no network.
    for arg in ("--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                "--disable-background-networking", "--disable-component-update", "--disable-sync",
                f"--user-data-dir={profile_dir}"):
        options.add_argument(arg)
    # Chromium will not start as root inside its sandbox; users' runs keep the sandbox.
    if hasattr(os, "geteuid") and os.geteuid() == 0:
        options.add_argument("--no-sandbox")
    service = Service(executable_path=driver, log_path=os.path.join(profile_dir, "chromedriver.log"))
    return webdriver.Chrome(service=service, options=options)


def viewport(driver, width, height, phone):
    """The page laid out as on a screen of width x height CSS pixels (a phone's with its
    viewport meta tag obeyed and touch, or a desktop window's)."""
    driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
        "width": width, "height": height, "deviceScaleFactor": 1, "mobile": phone})
    driver.execute_cdp_cmd("Emulation.setTouchEmulationEnabled", {"enabled": phone})
