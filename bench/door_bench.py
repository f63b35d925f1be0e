#!/usr/bin/env python3
"""Measures the built door as a BBS runs it, beside a floor program of its own.

Both programs are built by CMake in the build type that ships (RelWithDebInfo) and linked
the same way (static), in a build directory of the benchmark's own. Each run starts the
program through bench/caller.c, a small C caller that spawns it with posix_spawn on a new
pseudo-terminal and does all the timing (no interpreter in any timed path): it answers the
cursor-position requests at once, times the start-up to the complete first screen,
measures the idle cost at the menu, times the echo of each typed key and reads the write
calls and the peak resident memory. The floor program (bench/floor.c) draws the same menu
bytes in one write, wakes once a second until the first key and echoes keys with blocking
reads.

Every program may send a first screen of its own length (an older door asks other
questions before its menu), so each one's first screen is read on its own once, untimed,
before the rounds, and its runs wait for that many bytes.

The programs run in turns, for the given number of rounds, each taking each place in the
round in turn. Every figure is reported as the median over the rounds with the minimum and
maximum and the quartiles; the echo of a run is the median of its keys. The echo is also
given against the floor's in the same round, as the median of the per-round differences
and of the per-round ratios: the machine adds the same wake-up costs to both in a round.

With --before, an earlier build of the door is measured in the same rounds; with --peer, a
door on another kit (see docs/performance.md for how it is built), which gets the same
first screen as ours through PEER_SCREEN=FILE and a DOOR.SYS path as `-D FILE`.

In each round, after the timed runs, and unless switched off:
- a traced run of each program (--trace-keys keys, perf on the raw_syscalls and
  sched_switch tracepoints): for each key, from the program's first return from the
  kernel after the caller's write of the key (it was asleep in its wait) to the start of
  its first write, the system calls on that path and those until it sleeps again;
- the memory per extra node (--nodes copies at once, each in a node directory of its own,
  all at the menu): the sum of their proportional set sizes (Pss of
  /proc/PID/smaps_rollup) less that of one copy running alone, divided by the copies
  added.

Usage: bench/door_bench.py [--rounds N] [--idle SECONDS] [--keys N] [--door PATH]
                           [--before PATH] [--peer PATH] [--trace-keys N] [--nodes N]
"""
import argparse
import os
import platform
import re
import select
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.path.join(ROOT, "build-door-bench")
# The build type of a build that names none (CMakeLists.txt), which the package is made from.
SHIPPING_BUILD_TYPE = "RelWithDebInfo"
MENU_END = b"Quit before playing"
CURSOR_REQUEST = b"\x1b[6n"
CURSOR_ANSWER = b"\x1b[1;1R"
# How long a first screen must stay quiet after its last byte to count as complete.
SCREEN_QUIET_S = 0.3
# x86-64 system call numbers: the writes an echo may be sent with.
WRITE_CALLS = {1, 20}  # write, writev


def build():
    subprocess.run(["cmake", "-S", ROOT, "-B", BUILD, "-DSPLITJACK_BENCH=ON",
                    "-DSPLITJACK_TESTS=OFF", "-DSPLITJACK_SANITIZE=OFF",
                    f"-DCMAKE_BUILD_TYPE={SHIPPING_BUILD_TYPE}"],
                   check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", BUILD, "--target", "splitjack", "bench-floor",
                    "bench-caller", "-j", str(min(os.cpu_count() or 2, 6))], check=True,
                   stdout=subprocess.DEVNULL)
    return {name: os.path.join(BUILD, name) for name in ("splitjack", "bench-floor", "bench-caller")}


def is_static(path):
    out = subprocess.run(["file", "-L", path], capture_output=True, text=True).stdout
    return "statically linked" in out or "static-pie linked" in out


def scratch_dir():
    d = tempfile.mkdtemp(prefix="splitjack-bench-")
    shutil.copy(os.path.join(ROOT, "tests", "fixtures", "dropfiles", "synchronet", "DOOR.SYS"), d)
    for name in os.listdir(os.path.join(ROOT, "data")):
        shutil.copy(os.path.join(ROOT, "data", name), d)
    with open(os.path.join(d, "SPLIT.CFG"), "wb") as f:
        f.write((os.path.join(d, "DOOR.SYS") + "\r\nBench BBS\r\nSysop\r\nName\r\n").encode())
    return d


