#!/usr/bin/env python3
"""Doors beside removes that follow each other without a pause: does a door get its turn?

A board of 16 nodes and a register of 2,500,000 numbers. One loop runs `ploven remove` again
and again, each the moment the one before has ended; each remove holds the register's lock while
it writes the new register. Beside it, a worker per node runs the door for a new caller, one run
after the other, 1,000 door runs in all. The door waits up to 5 s for the register's lock and
then gives up on the append (the caller is told he is verified, but his number is not kept).

Prints, for the doors: their wall times (median, 99th percentile, longest), how many took 5 s or
more, how many said "verified" without their number in the register (an append abandoned); and
for the removes: how many ran, and their median and longest time.

usage: bench/lock_turns.py [--doors N] [--nodes N] [--register LINES]
       (environment: PLOVCHK, PLOVEN: other builds of the door and the sysop's tool)
"""
import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import threading
import time

TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.path.join(TOP, "build", "release")
DOOR = os.path.abspath(os.environ.get("PLOVCHK", os.path.join(BUILD, "plovchk")))
PLOVEN = os.path.abspath(os.environ.get("PLOVEN", os.path.join(BUILD, "ploven")))


def put(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data if isinstance(data, bytes) else data.encode("latin-1"))


def crlf(lines):
    return "".join(line + "\r\n" for line in lines)


def dashed(number):
    return f"{number[:3]}-{number[3:6]}-{number[6:]}"


def put_caller(root, node, number):
    """The node's configuration, drop file, time record and caller line for a call of `number`."""
    node_dir = os.path.join(root, f"NODE{node}")
    put(os.path.join(node_dir, "PLOVEN.CFG"),
        crlf([root + "/CALLERID/", root + "/DATA/", "", root + "/LOGS/PLOVEN.LOG", "50", "30"]))
    door = [str(i) for i in range(1, 53)]
    door[9], door[10], door[12], door[18] = f"CALLER {node}", "SPRINGFIELD, IL", dashed(number), "45"
    put(os.path.join(node_dir, "DOOR.SYS"), crlf(door))
    put(os.path.join(node_dir, "NWORK", "DOORS.TMP"), b"\0" * 42)
    put(os.path.join(root, "CALLERID", f"DERIZ{node}.BAT"),
        crlf([f"REM CID 12-22-2026 60 14:03 {node} {number}"]))
    return node_dir


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--doors", type=int, default=1000)
    parser.add_argument("--nodes", type=int, default=16)
    parser.add_argument("--register", type=int, default=2_500_000)
    args = parser.parse_args()
    for program in (DOOR, PLOVEN):
        if not os.access(program, os.X_OK):
            sys.exit(f"{program} is missing: build first (cmake --workflow --preset build)")

    with tempfile.TemporaryDirectory(prefix="lock-turns-") as root:
        register = os.path.join(root, "DATA", "MWORK", "PLOVEN.DAT")
        removable = [str(5550000000 + k) for k in range(args.register)]
        put(register, crlf(removable))
        put(os.path.join(root, "LOGS", "PLOVEN.LOG"), b"")
        for node in range(1, args.nodes + 1):
            put_caller(root, node, "4440000000")

        doors_done = threading.Event()
        removes = []  # seconds per remove

        def remove_loop():
            for number in removable:
                if doors_done.is_set():
                    return
                start = time.monotonic()
                run = subprocess.run([PLOVEN, "remove", number], cwd=os.path.join(root, "NODE1"),
                                     stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
                if run.returncode != 0:
                    sys.exit(f"ploven remove {number}: {run.stderr.decode(errors='replace')}")
                removes.append(time.monotonic() - start)

        runs = []  # (number, exit code, seconds)
        lock = threading.Lock()

        def node_worker(node, count):
            for k in range(count):
                number = str(4440000000 + node * 100000 + k)
                node_dir = put_caller(root, node, number)
                start = time.monotonic()
                run = subprocess.run([DOOR], cwd=node_dir, env={"TASK": str(node)},
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                with lock:
                    runs.append((number, run.returncode, time.monotonic() - start))

        remover = threading.Thread(target=remove_loop)
        remover.start()
        while not removes:  # the doors start once the removes are under way
            time.sleep(0.01)
        shares = [args.doors // args.nodes + (1 if n < args.doors % args.nodes else 0)
                  for n in range(args.nodes)]
        workers = [threading.Thread(target=node_worker, args=(n + 1, shares[n]))
                   for n in range(args.nodes)]
        started = time.monotonic()
        for worker in workers:
            worker.start()
        for worker in workers:
            worker.join()
        took = time.monotonic() - started
        doors_done.set()
        remover.join()

        with open(register, "rb") as f:
            held = set(f.read().decode("latin-1").split("\r\n"))
        times = sorted(seconds for _, _, seconds in runs)
        verified = [number for number, code, _ in runs if code == 100]
        abandoned = [number for number in verified if number not in held]
        others = [code for _, code, _ in runs if code != 100]
        print(f"{len(runs)} door runs on {args.nodes} nodes in {took:.1f} s, beside "
              f"{len(removes)} removes of a {args.register:,}-line register")
        print(f"  door wall time: median {statistics.median(times) * 1000:.1f} ms, "
              f"99th percentile {times[int(len(times) * 0.99) - 1] * 1000:.1f} ms, "
              f"longest {times[-1] * 1000:.1f} ms")
        print(f"  doors that took 5 s or more: {sum(t >= 5 for t in times)}")
        print(f"  appends abandoned (verified, number not in the register): {len(abandoned)}")
        print(f"  doors with another exit code than 100: {len(others)}")
        print(f"  remove: median {statistics.median(removes) * 1000:.1f} ms, "
              f"longest {max(removes) * 1000:.1f} ms")
        return 1 if abandoned or others or times[-1] >= 5 else 0


if __name__ == "__main__":
    sys.exit(main())
