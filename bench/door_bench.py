#!/usr/bin/env python3
"""Measures the built door as a BBS runs it, beside a floor program of its own.

Both programs are built by CMake in the build type that ships (RelWithDebInfo) and linked
the same way (static), in a build directory of the benchmark's own. Each run starts the
program through bench/caller.c, a small C caller that spawns it with posix_spawn on a new
pseudo-terminal and does all the timing (no interpreter in any timed path): it answers the
cursor-position requests at once, times the start-up to the complete main menu, measures
the idle cost at the menu, times the echo of each typed key and reads the write calls and
the peak resident memory. The floor program (bench/floor.c) draws the same menu bytes in
one write, wakes once a second until the first key and echoes keys with blocking reads.

The door and the floor run in turns, for the given number of rounds, the first of the pair
alternating from round to round. Every figure is reported as the median over the rounds
with the minimum and maximum and the quartiles; the echo of a run is the median of its
keys, and the ratio of the door's echo to the floor's is given per round too.

With --before, an earlier build of the door is measured in the same rounds (a third
program in each round), so that a change is compared under the same conditions.

Usage: bench/door_bench.py [--rounds N] [--idle SECONDS] [--keys N] [--door PATH]
                           [--before PATH]
"""
import argparse
import os
import platform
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


def build():
    subprocess.run(["cmake", "-S", ROOT, "-B", BUILD, "-DSPLITJACK_BENCH=ON",
                    "-DSPLITJACK_TESTS=OFF", "-DSPLITJACK_SANITIZE=OFF",
                    f"-DCMAKE_BUILD_TYPE={SHIPPING_BUILD_TYPE}"],
                   check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", BUILD, "--target", "splitjack", "bench-floor",
                    "bench-caller", "-j", str(os.cpu_count() or 2)], check=True,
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


def first_screen(argv, cwd):
    """The door's complete first screen, read once (untimed) to know what a run waits for."""
    master, slave = os.openpty()
    proc = subprocess.Popen(argv, cwd=cwd, stdin=slave, stdout=slave, stderr=slave,
                            start_new_session=True, close_fds=True)
    os.close(slave)
    out = bytearray()
    end = time.monotonic() + 10
    try:
        while time.monotonic() < end:
            if out.find(MENU_END) >= 0:
                end = min(end, time.monotonic() + 0.3)  # whatever follows the last item
            r, _, _ = select.select([master], [], [], 0.05)
            if not r:
                continue
            data = os.read(master, 65536)
            os.write(master, b"\x1b[1;1R" * data.count(b"\x1b[6n"))
            out += data
    finally:
        proc.kill()
        proc.wait()
        os.close(master)
    if out.find(MENU_END) < 0:
        raise RuntimeError("the door showed no main menu")
    return bytes(out)


def run(caller, argv, cwd, expect_len, idle, keys, key):
    out = subprocess.run([caller, str(expect_len), str(int(idle * 1000)), str(keys), key] + argv,
                         cwd=cwd, capture_output=True, text=True, check=True).stdout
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