class Program:
    """One program of the rounds: how to start it in a node directory, the key typed at its
    menu and the length of its first screen (learned by first_screen)."""

    def __init__(self, name, argv_in, key, env=None):
        self.name = name
        self.argv_in = argv_in  # node directory -> argv
        self.key = key
        self.env = env
        self.screen = b""

    def environ(self):
        return dict(os.environ, **self.env) if self.env else None


class Node:
    """A program on a pseudo-terminal of its own, driven from here (never timed)."""

    def __init__(self, argv, cwd, env):
        self.master, slave = os.openpty()
        self.proc = subprocess.Popen(argv, cwd=cwd, env=env, stdin=slave, stdout=slave,
                                     stderr=slave, start_new_session=True, close_fds=True)
        os.close(slave)
        self.out = bytearray()
        self.last = time.monotonic()
        self.ended = False

    def pump(self):
        try:
            data = os.read(self.master, 65536)
        except OSError:
            data = b""
        if not data:
            self.ended = True
            return
        # A request may be split between two reads: count those that end in this one.
        before = self.out.count(CURSOR_REQUEST)
        self.out += data
        os.write(self.master, CURSOR_ANSWER * (self.out.count(CURSOR_REQUEST) - before))
        self.last = time.monotonic()

    def close(self):
        self.proc.kill()
        self.proc.wait()
        os.close(self.master)


def settle(nodes, timeout=10.0, want=None):
    """Reads every node's output until each has shown its main menu (or `want` bytes) and
    stayed quiet for SCREEN_QUIET_S; raises when one has not within `timeout`."""
    end = time.monotonic() + timeout

    def done(n):
        shown = len(n.out) >= want if want is not None else n.out.find(MENU_END) >= 0
        return shown and time.monotonic() - n.last >= SCREEN_QUIET_S

    while not all(done(n) for n in nodes):
        live = [n for n in nodes if not n.ended]
        if time.monotonic() > end or not live:
            raise RuntimeError("a program showed no complete first screen")
        ready, _, _ = select.select([n.master for n in live], [], [], 0.05)
        for n in live:
            if n.master in ready:
                n.pump()


def first_screen(argv, cwd, env=None):
    """A program's complete first screen, read once (untimed) to know what a run waits for:
    everything it sends up to its main menu and until it has been quiet for a while."""
    node = Node(argv, cwd, env)
    try:
        settle([node])
    finally:
        node.close()
    return bytes(node.out)


def caller_argv(caller, prog, idle, keys, work):
    return [caller, str(len(prog.screen)), str(int(idle * 1000)), str(keys), prog.key] + \
        prog.argv_in(work)


def run(caller, prog, work, idle, keys):
    out = subprocess.run(caller_argv(caller, prog, idle, keys, work), cwd=work, env=prog.environ(),
                         capture_output=True, text=True, check=True).stdout
    fig, echoes = {}, []
    for line in out.splitlines():
        name, value = line.split()
        if name == "echo_ns":
            echoes.append(int(value) / 1000)
        else:
            fig[name] = float(value)
    fig["echo_us"] = statistics.median(echoes)
    fig["idle_cpu_pct"] = fig["idle_cpu_ns"] / fig["idle_ns"] * 100
    fig["wakeups"] = fig["idle_wakeups"] / (fig["idle_ns"] / 1e9)
    fig["cpu_per_wakeup_us"] = (fig["idle_cpu_ns"] / fig["idle_wakeups"] / 1000
                                if fig["idle_wakeups"] else 0.0)
    fig["startup_ms"] = fig["startup_us"] / 1000
    return fig


# A line of `perf script --ns -F comm,pid,tid,time,event,trace`.
PERF_LINE = re.compile(r"^\s*(?P<comm>.+?)\s+(?P<pid>\d+)/(?P<tid>\d+)\s+(?P<time>\d+\.\d+):\s+"
                       r"(?P<event>[\w:]+):\s*(?P<trace>.*)$")
SYS_ENTER = re.compile(r"NR (\d+) \(([0-9a-f, ]*)\)")
SLEEP_OUT = re.compile(r"prev_state=(\S+)")


