#!/usr/bin/env python3
"""The door's cost as a whole process, beside a process that does nothing and beside grep.

All in one run, with hyperfine (no shell in between), each command many times; prints the
median and the best wall time of each, and the door's median as a multiple of the yardstick's.

A small board (a register of a few numbers):
  /bin/true              a process that does nothing, the floor of any door call
  door, no match         the caller line and the drop file disagree: exit code 0
  door, known caller     the number is in the register: exit code 90
  door, new caller       registered, logged and the drop file rewritten, both fsyncs
                         included: exit code 100 (the files are put back before each run)
Registers of growing size, a new caller each time, beside `grep -Fxq NUMBER register`.

usage: bench/door_bench.py [--build]   (environment: PLOVCHK, another build of the door;
                                        BENCH_RUNS, the runs on the small board, else 1000)
"""
import json
import os
import random
import shutil
import statistics
import subprocess
import sys
import tempfile

TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DOOR = os.path.abspath(os.environ.get("PLOVCHK", os.path.join(TOP, "build", "release", "plovchk")))
SIZES = [1_000, 100_000, 1_000_000]
RUNS = int(os.environ.get("BENCH_RUNS", "1000"))
CALLER = "5551234567"
OTHER = "5559876543"


def make_board(root, register_lines, caller=CALLER):
    def put(name, text):
        path = os.path.join(root, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(text.encode("latin-1"))

    crlf = lambda lines: "".join(line + "\r\n" for line in lines)
    put("PLOVEN.CFG", crlf(["", "", "NODE1\\", "PLOVEN.LOG", "50", "30"]))
    put("DERIZ.BAT", crlf(["REM CID 12-22-2026 60 14:03 1 " + caller]))
    door = [str(i) for i in range(1, 53)]
    door[9], door[10], door[12], door[18] = "JANE CALLER", "SPRINGFIELD, IL", "555-123-4567", "45"
    put("NODE1/DOOR.SYS", crlf(door))
    put("NODE1/NWORK/DOORS.TMP", "\0" * 42)
    put("MWORK/PLOVEN.DAT", register_lines)
    put("PLOVEN.LOG", "")


# The files a new caller's call changes, put back from the template before each run.
CHANGED = ["MWORK/PLOVEN.DAT", "PLOVEN.LOG", "NODE1/DOOR.SYS"]


def restore_command(template, board):
    copies = "; ".join(f"cp {template}/{name} {board}/{name}" for name in CHANGED)
    return f"sh -c '{copies}'"


def hyperfine(commands, cwd, runs, scratch, prepare=None, exit_codes=None):
    """Median and best seconds of each command, run `runs` times after a few warm-up runs."""
    report = os.path.join(scratch, "hyperfine.json")
    arguments = ["hyperfine", "-N", "-i", "--style", "none", "-w", "20", "-r", str(runs),
                 "--export-json", report]
    if prepare:
        arguments += ["--prepare", prepare]
    subprocess.run(arguments + commands, cwd=cwd, check=True, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, env={"PATH": os.environ["PATH"]})
    results = json.load(open(report))["results"]
    for result, want in zip(results, exit_codes or [None] * len(results)):
        codes = set(result.get("exit_codes", []))
        if want is not None and codes != {want}:
            sys.exit(f"{result['command']} exited with {sorted(codes)}, not {want}")
    return [(statistics.median(r["times"]), min(r["times"])) for r in results]


def line(name, median, best, base=None):
    ratio = f"{median / base:>8.2f}" if base else f"{'':>8}"
    print(f"{name:<34} {median * 1e3:>9.3f}ms {best * 1e3:>9.3f}ms {ratio}")


def main():
    if not shutil.which("hyperfine"):
        sys.exit("needs hyperfine (apt-get install hyperfine)")
    if not os.path.exists(DOOR) or "--build" in sys.argv:
        subprocess.run(["cmake", "--workflow", "--preset", "build"], cwd=TOP, check=True,
                       stdout=subprocess.DEVNULL)
    print(f"The door ({DOOR}) on {os.cpu_count()} cores (shared); median and best wall time of "
          f"each command, the door's median as a multiple of the yardstick's.")
    print(f"{'':<34} {'median':>11} {'best':>11} {'ratio':>8}")
    with tempfile.TemporaryDirectory(dir=os.path.join(TOP, "build")) as scratch:
        small = "".join(n + "\r\n" for n in ["5550001111", "5552223333", "5554445555"])
        known = os.path.join(scratch, "known")
        unmatched = os.path.join(scratch, "unmatched")
        template = os.path.join(scratch, "template")
        board = os.path.join(scratch, "board")
        make_board(known, small + CALLER + "\r\n")
        make_board(unmatched, small, caller=OTHER)
        make_board(template, small)
        make_board(board, small)

        (true, true_best), (no_match, no_match_best), = hyperfine(
            ["/bin/true", DOOR], unmatched, RUNS, scratch, exit_codes=[0, 0])
        (true2, true2_best), (held, held_best) = hyperfine(
            ["/bin/true", DOOR], known, RUNS, scratch, exit_codes=[0, 90])
        (new, new_best), = hyperfine([DOOR], board, max(RUNS // 4, 20), scratch,
                                     prepare=restore_command(template, board), exit_codes=[100])
        floor = statistics.median([true, true2])
        print("A small board")
        line("/bin/true", floor, min(true_best, true2_best))
        line("door, no match (exit 0)", no_match, no_match_best, floor)
        line("door, known caller (exit 90)", held, held_best, floor)
        line("door, new caller (exit 100, fsyncs)", new, new_best, floor)

        print("A new caller against registers of growing size, beside grep -Fxq")
        rng = random.Random(1996)
        for size in SIZES:
            numbers = set()
            while len(numbers) < size:
                numbers.add(f"{rng.randrange(2_000_000_000, 9_999_999_999):010d}")
            numbers.discard(CALLER)
            register = "".join(n + "\r\n" for n in numbers)
            shutil.rmtree(template)
            shutil.rmtree(board)
            make_board(template, register)
            make_board(board, register)
            runs = max(20, RUNS // (10 if size < 1_000_000 else 50))
            (door, door_best), = hyperfine([DOOR], board, runs, scratch,
                                           prepare=restore_command(template, board),
                                           exit_codes=[100])
            (grep, grep_best), = hyperfine([f"grep -Fxq {CALLER} MWORK/PLOVEN.DAT"], template,
                                           runs, scratch, exit_codes=[1])
            line(f"grep -Fxq, {size:,} lines", grep, grep_best)
            line(f"door, {size:,} lines", door, door_best, grep)
    print("Goal: the door on a small board at most 1.1 times /bin/true.")


if __name__ == "__main__":
    main()
