#!/usr/bin/env python3
"""Measures the built door as a BBS runs it, beside a floor program of its own.

The door is started with the caller on a pseudo-terminal (STDIO) and a DOOR.SYS in a
scratch directory; the benchmark plays the caller: it answers the cursor-position
request at once, waits for the complete main menu, measures the idle cost at the menu,
the echo latency of typed keys, the write calls and bytes of the menu and the peak
resident memory. The floor program (bench/floor.c) puts the pseudo-terminal in raw mode,
draws the same menu bytes in one write and echoes keys with blocking reads.

Usage: bench/door_bench.py [--runs N] [--idle SECONDS] [--keys N] [--door PATH]
"""
import argparse
import os
import select
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DOOR = os.path.join(ROOT, "build", "splitjack")
MENU_END = b"Quit before playing"


def build():
    subprocess.run(["cmake", "-S", ROOT, "-B", os.path.join(ROOT, "build")], check=True,
                   stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", os.path.join(ROOT, "build"), "--target", "splitjack",
                    "-j", str(os.cpu_count() or 2)], check=True, stdout=subprocess.DEVNULL)
    floor = os.path.join(ROOT, "build", "bench-floor")
    subprocess.run(["cc", "-O2", "-o", floor, os.path.join(ROOT, "bench", "floor.c")], check=True)
    return floor


def scratch_dir():
    d = tempfile.mkdtemp(prefix="splitjack-bench-")
    shutil.copy(os.path.join(ROOT, "tests", "fixtures", "dropfiles", "synchronet", "DOOR.SYS"), d)
    for name in os.listdir(os.path.join(ROOT, "data")):
        shutil.copy(os.path.join(ROOT, "data", name), d)
    with open(os.path.join(d, "SPLIT.CFG"), "wb") as f:
        f.write((os.path.join(d, "DOOR.SYS") + "\r\nBench BBS\r\nSysop\r\nName\r\n").encode())
    return d


class Caller:
    """The caller's side of a pseudo-terminal with the program on the other side."""

    def __init__(self, argv, cwd):
        master, slave = os.openpty()
        self.master = master
        self.t0 = time.perf_counter()
        self.proc = subprocess.Popen(argv, cwd=cwd, stdin=slave, stdout=slave, stderr=slave,
                                     start_new_session=True, close_fds=True)
        os.close(slave)
        self.out = bytearray()
        self.writes_at_query = None

    def pump(self, timeout):
        r, _, _ = select.select([self.master], [], [], timeout)
        if not r:
            return False
        try:
            data = os.read(self.master, 65536)
        except OSError:
            return False
        # Every cursor-position question is answered (the start-up asks up to three).
        questions = data.count(b"\x1b[6n")
        if questions:
            self.writes_at_query = proc_io(self.proc.pid).get("syscw", 0)
            os.write(self.master, b"\x1b[1;1R" * questions)
        self.out += data
        return True

    def wait_for(self, needle, start=0, timeout=10.0):
        end = time.perf_counter() + timeout
        while self.out.find(needle, start) < 0:
            if time.perf_counter() > end:
                raise TimeoutError(needle)
            self.pump(0.05)
        return time.perf_counter()

    def wait_len(self, n, timeout=10.0):
        end = time.perf_counter() + timeout
        while len(self.out) < n:
            if time.perf_counter() > end:
                raise TimeoutError(n)
            self.pump(0.05)
        return time.perf_counter()

    def quiet(self, seconds):
        while self.pump(seconds):
            pass

    def close(self):
        try:
            self.proc.kill()
        except ProcessLookupError:
            pass
        self.proc.wait()
        os.close(self.master)


def proc_io(pid):
    vals = {}
    with open(f"/proc/{pid}/io") as f:
        for line in f:
            k, v = line.split(":")
            vals[k.strip()] = int(v)
    return vals


def proc_status(pid):
    vals = {}
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            k, _, v = line.partition(":")
            vals[k] = v.strip()
    return vals


def cpu_ns(pid):
    with open(f"/proc/{pid}/schedstat") as f:
        return int(f.read().split()[0])


def switches(pid):
    s = proc_status(pid)
    return int(s["voluntary_ctxt_switches"]) + int(s["nonvoluntary_ctxt_switches"])