def echo_paths(lines, caller_pid):
    """From a perf trace of one run (the caller and the program it started), per typed key:
    the program's own path from waking up to writing the echo (µs), the system calls it made
    on that path (the echo's write included) and those it made from waking up to going back
    to sleep (None when the trace ends first), as a list of (µs, calls, calls_to_sleep).

    A key is the caller's one-byte write. The program must have been asleep then (its last
    event a switch away in a sleeping state), so that its first return from the kernel after
    the key is its wake-up; the path ends where its first write call starts. Keys that find
    the program not asleep, or that it does not answer with a write, are left out."""
    events = []
    for line in lines:
        m = PERF_LINE.match(line)
        if m:
            events.append((float(m["time"]), int(m["pid"]), m["event"], m["trace"]))
    events.sort(key=lambda e: e[0])
    paths = []
    asleep = False  # the program's last event was a switch away while sleeping
    key_at = None  # the caller wrote a key the program has not answered yet
    woke_at = None
    calls = 0
    answered = None  # the index in paths of the key answered and not yet slept on
    for t, pid, event, trace in events:
        if pid == caller_pid:
            if event == "raw_syscalls:sys_enter":
                m = SYS_ENTER.match(trace)
                if m and int(m[1]) == 1:
                    args = m[2].split(", ")
                    if len(args) > 2 and int(args[2], 16) == 1:
                        key_at = t if asleep else None
                        woke_at, calls, answered = None, 0, None
            continue
        if event == "sched:sched_switch":
            m = SLEEP_OUT.search(trace)
            asleep = bool(m) and not m[1].startswith("R")
            if asleep and answered is not None:
                paths[answered] = paths[answered][:2] + (calls,)
                answered = None
            continue
        asleep = False
        if key_at is None and answered is None:
            continue
        if woke_at is None:
            if event == "raw_syscalls:sys_exit":
                woke_at = t
            continue
        if event == "raw_syscalls:sys_enter":
            m = SYS_ENTER.match(trace)
            if not m:
                continue
            calls += 1
            if key_at is not None and int(m[1]) in WRITE_CALLS:
                paths.append(((t - woke_at) * 1e6, calls, None))
                answered = len(paths) - 1
                key_at = None
    return paths


def traced_run(caller, prog, work, keys):
    """One run of `keys` keys under perf; returns echo_paths of it (empty when perf fails)."""
    data = os.path.join(work, "trace.data")
    argv = ["perf", "record", "-q", "-e",
            "raw_syscalls:sys_enter,raw_syscalls:sys_exit,sched:sched_switch", "-o", data,
            "--"] + caller_argv(caller, prog, 0.5, keys, work)
    r = subprocess.run(argv, cwd=work, env=prog.environ(), stdout=subprocess.DEVNULL,
                       stderr=subprocess.PIPE, text=True)
    if r.returncode != 0 or not os.path.exists(data):
        raise RuntimeError(f"perf record failed: {r.stderr.strip()[:300]}")
    script = subprocess.run(["perf", "script", "-i", data, "--ns", "-F",
                             "comm,pid,tid,time,event,trace"],
                            capture_output=True, text=True, check=True).stdout.splitlines()
    os.remove(data)
    # The caller is the first process of the trace (perf starts it; it starts the program).
    caller_pid = None
    for line in script:
        m = PERF_LINE.match(line)
        if m:
            caller_pid = int(m["pid"])
            break
    return echo_paths(script, caller_pid)


def rollup(pid):
    """The kB figures of /proc/PID/smaps_rollup."""
    fig = {}
    with open(f"/proc/{pid}/smaps_rollup") as f:
        for line in f:
            parts = line.split()
            if len(parts) == 3 and parts[2] == "kB":
                fig[parts[0].rstrip(":")] = int(parts[1])
    return fig


def node_memory(prog, dirs):
    """The sum of the Pss of as many copies of the program as there are node directories,
    all at their menus at once, and their mean private memory (kB)."""
    nodes = []
    try:
        for d in dirs:
            nodes.append(Node(prog.argv_in(d), d, prog.environ()))
        settle(nodes, timeout=30, want=len(prog.screen))
        figs = [rollup(n.proc.pid) for n in nodes]
    finally:
        for n in nodes:
            n.close()
    pss = sum(f["Pss"] for f in figs)
    private = statistics.mean(f["Private_Clean"] + f["Private_Dirty"] for f in figs)
    return pss, private


def per_extra_node(prog, dirs):
    """Memory per extra node (kB): the Pss of all the copies at once less that of one alone,
    divided by the copies added; and the copies' mean private memory beside it."""
    alone, _ = node_memory(prog, dirs[:1])
    together, private = node_memory(prog, dirs)
    return (together - alone) / (len(dirs) - 1), private


