#!/usr/bin/env python3
"""Plays bytes into an 80 x 25 pyte terminal and writes down what it shows.

    pyte_screen.py MODE IN OUT

MODE is utf8 (a terminal that decodes UTF-8) or latin1 (a terminal that takes every
byte as one character, the way a CP437 terminal counts columns). OUT gets the cursor
("row column", 1-based), the terminal's replies to the program in hex, then the 2000
cells one per line, row by row (an empty line for the second half of a wide character).
"""
import sys

import pyte


def main():
    mode, in_path, out_path = sys.argv[1:4]
    with open(in_path, "rb") as f:
        data = f.read()
    screen = pyte.Screen(80, 25)
    replies = []
    screen.write_process_input = replies.append
    stream = pyte.Stream(screen)
    stream.feed(data.decode("utf-8", "replace") if mode == "utf8" else data.decode("latin-1"))
    with open(out_path, "w", encoding="utf-8", newline="\n") as out:
        out.write("%d %d\n" % (screen.cursor.y + 1, screen.cursor.x + 1))
        out.write("".join(replies).encode("latin-1").hex() + "\n")
        for y in range(25):
            for x in range(80):
                out.write(screen.buffer[y][x].data + "\n")


if __name__ == "__main__":
    main()