def peak_rss_kb(pid):
    return int(proc_status(pid)["VmHWM"].split()[0])


def measure(argv, cwd, expect_len, idle, keys, key, echo_of):
    c = Caller(argv, cwd)
    try:
        done = c.wait_len(expect_len) if expect_len else c.wait_for(MENU_END)
        if not expect_len:
            c.quiet(0.3)
        startup_ms = (done - c.t0) * 1000
        menu_bytes = bytes(c.out)
        writes = proc_io(c.proc.pid)["syscw"]
        menu_writes = writes - (c.writes_at_query or 0)
        c.quiet(0.2)
        pid = c.proc.pid
        cpu0, sw0, t0 = cpu_ns(pid), switches(pid), time.perf_counter()
        time.sleep(idle)
        cpu1, sw1, t1 = cpu_ns(pid), switches(pid), time.perf_counter()
        idle_cpu_pct = (cpu1 - cpu0) / 1e9 / (t1 - t0) * 100
        wakeups = (sw1 - sw0) / (t1 - t0)
        lat = []
        for _ in range(keys):
            start = len(c.out)
            t = time.perf_counter()
            os.write(c.master, key)
            got = c.wait_for(echo_of, start)
            lat.append((got - t) * 1e6)
            c.quiet(0.01)
        rss = peak_rss_kb(pid)
        return dict(startup_ms=startup_ms, menu_bytes=menu_bytes, menu_writes=menu_writes,
                    total_writes=writes, idle_cpu_pct=idle_cpu_pct, wakeups=wakeups,
                    echo_us=statistics.median(lat), rss_kb=rss)
    finally:
        c.close()


def summary(values):
    med = statistics.median(values)
    return med, min(values), max(values)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--runs", type=int, default=3)
    ap.add_argument("--idle", type=float, default=30.0)
    ap.add_argument("--keys", type=int, default=100)
    ap.add_argument("--door", default=DOOR, help="the door binary (default: build/splitjack)")
    args = ap.parse_args()
    floor = build()
    work = scratch_dir()
    try:
        door_argv = [args.door, os.path.join(work, "SPLIT.CFG"), "STDIO"]
        # One calibration run finds the door's complete first screen.
        probe = measure(door_argv, work, 0, 0.1, 1, b"5", b"5")
        first_screen = probe["menu_bytes"]
        clear = first_screen.rfind(b"\x1b[2J")
        menu_only = first_screen[first_screen.rfind(b"\x1b", 0, clear):]
        screen_file = os.path.join(work, "menu.bin")
        with open(screen_file, "wb") as f:
            f.write(menu_only)
        door_runs, floor_runs = [], []
        for _ in range(args.runs):
            door_runs.append(measure(door_argv, work, len(first_screen), args.idle, args.keys,
                                     b"5", b"5"))
            floor_runs.append(measure([floor, screen_file], work, len(menu_only), args.idle,
                                      args.keys, b"x", b"x"))
        rows = [
            ("idle CPU at the menu (% of a core)", "idle_cpu_pct", "{:.4f}"),
            ("wake-ups a second at the menu", "wakeups", "{:.2f}"),
            ("exec to complete main menu (ms)", "startup_ms", "{:.2f}"),
            ("echo latency, median of keys (us)", "echo_us", "{:.1f}"),
            ("peak resident memory (kB)", "rss_kb", "{:.0f}"),
            ("write calls for the main menu", "menu_writes", "{:.0f}"),
        ]
        print(f"runs: {args.runs}, idle window: {args.idle:.0f} s, keys: {args.keys}")
        print(f"main menu: {len(menu_only)} bytes (first screen {len(first_screen)} bytes)")
        print(f"{'figure':40} {'door median [min..max]':>30} {'floor median':>14} {'ratio':>8}")
        for label, key, fmt in rows:
            dm, dlo, dhi = summary([r[key] for r in door_runs])
            fm, _, _ = summary([r[key] for r in floor_runs])
            ratio = (dm / fm) if fm else float("inf") if dm else 1.0
            d = f"{fmt.format(dm)} [{fmt.format(dlo)}..{fmt.format(dhi)}]"
            print(f"{label:40} {d:>30} {fmt.format(fm):>14} {ratio:>8.2f}")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
