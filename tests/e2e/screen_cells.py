#!/usr/bin/python3
"""Shows the cells of a sysop's terminal after the bytes it was sent.

Usage: screen_cells.py BYTES_FILE ROWS

The terminal is pyte's screen of 80 columns and ROWS rows (xterm-like); the bytes are
UTF-8, as the local view and `splitjack watch` draw the PC screen. Prints one line a row:
the row's 80 characters, a tab and its colours as runs of "count:fg/bg/bold/blink"; then
"title TEXT" and "cursor ROW COLUMN" (1-based).
"""
import sys

import pyte


def main():
    rows = int(sys.argv[2])
    with open(sys.argv[1], "rb") as f:
        data = f.read()
    screen = pyte.Screen(80, rows)
    pyte.Stream(screen).feed(data.decode("utf-8", errors="replace"))
    sys.stdout.reconfigure(encoding="utf-8")
    for y in range(rows):
        line = screen.buffer[y]
        text = "".join(line[x].data for x in range(80))
        runs = []
        for x in range(80):
            c = line[x]
            key = f"{c.fg}/{c.bg}/{int(c.bold)}/{int(getattr(c, 'blink', False))}"
            if runs and runs[-1][1] == key:
                runs[-1][0] += 1
            else:
                runs.append([1, key])
        print(text + "\t" + " ".join(f"{n}:{k}" for n, k in runs))
    print(f"title {screen.title}")
    print(f"cursor {screen.cursor.y + 1} {screen.cursor.x + 1}")


if __name__ == "__main__":
    main()
