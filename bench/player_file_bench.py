#!/usr/bin/env python3
"""Measures what the player file costs a caller, from 10^4 to 10^7 records.

For each size a player file of that many records is made (20 records a player, at most
50,000 players: 10^6 records are 50,000 players, 10^7 records the same players 200 times
over), cached under build/bench-data/. The built door is started as a BBS starts it
(STDIO, a DOOR.SYS, a scratch game directory holding the file) and the benchmark plays
the caller "Night Owl", who has records in the file from earlier days:

- warm rounds, the index as the last game left it: the time from the menu's "1" to the
  game's start banner, and from the key at "GAME OVER" to the Top Ten question; the
  peak resident memory of the whole game. Each round is a game after a game: the file
  keeps the records of the rounds before (one each), the index is the one the last game
  saved, and each round's caller is another player with records from earlier days
  ("Player 00001", ...), so that none is refused as a second game of the day. (The file
  cannot be cut back and the index put back instead: the index is tied to the file's
  status data, which a cut changes.)
- cold rounds, no index: the time from "1" to the banner, when the start makes the index
  from the whole file (the door is then stopped at the banner, before any record).

Besides, the time to write the scoreboard's bytes as the door writes them (a temporary
file in the game directory, written, flushed to the disk, renamed, the directory
flushed), and the same for a file of 1 KB, as each of the three top-ten files is written
at every game's end, measured the same number of rounds. Rounds go through the sizes in turn, so a
change of the machine's load falls on all of them alike.

Usage: bench/player_file_bench.py [--sizes 1e4,1e5,1e6,1e7] [--rounds N] [--cold N]
                                  [--door PATH] [--dir DIR]
"""
import argparse
import os
import random
import select
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from door_bench import ROOT, build, scratch_dir  # noqa: E402


class Caller:
    """The caller's side of a pseudo-terminal with the door on the other side. The figures
    here are milliseconds, so the interpreter's part in a timed key (tens of microseconds)
    is left in them."""

    def __init__(self, argv, cwd):
        master, slave = os.openpty()
        self.master = master
        self.proc = subprocess.Popen(argv, cwd=cwd, stdin=slave, stdout=slave, stderr=slave,
                                     start_new_session=True, close_fds=True)
        os.close(slave)
        self.out = bytearray()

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


