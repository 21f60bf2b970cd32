#!/usr/bin/env python3
"""Writes the starting files of the register rebuild benchmark into a directory.

PLOVEN.CFG names the call log PLOVEN.LOG; PLOVEN.LOG holds LINES call-log lines as the door
writes them, over DISTINCT telephone numbers (each at least once, in shuffled order), and one
line in a hundred written without its telephone field (a name too long for its column);
PLOVEN.DAT is a register of HELD of the log's numbers and OTHERS numbers that the log does not
hold, shuffled, its last line without its line end when UNENDED is 1. Every other line ends with
CR LF. The same arguments always give the same bytes.

usage: make_rebuild_files.py DIRECTORY LINES DISTINCT OTHERS HELD UNENDED
"""
import os
import random
import sys

SEED = 1996
FIRST = ["ANNA", "BOB", "CAROL", "DAVE", "ERIN", "FRANK", "GRACE", "HEIDI", "IVAN", "JUDY",
         "KARL", "LENA", "MALLORY", "NED", "OLGA", "PEGGY", "QUINN", "RUPERT", "SYBIL", "TRENT"]
LAST = ["BAUDRATE", "MODEMSON", "CARRIER", "DIALTONE", "HAYES", "ZMODEM", "FIDONET",
        "SYSOPOVA", "ANSIBEL", "PACKETT", "XMODEMSKI", "NODELIST"]
CITIES = ["SHELBYVILLE, IL", "OGDENVILLE, IL", "SPRINGFIELD, MO", "ANYTOWN, OH",
          "NORTH HAVERBROOK, KY", "CAPITAL CITY, TX", "BROCKWAY, PA", ""]


def numbers(rng, count, taken):
    """`count` distinct ten-digit numbers not in `taken` (which grows by them)."""
    found = []
    while len(found) < count:
        n = rng.randrange(2_000_000_000, 10_000_000_000)
        if n not in taken:
            taken.add(n)
            found.append(n)
    return found


def log_line(rng, number):
    digits = str(number)
    time_text = f"{rng.randrange(24):02}:{rng.randrange(60):02}:{rng.randrange(60):02}"
    # Calls since 2000: the door writes those years with all four digits.
    date_text = f"{rng.randrange(1, 13):02}-{rng.randrange(1, 29):02}-{rng.randrange(2000, 2027)}"
    city = rng.choice(CITIES)
    if rng.randrange(100) == 0:  # no telephone field: the line starts with the tag
        return f" PLOVEN     \x01 {time_text} {date_text} \x01 {city}\r\n"
    phone = f"{digits[:3]}-{digits[3:6]}-{digits[6:]}"
    name = f"{rng.choice(FIRST)} {rng.choice(LAST)}"
    return f"{phone} \x01 {name:<35} \x01 PLOVEN     \x01 {time_text} {date_text} \x01 {city}\r\n"


def main():
    if len(sys.argv) != 7:
        sys.exit(__doc__.strip())
    directory = sys.argv[1]
    lines, distinct, others, held, unended = (int(a) for a in sys.argv[2:])
    if distinct > lines or held > distinct:
        sys.exit("DISTINCT must not exceed LINES, nor HELD DISTINCT")

    rng = random.Random(SEED)
    taken = set()
    callers = numbers(rng, distinct, taken)
    registered = rng.sample(callers, held) + numbers(rng, others, taken)
    rng.shuffle(registered)
    calls = callers + [rng.choice(callers) for _ in range(lines - distinct)]
    rng.shuffle(calls)

    os.makedirs(directory, exist_ok=True)
    with open(os.path.join(directory, "PLOVEN.CFG"), "wb") as f:
        f.write(b"CALLERID\\\r\nDATA\\\r\nPLOVEN.LOG\r\nPLOVEN.LOG\r\n50\r\n30\r\n")
    with open(os.path.join(directory, "PLOVEN.LOG"), "wb") as f:
        # In pieces: a log of ten million lines is a gigabyte.
        for first in range(0, len(calls), 100_000):
            piece = calls[first:first + 100_000]
            f.write("".join(log_line(rng, n) for n in piece).encode("latin-1"))
    register = "".join(f"{n}\r\n" for n in registered)
    if unended and register:
        register = register[:-2]
    with open(os.path.join(directory, "PLOVEN.DAT"), "wb") as f:
        f.write(register.encode("latin-1"))


if __name__ == "__main__":
    main()
