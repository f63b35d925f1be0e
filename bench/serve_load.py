#!/usr/bin/env python3
"""Load on the door game server: N scripted RLogin callers at once through `splitjack serve`.

Each caller (distinct name) sends the RLogin handshake of a listed board, plays a whole
game (menu 1, the first deal, K echoed keys at the bet prompt, q, no top ten, the
scoreboard) and waits for the server to close. The same N games are then played with the
door started directly (the same program, HANDLE= on a socket pair and a DOOR32.SYS of its
own per node), so the echo through the server is compared with the echo of a door run
the way a BBS runs it, in the same run. Reported: the games played, the records in the
player file (each name once), the doors' endings and the freed nodes from the server's
log, the echo percentiles of both, and the server's own resident memory and processor
time per connection.

Runs as root (the server becomes user nobody) or as the game directory's owner.

Usage: bench/serve_load.py [--callers N] [--keys K] [--door PATH]
"""
import argparse
import asyncio
import os
import resource
import shutil
import signal
import socket
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SECRET = "load-secret"
CPR = b"\x1b[6n"


def percentile(values, p):
    values = sorted(values)
    if not values:
        return float("nan")
    k = (len(values) - 1) * p / 100.0
    lo = int(k)
    hi = min(lo + 1, len(values) - 1)
    return values[lo] + (values[hi] - values[lo]) * (k - lo)


class Caller:
    """One caller's side of the door: reads, answers cursor-position requests."""

    def __init__(self, reader, writer):
        self.r, self.w = reader, writer
        self.out = bytearray()
        self.scanned = 0

    async def wait_for(self, needle, start, timeout=60.0):
        end = time.monotonic() + timeout
        while True:
            at = self.out.find(needle, start)
            if at >= 0:
                return at + len(needle)
            left = end - time.monotonic()
            if left <= 0:
                raise TimeoutError(needle)
            data = await asyncio.wait_for(self.r.read(65536), left)
            if not data:
                raise EOFError(needle)
            self.out += data
            while True:
                at = self.out.find(CPR, self.scanned)
                if at < 0:
                    break
                self.scanned = at + len(CPR)
                self.w.write(b"\x1b[1;1R")

    async def more(self, size, timeout=60.0):
        """Waits until the output is longer than `size`."""
        end = time.monotonic() + timeout
        while len(self.out) <= size:
            left = end - time.monotonic()
            if left <= 0:
                raise TimeoutError("echo")
            data = await asyncio.wait_for(self.r.read(65536), left)
            if not data:
                raise EOFError("echo")
            self.out += data

    def send(self, b):
        self.w.write(b)

    async def closed(self, timeout=60.0):
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            data = await asyncio.wait_for(self.r.read(65536), end - time.monotonic())
            if not data:
                return True
            self.out += data
        return False


async def play(c, keys, echoes):
    at = 0
    for prompt, key in ((b"Quit before playing", b"1"), (b"PRESS ANY KEY TO START PLAY", b" ")):
        at = await c.wait_for(prompt, at)
        c.send(key)
    # The deal prompt takes one key: B bets.
    at = await c.wait_for(b"\x1b[20;73f", at)
    c.send(b"b")
    at = await c.wait_for(b"Amount to bet...", at)
    for _ in range(keys):
        # A digit and its erasure at the bet prompt: the time to the first byte back.
        for key in (b"5", b"\b"):
            before = len(c.out)
            t = time.monotonic()
            c.send(key)
            await c.more(before)
            echoes.append(time.monotonic() - t)
        at = len(c.out)
    # A bet of 0 passes to the next deal, whose prompt then takes Q.
    c.send(b"0\r")
    at = await c.wait_for(b"\x1b[20;73f", at)
    c.send(b"q")
    at = await c.wait_for(b"GAME OVER.....PRESS ANY KEY", at)
    c.send(b" ")
    # The top-ten question comes only to a total that enters the list.
    question, last = b"Would you like to see the Top Ten List?", b"PRESS ANY KEY TO RETURN TO"
    while c.out.find(last, at) < 0:
        q = c.out.find(question, at)
        if q >= 0:
            at = q + len(question)
            c.send(b"n")
        page = c.out.find(b"to Continue or", at)
        if page >= 0:
            at = page + 14
            c.send(b"\r")
        await c.more(len(c.out))
    c.send(b" ")
    return await c.closed()


