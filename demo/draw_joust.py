#!/usr/bin/env python3
"""Draws JOUST.ANS, the Joust's picture for ANSI callers: two riders charging
along the tilt barrier, 79 columns (a full 80 would wrap before the line end on
a PC ANSI terminal), CP437 blocks and ANSI colour. Writes to the path given."""
import sys

# Art in placeholders, so this file stays plain ASCII; mapped to CP437 below.
GLYPHS = {'#': 219, '^': 223, '_': 220, '[': 221, ']': 222, ':': 176, '%': 177,
          '&': 178, '-': 196, '=': 205, 'T': 209, 'o': 254, '*': 248}

# The left rider, facing right. Each row is (art, colour mask); mask letters
# name palette entries, a space in the mask means "the row's default".
LEFT = [
    ("     _#_              ", "     hhh              "),
    ("    ]#o#[             ", "    hhvhh             "),
    ("  *  ^#^ ----------------------------", "  y  hhh llllllllllllllllllllllllllll"),
    ("  ]__&&&__#_          ", "  sssaaassss          "),
    (" ]#######%###_        ", " sssssssssssss        "),
    ("  ^#^^^^^^^#^ ^       ", "  sssssssssss s       "),
    ("   ] ]    [ [         ", "   s s    s s         "),
]

PALETTE = {  # letter: (foreground 0-15, background 0-7)
    'h': (9, 0), 'v': (11, 0), 'y': (14, 0), 'l': (14, 0), 'a': (11, 0), 's': (15, 0),
    'H': (12, 0), 'V': (14, 0), 'Y': (13, 0), 'L': (14, 0), 'A': (12, 0), 'S': (8, 0),
    'f': (6, 0), 'g': (2, 0), 'G': (10, 0), 'p': (12, 0), 'P': (14, 0), 't': (15, 0), 'r': (7, 0),
}

MIRROR = str.maketrans('[]()<>/\\', '][)(><\\/')


def mirrored(rows, recolour):
    out = []
    width = max(len(a) for a, _ in rows)
    for art, mask in rows:
        art, mask = art.ljust(width), mask.ljust(width)
        out.append((art[::-1].translate(MIRROR), ''.join(recolour.get(c, c) for c in mask[::-1])))
    return out


RIGHT = mirrored(LEFT, {'h': 'H', 'v': 'V', 'y': 'Y', 'l': 'L', 'a': 'A', 's': 'S'})

WIDTH = 79


def scene():
    rows = []
    # Pennants over the stands, and the stands' roof.
    pennants = "".join("  *[>  " if i % 2 == 0 else "  *[<  " for i in range(11))[:WIDTH]
    rows.append((pennants, "".join("p" if c in "[<>" else ("P" if c == "*" else " ") for c in pennants)))
    title = "V A R N H O L T   T I L T I N G   Y A R D"
    line = title.center(WIDTH)
    rows.append((line, "".join("t" if c != " " else " " for c in line), True))
    rows.append(("_" * WIDTH, "f" * WIDTH))
    width = max(len(a) for a, _ in LEFT)
    gap = WIDTH - 2 * width
    for (la, lm), (ra, rm) in zip(LEFT, RIGHT):
        la, lm, ra, rm = la.ljust(width), lm.ljust(width), ra.rjust(width), rm.rjust(width)
        rows.append((la + " " * gap + ra, lm + " " * gap + rm))
    # The tilt barrier and the field.
    barrier = "=" * WIDTH
    barrier = "".join("T" if i % 6 == 3 else c for i, c in enumerate(barrier))
    rows.append((barrier, "f" * WIDTH))
    field = "".join(":" if (i * 7) % 5 else "%" for i in range(WIDTH))
    rows.append((field, "".join("g" if c == ":" else "G" for c in field)))
    return rows


SGR_FG = [30, 34, 32, 36, 31, 35, 33, 37]
SGR_BG = [40, 44, 42, 46, 41, 45, 43, 47]


def sgr(fg, bg):
    parts = ["0"]
    if fg >= 8:
        parts.append("1")
    parts.append(str(SGR_FG[fg % 8]))
    if bg:
        parts.append(str(SGR_BG[bg]))
    return b"\x1b[" + ";".join(parts).encode() + b"m"


def render(rows):
    out = bytearray()
    current = None
    for row in rows:
        art, mask, literal = row if len(row) == 3 else (*row, False)
        assert len(art) <= WIDTH, art
        mask = mask.ljust(len(art))
        for ch, m in zip(art, mask):
            colour = PALETTE.get(m, (7, 0)) if ch != " " else (current or (7, 0))
            if ch == " " and current and current[1] != 0:
                colour = (7, 0)
            if colour != current:
                out += sgr(*colour)
                current = colour
            out.append(ord(ch) if literal else GLYPHS.get(ch, ord(ch)))
        out += b"\r\n"
    out += b"\x1b[0m"
    return bytes(out)


if __name__ == "__main__":
    data = render(scene())
    with open(sys.argv[1] if len(sys.argv) > 1 else "JOUST.ANS", "wb") as f:
        f.write(data)