def spread(values):
    """Median, minimum, maximum, first and third quartile."""
    v = sorted(values)
    q = statistics.quantiles(v, n=4) if len(v) > 1 else [v[0], v[0], v[0]]
    return statistics.median(v), v[0], v[-1], q[0], q[2]


def perf_usable():
    if not shutil.which("perf"):
        return "perf is not installed"
    r = subprocess.run(["perf", "record", "-q", "-e", "raw_syscalls:sys_enter", "-o", "/dev/null",
                        "--", "true"], capture_output=True, text=True)
    return None if r.returncode == 0 else "perf cannot record tracepoints here: " + \
        (r.stderr.strip().splitlines() or ["?"])[-1]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--rounds", type=int, default=20)
    ap.add_argument("--idle", type=float, default=10.0, help="idle window of a run (s)")
    ap.add_argument("--keys", type=int, default=100, help="keys typed in a run")
    ap.add_argument("--door", help="another door program to measure (default: the one built)")
    ap.add_argument("--before", help="an earlier door program to measure in the same rounds")
    ap.add_argument("--peer", help="the peer door (see docs/performance.md), measured in the "
                    "same rounds")
    ap.add_argument("--trace-keys", type=int, default=200,
                    help="keys of each program's traced run in a round (0: no trace)")
    ap.add_argument("--nodes", type=int, default=16,
                    help="copies at once for the memory per extra node (0: not measured)")
    args = ap.parse_args()
    if args.nodes == 1 or args.nodes < 0:
        ap.error("--nodes takes 0 or at least 2")
    exe = build()
    if args.door:
        exe["splitjack"] = os.path.abspath(args.door)
    notes = []
    trace_off = None
    if args.trace_keys > 0:
        trace_off = perf_usable()
        if trace_off:
            notes.append(f"no traced path: {trace_off}")
    work = scratch_dir()
    node_dirs = []
    try:
        def door_argv(path):
            return lambda d: [path, os.path.join(d, "SPLIT.CFG"), "STDIO"]

        ours = Program("ours", door_argv(exe["splitjack"]), "5")
        ours.screen = first_screen(ours.argv_in(work), work)
        clear = ours.screen.rfind(b"\x1b[2J")
        menu_only = ours.screen[ours.screen.rfind(b"\x1b", 0, clear):]
        screen_file = os.path.join(work, "menu.bin")
        with open(screen_file, "wb") as f:
            f.write(menu_only)
        programs = [ours]
        if args.before:
            programs.append(Program("before", door_argv(os.path.abspath(args.before)), "5"))
        programs.append(Program("floor", lambda d: [exe["bench-floor"], screen_file], "x"))
        if args.peer:
            peer = os.path.abspath(args.peer)
            programs.append(Program("peer", lambda d: [peer, "-D", os.path.join(d, "DOOR.SYS")],
                                    "5", env={"PEER_SCREEN": screen_file}))
        else:
            notes.append("no peer column: no --peer door given (docs/performance.md says how to "
                         "build one)")
        for prog in programs[1:]:
            prog.screen = first_screen(prog.argv_in(work), work, prog.environ())
        if args.nodes:
            node_dirs = [scratch_dir() for _ in range(args.nodes)]

        load_start = os.getloadavg()
        started = time.time()
        runs = {p.name: [] for p in programs}
        traces = {p.name: [] for p in programs}
        memory = {p.name: [] for p in programs}
        for i in range(args.rounds):
            # Each program takes each place in the round in turn.
            shift = i % len(programs)
            turn = programs[shift:] + programs[:shift]
            for prog in turn:
                runs[prog.name].append(run(exe["bench-caller"], prog, work, args.idle, args.keys))
            if args.trace_keys > 0 and not trace_off:
                for prog in turn:
                    traces[prog.name].append(traced_run(exe["bench-caller"], prog, work,
                                                        args.trace_keys))
            if node_dirs:
                for prog in turn:
                    memory[prog.name].append(per_extra_node(prog, node_dirs))
            print(f"round {i + 1} of {args.rounds} done, {(time.time() - started) / 60:.1f} "
                  "minutes", file=sys.stderr, flush=True)
        load_end = os.getloadavg()
        minutes = (time.time() - started) / 60
    finally:
        shutil.rmtree(work, ignore_errors=True)
        for d in node_dirs:
            shutil.rmtree(d, ignore_errors=True)

    names = [p.name for p in programs]
    print(f"rounds: {args.rounds} ({', '.join(names)} in turns), idle window: {args.idle:g} s, "
          f"keys a run: {args.keys}, traced keys a run: {args.trace_keys if not trace_off else 0}, "
          f"nodes at once: {args.nodes}, {minutes:.1f} minutes")
    linked = ", ".join(f"{p.name} {'static' if is_static(p.argv_in(work)[0]) else 'DYNAMIC'}"
                       for p in programs)
    print(f"build: {SHIPPING_BUILD_TYPE}; {linked}; "
          f"{platform.machine()}, {os.cpu_count()} CPUs, Linux {platform.release()}")
    print("load average (1, 5, 15 min): start {:.2f} {:.2f} {:.2f}, end {:.2f} {:.2f} {:.2f}".format(
        *load_start, *load_end))
    print("first screen (bytes): " + ", ".join(f"{p.name} {len(p.screen)}" for p in programs)
          + f"; main menu {len(menu_only)} (the floor's and the peer's whole first screen)")
    for note in notes:
        print("note: " + note)

    def cell(values, fmt):
        m, lo, hi, q1, q3 = spread(values)
        return f"{fmt.format(m)} [{fmt.format(lo)}..{fmt.format(hi)}] ({fmt.format(q1)}-{fmt.format(q3)})"

    floor = runs["floor"]
    # name -> per-round figures, for every row
    rows = []

    def add(label, fmt, per_round):
        rows.append((label, fmt, per_round))

    def run_row(label, key, fmt):
        add(label, fmt, {n: [r[key] for r in runs[n]] for n in names})

    run_row("exec to complete first screen (ms)", "startup_ms", "{:.3f}")
    run_row("echo, median of a run's keys (us)", "echo_us", "{:.1f}")
    add("echo minus the floor's, same round (us)", "{:+.1f}",
        {n: [r["echo_us"] - f["echo_us"] for r, f in zip(runs[n], floor)] for n in names})
    add("echo / the floor's, same round", "{:.3f}",
        {n: [r["echo_us"] / f["echo_us"] for r, f in zip(runs[n], floor)] for n in names})
    if any(traces[n] for n in names):
        add("woken to echo write(), traced (us)", "{:.1f}",
            {n: [statistics.median(p for p, _, _ in t) for t in traces[n] if t] for n in names})
        add("system calls woken to echo write(), it included", "{:.0f}",
            {n: [statistics.median(c for _, c, _ in t) for t in traces[n] if t] for n in names})

        def to_sleep(t):
            done = [c for _, _, c in t if c is not None]
            return statistics.median(done) if done else None

        add("system calls a key, woken to asleep again", "{:.0f}",
            {n: [c for c in map(to_sleep, traces[n]) if c is not None] for n in names})
    run_row("CPU per idle wake-up (us)", "cpu_per_wakeup_us", "{:.1f}")
    run_row("wake-ups a second at the menu", "wakeups", "{:.2f}")
    run_row("idle CPU at the menu (% of a core)", "idle_cpu_pct", "{:.4f}")
    if node_dirs:
        add(f"memory per extra node, {args.nodes} at once (Pss, kB)", "{:.0f}",
            {n: [m[0] for m in memory[n]] for n in names})
        add(f"private memory a node, {args.nodes} at once (kB)", "{:.0f}",
            {n: [m[1] for m in memory[n]] for n in names})
    run_row("peak resident memory (kB)", "rss_kb", "{:.0f}")
    run_row("write calls for the first screen", "menu_writes", "{:.0f}")

    print()
    print("median over the rounds [min..max] (first-third quartile)")
    print(f"{'figure':46}" + "".join(f" {n:>40}" for n in names))
    for label, fmt, per_round in rows:
        cells = "".join(f" {cell(per_round[n], fmt) if per_round[n] else '-':>40}" for n in names)
        print(f"{label:46}{cells}")
    if any(traces[n] for n in names):
        print("traced keys kept a run (asleep when the key came, answered by a write): "
              + ", ".join(f"{n} {statistics.median(len(t) for t in traces[n]):.0f}"
                          for n in names if traces[n]))

    print()
    print("| figure | " + " | ".join(names) + " |")
    print("|---|" + "---|" * len(names))
    for label, fmt, per_round in rows:
        print(f"| {label} | " + " | ".join(
            fmt.format(statistics.median(per_round[n])) if per_round[n] else "-" for n in names)
            + " |")


if __name__ == "__main__":
    sys.exit(main())