async def through_server(port, name, keys, echoes):
    r, w = await asyncio.open_connection("127.0.0.1", port)
    w.write(b"\0" + SECRET.encode() + b"\0" + name.encode() + b"\0ansi/57600\0")
    c = Caller(r, w)
    try:
        ok = await play(c, keys, echoes)
    except Exception as e:
        raise RuntimeError("%r after %r" % (e, bytes(c.out[-120:])))
    w.close()
    return ok


def start_direct(door, game, node_dir, node, name, user):
    os.makedirs(node_dir, exist_ok=True)
    drop = os.path.join(node_dir, "DOOR32.SYS")
    with open(drop, "w", newline="") as f:
        f.write("2\r\n3\r\n57600\r\nLoad\r\n0\r\n%s\r\n%s\r\n10\r\n60\r\n1\r\n%d\r\n" % (name, name, node))
    cfg = os.path.join(node_dir, "door.cfg")
    with open(cfg, "w", newline="") as f:
        f.write("%s\r\nLoad\r\nPat\r\nSysop\r\n" % drop)
    if user is not None:
        for p in (node_dir, drop, cfg):
            os.chown(p, user, user)
    # A loopback TCP connection, as the server's callers have.
    lst = socket.socket()
    lst.bind(("127.0.0.1", 0))
    lst.listen(1)
    ours = socket.create_connection(lst.getsockname())
    theirs, _ = lst.accept()
    lst.close()
    fd = theirs.fileno()

    def child():
        os.dup2(fd, 3)
        if user is not None:
            os.setgroups([])
            os.setgid(user)
            os.setuid(user)

    proc = subprocess.Popen([door, cfg, "HANDLE=3"], cwd=game, stdin=subprocess.DEVNULL,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                            pass_fds=(fd, 3), preexec_fn=child)
    theirs.close()
    return proc, ours


async def direct_game(door, game, node_dir, node, name, keys, echoes, user):
    proc, sock = start_direct(door, game, node_dir, node, name, user)
    r, w = await asyncio.open_connection(sock=sock)
    c = Caller(r, w)
    try:
        ok = await play(c, keys, echoes)
    except Exception as e:
        raise RuntimeError("%r after %r" % (e, bytes(c.out[-160:])))
    w.close()
    code = await asyncio.get_running_loop().run_in_executor(None, proc.wait)
    return ok and code == 0


def proc_figures(pid):
    rss = 0
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmRSS:"):
                rss = int(line.split()[1])
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    ticks = int(fields[11]) + int(fields[12])
    return rss, ticks / os.sysconf("SC_CLK_TCK")


def make_game(root, user):
    game = os.path.join(root, "game")
    os.makedirs(game)
    for n in os.listdir(os.path.join(ROOT, "data")):
        shutil.copy(os.path.join(ROOT, "data", n), game)
    if user is not None:
        os.chmod(os.path.dirname(game), 0o755)
        for p in [game] + [os.path.join(game, n) for n in os.listdir(game)]:
            os.chown(p, user, user)
    return game


def records(game):
    for n in os.listdir(game):
        if n.lower() == "sjscor.dat":
            with open(os.path.join(game, n), "rb") as f:
                return f.read().decode("latin-1")
    return ""


