#!/usr/bin/python3
"""lumen serve under load on loopback, bounded in count and time: 32 clients, each on a
connection of its own, search a generated library of 20,000 items for 10 s, the criteria in
rotation, while one writer adds items through POST /api/items. Every answer must be exactly
what `lumen search --format json` prints for the same criteria, no request may fail, and
afterwards the command line finds each added item once.

Usage: load_test.py BIN_DIR [CLIENTS SECONDS ITEMS]"""

import http.client
import json
import os
import subprocess
import sys
import threading
import time
import traceback

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "support"))
import web_fixture as wf  # noqa: E402

BIN_DIR = os.path.abspath(sys.argv[1])
CLIENTS = int(sys.argv[2]) if len(sys.argv) > 2 else 32
SECONDS = float(sys.argv[3]) if len(sys.argv) > 3 else 10
ITEMS = int(sys.argv[4]) if len(sys.argv) > 4 else 20000
GROUP = "GEN"

# Criteria found in lumegen's library of seed 1, from a few hits to over a thousand, one that
# finds nothing; none of them finds what the writer adds.
CRITERIA = [
    {"subject": "HOPE"},
    {"ref": "2 JOHN 13"},
    {"word": "GOLDEN"},
    {"subject": "PRIDE, IN"},
    {"ref": "ROM 8:28"},
    {"subject": "ZEAL", "new": True},
    {"word": "harbour"},
]
WRITTEN = "WEBLOAD"  # the subject of every item the writer adds, then its number


def api_path(c):
    params = {"group": GROUP, "subject": c.get("subject"), "ref": c.get("ref"), "word": c.get("word"),
              "new": "1" if c.get("new") else None}
    return wf.query("/api/search", **params)


class Tally:
    def __init__(self):
        self.lock = threading.Lock()
        self.requests = 0
        self.stale = 0      # kept-alive connections the server had closed, asked again on a new one
        self.failures = []  # (what, detail), the first few kept
        self.stop_at = 0.0
        self.longest_write = 0.0  # told, not judged: the tests assert no timings

    def begin(self, seconds):
        self.stop_at = time.monotonic() + seconds

    def fail(self, what, detail):
        with self.lock:
            if len(self.failures) < 20:
                self.failures.append((what, detail))
            else:
                self.failures[-1] = ("...", f"more failures, the last: {what}: {detail}")


def ask(conn, method, path, body=None, headers=None):
    """One request on a kept-alive connection. A connection the server closed while it was
    idle is found only by using it; the request is then sent again on a new one, as browsers
    do for a request that changes nothing. Returns (status, body, asked again)."""
    for attempt in (0, 1):
        reused = conn.sock is not None
        try:
            conn.request(method, path, body=body, headers=headers or {})
            r = conn.getresponse()
            return r.status, r.read(), attempt == 1
        except (http.client.RemoteDisconnected, BrokenPipeError, ConnectionResetError):
            conn.close()
            if not reused or attempt == 1 or method != "GET":
                raise
    raise AssertionError("unreachable")


def client(server, expected, start, tally, index):
    conn = server.http()
    conn.connect()  # every client holds its connection before the load begins
    start.wait()
    n = index  # each client begins at another criterion
    while time.monotonic() < tally.stop_at:
        c = CRITERIA[n % len(CRITERIA)]
        n += 1
        path = api_path(c)
        try:
            status, body, again = ask(conn, "GET", path)
        except Exception as e:
            tally.fail(path, f"{type(e).__name__}: {e}")
            conn.close()
            continue
        with tally.lock:
            tally.requests += 1
            tally.stale += again
        if status != 200:
            tally.fail(path, f"status {status}: {body[:200]!r}")
        elif body.rstrip(b"\n") != expected[path]:
            tally.fail(path, f"an answer of {len(body)} bytes unlike lumen's {len(expected[path])}: {body[:120]!r}")
    conn.close()