def spread(values):
    """Median, minimum, maximum, first and third quartile."""
    v = sorted(values)
    q = statistics.quantiles(v, n=4) if len(v) > 1 else [v[0], v[0], v[0]]
    return statistics.median(v), v[0], v[-1], q[0], q[2]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--rounds", type=int, default=20)
    ap.add_argument("--idle", type=float, default=10.0, help="idle window of a run (s)")
    ap.add_argument("--keys", type=int, default=100, help="keys typed in a run")
    ap.add_argument("--door", help="another door program to measure (default: the one built)")
    ap.add_argument("--before", help="an earlier door program to measure in the same rounds")
    args = ap.parse_args()
    exe = build()
    if args.door:
        exe["splitjack"] = os.path.abspath(args.door)
    work = scratch_dir()
    try:
        door_argv = [exe["splitjack"], os.path.join(work, "SPLIT.CFG"), "STDIO"]
        screen = first_screen(door_argv, work)
        clear = screen.rfind(b"\x1b[2J")
        menu_only = screen[screen.rfind(b"\x1b", 0, clear):]
        screen_file = os.path.join(work, "menu.bin")
        with open(screen_file, "wb") as f:
            f.write(menu_only)
        floor_argv = [exe["bench-floor"], screen_file]
        load_start = os.getloadavg()
        started = time.time()
        runs = {"door": [], "floor": [], "before": []}
        for i in range(args.rounds):
            turn = [("door", door_argv, len(screen), "5"), ("floor", floor_argv, len(menu_only), "x")]
            if args.before:
                before_argv = [os.path.abspath(args.before)] + door_argv[1:]
                turn.append(("before", before_argv, len(screen), "5"))
            # Each program takes each place in the round in turn.
            shift = i % len(turn)
            for who, argv, n, key in turn[shift:] + turn[:shift]:
                runs[who].append(run(exe["bench-caller"], argv, work, n, args.idle, args.keys, key))
        door_runs, floor_runs, before_runs = runs["door"], runs["floor"], runs["before"]
        load_end = os.getloadavg()
        minutes = (time.time() - started) / 60
    finally:
        shutil.rmtree(work, ignore_errors=True)

    print(f"rounds: {args.rounds} (door and floor in turns), idle window: {args.idle:g} s, "
          f"keys a run: {args.keys}, {minutes:.1f} minutes")
    print(f"build: {SHIPPING_BUILD_TYPE}; door {'static' if is_static(exe['splitjack']) else 'DYNAMIC'}, "
          f"floor {'static' if is_static(exe['bench-floor']) else 'DYNAMIC'}; "
          f"{platform.machine()}, {os.cpu_count()} CPUs, Linux {platform.release()}")
    print("load average (1, 5, 15 min): start {:.2f} {:.2f} {:.2f}, end {:.2f} {:.2f} {:.2f}".format(
        *load_start, *load_end))
    print(f"main menu: {len(menu_only)} bytes (first screen {len(screen)} bytes)")
    rows = [
        ("exec to complete main menu (ms)", "startup_ms", "{:.3f}"),
        ("echo latency, median of a run's keys (us)", "echo_us", "{:.1f}"),
        ("CPU per idle wake-up (us)", "cpu_per_wakeup_us", "{:.1f}"),
        ("wake-ups a second at the menu", "wakeups", "{:.2f}"),
        ("idle CPU at the menu (% of a core)", "idle_cpu_pct", "{:.4f}"),
        ("peak resident memory (kB)", "rss_kb", "{:.0f}"),
        ("write calls for the main menu", "menu_writes", "{:.0f}"),
    ]
    columns = [("door", door_runs), ("floor", floor_runs)]
    if before_runs:
        columns.append(("door before", before_runs))
    print(f"{'figure':43}" + "".join(f" {name + ' median [min..max] (IQR)':>40}" for name, _ in columns)
          + f" {'ratio':>6}")

    def cell(values, fmt):
        m, lo, hi, q1, q3 = spread(values)
        return f"{fmt.format(m)} [{fmt.format(lo)}..{fmt.format(hi)}] ({fmt.format(q1)}-{fmt.format(q3)})"

    for label, key, fmt in rows:
        cells = "".join(f" {cell([r[key] for r in rs], fmt):>40}" for _, rs in columns)
        fm = statistics.median(r[key] for r in floor_runs)
        ratio = f"{statistics.median(r[key] for r in door_runs) / fm:.2f}" if fm else "-"
        print(f"{label:43}{cells} {ratio:>6}")
    for name, rs in columns[::2]:
        ratios = [d["echo_us"] / f["echo_us"] for d, f in zip(rs, floor_runs)]
        m, lo, hi, q1, q3 = spread(ratios)
        print(f"echo ratio {name}/floor per round: median {m:.3f} [{lo:.3f}..{hi:.3f}] "
              f"(IQR {q1:.3f}-{q3:.3f})")


if __name__ == "__main__":
    sys.exit(main())
