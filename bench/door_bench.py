#!/usr/bin/env python3
"""One door call for a new caller against registers of growing size, beside grep.

Each door call runs as a whole process on a fresh copy of a small board whose register holds
N numbers; the reference is `grep -Fxq NUMBER register` over the same register. Prints the best
and median wall time of several runs, and the door's time as a multiple of grep's.
"""
import os
import random
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DOOR = os.environ.get("PLOVCHK", os.path.join(TOP, "build", "release", "plovchk"))
SIZES = [1_000, 100_000, 1_000_000]
RUNS = int(os.environ.get("BENCH_RUNS", "7"))
CALLER = "5551234567"


def make_board(root, register_lines):
    def put(name, text):
        path = os.path.join(root, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(text.encode("latin-1"))

    crlf = lambda lines: "".join(line + "\r\n" for line in lines)
    put("PLOVEN.CFG", crlf(["", "", "NODE1\\", "PLOVEN.LOG", "50", "30"]))
    put("DERIZ.BAT", crlf(["REM CID 12-22-2026 60 14:03 1 " + CALLER]))
    door = [str(i) for i in range(1, 53)]
    door[9], door[10], door[12], door[18] = "JANE CALLER", "SPRINGFIELD, IL", "555-123-4567", "45"
    put("NODE1/DOOR.SYS", crlf(door))
    put("NODE1/NWORK/DOORS.TMP", "\0" * 42)
    put("MWORK/PLOVEN.DAT", register_lines)


def timed(command, cwd):
    start = time.perf_counter()
    result = subprocess.run(command, cwd=cwd, env={}, stdin=subprocess.DEVNULL)
    return time.perf_counter() - start, result.returncode


def main():
    if not os.path.exists(DOOR) or "--build" in sys.argv:
        subprocess.run(["cmake", "--workflow", "--preset", "build"], cwd=TOP, check=True,
                       stdout=subprocess.DEVNULL)
    rng = random.Random(1996)
    print(f"{'register lines':>15} {'door best':>10} {'door median':>12} {'grep best':>10} "
          f"{'grep median':>12} {'door/grep':>10}")
    with tempfile.TemporaryDirectory() as scratch:
        for size in SIZES:
            numbers = set()
            while len(numbers) < size:
                numbers.add(f"{rng.randrange(2_000_000_000, 9_999_999_999):010d}")
            numbers.discard(CALLER)
            register = "".join(n + "\r\n" for n in numbers)
            template = os.path.join(scratch, f"template-{size}")
            make_board(template, register)
            door_times, grep_times = [], []
            for _ in range(RUNS):
                board = os.path.join(scratch, "board")
                shutil.rmtree(board, ignore_errors=True)
                shutil.copytree(template, board)
                seconds, code = timed([DOOR], board)
                if code != 100:
                    sys.exit(f"door exited with {code}, not 100")
                door_times.append(seconds)
                seconds, code = timed(["grep", "-Fxq", CALLER, "MWORK/PLOVEN.DAT"], template)
                grep_times.append(seconds)
            door_best, grep_best = min(door_times), min(grep_times)
            print(f"{size:>15,} {door_best * 1e3:>8.2f}ms {statistics.median(door_times) * 1e3:>10.2f}ms "
                  f"{grep_best * 1e3:>8.2f}ms {statistics.median(grep_times) * 1e3:>10.2f}ms "
                  f"{door_best / grep_best:>10.2f}")


if __name__ == "__main__":
    main()
