#!/usr/bin/python3
"""Shows what a caller's terminal that is no PC displays after the door's bytes.

Usage: terminal_screen.py BYTES_FILE

The terminal is pyte's 80 x 25 screen, which follows VT100 and xterm (an ESC[2J there
clears the screen but leaves the cursor where it was). The bytes are the caller's, in
CP437. Prints the 25 rows with trailing blanks removed, then "cursor ROW COLUMN"
(1-based).
"""
import sys

import pyte


def main():
    with open(sys.argv[1], "rb") as f:
        data = f.read()
    screen = pyte.Screen(80, 25)
    pyte.Stream(screen).feed(data.decode("cp437"))
    sys.stdout.reconfigure(encoding="utf-8")
    for row in screen.display:
        print(row.rstrip())
    print(f"cursor {screen.cursor.y + 1} {screen.cursor.x + 1}")


if __name__ == "__main__":
    main()