def peak_rss_kb(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    raise RuntimeError("no VmHWM")

CALLER = "Night Owl"
MAX_PLAYERS = 50000
RECORDS_PER_PLAYER = 20
BANNER = b"PRESS ANY KEY TO START PLAY"
QUESTION = b"Top Ten List? [Y/n]"


def players_for(records):
    return max(1, min(MAX_PLAYERS, records // RECORDS_PER_PLAYER))


def make_player_file(path, records, seed=1501):
    """Whole rounds of every player in a shuffled order, totals in hundreds, old dates."""
    players = players_for(records)
    rng = random.Random(seed)
    names = [CALLER] + [f"Player {i:05d}" for i in range(1, players)]
    blocks = []
    for b in range(min(RECORDS_PER_PLAYER, -(-records // players))):
        order = names[:]
        rng.shuffle(order)
        date = f"{1 + b % 12:02d}-{1 + b % 28:02d}-{2001 + b:04d}"
        blocks.append("".join(f"{n}\r\n {rng.randrange(0, 400) * 100} \r\n{date}\r\n"
                              for n in order).encode("cp437"))
    tmp = path + ".tmp"
    with open(tmp, "wb") as f:
        for i in range(-(-records // players)):
            f.write(blocks[i % len(blocks)])
    os.replace(tmp, path)


def player_file(records):
    cache = os.path.join(ROOT, "build", "bench-data")
    os.makedirs(cache, exist_ok=True)
    path = os.path.join(cache, f"players-{records}.dat")
    if not os.path.exists(path):
        make_player_file(path, records)
    return path


class Node:
    """A game directory with one size's player file, reset between rounds."""

    def __init__(self, records, door):
        self.records = records
        self.dir = scratch_dir()
        self.file = os.path.join(self.dir, "sjscor.dat")
        shutil.copyfile(player_file(records), self.file)
        self.size = os.path.getsize(self.file)
        self.index = os.path.join(self.dir, "sjscor.idx")
        self.warm_index = None
        self.argv = [door, os.path.join(self.dir, "SPLIT.CFG"), "STDIO"]

    def reset(self):
        """The file as made and no index: a cold start."""
        os.truncate(self.file, self.size)
        if os.path.exists(self.index):
            os.remove(self.index)

    def set_caller(self, name):
        path = os.path.join(self.dir, "DOOR.SYS")
        with open(path, "rb") as f:
            lines = f.read().split(b"\n")
        lines[9] = name.encode("cp437") + (b"\r" if lines[9].endswith(b"\r") else b"")
        with open(path, "wb") as f:
            f.write(b"\n".join(lines))

    def caller_at_menu(self, warm, caller=CALLER):
        if not warm:
            self.reset()
        self.set_caller(caller)
        c = Caller(self.argv, self.dir)
        c.wait_for(b"Quit before playing")
        c.quiet(0.2)
        return c

    def cold_start(self):
        """Time from "1" to the banner with no index; the door is stopped there."""
        c = self.caller_at_menu(warm=False)
        try:
            ms = timed_key(c, b"1", BANNER, timeout=120)
            rss = peak_rss_kb(c.proc.pid)
        finally:
            c.close()
        # A door without the index (an older build, for comparison) leaves none.
        if self.warm_index is None and os.path.exists(self.index):
            self.warm_index = self.index + ".warm"
            shutil.copyfile(self.index, self.warm_index)
        return ms, rss

    def warm_game(self, round_no):
        """A whole quick game with the index the last game left: start, end, peak memory."""
        before = os.path.getsize(self.file)
        c = self.caller_at_menu(warm=True, caller=f"Player {round_no + 1:05d}")
        try:
            start_ms = timed_key(c, b"1", BANNER)
            c.quiet(0.1)
            timed_key(c, b" ", b"Pot = $")
            c.quiet(0.1)
            timed_key(c, b"q", b"GAME OVER")
            c.quiet(0.2)
            end_ms = timed_key(c, b" ", QUESTION)
            c.quiet(0.1)
            os.write(c.master, b"n")
            c.quiet(0.3)
            timed_key(c, b"E", b"PRESS ANY KEY TO RETURN TO")
            rss = peak_rss_kb(c.proc.pid)
            os.write(c.master, b" ")
            c.proc.wait(timeout=10)
        finally:
            c.close()
        if os.path.getsize(self.file) <= before:
            raise RuntimeError("the game wrote no record")
        board = os.path.getsize(os.path.join(self.dir, "sjtopscs.dat"))
        return start_ms, end_ms, rss, board

    def scoreboard_write_ms(self, size):
        """Writes `size` bytes as the door writes the scoreboard and the top-ten files."""
        data = b"x" * size
        tmp = os.path.join(self.dir, ".bench-board.tmp")
        t = time.perf_counter()
        fd = os.open(tmp, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
        os.write(fd, data)
        os.fsync(fd)
        os.close(fd)
        os.rename(tmp, os.path.join(self.dir, ".bench-board"))
        dfd = os.open(self.dir, os.O_RDONLY)
        os.fsync(dfd)
        os.close(dfd)
        return (time.perf_counter() - t) * 1000

    def close(self):
        shutil.rmtree(self.dir, ignore_errors=True)


def timed_key(c, key, needle, timeout=10.0):
    """Types `key` and returns the milliseconds until `needle` comes after it."""
    at = len(c.out)
    t = time.perf_counter()
    os.write(c.master, key)
    return (c.wait_for(needle, at, timeout) - t) * 1000


def spread(values, fmt="{:.1f}"):
    v = sorted(values)
    return f"{fmt.format(statistics.median(v))} [{fmt.format(v[0])}..{fmt.format(v[-1])}]"


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--sizes", default="1e4,1e5,1e6,1e7")
    ap.add_argument("--rounds", type=int, default=20, help="warm rounds a size")
    ap.add_argument("--cold", type=int, default=3, help="cold rounds a size")
    ap.add_argument("--door", default=None,
                    help="the door binary (default: the shipping build of door_bench.py)")
    ap.add_argument("--dir", default=None, help="where the game directories go (default: TMPDIR)")
    args = ap.parse_args()
    sizes = [int(float(s)) for s in args.sizes.split(",")]
    if args.door is None:
        args.door = build()["splitjack"]
    load0 = os.getloadavg()
    if args.dir:
        os.makedirs(args.dir, exist_ok=True)
        tempfile.tempdir = args.dir
    nodes = {n: Node(n, args.door) for n in sizes}
    results = {n: {"cold": [], "cold_rss": [], "start": [], "end": [], "rss": [], "write": [],
                   "small": []} for n in sizes}
    try:
        for _ in range(args.cold):
            for n in sizes:
                ms, rss = nodes[n].cold_start()
                results[n]["cold"].append(ms)
                results[n]["cold_rss"].append(rss)
        for round_no in range(args.rounds):
            for n in sizes:
                start, end, rss, board = nodes[n].warm_game(round_no)
                r = results[n]
                r["start"].append(start)
                r["end"].append(end)
                r["rss"].append(rss)
                r["board"] = board
                r["write"].append(nodes[n].scoreboard_write_ms(board))
                r["small"].append(nodes[n].scoreboard_write_ms(1024))
        load1 = os.getloadavg()
        print(f"door: {args.door}")
        print(f"game directories in: {tempfile.gettempdir()}")
        print(f"load average at start {load0[0]:.2f}, at end {load1[0]:.2f}")
        print(f"warm rounds: {args.rounds}, cold rounds: {args.cold}; median [min..max]")
        head = ("records", "players", "file MB", "index kB", "board kB", "cold start ms",
                "start ms", "end ms", "board write ms", "1 KB write ms", "peak RSS kB",
                "cold RSS kB")
        print(" | ".join(head))
        for n in sizes:
            r, node = results[n], nodes[n]
            print(" | ".join([
                f"{n:,}", f"{players_for(n):,}", f"{node.size / 1e6:.1f}",
                f"{os.path.getsize(node.warm_index) / 1e3:.0f}" if node.warm_index else "-",
                f"{r['board'] / 1e3:.0f}",
                spread(r["cold"]), spread(r["start"]), spread(r["end"]), spread(r["write"]),
                spread(r["small"]), spread(r["rss"], "{:.0f}"), spread(r["cold_rss"], "{:.0f}")]))
    finally:
        for node in nodes.values():
            node.close()


if __name__ == "__main__":
    sys.exit(main())
