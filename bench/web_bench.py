#!/usr/bin/python3
"""The web table of docs/benchmarks.md ("lumen serve against lumen search processes"):
/api/search of `lumen serve` on generated libraries of 1,000, 20,000 and 200,000 items, beside
the same searches made by as many `lumen search` processes in the same run, both driven and
timed alike by bench/web_load.cpp (lume_web_load); wrk's rate beside, as a second look.

    bench/web_bench.py [BUILD-DIR]          (make bench-web; BUILD-DIR defaults to build)

Settings from the environment:
  WEB_BENCH_SIZES     the library sizes, default "1000 20000 200000"
  WEB_BENCH_REQUESTS  searches on each side in each row, default 2000
  WEB_BENCH_CLIENTS   the server's clients, each a connection of its own, default 32
  WEB_BENCH_WRK_SECONDS  how long wrk runs, default 10
  WEB_BENCH_CPUS      the processors of the server and of the processes (taskset -c), default
                      0,1 on a machine of 4 or more, else any ("" for any)
  WEB_BENCH_CLIENT_CPUS  the processors of the clients and wrk, default 2,3 likewise
  WEB_BENCH_CACHE     where the generated sources are kept between runs, default
                      /tmp/lume-costs-cache (shared with bench/core_costs.sh, made again when
                      lumegen changed)
  WEB_BENCH_WORK      the scratch folder of the run, default /tmp/lume-web-bench (emptied first)
  WEB_BENCH_OUT       the file the table is written to as well, default $WEB_BENCH_WORK/web.md

Needs wrk (bash scripts/deps.sh web)."""

import hashlib
import json
import os
import re
import shutil
import subprocess
import sys
import time

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "web", "support"))
import web_fixture as wf  # noqa: E402

BUILD = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
BIN = os.path.join(BUILD, "bin")
SIZES = [int(n) for n in os.environ.get("WEB_BENCH_SIZES", "1000 20000 200000").split()]
REQUESTS = int(os.environ.get("WEB_BENCH_REQUESTS", "2000"))
CLIENTS = int(os.environ.get("WEB_BENCH_CLIENTS", "32"))
CACHE = os.environ.get("WEB_BENCH_CACHE", "/tmp/lume-costs-cache")
WORK = os.environ.get("WEB_BENCH_WORK", "/tmp/lume-web-bench")
OUT = os.environ.get("WEB_BENCH_OUT", os.path.join(WORK, "web.md"))
GROUP = "GEN"
CORES = os.cpu_count() or 1


def cpus(setting, default):
    value = os.environ.get(setting, default)
    return value.split(",") if value else []


# The server and the processes run on the same processors, the server's clients (and wrk) on
# others where the machine has them, so that the load does not take its time from the side
# measured. By default two processors, as the office machine that keeps the library has.
SERVER_CPUS = cpus("WEB_BENCH_CPUS", "0,1" if CORES >= 4 else "")
CLIENT_CPUS = cpus("WEB_BENCH_CLIENT_CPUS", "2,3" if CORES >= 4 else "")
WORKERS = len(SERVER_CPUS) or CORES  # processes at a time: one a processor
WRK_THREADS = max(1, min(len(CLIENT_CPUS) or CORES, 4))


def pinned(cpu_list):
    return ["taskset", "-c", ",".join(cpu_list)] if cpu_list else []

# The searches: a broad subject, a subject with its qualifier, one verse, a reference to a
# short book, a word (from the word index); each measured alone, then all five in turn.
CRITERIA = [
    ("subject HOPE", {"subject": "HOPE"}),
    ("subject PRIDE, IN", {"subject": "PRIDE, IN"}),
    ("reference ROM 8:28", {"ref": "ROM 8:28"}),
    ("reference 2 JOHN 13", {"ref": "2 JOHN 13"}),
    ("word GOLDEN", {"word": "GOLDEN"}),
]

# wrk's script, for a second look at the server's rate: the searches in turn, each thread
# starting at another.
WRK_SCRIPT = """
local paths = {%(paths)s}
local next_thread = 0
function setup(thread)
  thread:set("first", next_thread)
  next_thread = next_thread + 1
end
local i = nil
function request()
  if i == nil then i = first end
  i = i + 1
  return wrk.format("GET", paths[(i %% #paths) + 1])
end
"""
WRK_SECONDS = int(os.environ.get("WEB_BENCH_WRK_SECONDS", "10"))


def say(*args):
    print("web_bench:", *args, file=sys.stderr, flush=True)


def api_path(c):
    return wf.query("/api/search", group=GROUP, subject=c.get("subject"), ref=c.get("ref"), word=c.get("word"))


