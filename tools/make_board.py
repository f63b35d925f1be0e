#!/usr/bin/env python3
"""Writes data/SJMAIN.ANS, the Split Jack game board, as CP437 ANSI art.

The board is an 80 x 23 screen. Every piece is placed with ESC[row;colH because the
door joins the file's lines without line ends; nothing is written into column 80, and
the cells the game fills in itself (BBS name, card areas, pot, status values, prompt
and message area) are left untouched. Run from the repository root:

    python3 tools/make_board.py
"""

import os
import sys

ESC = "\x1b"

# PC colours as SGR: (bold, base colour) per colour number 0-15.
_SGR_BASE = [30, 34, 32, 36, 31, 35, 33, 37]


def colour(fg, bg=0):
    """The SGR sequence for PC colour fg on bg."""
    bold = 1 if fg >= 8 else 0
    return f"{ESC}[{bold};{_SGR_BASE[fg & 7]};{_SGR_BASE[bg & 7] + 10}m"


def at(row, col):
    return f"{ESC}[{row};{col}H"


# CP437 characters, given by code so the script itself stays plain ASCII.
H2, V2 = "\xcd", "\xba"
TL2, TR2, BL2, BR2 = "\xc9", "\xbb", "\xc8", "\xbc"
H1 = "\xc4"
HEART, DIAMOND, CLUB, SPADE = "\x03", "\x04", "\x05", "\x06"


class Board:
    """Pieces of text at screen places; checks them against the game's own cells."""

    def __init__(self):
        self.rows = {}
        self.cells = set()

    def put(self, row, col, text, fg, bg=0):
        for i in range(len(text)):
            c = col + i
            if not (1 <= row <= 23 and 1 <= c <= 79):
                raise ValueError(f"piece at row {row}, column {c} is off the board")
            if reserved(row, c):
                raise ValueError(f"row {row}, column {c} belongs to the game")
            if (row, c) in self.cells:
                raise ValueError(f"row {row}, column {c} written twice")
            self.cells.add((row, c))
        self.rows.setdefault(row, []).append((col, text, fg, bg))

    def render(self):
        lines = [f"{ESC}[0m{ESC}[2J{ESC}[s{ESC}[H"]
        for row in sorted(self.rows):
            line = ""
            for col, text, fg, bg in sorted(self.rows[row]):
                line += at(row, col) + colour(fg, bg) + text
            lines.append(line)
        lines.append(f"{ESC}[0m{at(21, 1)}")
        return "".join(line + "\r\n" for line in lines).encode("latin-1")


def reserved(row, col):
    """The cells the game writes over the board."""
    if row == 4:
        return True  # BBS name, centred
    if 7 <= row <= 11 and (17 <= col <= 23 or 37 <= col <= 43 or 57 <= col <= 63):
        return True  # the pack and the two face cards
    if row == 13 and 36 <= col <= 59:
        return True  # "Pot = $" and the pot
    if row == 15 and col in (6, 7, 11, 12):
        return True  # deck number and decks per game
    if row in (16, 20) and col >= 17:
        return True  # caller's name, leader's name
    if row in (17, 18) and 16 <= col <= 24:
        return True  # money, total
    if row == 19 and 16 <= col <= 27:
        return True  # best total
    if row == 18 and col >= 50:
        return True  # "(P to bet the Pot)"
    if row >= 21:
        return True  # message area
    return False


def frame(board, left):
    """A double frame around the card area whose cards start at column left + 1."""
    board.put(6, left, TL2 + H2 * 7 + TR2, 2)
    for row in range(7, 12):
        board.put(row, left, V2, 2)
        board.put(row, left + 8, V2, 2)
    board.put(12, left, BL2 + H2 * 7 + BR2, 2)


def build():
    b = Board()
    rule = H2 * 79
    b.put(1, 1, rule, 1)
    suits = [(HEART, 12), (DIAMOND, 12), (CLUB, 15), (SPADE, 15)]
    for i, (suit, fg) in enumerate(suits):
        b.put(2, 22 + 2 * i, suit, fg)
        b.put(2, 52 + 2 * i, suit, fg)
    b.put(2, 31, "S P L I T   J A C K", 14)
    b.put(3, 22, "Bet that the third card splits the pair", 3)

    for label, left, fg in (("The pack", 16, 9), ("First card", 36, 7), ("Second card", 56, 7)):
        b.put(5, left + (9 - len(label)) // 2, label, fg)
    for left in (16, 36, 56):
        frame(b, left)
    for row, col, suit, fg in ((7, 4, HEART, 4), (9, 6, SPADE, 8), (11, 4, DIAMOND, 4),
                               (7, 75, CLUB, 8), (9, 73, HEART, 4), (11, 75, SPADE, 8)):
        b.put(row, col, suit, fg)

    b.put(14, 1, H1 * 79, 1)
    b.put(15, 1, "Deck", 11)
    b.put(15, 9, "of", 11)
    b.put(16, 1, "Player:", 11)
    b.put(17, 1, "Money:", 11)
    b.put(18, 1, "Total:", 11)
    b.put(19, 1, "Best:", 11)
    b.put(20, 1, "Leader:", 11)

    b.put(15, 50, "B", 14)
    b.put(15, 53, "bet an amount", 7)
    b.put(17, 50, "F", 14)
    b.put(17, 53, "fold this deal", 7)
    b.put(19, 50, "I", 14)
    b.put(19, 53, "instructions", 7)
    b.put(19, 68, "Q", 14)
    b.put(19, 71, "quit", 7)
    return b.render()


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    path = os.path.join(root, "data", "SJMAIN.ANS")
    data = build()
    with open(path, "wb") as out:
        out.write(data)
    print(f"wrote {path}: {len(data)} bytes")
    return 0


if __name__ == "__main__":
    sys.exit(main())
