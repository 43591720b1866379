#!/usr/bin/env python3
"""District load test of the school server.

Runs school_load_client (many simulated children) against
  sqlite  one instance on a SQLite file,
  pg3     three instances on loopback ports sharing one PostgreSQL (tools/pg-dev.sh),
  pg3stop the same, with one instance stopped by its PID half-way through the run,
creates the accounts first with the server's own add-student command (not timed), and after
each run checks every acknowledged progress save against the teacher's report of the
database (the client itself reads every record back). Prints the figures and a Markdown table.
Exits non-zero on any error or lost save, never on a time.
"""

import argparse
import json
import os
import platform
import secrets
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
from concurrent.futures import ThreadPoolExecutor

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
# A district of schools of 100 children each: grades 3-6, 25 to a class.
PER_SCHOOL = 100


def log(text):
    print(text, flush=True)


class Instance:
    """One `serve` process on a free loopback port."""

    def __init__(self, exe, db, workdir, name, extra):
        self.name = name
        self.err_path = os.path.join(workdir, name + ".log")
        err = open(self.err_path, "wb")
        self.proc = subprocess.Popen([exe, "serve", "--db", db, "--listen", "127.0.0.1:0"] + extra,
                                     stdout=subprocess.PIPE, stderr=err, stdin=subprocess.DEVNULL)
        err.close()
        self.port = 0
        deadline = time.monotonic() + 30
        line = b""
        while time.monotonic() < deadline:
            line = self.proc.stdout.readline()
            if not line:
                break
            if line.startswith(b"listening on "):
                self.port = int(line.strip().rsplit(b":", 1)[1])
                break
        if not self.port:
            self.stop(signal.SIGKILL)
            raise RuntimeError(f"{name} did not start: {line!r}; see {self.tail()}")
        # Keep reading standard output so the server never blocks on a full pipe.
        threading.Thread(target=self.proc.stdout.read, daemon=True).start()

    def tail(self):
        try:
            with open(self.err_path, "rb") as f:
                return f.read()[-2000:].decode("utf-8", "replace")
        except OSError:
            return ""

    def stop(self, sig=signal.SIGTERM):
        if self.proc.poll() is not None:
            return self.proc.returncode
        os.kill(self.proc.pid, sig)
        try:
            return self.proc.wait(timeout=20)
        except subprocess.TimeoutExpired:
            os.kill(self.proc.pid, signal.SIGKILL)
            return self.proc.wait(timeout=20)


class Postgres:
    """A throw-away PostgreSQL cluster from tools/pg-dev.sh, stopped at the end."""

    def __init__(self, workdir):
        self.script = os.path.join(ROOT, "tools", "pg-dev.sh")
        self.dir = os.path.join(workdir, "pg")
        out = subprocess.run([self.script, "start", self.dir], capture_output=True, text=True, timeout=120)
        if out.returncode != 0:
            self.stop()
            raise RuntimeError("tools/pg-dev.sh start failed:\n" + out.stdout + out.stderr)
        self.url = out.stdout.strip().splitlines()[-1]

    def stop(self):
        subprocess.run([self.script, "stop", self.dir], capture_output=True, text=True, timeout=120)


def postgres_available():
    return os.path.exists(os.path.join(ROOT, "tools", "pg-dev.sh")) and any(
        os.path.exists(f"/usr/lib/postgresql/{v}/bin/initdb") for v in range(13, 20))


def school(i):
    return f"Load Test School {i // PER_SCHOOL + 1}"


def loopback_sources_work():
    """Whether sockets can be bound to 127.0.0.2 (all of 127.0.0.0/8 is loopback on Linux, but a
    sandbox may allow only 127.0.0.1)."""
    import socket
    s = socket.socket()
    try:
        s.bind(("127.0.0.2", 0))
        return True
    except OSError:
        return False
    finally:
        s.close()


