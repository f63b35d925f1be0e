#!/usr/bin/env python3
"""The door benchmark's own pieces: each program's first screen read on its own, and the
traced path from a program's wake-up to its echo read from a perf trace.

Usage: door_bench_test.py SOURCE_DIR"""
import os
import sys
import tempfile
import textwrap
import unittest

sys.path.insert(0, os.path.join(sys.argv.pop(1) if len(sys.argv) > 1 else
                                os.path.dirname(os.path.dirname(os.path.dirname(
                                    os.path.abspath(__file__)))), "bench"))
import door_bench  # noqa: E402


def script(tmp, name, body):
    path = os.path.join(tmp, name)
    with open(path, "w") as f:
        f.write("#!" + sys.executable + "\n" + textwrap.dedent(body))
    os.chmod(path, 0o755)
    return path


class FirstScreen(unittest.TestCase):
    def test_each_program_screen_read_to_its_own_end(self):
        with tempfile.TemporaryDirectory() as tmp:
            # Asks the cursor's position and draws its menu only once answered, in two
            # writes a little apart: the whole of it counts, however long it is.
            asks = script(tmp, "asks", r"""
                import os, sys, termios, time, tty
                tty.setraw(0)
                os.write(1, b"\x0c \x1b[6n")
                got = b""
                while not got.endswith(b"R"):
                    got += os.read(0, 1)
                os.write(1, b"\x1b[2J" + b"=" * 500)
                time.sleep(0.1)
                os.write(1, b"[Q] Quit before playing\r\nYour choice: ")
                time.sleep(30)
            """)
            plain = script(tmp, "plain", r"""
                import os, time
                os.write(1, b"\x1b[2J[Q] Quit before playing")
                time.sleep(30)
            """)
            silent = script(tmp, "silent", r"""
                import os, time
                os.write(1, b"no menu here")
                time.sleep(30)
            """)
            a = door_bench.first_screen([asks], tmp)
            self.assertEqual(a, b"\x0c \x1b[6n\x1b[2J" + b"=" * 500
                             + b"[Q] Quit before playing\r\nYour choice: ")
            self.assertEqual(door_bench.first_screen([plain], tmp),
                             b"\x1b[2J[Q] Quit before playing")
            node = door_bench.Node([silent], tmp, None)
            try:
                with self.assertRaises(RuntimeError):
                    door_bench.settle([node], timeout=1)
            finally:
                node.close()


def enter(comm, pid, t, nr, *args):
    return (f"{comm:>16} {pid}/{pid} {t:.9f}: raw_syscalls:sys_enter: NR {nr} "
            f"({', '.join(format(a, 'x') for a in args)})")


def leave(comm, pid, t, nr, ret=0):
    return f"{comm:>16} {pid}/{pid} {t:.9f}:  raw_syscalls:sys_exit: NR {nr} = {ret}"


def sleeps(comm, pid, t, state="S"):
    return (f"{comm:>16} {pid}/{pid} {t:.9f}:     sched:sched_switch: prev_comm={comm} "
            f"prev_pid={pid} prev_prio=120 prev_state={state} ==> next_comm=swapper/3 "
            f"next_pid=0 next_prio=120")


class EchoPaths(unittest.TestCase):
    def test_path_from_wake_up_to_first_write(self):
        C, P = 100, 200  # the caller, the program
        lines = [
            # A cursor-position answer (six bytes) is no key.
            enter("bench-caller", C, 1.000000, 1, 3, 0xdead, 6),
            enter("door", P, 1.000010, 7, 0xbeef, 3, 1000),
            sleeps("door", P, 1.000020),
            # A key while the program sleeps in its poll: woken at the poll's return, a read,
            # then the echo's write 30 µs after the wake-up; the prompt's write after it is
            # not a second echo.
            enter("bench-caller", C, 2.000000, 1, 3, 0xdead, 1),
            leave("door", P, 2.000100, 7, 1),
            enter("door", P, 2.000110, 0, 0, 0xbeef, 4096),
            leave("door", P, 2.000115, 0, 1),
            enter("door", P, 2.000130, 1, 1, 0xbeef, 12),
            leave("door", P, 2.000140, 1, 12),
            enter("door", P, 2.000150, 1, 1, 0xbeef, 40),
            leave("door", P, 2.000160, 1, 40),
            enter("door", P, 2.000170, 7, 0xbeef, 3, 1000),
            sleeps("door", P, 2.000180),
            # A key while the program was preempted, not asleep: its path is not a wake-up's.
            enter("door", P, 3.000000, 7, 0xbeef, 3, 1000),
            leave("door", P, 3.000001, 7, 0),
            sleeps("door", P, 3.000002, "R+"),
            enter("bench-caller", C, 3.000010, 1, 3, 0xdead, 1),
            enter("door", P, 3.000020, 1, 1, 0xbeef, 1),
            leave("door", P, 3.000030, 1, 1),
            enter("door", P, 3.000040, 7, 0xbeef, 3, 1000),
            sleeps("door", P, 3.000050),
            # A floor that blocks in read: woken at the read's return, the write straight on;
            # the lines come out of order across processors.
            enter("door", P, 4.000008, 1, 1, 0xbeef, 1),
            enter("bench-caller", C, 4.000000, 1, 3, 0xdead, 1),
            leave("door", P, 4.000003, 0, 1),
            "some line perf printed that is no event",
        ]
        paths = door_bench.echo_paths(lines, C)
        self.assertEqual(len(paths), 2)
        (first_us, first_calls, first_all), (second_us, second_calls, second_all) = paths
        self.assertAlmostEqual(first_us, 30.0, places=3)
        # read, write; then the prompt's write and the next poll before it sleeps
        self.assertEqual((first_calls, first_all), (2, 4))
        self.assertAlmostEqual(second_us, 5.0, places=3)
        # the trace ends before the floor sleeps again
        self.assertEqual((second_calls, second_all), (1, None))

    def test_unanswered_key_is_left_out(self):
        C, P = 100, 200
        lines = [
            sleeps("door", P, 1.0),
            enter("bench-caller", C, 2.0, 1, 3, 0xdead, 1),
            leave("door", P, 2.0001, 7, 0),
            enter("door", P, 2.0002, 7, 0xbeef, 3, 1000),
            sleeps("door", P, 2.0003),
        ]
        self.assertEqual(door_bench.echo_paths(lines, C), [])


if __name__ == "__main__":
    unittest.main()
