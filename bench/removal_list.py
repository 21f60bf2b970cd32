#!/usr/bin/env python3
"""vornaq with a long removal list side by side with vornaq without one, in one run.

For each log size, the same starting files as bench/rebuild.py's "new" shape go to vornaq twice
per round, in turn: once alone, once with a PLOVEN.DEL of LIST_LINES lines beside the register
(one in ten of them numbers of the log, the others numbers it lacks). The register with the list
must be the one without it less the listed numbers it gained. Prints the median wall time and
peak memory of each, and their ratio.

usage: bench/removal_list.py   (environment: SIZES, log lines, e.g. "100000 1000000";
                                LIST_LINES, else 1000000; RUNS, else 9; VORNAQ, another build)
"""
import os
import random
import shutil
import statistics
import sys

import rebuild

LIST_LINES = int(os.environ.get("LIST_LINES", "1000000"))
SIZES = [int(s) for s in os.environ.get("SIZES", "100000 1000000").split()]
RUNS = int(os.environ.get("RUNS", "9"))


def log_numbers(start):
    """The log's numbers in the register's form, each once, in the log's order."""
    seen = {}
    with open(os.path.join(start, "PLOVEN.LOG"), "rb") as log:
        for line in log:
            seen.setdefault(line[:12].replace(b"-", b""), None)
    return list(seen)


def removal_list(start):
    """The list's bytes and the numbers it lists, made once for the starting files."""
    path = os.path.join(start, f"PLOVEN.DEL.{LIST_LINES}")
    numbers = log_numbers(start)
    rng = random.Random(28)
    listed = numbers[::10][: LIST_LINES // 10]
    taken = set(numbers)
    while len(listed) < LIST_LINES:
        number = b"%010d" % rng.randrange(2_000_000_000, 9_999_999_999)
        if number not in taken:
            taken.add(number)
            listed.append(number)
    rng.shuffle(listed)
    if not os.path.exists(path):
        with open(path + ".new", "wb") as out:
            out.write(b"".join(n + b"\r\n" for n in listed))
        os.rename(path + ".new", path)
    return path, set(listed)


def run_once(start, tool, list_path):
    run = rebuild.fresh_run(start, tool)
    if list_path:
        shutil.copyfile(list_path, os.path.join(run, "PLOVEN.DEL"))
    console = run + ".console"
    seconds = rebuild.timed([rebuild.VORNAQ], run, console)
    if open(console, "rb").read() != rebuild.BANNER:
        sys.exit("vornaq did not end normally:\n" + open(console, "rb").read().decode())
    return seconds, run


def measure(lines):
    start = rebuild.starting_files("new", lines)
    list_path, listed = removal_list(start)
    with open(os.path.join(start, "PLOVEN.DAT"), "rb") as f:
        before = f.read()
    held = set(before.split(b"\r\n"))
    times = {"alone": [], "with list": []}
    for i in range(RUNS):
        seconds, run_alone = run_once(start, "alone", None)
        times["alone"].append(seconds)
        seconds, run_listed = run_once(start, "listed", list_path)
        times["with list"].append(seconds)
        with open(os.path.join(run_alone, "PLOVEN.DAT"), "rb") as a, \
                open(os.path.join(run_listed, "PLOVEN.DAT"), "rb") as b:
            alone, with_list = a.read(), b.read()
        gained = alone[len(before):].split(b"\r\n")[:-1]
        expected = before + b"".join(n + b"\r\n" for n in gained if n in held or n not in listed)
        if with_list != expected:
            sys.exit(f"The register with the list is not the one without it less the listed "
                     f"numbers ({lines} lines, run {i + 1})")
    memory = {}
    for tool, path in (("alone", None), ("with list", list_path)):
        run = rebuild.fresh_run(start, "memory")
        if path:
            shutil.copyfile(path, os.path.join(run, "PLOVEN.DEL"))
        memory[tool] = rebuild.peak_memory([rebuild.VORNAQ], run)
    medians = {tool: statistics.median(t) for tool, t in times.items()}
    print(f"  {lines} log lines, {RUNS} runs each: alone {medians['alone']:.4f} s, "
          f"with the list {medians['with list']:.4f} s", flush=True)
    return medians, memory


def main():
    if not os.path.exists(rebuild.VORNAQ):
        sys.exit(f"no vornaq at {rebuild.VORNAQ}: build the release preset first")
    os.makedirs(rebuild.WORK, exist_ok=True)
    results = {lines: measure(lines) for lines in SIZES}
    print()
    print(f"vornaq without and with a {LIST_LINES}-line PLOVEN.DEL on {os.cpu_count()} cores "
          f"(shared), medians:")
    print(f"{'log lines':>10} {'alone, s':>9} {'list, s':>8} {'ratio':>6} {'alone, MB':>10} "
          f"{'list, MB':>9}")
    for lines, (m, mem) in results.items():
        print(f"{lines:>10} {m['alone']:>9.4f} {m['with list']:>8.4f} "
              f"{m['with list'] / m['alone']:>6.2f} {mem['alone'] / 1024:>10.1f} "
              f"{mem['with list'] / 1024:>9.1f}")
    print()
    print("Goal: for a 1,000,000-line log, with the list at most 2 times the time without it "
          "(a shorter log is rebuilt in less time than the list takes to read).")


if __name__ == "__main__":
    main()