def writer(server, start, tally, added):
    conn = server.http()
    start.wait()
    n = 0
    while time.monotonic() < tally.stop_at:
        n += 1
        item = {"subject": f"{WRITTEN} {n:04d}", "title": f"Written under load {n}", "alternates": [],
                "references": [], "text": [f"Added while the searches ran, number {n}."]}
        t0 = time.monotonic()
        try:
            status, body, _ = ask(conn, "POST", wf.query("/api/items", group=GROUP), json.dumps(item).encode(),
                                  {"Content-Type": "application/json"})
        except Exception as e:
            tally.fail("POST /api/items", f"{type(e).__name__}: {e}")
            conn.close()
            continue
        tally.longest_write = max(tally.longest_write, time.monotonic() - t0)
        if status != 201:
            tally.fail("POST /api/items", f"status {status}: {body[:200]!r}")
            continue
        answer = json.loads(body)
        if answer.get("subject") != item["subject"] or answer.get("title") != item["title"] or not answer.get("id"):
            tally.fail("POST /api/items", f"the answer is not the item added: {answer}")
            continue
        added.append((answer["id"], item["subject"], item["title"]))
    conn.close()


def main():
    with wf.Scratch("load") as scratch:
        home = os.path.join(scratch.path, "library")
        source = os.path.join(scratch.path, "generated.txt")
        env = wf.program_env(home, scratch.sub("home"))
        for cmd in ([os.path.join(BIN_DIR, "lumegen"), "--items", str(ITEMS), "--seed", "1", source],
                    [os.path.join(BIN_DIR, "lumebuild"), "--date", "2026-01-01", home, source]):
            r = subprocess.run(cmd, env=env, capture_output=True, timeout=120)
            assert r.returncode == 0, f"{cmd}: {r.stderr.decode(errors='replace')}"
        lumen = wf.Lumen(BIN_DIR, env)
        expected = {}
        for c in CRITERIA:
            expected[api_path(c)] = lumen.search(GROUP, c.get("subject"), c.get("ref"), c.get("word"),
                                                 c.get("new", False), raw=True).rstrip(b"\n")
        hits = [len(json.loads(v)) for v in expected.values()]
        assert sum(1 for h in hits if h > 0) >= 5, f"the criteria find too little to load anything: {hits}"
        items_before = {g["group"]: g["items"] for g in lumen.groups()}[GROUP]

        with wf.Server(BIN_DIR, env, scratch.path) as server:
            tally, added = Tally(), []
            # The load's 10 s begin once every client holds its connection: the last to arrive
            # at the barrier sets the end.
            start = threading.Barrier(CLIENTS + 2, action=lambda: tally.begin(SECONDS))
            threads = [threading.Thread(target=client, args=(server, expected, start, tally, i)) for i in range(CLIENTS)]
            threads.append(threading.Thread(target=writer, args=(server, start, tally, added)))
            for t in threads:
                t.start()
            start.wait()
            began = time.monotonic()
            for t in threads:
                t.join(timeout=SECONDS + 90)
            assert not any(t.is_alive() for t in threads), "a client hung"
            took = time.monotonic() - began
            print(f"load: {tally.requests} searches by {CLIENTS} clients in {took:.1f} s "
                  f"({tally.requests / took:.0f} a second, {tally.stale} asked again on a new connection), "
                  f"{len(added)} items added meanwhile, the longest add {tally.longest_write:.2f} s")
            assert not tally.failures, "failed requests:\n" + "\n".join(f"  {w}: {d}" for w, d in tally.failures)
            assert tally.requests >= CLIENTS, f"only {tally.requests} searches answered"
            assert added, "the writer added nothing"

            # Afterwards the command line and the server agree, and each added item is there once.
            found = lumen.search(GROUP, subject=WRITTEN)
            ids = [h["id"] for h in found]
            assert len(ids) == len(set(ids)), f"an added item is found more than once: {ids}"
            assert sorted((h["id"], h["subject"], h["title"]) for h in found) == sorted(added), \
                f"lumen finds {len(found)} items of the {len(added)} added"
            assert {g["group"]: g["items"] for g in lumen.groups()}[GROUP] == items_before + len(added)
            for c in CRITERIA:
                path = api_path(c)
                again = lumen.search(GROUP, c.get("subject"), c.get("ref"), c.get("word"), c.get("new", False),
                                     raw=True).rstrip(b"\n")
                assert again == expected[path], f"the adds changed what {path} finds"
            path = api_path({"subject": WRITTEN})
            status, _, body = server.request("GET", path)
            assert status == 200 and body.rstrip(b"\n") == lumen.search(GROUP, subject=WRITTEN, raw=True).rstrip(b"\n"), \
                f"{path} is not what lumen finds"
    print("load: passed")


if __name__ == "__main__":
    try:
        main()
    except AssertionError:
        traceback.print_exc()
        sys.exit(1)
