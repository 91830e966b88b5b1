#!/usr/bin/env python3
"""Times import prx on the synthetic game: a walk through 32,766 records, one 100 MB resource read
into bytes against `prx cat` of it to a file, the memory that extracting it takes, and the same
resource streamed through Archive.open.

Run with the module on the path: PYTHONPATH=BUILD_DIR/python bench/python_bench.py BUILD_DIR WORK_DIR [RUNS]
(WORK_DIR holds the game that make-bench-game makes; scripts/bench runs this after run_bench.py).
"""
import os
import pathlib
import shutil
import statistics
import subprocess
import sys
import time

import prx

build, work = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
runs = int(sys.argv[3]) if len(sys.argv) > 3 else 5
tool = os.path.join(build, "tools", "prx")
many = os.path.join(work, "game", "Resource", "Many.PRX")


def median_time(work_once, prepare=lambda: None):
    """The median of RUNS timed runs, after one that warms the caches."""
    times = []
    for attempt in range(runs + 1):
        prepare()
        start = time.perf_counter()
        work_once()
        if attempt > 0:
            times.append(time.perf_counter() - start)
    return statistics.median(times)


def verdict(met):
    return "meets" if met else "misses"


def walk(fields):
    with prx.open(many) as a:
        if fields:
            for r in a:
                r.index, r.type, r.id, r.length
        else:
            for _ in a:
                pass


def main():
    print(f"{'work':44} {'ours':>9}     {'goal':24}")
    for label, fields in (("for r in a (32,766 records)", False), ("the same, reading index, type, id, length", True)):
        seconds = median_time(lambda: walk(fields))
        print(f"{label:44} {seconds * 1000:6.1f} ms     <= 50 ms: {verdict(seconds <= 0.05)}")

    # One resource of 100 MB, read into bytes, against the tool writing it to a file.
    data = os.path.join(work, "one.bin")
    one = os.path.join(work, "one.prx")
    with open(data, "wb") as out:
        for _ in range(100):
            out.write(os.urandom(1 << 20))
    prx.write(one, [("XMV", 5, pathlib.Path(data))])
    catted = os.path.join(work, "one.cat")

    def read():
        with prx.open(one) as a:
            a.read(a[0])

    def cat():
        with open(catted, "wb") as out:
            subprocess.run([tool, "cat", one, "-t", "XMV", "-i", "5"], stdout=out, check=True)

    ours, theirs = median_time(read), median_time(cat)
    speed = theirs / ours
    print(f"{'a.read (one 100 MB resource)':44} {ours * 1000:6.1f} ms     prx cat to a file {theirs * 1000:6.1f} ms:"
          f" {speed:4.2f}x its speed (>= 0.8x: {verdict(speed >= 0.8)})")

    # The interpreter's own peak, with prx imported and the archive open, against the same after
    # extracting the resource to a file; each in a fresh interpreter. The peak is the process's
    # own (VmHWM): the rusage peak of a new process starts from its parent's.
    high_water = "print(next(l.split()[1] for l in open('/proc/self/status') if l.startswith('VmHWM')))"
    probe = "import prx, sys; a = prx.open(sys.argv[1]); r = a[0]; " + high_water
    extract = "import prx, sys; a = prx.open(sys.argv[1]); r = a[0]; a.extract(r, sys.argv[2]); " + high_water
    own = int(subprocess.run([sys.executable, "-c", probe, one], capture_output=True, text=True, check=True).stdout)
    peak = int(subprocess.run([sys.executable, "-c", extract, one, os.path.join(work, "one.out")], capture_output=True,
                              text=True, check=True).stdout)
    above = (peak - own) / 1024.0
    print(f"{'a.extract (one 100 MB resource), memory':44} {above:6.1f} MiB above the interpreter's own"
          f" ({own / 1024.0:.1f} MiB; <= 16 MiB: {verdict(above <= 16)})")

    # The same resource streamed through a.open in 1 MiB pieces: its time, and its peak the same way.
    def stream():
        with prx.open(one) as a, a.open(a[0]) as f:
            while f.read(1 << 20):
                pass

    streamed = median_time(stream)
    loop = "with a.open(r) as f:\n    while f.readinto(b): pass\n"
    streaming = ("import prx, sys; a = prx.open(sys.argv[1]); r = a[0]; b = bytearray(1 << 20)\n" + loop + high_water)
    peak = int(subprocess.run([sys.executable, "-c", streaming, one], capture_output=True, text=True,
                              check=True).stdout)
    above = (peak - own) / 1024.0
    print(f"{'a.open (one 100 MB resource, 1 MiB pieces)':44} {streamed * 1000:6.1f} ms, {above:4.1f} MiB above the"
          f" interpreter's own (<= 16 MiB: {verdict(above <= 16)})")
    for path in (data, one, catted):
        os.remove(path)
    shutil.rmtree(os.path.join(work, "one.out"))  # the folder a.extract wrote the resource into


main()
