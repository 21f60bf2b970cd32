#!/usr/bin/env python3
"""The register rebuild side by side with two yardsticks, in one run.

For each shape of call log and register, at each size (number of log lines), the same starting
files are given to three programs, each run many times in turn:
  wc       `wc -l PLOVEN.LOG`: reading the log once, the floor of any rebuild
  awk      the rebuild as a plain buffered awk program (rebuild_reference.awk, under mawk)
  vornaq   the tool itself
The registers of awk and vornaq must come out identical byte for byte in every run. Prints, for
each shape and size, the median wall time of each program, vornaq's time as a multiple of each
yardstick's, and the peak resident memory of each; then how vornaq's time grows with the log.

Shapes:
  new   nine in ten of the log's lines hold a number the register lacks
  held  the register already holds every number of the log
  mix   the register holds half of the log's numbers, and its last line has no line end

usage: bench/rebuild.py   (environment: SIZES, e.g. "100000 1000000"; SHAPES, e.g. "new mix";
                           RUNS, the runs of each program at every size, else 11, 7 and 5 at
                           100,000, 1,000,000 and 10,000,000 lines; VORNAQ, another build of the
                           tool; AWK, another awk)
"""
import os
import shutil
import statistics
import subprocess
import sys
import time

TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BENCH = os.path.join(TOP, "bench")
WORK = os.path.join(TOP, "build", "bench", "rebuild")
VORNAQ = os.path.abspath(os.environ.get("VORNAQ", os.path.join(TOP, "build", "release", "vornaq")))
AWK = os.environ.get("AWK", shutil.which("mawk") or "awk")
SIZES = [int(s) for s in os.environ.get("SIZES", "100000 1000000 10000000").split()]
SHAPES = os.environ.get("SHAPES", "new held mix").split()
BANNER = b"VORNAQ VERSION 1.1 BY ORTELLAN\n"
TOOLS = ["wc", "awk", "vornaq"]


def runs_at(lines):
    if "RUNS" in os.environ:
        return int(os.environ["RUNS"])
    return 11 if lines <= 100_000 else 7 if lines <= 1_000_000 else 5