async def main_async(args):
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))
    user = 65534 if os.geteuid() == 0 else None
    user_name = "nobody" if user is not None else None
    root = tempfile.mkdtemp(prefix="splitjack-serve-load-")
    os.chmod(root, 0o755)
    try:
        # Through the server.
        os.makedirs(os.path.join(root, "served"))
        game = make_game(os.path.join(root, "served"), user)
        sock = socket.socket()
        sock.bind(("127.0.0.1", 0))
        port = sock.getsockname()[1]
        sock.close()
        conf = os.path.join(root, "serve.conf")
        with open(conf, "w") as f:
            f.write("game = %s\nnodes = %d\npending = %d\npending_per_address = %d\n"
                    "handshake_seconds = 30\nlisten = rlogin 127.0.0.1:%d\ngrace = 5\n%s"
                    "[board LOAD]\naddress = 127.0.0.1\nsecret = %s\n"
                    % (game, args.callers, args.callers, args.callers, port,
                       ("user = %s\n" % user_name) if user_name else "", SECRET))
        os.chmod(conf, 0o600)
        if user is not None:
            os.chown(conf, user, user)
        log_path = os.path.join(root, "serve.log")
        log = open(log_path, "w")
        server = subprocess.Popen([args.door, "serve", conf], stdout=log, stderr=log)
        for _ in range(100):
            time.sleep(0.05)
            if "listening for rlogin" in open(log_path).read():
                break
        if server.poll() is not None:
            sys.exit("the server did not start:\n" + open(log_path).read())
        rss0, cpu0 = proc_figures(server.pid)
        served_echo = []
        peak = [rss0]

        async def sample():
            while True:
                peak[0] = max(peak[0], proc_figures(server.pid)[0])
                await asyncio.sleep(0.2)

        sampler = asyncio.create_task(sample())
        t0 = time.monotonic()
        names = ["Caller%03d" % i for i in range(args.callers)]
        served = await asyncio.gather(*(through_server(port, n, args.keys, served_echo) for n in names),
                                      return_exceptions=True)
        served_time = time.monotonic() - t0
        sampler.cancel()
        time.sleep(0.5)
        rss1, cpu1 = proc_figures(server.pid)
        server.send_signal(signal.SIGTERM)
        server.wait(30)
        log.close()
        text = open(log_path).read()
        played = sum(1 for s in served if s is True)
        recs = records(game)
        once = sum(1 for n in names if recs.count(n + "@LOAD\r\n") == 1)
        ended0 = text.count("ended: exit code 0")
        admitted = text.count("rlogin caller")
        print("through the server: %d callers, %d games played to the end in %.1f s" % (args.callers, played, served_time))
        print("  records: %d names each exactly once in the player file (of %d)" % (once, args.callers))
        print("  server log: %d admitted, %d doors ended with exit code 0, %d other endings"
              % (admitted, ended0, text.count(" ended: ") - ended0))
        errors = [repr(s) for s in served if s is not True]
        if errors:
            print("  failed callers:", errors[:5])
        print("  server resident memory: %d kB idle, %d kB peak, %.1f kB per connection"
              % (rss0, peak[0], (peak[0] - rss0) / args.callers))
        print("  server processor time: %.2f s for %d connections, %.2f ms per connection"
              % (cpu1 - cpu0, args.callers, 1000.0 * (cpu1 - cpu0) / args.callers))

        # The same games with the door started directly.
        os.makedirs(os.path.join(root, "direct"))
        game2 = make_game(os.path.join(root, "direct"), user)
        direct_echo = []
        t0 = time.monotonic()
        done = await asyncio.gather(*(direct_game(args.door, game2, os.path.join(game2, "nodes", str(i + 1)), i + 1,
                                                  n, args.keys, direct_echo, user)
                                      for i, n in enumerate(names)), return_exceptions=True)
        direct_time = time.monotonic() - t0
        print("door started directly: %d games played to the end in %.1f s"
              % (sum(1 for d in done if d is True), direct_time))
        errors = [repr(d) for d in done if d is not True]
        if errors:
            print("  failed:", errors[:5])
        for label, e in (("through the server", served_echo), ("door started directly", direct_echo)):
            ms = [x * 1000 for x in e]
            print("echo %-22s %5d keys  p50 %.2f ms  p90 %.2f ms  p99 %.2f ms  max %.2f ms"
                  % (label, len(ms), percentile(ms, 50), percentile(ms, 90), percentile(ms, 99), max(ms) if ms else 0))
    finally:
        shutil.rmtree(root, ignore_errors=True)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--callers", type=int, default=200)
    ap.add_argument("--keys", type=int, default=10)
    ap.add_argument("--door", default=os.path.join(ROOT, "build", "splitjack"))
    args = ap.parse_args()
    asyncio.run(main_async(args))


if __name__ == "__main__":
    main()