def lumen_args(c):
    args = [os.path.join(BIN, "lumen"), "search", "--group", GROUP, "--format", "json"]
    for key, flag in (("subject", "--subject"), ("ref", "--ref"), ("word", "--word")):
        if c.get(key):
            args += [flag, c[key]]
    return args


def source_of(n, seed=1):
    """lumegen's source of n items, kept in the cache until lumegen changes."""
    os.makedirs(CACHE, exist_ok=True)
    path = os.path.join(CACHE, f"gen-{n}-{seed}.txt")
    with open(os.path.join(BIN, "lumegen"), "rb") as f:
        stamp = hashlib.sha256(f.read()).hexdigest()
    try:
        with open(path + ".lumegen") as f:
            fresh = f.read().strip() == stamp and os.path.getsize(path) > 0
    except OSError:
        fresh = False
    if not fresh:
        subprocess.run([os.path.join(BIN, "lumegen"), "--items", str(n), "--seed", str(seed), path + ".part"],
                       check=True, stdout=subprocess.DEVNULL)
        os.replace(path + ".part", path)
        with open(path + ".lumegen", "w") as f:
            f.write(stamp + "\n")
    return path


def load(env, cpu_list, *args):
    """bench/web_load.cpp's run: (rate, median ms, p99 ms, count)."""
    r = subprocess.run([*pinned(cpu_list), os.path.join(BUILD, "bench", "lume_web_load"), *args], env=env,
                       capture_output=True, text=True, timeout=3600)
    fields = dict(f.split("=") for f in r.stdout.split())
    if r.returncode != 0 or int(fields.get("failures", 1)) != 0:
        raise SystemExit(f"web_bench: lume_web_load {args[0]} failed: {r.stdout}{r.stderr}")
    return float(fields["rate"]), float(fields["median_ms"]), float(fields["p99_ms"]), int(fields["count"])


def serve_side(server, work, env, criteria):
    """REQUESTS searches over CLIENTS kept-alive connections, the criteria in turn."""
    paths = os.path.join(work, "paths.txt")
    with open(paths, "w") as f:
        f.write("".join(api_path(c) + "\n" for c in criteria))
    host, port = server.url[len("http://"):].rstrip("/").split(":")
    return load(env, CLIENT_CPUS, "http", host, port, str(CLIENTS), str(REQUESTS), paths)


def process_side(work, env, criteria):
    """REQUESTS lumen search processes, the criteria in turn, on the server's processors, one
    at a time on each (more at once would only wait for one). The driver that starts them
    shares those processors: it mostly waits."""
    commands = os.path.join(work, "commands.txt")
    with open(commands, "w") as f:
        f.write("".join("\t".join(lumen_args(c)) + "\n" for c in criteria))
    return load(env, SERVER_CPUS, "exec", str(WORKERS), str(REQUESTS), commands)


def wrk_rate(server, work):
    """wrk's rate over WRK_SECONDS with as many connections, and whether every answer was 200."""
    script = os.path.join(work, "searches.lua")
    with open(script, "w") as f:
        f.write(WRK_SCRIPT % {"paths": ", ".join(json.dumps(api_path(c)) for _, c in CRITERIA)})
    r = subprocess.run([*pinned(CLIENT_CPUS), "wrk", "-t", str(WRK_THREADS), "-c", str(CLIENTS), "-d", f"{WRK_SECONDS}s", "--timeout", "30s",
                        "-s", script, server.url], capture_output=True, text=True, timeout=WRK_SECONDS + 120)
    if r.returncode != 0 or "Non-2xx" in r.stdout or "Socket errors" in r.stdout:
        raise SystemExit(f"web_bench: wrk failed or some searches did not succeed:\n{r.stdout}\n{r.stderr}")
    return float(re.search(r"Requests/sec:\s+([\d.]+)", r.stdout).group(1))