def shape_arguments(shape, lines):
    """The generator's arguments: distinct numbers, other numbers in the register, log numbers
    in the register, unended last line."""
    return {
        "new": (lines * 9 // 10, lines // 10, 0, 0),
        "held": (lines * 3 // 10, lines // 10, lines * 3 // 10, 0),
        "mix": (lines * 3 // 10, lines // 10, lines * 3 // 20, 1),
    }[shape]


def starting_files(shape, lines):
    start = os.path.join(WORK, f"start-{shape}-{lines}")
    done = os.path.join(start, "done")
    generator = os.path.join(BENCH, "make_rebuild_files.py")
    if not os.path.exists(done) or os.path.getmtime(generator) > os.path.getmtime(done):
        print(f"Writing the {shape} shape: {lines} log lines...", flush=True)
        shutil.rmtree(start, ignore_errors=True)
        arguments = [str(a) for a in shape_arguments(shape, lines)]
        subprocess.run([sys.executable, generator, start, str(lines)] + arguments, check=True)
        open(done, "w").close()
    return start


def fresh_run(start, tool):
    """A copy of the starting files for one run; the log, which no program writes, is linked."""
    run = os.path.join(WORK, f"run-{tool}")
    shutil.rmtree(run, ignore_errors=True)
    os.makedirs(run)
    for name in ("PLOVEN.CFG", "PLOVEN.DAT"):
        shutil.copyfile(os.path.join(start, name), os.path.join(run, name))
    try:
        os.link(os.path.join(start, "PLOVEN.LOG"), os.path.join(run, "PLOVEN.LOG"))
    except OSError:
        shutil.copyfile(os.path.join(start, "PLOVEN.LOG"), os.path.join(run, "PLOVEN.LOG"))
    return run


def timed(command, cwd, output):
    """Seconds from the start of the program to its end."""
    with open(output, "wb") as out:
        began = time.perf_counter()
        code = subprocess.run(command, cwd=cwd, stdin=subprocess.DEVNULL, stdout=out,
                              stderr=subprocess.STDOUT, env={"PATH": os.environ["PATH"]}).returncode
        seconds = time.perf_counter() - began
    if code != 0:
        sys.exit(f"{command[0]} exited with {code}")
    return seconds


def peak_memory(command, cwd):
    """The program's peak resident memory in KiB, as /usr/bin/time reports it: a small starter,
    whose own pages before the program's start do not count as the program's (a fork of this
    script would count its own)."""
    report = os.path.join(WORK, "memory")
    subprocess.run(["/usr/bin/time", "-f", "%M", "-o", report] + command, cwd=cwd, check=True,
                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return int(open(report).read().split()[-1])


def command_of(tool):
    return {
        "wc": ["wc", "-l", "PLOVEN.LOG"],
        "awk": [AWK, "-f", os.path.join(BENCH, "rebuild_reference.awk"), "PLOVEN.LOG"],
        "vornaq": [VORNAQ],
    }[tool]


def measure(shape, lines):
    start = starting_files(shape, lines)
    times = {tool: [] for tool in TOOLS}
    memory = {tool: 0 for tool in TOOLS}
    # The log in the page cache before the first timed run.
    subprocess.run(["wc", "-l", os.path.join(start, "PLOVEN.LOG")], check=True,
                   stdout=subprocess.DEVNULL)
    for i in range(runs_at(lines)):
        for tool in TOOLS:
            run = fresh_run(start, tool)
            console = run + ".console"
            times[tool].append(timed(command_of(tool), run, console))
            if tool == "vornaq" and open(console, "rb").read() != BANNER:
                sys.exit("vornaq did not end normally:\n" + open(console, "rb").read().decode())
        with open(os.path.join(WORK, "run-awk", "PLOVEN.DAT"), "rb") as a, \
                open(os.path.join(WORK, "run-vornaq", "PLOVEN.DAT"), "rb") as v:
            if a.read() != v.read():
                sys.exit(f"The registers differ ({shape}, {lines} lines, run {i + 1})")
    # Memory once more, untimed, from the same starting files.
    for tool in TOOLS:
        memory[tool] = peak_memory(command_of(tool), fresh_run(start, tool))
    medians = {tool: statistics.median(times[tool]) for tool in TOOLS}
    print(f"  {shape}, {lines} lines, {runs_at(lines)} runs: " +
          "; ".join(f"{tool} {medians[tool]:.4f} s" for tool in TOOLS), flush=True)
    return medians, memory


def main():
    if not os.access("/usr/bin/time", os.X_OK):
        sys.exit("needs /usr/bin/time (apt-get install time)")
    if not os.path.exists(VORNAQ) or "--build" in sys.argv:
        print("Building the release programs...", flush=True)
        subprocess.run(["cmake", "--workflow", "--preset", "build"], cwd=TOP, check=True,
                       stdout=subprocess.DEVNULL)
    os.makedirs(WORK, exist_ok=True)
    results = {}
    for lines in SIZES:
        for shape in SHAPES:
            results[shape, lines] = measure(shape, lines)

    print()
    print(f"Register rebuild on {os.cpu_count()} cores (shared), median of each program's runs; "
          f"awk is {os.path.basename(AWK)}; registers identical byte for byte in every run.")
    print(f"{'shape':<6} {'lines':>10} {'vornaq, s':>10} {'wc -l, s':>9} {'awk, s':>8} "
          f"{'/wc':>6} {'/awk':>6} {'vornaq, MB':>11} {'wc, MB':>7} {'awk, MB':>8}")
    for (shape, lines), (m, mem) in results.items():
        print(f"{shape:<6} {lines:>10} {m['vornaq']:>10.4f} {m['wc']:>9.4f} {m['awk']:>8.3f} "
              f"{m['vornaq'] / m['wc']:>6.2f} {m['vornaq'] / m['awk']:>6.3f} "
              f"{mem['vornaq'] / 1024:>11.1f} {mem['wc'] / 1024:>7.1f} {mem['awk'] / 1024:>8.1f}")

    print()
    print("vornaq's time per log line, and its growth from one size to the next (linear: the "
          "ratio of the sizes)")
    for shape in SHAPES:
        sizes = [lines for lines in SIZES if (shape, lines) in results]
        parts = []
        for k, lines in enumerate(sizes):
            seconds = results[shape, lines][0]["vornaq"]
            part = f"{lines}: {seconds / lines * 1e9:.0f} ns/line"
            if k > 0:
                before = results[shape, sizes[k - 1]][0]["vornaq"]
                part += f" (x{seconds / before:.1f} for x{lines / sizes[k - 1]:.0f} lines)"
            parts.append(part)
        print(f"  {shape:<5} " + ", ".join(parts))
    print()
    print("Goal: vornaq at most 5 times wc -l and at most 0.10 times awk on every shape, its time "
          "growing linearly with the log.")


if __name__ == "__main__":
    main()