def seed(exe, db, accounts, jobs):
    """The schools and one student a child, with the server's own commands."""
    for i in range(0, len(accounts), PER_SCHOOL):
        subprocess.run([exe, "add-school", "--db", db, "--name", school(i)], check=True, capture_output=True,
                       timeout=60)

    def add(item):
        i, (login, password) = item
        k = i % PER_SCHOOL
        out = subprocess.run([exe, "add-student", "--db", db, "--school", school(i), "--login", login,
                              "--name", f"Child {i + 1}", "--grade", str(3 + k // 25), "--number", str(1 + k % 25)],
                             input=password + "\n", capture_output=True, text=True, timeout=120)
        if out.returncode != 0:
            raise RuntimeError(f"add-student {login}: {out.stderr.strip()}")

    with ThreadPoolExecutor(max_workers=jobs) as pool:
        list(pool.map(add, enumerate(accounts)))


def check_progress(exe, db, result):
    """Every acknowledged progress save is in the teacher's report; at most the unanswered
    attempts are there besides."""
    out = subprocess.run([exe, "report", "--db", db, "--json"], capture_output=True, text=True, timeout=120)
    if out.returncode != 0:
        return [f"report failed: {out.stderr.strip()}"]
    stored = {s["login"]: s for s in json.loads(out.stdout)["students"]}
    problems = []
    for child in result["perChild"]:
        if not child["loggedIn"]:
            continue
        s = stored.get(child["login"])
        saves = s["saves"] if s else 0
        low, high = child["ackedProgress"], child["ackedProgress"] + child["inDoubtProgress"]
        if not low <= saves <= high:
            problems.append(f"{child['login']}: {saves} progress saves stored, {low} acknowledged"
                            f" (+{child['inDoubtProgress']} unanswered)")
        elif child["ackedProgress"] and child["lastProgressCertain"] and \
                (s["lastGrade"], s["lastStage"]) != (child["lastGrade"], child["lastStage"]):
            problems.append(f"{child['login']}: last progress stored as grade {s['lastGrade']} stage"
                            f" {s['lastStage']}, acknowledged grade {child['lastGrade']} stage {child['lastStage']}")
    return problems


def run_scenario(name, args, exe, client, accounts):
    workdir = tempfile.mkdtemp(prefix=f"mb-load-{name}-")
    instances, pg, proc = [], None, None
    try:
        if name == "sqlite":
            db, count = os.path.join(workdir, "school.db"), 1
        else:
            pg = Postgres(workdir)
            db, count = pg.url, args.instances
        began = time.monotonic()
        seed(exe, db, accounts, args.seed_jobs)
        log(f"[{name}] {len(accounts)} accounts made in {time.monotonic() - began:.1f} s (not timed)")
        extra = ["--max-per-address", str(args.max_per_address)] if args.max_per_address else []
        instances = [Instance(exe, db, workdir, f"{name}-{i}", extra) for i in range(count)]
        accounts_file = os.path.join(workdir, "accounts.txt")
        with open(os.open(accounts_file, os.O_WRONLY | os.O_CREAT, 0o600), "w") as f:
            f.writelines(f"{login} {password}\n" for login, password in accounts)
        result_file = os.path.join(workdir, "result.json")
        cmd = [client, "--ports", ",".join(str(i.port) for i in instances), "--accounts", accounts_file,
               "--children", str(args.children), "--seconds", str(args.seconds), "--ramp", str(args.ramp),
               "--think-ms", str(args.think_ms), "--signal-seconds", str(args.signal_seconds),
               "--source-addresses", str(args.source_addresses), "--json", result_file]
        log(f"[{name}] {count} instance(s) on ports {', '.join(str(i.port) for i in instances)}")
        proc = subprocess.Popen(cmd, stdout=subprocess.PIPE, text=True)
        stopped = None
        first = proc.stdout.readline()
        sys.stdout.write(first)
        if name == "pg3stop":
            # Half-way through the timed run, one instance goes away at once.
            time.sleep(args.seconds / 2)
            victim = instances[0]
            victim.stop(signal.SIGKILL if args.stop_signal == "KILL" else signal.SIGTERM)
            stopped = f"{victim.name} (port {victim.port}) stopped with SIG{args.stop_signal} at {args.seconds / 2:g} s"
            log(f"[{name}] {stopped}")
        try:
            rest, _ = proc.communicate(timeout=args.seconds + 180)
        except subprocess.TimeoutExpired:
            os.kill(proc.pid, signal.SIGKILL)
            proc.wait()
            raise RuntimeError(f"{name}: the load client did not finish in time")
        sys.stdout.write(rest)
        if not os.path.exists(result_file):
            raise RuntimeError(f"{name}: the load client wrote no figures (exit {proc.returncode})")
        with open(result_file) as f:
            result = json.load(f)
        for i in instances:
            i.stop()
        problems = check_progress(exe, db, result)
        result["progressProblems"] = problems
        result["stopped"] = stopped
        if stopped:
            # Requests answered per second in the steady stretch before the stop and after it.
            per, half = result["perSecond"], int(args.seconds / 2)
            before = per[min(int(args.ramp) + 1, half - 1):half]
            after = per[half + 1:int(args.seconds)]
            result["rpsBeforeStop"] = sum(before) / max(1, len(before))
            result["rpsAfterStop"] = sum(after) / max(1, len(after))
            log(f"[{name}] requests/s before the stop {result['rpsBeforeStop']:.0f}, after it {result['rpsAfterStop']:.0f}")
        log(f"[{name}] progress saves checked against the database: {len(problems)} problem(s)")
        for p in problems[:10]:
            log("  " + p)
        if result["errors"] or result["lostSaves"] or problems:
            for i in instances:
                log(f"--- {i.name} log (end)\n{i.tail()}")
        return result
    finally:
        if proc and proc.poll() is None:
            os.kill(proc.pid, signal.SIGKILL)
            proc.wait()
        for i in instances:
            i.stop(signal.SIGKILL)
        if pg:
            pg.stop()
        shutil.rmtree(workdir, ignore_errors=True)


def machine():
    model = platform.processor()
    try:
        with open("/proc/cpuinfo") as f:
            model = next(line.split(":", 1)[1].strip() for line in f if line.startswith("model name"))
    except (OSError, StopIteration):
        pass
    load = os.getloadavg()
    return f"{model}, {os.cpu_count()} cores, load average {load[0]:.1f} / {load[1]:.1f} / {load[2]:.1f} at the start"


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--build", default=os.path.join(ROOT, "build", "dev"))
    ap.add_argument("--runs", default="sqlite,pg3,pg3stop",
                    help="comma-separated scenarios: sqlite, pg3, pg3stop (the PostgreSQL ones are skipped"
                         " when PostgreSQL is not installed)")
    ap.add_argument("--children", type=int, default=500)
    ap.add_argument("--seconds", type=float, default=60)
    ap.add_argument("--ramp", type=float, default=20, help="logins spread over the first RAMP seconds")
    ap.add_argument("--think-ms", type=int, default=200)
    ap.add_argument("--signal-seconds", type=float, default=10)
    ap.add_argument("--instances", type=int, default=3)
    ap.add_argument("--source-addresses", type=int, default=16)
    ap.add_argument("--max-per-address", type=int, default=0,
                    help="raise the server's connection cap per client address (0: keep its default)")
    ap.add_argument("--stop-signal", choices=["KILL", "TERM"], default="KILL")
    ap.add_argument("--seed-jobs", type=int, default=4)
    ap.add_argument("--json", help="write every scenario's figures here")
    ap.add_argument("--smoke", action="store_true",
                    help="a short run for CI: 50 children for 5 s, SQLite and three instances with one killed")
    args = ap.parse_args()
    if args.smoke:
        args.children, args.seconds, args.ramp, args.signal_seconds = 50, 5, 2, 2
        args.runs = "sqlite,pg3stop"
    if not 1 <= args.children <= 5000 or not 0 < args.seconds <= 600 or not 1 <= args.instances <= 8:
        ap.error("children 1-5000, seconds up to 600, instances 1-8")

    exe = os.path.join(args.build, "server", "mossbrick-school-server")
    client = os.path.join(args.build, "bench", "school_load", "school_load_client")
    for path in (exe, client):
        if not os.access(path, os.X_OK):
            sys.exit(f"school_load.py: {path} is not built")
    runs = [r for r in args.runs.split(",") if r]
    if any(r.startswith("pg") for r in runs) and not postgres_available():
        log("PostgreSQL or tools/pg-dev.sh is not available: only the SQLite run")
        runs = [r for r in runs if not r.startswith("pg")]
    # Fresh random passwords each time: these accounts live only in the run's own database.
    accounts = [(f"load{i + 1:04d}", secrets.token_urlsafe(12)) for i in range(args.children)]

    if args.source_addresses and not loopback_sources_work():
        # Everything then comes from 127.0.0.1: raise the server's cap per address instead.
        log("cannot bind to 127.0.0.2: all connections from 127.0.0.1, with the per-address cap raised")
        args.source_addresses = 0
        args.max_per_address = max(args.max_per_address, min(10000, args.children * args.instances + 64))
    log(f"machine: {machine()}")
    results, failed = {}, False
    for name in runs:
        if name not in ("sqlite", "pg3", "pg3stop"):
            sys.exit(f"school_load.py: unknown scenario {name}")
        results[name] = run_scenario(name, args, exe, client, accounts)
        r = results[name]
        failed |= bool(r["errors"] or r["lostSaves"] or r["progressProblems"] or r["loggedIn"] != args.children)

    titles = {"sqlite": "1 instance, SQLite", "pg3": f"{args.instances} instances, PostgreSQL",
              "pg3stop": f"{args.instances} instances, PostgreSQL, one stopped half-way (SIG{args.stop_signal})"}
    log(f"\n{args.children} children, {args.seconds:g} s, think {args.think_ms} ms, "
        f"{args.source_addresses} source addresses")
    log("| run | requests/s | p50 ms | p99 ms | p99.9 ms | after the logins: p50 / p99 / p99.9 ms | errors |"
        " unanswered, sent on | lost saves |")
    log("|---|---|---|---|---|---|---|---|---|")
    for name, r in results.items():
        a, s = r["all"], r["afterLogins"]
        lost = r["lostSaves"] + len(r["progressProblems"])
        log(f"| {titles[name]} | {r['requestsPerSecond']:.0f} | {a['p50_ms']:.1f} | {a['p99_ms']:.1f} | "
            f"{a['p999_ms']:.1f} | {s['p50_ms']:.1f} / {s['p99_ms']:.1f} / {s['p999_ms']:.1f} | {r['errors']} | "
            f"{r['failovers']} | {lost} |")
    if args.json:
        with open(args.json, "w") as f:
            json.dump({name: {k: v for k, v in r.items() if k != "perChild"} for name, r in results.items()}, f, indent=1)
    if failed:
        log("FAILED: errors or lost saves")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