def main():
    for tool in ("bin/lumegen", "bin/lumebuild", "bin/lumen", "bin/lumen-serve", "bench/lume_web_load"):
        if not os.access(os.path.join(BUILD, tool), os.X_OK):
            raise SystemExit(f"web_bench: {BUILD}/{tool} is missing: build first (make build)")
    if not shutil.which("wrk"):
        raise SystemExit("web_bench: wrk is missing: bash scripts/deps.sh web")
    if (SERVER_CPUS or CLIENT_CPUS) and not shutil.which("taskset"):
        raise SystemExit("web_bench: taskset (util-linux) is missing: set WEB_BENCH_CPUS= WEB_BENCH_CLIENT_CPUS=")
    started = time.time()
    run_date = time.strftime("%Y-%m-%d %H:%M UTC", time.gmtime())
    with open("/proc/loadavg") as f:
        load = f.read().split()[0]
    commit = subprocess.run(["git", "-C", os.path.dirname(os.path.abspath(__file__)), "describe", "--always", "--dirty"],
                            capture_output=True, text=True).stdout.strip() or "unknown"
    shutil.rmtree(WORK, ignore_errors=True)
    os.makedirs(WORK)
    rows = []
    for n in SIZES:
        work = os.path.join(WORK, str(n))
        home = os.path.join(work, "library")
        os.makedirs(work)
        env = wf.program_env(home, os.path.join(work, "home"))
        os.makedirs(env["HOME"])
        say(f"{n} items: the library")
        subprocess.run([os.path.join(BIN, "lumebuild"), "--date", "2026-01-01", home, source_of(n)], env=env,
                       check=True, stdout=subprocess.DEVNULL)
        lumen = wf.Lumen(BIN, env)
        lumen.groups()  # the sample groups put in, and every word index made, before any figure
        hits = {}
        for name, c in CRITERIA:
            hits[name] = len(lumen.search(GROUP, c.get("subject"), c.get("ref"), c.get("word")))
        runs = [(name, [c]) for name, c in CRITERIA] + [("the five in turn", [c for _, c in CRITERIA])]
        proc = {}
        for name, criteria in runs:
            say(f"{n} items, {name}: {REQUESTS} lumen search processes")
            proc[name] = process_side(work, env, criteria)
        serve = {}
        with wf.Server(BIN, env, work, prefix=pinned(SERVER_CPUS)) as server:
            # The answers are lumen's, byte for byte, before any is timed.
            for _, c in CRITERIA:
                status, _, body = server.request("GET", api_path(c))
                want = lumen.search(GROUP, c.get("subject"), c.get("ref"), c.get("word"), raw=True)
                if status != 200 or body.rstrip(b"\n") != want.rstrip(b"\n"):
                    raise SystemExit(f"web_bench: {api_path(c)} answers {status}, not lumen's output")
            for name, criteria in runs:
                say(f"{n} items, {name}: {REQUESTS} searches of lumen serve by {CLIENTS} connections")
                serve[name] = serve_side(server, work, env, criteria)
            say(f"{n} items: wrk for {WRK_SECONDS} s")
            wrk = wrk_rate(server, work)
        for name, _ in runs:
            shown = f"{hits[name]:,}" if name in hits else f"{sum(hits.values()) / len(hits):,.0f} on average"
            rows.append((n, name, shown, serve[name], proc[name],
                         wrk if name == runs[-1][0] else None))
        shutil.rmtree(home, ignore_errors=True)

    def num(v):
        return f"{v:,.0f}" if v >= 100 else f"{v:.1f}" if v >= 10 else f"{v:.2f}"

    lines = [
        f"Run of {run_date} on {cpu_model()} ({CORES} cores, load average {load} at the start), build of "
        f"commit {commit}, `bench/web_bench.py`: {REQUESTS:,} searches on each side in each row; the server "
        f"and the processes on {placed(SERVER_CPUS)}, the clients and wrk on {placed(CLIENT_CPUS)}; "
        f"{int(time.time() - started)} s in all.",
        "",
        f"| Items | Search | Hits | `lumen serve`, {CLIENTS} connections: searches a second | median | 99th "
        f"percentile | `lumen search` processes, {WORKERS} at a time: a second | median | 99th percentile | "
        f"Rate against the processes (goal: at least 10x) | wrk, {WRK_SECONDS} s on {CLIENTS} connections: "
        "searches a second |",
        "|---|---|---|---|---|---|---|---|---|---|---|",
    ]
    for n, name, hits, serve, proc, wrk in rows:
        lines.append(f"| {n:,} | {name} | {hits} | {num(serve[0])} | {num(serve[1])} ms | {num(serve[2])} ms | "
                     f"{num(proc[0])} | {num(proc[1])} ms | {num(proc[2])} ms | {serve[0] / proc[0]:.1f}x | "
                     f"{'' if wrk is None else num(wrk)} |")
    table = "\n".join(lines) + "\n"
    print(table)
    with open(OUT, "w") as f:
        f.write(table)
    say(f"table written to {OUT}")


def placed(cpu_list):
    return f"processors {','.join(cpu_list)}" if cpu_list else "any processor"


def cpu_model():
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    return line.split(":", 1)[1].strip()
    except OSError:
        pass
    return "an unknown processor"


if __name__ == "__main__":
    main()
