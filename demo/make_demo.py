#!/usr/bin/env python3
"""Builds a sample LORD installation for trying VARN without a BBS.

    make_demo.py DIR [--class=knight|magician|thief] [--level=N] [--player=N]
                     [--graphics=N] [--remote] [--fresh]

DIR/lord gets what LORD keeps there that VARN and VARNCFG read or write:
PLAYER.DAT (three players of each class at each of six levels from 1 to 12) and
3RDPARTY.DAT (LORD's list of in-game modules, with no module in it yet), both
kept when they exist unless --fresh is given, so awards and an installed entry
carry over; node1.dat, INFO.1 naming the chosen player, and JOUST.ANS.
DIR/varn gets VARN.CFG naming DIR/lord and DIR/varn, and VARN.DOC. Copy the varn binary into
DIR/varn (with the link VARN.EXE to it, the name LORD's list gives) and run it
from DIR/lord as `../varn/VARN.EXE 1`; run varncfg in DIR/varn.
"""
import argparse
import os
import struct
import sys

RECORD_SIZE = 236
GOLD, LEVEL, GEMS, CLASS = 109, 127, 156, 179
SKILL_USES = {1: 214, 2: 215, 3: 216}
CLASSES = {"knight": 1, "deathknight": 1, "magician": 2, "mystic": 2, "thief": 3}
LEVELS = [1, 3, 5, 7, 9, 12]
NAMES = {
    1: ["Sir Aldric", "Brannoc", "Dame Elsbeth", "Torvald", "Gareth", "Ser Lucan",
        "Hrodgar", "Ysolde", "Bertrand", "Morcant", "Edwyn", "Cadoc",
        "Ulric", "Rowena", "Osric", "Wystan", "Leofric", "Ealdgyth"],
    2: ["Mirelle", "Thaddeus", "Old Corvin", "Isaura", "Pellam", "Vesna",
        "Quillon", "Sabre", "Ondine", "Fennick", "Morwen", "Aurel",
        "Calix", "Deryn", "Elspet", "Hesper", "Ivor", "Jessamy"],
    3: ["Quick Nell", "Fingers", "Dusk", "Rook", "Whisper", "Lark",
        "Sly Tam", "Magpie", "Shade", "Cutpurse Jo", "Moth", "Wren",
        "Ash", "Kestrel", "Needle", "Sable", "Tansy", "Vex"],
}
NAME_FIELD = 20  # a Pascal string at offset 0, for people reading the file


def players():
    """(index, class, level, name): for each class, three players a level."""
    out = []
    for cls in (1, 2, 3):
        names = iter(NAMES[cls])
        for level in LEVELS:
            for _ in range(3):
                out.append((len(out), cls, level, next(names)))
    return out


def record(cls, level, name, index):
    data = bytearray(RECORD_SIZE)
    raw = name.encode("cp437")[:NAME_FIELD]
    data[0] = len(raw)
    data[1:1 + len(raw)] = raw
    struct.pack_into("<i", data, GOLD, 100 * level * level + 37 * index)
    struct.pack_into("<h", data, LEVEL, level)
    struct.pack_into("<H", data, GEMS, level + index % 5)
    data[CLASS] = cls
    for c, offset in SKILL_USES.items():
        data[offset] = level // 2 if c == cls else 0
    return bytes(data)


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


def lines(*values):
    return "".join(f"{v}\r\n" for v in values).encode("cp437")


# LORD's list of in-game modules as a fresh LORD installation has it: comment
# lines only. Each module added is two lines, its program line (the program,
# a blank and "*", which LORD replaces with the node number) and its name in
# LORD's backtick colours.
IGM_LIST = (
    "; LORD's in-game modules (IGMs), two lines each:",
    ";   the program, a blank and *   (LORD starts it with the node number for *)",
    ";   the name on LORD's menu, in backtick colours",
    "; A line that starts with ; is a comment. At most 9 modules.",
)


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("dir")
    parser.add_argument("--class", dest="cls", default="knight", choices=sorted(CLASSES))
    parser.add_argument("--level", type=int, default=None, help="pick the chosen class's player of this level")
    parser.add_argument("--player", type=int, default=None, help="record number, overrides --class/--level")
    parser.add_argument("--graphics", type=int, default=3, help="INFO line 2: 3 ANSI, 2 or less characters")
    parser.add_argument("--fresh", action="store_true", help="rewrite PLAYER.DAT and 3RDPARTY.DAT even when they exist")
    parser.add_argument("--remote", action="store_true", help="INFO.1 for a caller on the line (port 1, 38400 bps)")
    args = parser.parse_args(argv)

    everyone = players()
    if args.player is not None:
        chosen = everyone[args.player]
    else:
        cls = CLASSES[args.cls]
        level = args.level if args.level is not None else 5
        mine = [p for p in everyone if p[1] == cls]
        chosen = min(mine, key=lambda p: (abs(p[2] - level), p[0]))

    lord = os.path.join(args.dir, "lord")
    varn = os.path.join(args.dir, "varn")
    os.makedirs(lord, exist_ok=True)
    os.makedirs(varn, exist_ok=True)
    players_file = os.path.join(lord, "PLAYER.DAT")
    if args.fresh or not os.path.exists(players_file):
        write(players_file, b"".join(record(c, l, n, i) for i, c, l, n in everyone))
    igm_list = os.path.join(lord, "3RDPARTY.DAT")
    if args.fresh or not os.path.exists(igm_list):
        write(igm_list, lines(*IGM_LIST))
    write(os.path.join(lord, "node1.dat"), lines(
        "; LORD's door settings for node 1 of the demo installation",
        "BBSNAME Demo BBS",
        "SYSOPFIRST Demo",
        "SYSOPLAST Sysop",
        "BBSTYPE DOORSYS",
        "STATUS ON",
        "COLOR",
        "MAXTIME 60",
        "COMPORT 0",
    ))
    port, speed = (1, 38400) if args.remote else (0, 0)
    # INFO.<node> as LORD leaves it for an in-game module: record number,
    # graphics, two unused lines, minutes left, the player's name, two unused
    # lines, port, speed, locked speed, three unused lines.
    write(os.path.join(lord, "INFO.1"), lines(
        chosen[0], args.graphics, 1, 0, 60, chosen[3], chosen[3], "", port, speed, 0, 0, 0, 0))
    here = os.path.dirname(os.path.abspath(__file__))
    with open(os.path.join(here, "JOUST.ANS"), "rb") as f:
        write(os.path.join(lord, "JOUST.ANS"), f.read())
    write(os.path.join(varn, "VARN.CFG"), lines("Demo BBS", "Demo Sysop", os.path.abspath(lord), os.path.abspath(varn)))
    # The sysop's document VARNCFG's menu names, as varn-gamedir puts it there.
    with open(os.path.join(here, "..", "doc", "VARN.DOC"), "rb") as f:
        write(os.path.join(varn, "VARN.DOC"), f.read())
    kind = {1: "Death Knight", 2: "magician", 3: "thief"}[chosen[1]]
    print(f"{args.dir}: playing record {chosen[0]}, {chosen[3]}, a level {chosen[2]} {kind}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
