#!/usr/bin/env python3
"""Times the installer and prx against the floor (dd, cp) and a peer (tar) on a synthetic game,
with the page faults of a run and the system calls per file beside the times; then the installer
and prx diff at several sizes of game, each against its floor.

Each pair runs alternately, RUNS times after a warm-up; medians and their ratio are printed,
then the peak resident memory of the programs. The games are made by make-bench-game in WORK_DIR,
and the one of 200 MB is left there for bench/python_bench.py.
Usage: run_bench.py BUILD_DIR WORK_DIR [RUNS] [--gib] [--maker MAKE_BENCH_GAME] [--sizes 50,200,800]
(BUILD_DIR holds the programs measured; the maker is BUILD_DIR's own unless named.)
"""
import argparse
import os
import resource
import shutil
import statistics
import subprocess
import sys
import time

parser = argparse.ArgumentParser(description="Times the installer and prx against dd, cp, cmp and tar.")
parser.add_argument("build")
parser.add_argument("work")
parser.add_argument("runs", nargs="?", type=int, default=5)
parser.add_argument("--gib", action="store_true",
                    help="adds an archive of over 1 GiB to the game, and a game whose BuildWG.PRX holds 1.4 GB")
parser.add_argument("--maker", help="the make-bench-game that makes the games")
parser.add_argument("--sizes", default="50,200,800", help="the sizes of game, in MB, the installer is timed at")
arguments = parser.parse_args()
build, work = os.path.abspath(arguments.build), os.path.abspath(arguments.work)
runs = arguments.runs
maker = os.path.abspath(arguments.maker or os.path.join(build, "bench", "make-bench-game"))
sizes = [int(size) for size in arguments.sizes.split(",") if size]
if arguments.gib:
    sizes.append(2800)  # BuildWG.PRX, half of the game, then holds 1.4 GB
# The game the tool's work is timed on, of the maker's own size.
MAIN_SIZE = 200
prx = os.path.join(build, "tools", "prx")
installer = os.path.join(build, "quillmere-installer")
game = os.path.join(work, "game")
resource_dir = os.path.join(game, "Resource")
override = os.path.join(game, "Override")


STRACE = shutil.which("strace")


def run(command, cwd=None, stdin=None):
    """Runs a command (a list, or a shell line); its time in seconds and the minor page faults of
    its processes (ru_minflt of the children waited for, before and after)."""
    faults = resource.getrusage(resource.RUSAGE_CHILDREN).ru_minflt
    start = time.perf_counter()
    subprocess.run(command, cwd=cwd, input=stdin, shell=isinstance(command, str), check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    seconds = time.perf_counter() - start
    return seconds, resource.getrusage(resource.RUSAGE_CHILDREN).ru_minflt - faults


def system_calls(command, cwd=None, stdin=None):
    """The system calls of one run, counted by strace -f -c over every process it starts (the
    shell's own included for a shell line), or None where strace is missing or cannot trace."""
    if STRACE is None:
        return None
    log = os.path.join(work, "strace.log")
    words = command if isinstance(command, list) else ["sh", "-c", command]
    done = subprocess.run([STRACE, "-f", "-c", "-o", log] + words, cwd=cwd, input=stdin,
                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    if done.returncode != 0 or not os.path.exists(log):
        return None
    total = None
    with open(log) as lines:
        for line in lines:
            fields = line.split()
            if fields and fields[-1] == "total":
                total = int(fields[3] if len(fields) >= 5 else fields[2])
    os.remove(log)
    return total


def peak(command, cwd=None, stdin=None):
    """Peak resident memory in MiB of one run. ru_maxrss of children is the largest any child
    reached, so each measure is taken in a fresh interpreter of its own."""
    code = ("import resource,subprocess,sys;"
            "subprocess.run(sys.argv[1:],cwd=%r,input=%r,stdout=subprocess.DEVNULL,"
            "stderr=subprocess.DEVNULL,check=True);"
            "print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)" % (cwd, stdin))
    out = subprocess.run([sys.executable, "-c", code] + command, check=True, capture_output=True, text=True)
    return int(out.stdout.strip()) / 1024.0


class Side:
    """One side of a pair: a command (a list, or a shell line) with where it runs and its input."""

    def __init__(self, command, cwd=None, stdin=None):
        self.command, self.cwd, self.stdin = command, cwd, stdin


def alternate(sides, prepare):
    """Runs the (name, Side) pairs one after the other, RUNS rounds after one that warms the
    caches, prepare() before each run; the times and page faults of each side, by name."""
    times = {side: [] for side, _ in sides}
    faults = {side: [] for side, _ in sides}
    for attempt in range(runs + 1):
        for side, command in sides:
            prepare()
            seconds, faulted = run(command.command, command.cwd, command.stdin)
            if attempt > 0:  # the first round warms the caches
                times[side].append(seconds)
                faults[side].append(faulted)
    return times, faults


def verdict(ratio, goal):
    return "meets" if ratio <= goal else "misses"


def memory(label, mebibytes, goal):
    print(f"  {label:36} {mebibytes:8.1f} MiB  (goal <= {goal} MiB: {verdict(mebibytes, goal)})")


def pair(name, ours, theirs, prepare, peer_name, goal, durable=None, files=1):
    """Runs ours and theirs (Sides) alternately; prepare() restores the state before each run.
    durable, when given, is (Side, name, goal): the same bytes written and synced, the floor for
    work that syncs what it writes, timed in the same rounds. Beside the medians: the page faults
    of a run (median) and the system calls per file of one traced run (files: how many the work
    makes or reads)."""
    sides = [("ours", ours), ("theirs", theirs)] + ([("durable", durable[0])] if durable else [])
    times, faults = alternate(sides, prepare)
    calls = {}
    for side, command in sides:
        prepare()
        calls[side] = system_calls(command.command, command.cwd, command.stdin)

    def counts(side):
        per_file = "" if calls[side] is None else f"{calls[side] / files:9.1f}"
        return f"{statistics.median(faults[side]):9.0f} {per_file:>9}"

    a = statistics.median(times["ours"])
    floors = [("theirs", peer_name, statistics.median(times["theirs"]), goal)]
    if durable:
        floors.append(("durable", durable[1], statistics.median(times["durable"]), durable[2]))
    for label, (side, floor_name, b, floor_goal) in zip((name, ""), floors):
        ratio = a / b
        print(f"{label:34} {a:7.3f} s   {floor_name:24} {b:7.3f} s   {ratio:5.2f}x  "
              f"(goal <= {floor_goal}x: {verdict(ratio, floor_goal)})")
    print(f"{'':34} faults a run, calls a file:  ours {counts('ours')}   "
          + "   ".join(f"{floor_name} {counts(side)}" for side, floor_name, _, _ in floors))


# The installer's outputs in the game's Override, each with the archive of the game's Resource
# it is made from, of much the same length.
OUTPUTS = (("BuildWA.PRX", "MallWA.PRX"), ("BuildWG.PRX", "MallWG.PRX"), ("Levels.PRX", "Levels.PRX"))


def dd_line(folder, synced):
    """The three dd bs=1M copies of the installer's outputs in the game `folder`; synced adds
    conv=fsync, the floor for a write that must survive a crash."""
    return " && ".join("dd bs=1M status=none if='%s' of='%s'%s" % (os.path.join(folder, "Resource", source),
                                                                    os.path.join(folder, "Override", target),
                                                                    " conv=fsync" if synced else "")
                       for source, target in OUTPUTS)


def clear_override(folder):
    """A function that takes the installer's outputs out of the game `folder`'s Override."""
    def clear():
        for _, name in OUTPUTS:
            path = os.path.join(folder, "Override", name)
            if os.path.exists(path):
                os.remove(path)
    return clear


def make_game(folder, megabytes, gib=False):
    """A game of about `megabytes` at `folder`/game, its add-on's files merged into its Override,
    from which the installer is run."""
    for made in ("game", "addon"):
        shutil.rmtree(os.path.join(folder, made), ignore_errors=True)
    os.makedirs(folder, exist_ok=True)
    subprocess.run([maker, os.path.join(folder, "game"), os.path.join(folder, "addon"), str(megabytes)]
                   + (["--gib"] if gib else []), check=True)
    addon_override = os.path.join(folder, "addon", "Override")
    for name in os.listdir(addon_override):
        shutil.copyfile(os.path.join(addon_override, name), os.path.join(folder, "game", "Override", name))


def megabytes_text(length):
    megabytes = length / 1e6
    return f"{megabytes / 1000:.1f} GB" if megabytes >= 1000 else f"{megabytes:.0f} MB"


def at_sizes():
    """The installer against dd conv=fsync of its outputs, its peak memory, and prx diff of the
    game's BuildWG.PRX and a copy of it against cmp of the same two, at each size of game."""
    print()
    print(f"at {len(sizes)} sizes of game: installing against dd conv=fsync of the outputs (goal <= {INSTALL_GOAL}x),"
          f" its peak memory (goal <= {INSTALL_MEMORY_GOAL} MiB),")
    print(f"and prx diff of BuildWG.PRX and a copy of it against cmp of the two (goal <= {DIFF_GOAL}x)")
    print(f"{'game':>7} {'BuildWG':>8}  {'installing':>10} {'dd conv=fsync':>13}  {'ratio':>6} {'':8}  {'peak memory':>12}"
          f" {'':8}  {'prx diff':>8} {'cmp':>8}  {'ratio':>6}")
    for megabytes in sizes:
        folder = work if megabytes == MAIN_SIZE else os.path.join(work, "sized")
        if folder != work:
            make_game(folder, megabytes)
        here = os.path.join(folder, "game")
        archives = os.path.join(here, "Resource")
        length = sum(os.path.getsize(os.path.join(archives, name)) for name in os.listdir(archives))
        largest = os.path.join(archives, "BuildWG.PRX")
        clear = clear_override(here)
        times, _ = alternate([("ours", Side([installer], cwd=here, stdin=b"yes\n")),
                              ("floor", Side(dd_line(here, True)))], clear)
        installing, floor = statistics.median(times["ours"]), statistics.median(times["floor"])
        clear()
        peak_memory = peak([installer], cwd=here, stdin=b"yes\n")
        clear()
        copy = os.path.join(folder, "BuildWG-copy.PRX")
        shutil.copyfile(largest, copy)
        times, _ = alternate([("ours", Side([prx, "diff", largest, copy])), ("floor", Side(["cmp", largest, copy]))],
                             lambda: None)
        os.remove(copy)
        diff, cmp = statistics.median(times["ours"]), statistics.median(times["floor"])
        install_ratio, diff_ratio = installing / floor, diff / cmp
        print(f"{megabytes_text(length):>7} {megabytes_text(os.path.getsize(largest)):>8}"
              f"  {installing:8.3f} s {floor:11.3f} s  {install_ratio:5.2f}x {'(' + verdict(install_ratio, INSTALL_GOAL) + ')':>8}"
              f"  {peak_memory:8.1f} MiB {'(' + verdict(peak_memory, INSTALL_MEMORY_GOAL) + ')':>8}"
              f"  {diff:6.3f} s {cmp:6.3f} s  {diff_ratio:5.2f}x {'(' + verdict(diff_ratio, DIFF_GOAL) + ')':>8}")
        if folder != work:
            shutil.rmtree(folder)


# The goals, as ratios to the floor or peer measured side by side in the same run.
INSTALL_GOAL = 0.9
INSTALL_MEMORY_GOAL = 16
DIFF_GOAL = 1.5


def main():
    make_game(work, MAIN_SIZE, arguments.gib)
    big = os.path.join(resource_dir, "BuildWG.PRX")
    unpacked = os.path.join(work, "unpacked")
    tar_file = os.path.join(work, "unpacked.tar")
    untarred = os.path.join(work, "untarred")
    packed = os.path.join(work, "packed.prx")
    tar_out = os.path.join(work, "packed.tar")
    edited = os.path.join(work, "edited.prx")
    copied = os.path.join(work, "copied.prx")

    # The peer's input is the same files: the unpacked folder, as a tar archive.
    shutil.rmtree(unpacked, ignore_errors=True)
    subprocess.run([prx, "unpack", big, unpacked], check=True)
    subprocess.run(["tar", "-cf", tar_file, "-C", unpacked, "."], check=True)

    print(f"{'work':34} {'ours':>9}     {'floor or peer':24} {'':>9}     ratio")
    print("(faults: minor page faults of a run, the median; calls: system calls per file, strace -f -c of one run)")
    pair("installing Quillmere", Side([installer], cwd=game, stdin=b"yes\n"), Side(dd_line(game, False)),
         clear_override(game), "dd bs=1M of the outputs", 1.5,
         (Side(dd_line(game, True)), "the same, conv=fsync", INSTALL_GOAL), files=3)

    def fresh(path):
        return lambda: shutil.rmtree(path, ignore_errors=True)

    def both_fresh():
        shutil.rmtree(unpacked, ignore_errors=True)
        shutil.rmtree(untarred, ignore_errors=True)
        os.makedirs(untarred)

    pair("prx unpack (100 MB, 16,000)", Side([prx, "unpack", big, unpacked]),
         Side(["tar", "-xf", tar_file, "-C", untarred]), both_fresh, "tar -x", 0.9, files=16000)
    subprocess.run([prx, "unpack", big, unpacked], check=True)

    def no_outputs():
        for path in (packed, tar_out):
            if os.path.exists(path):
                os.remove(path)

    # tar's archive synced too, as pack's is.
    tar_synced = "tar -cf '%s' -C '%s' . && sync '%s'" % (tar_out, unpacked, tar_out)
    pair("prx pack (100 MB, 16,000)", Side([prx, "pack", unpacked, packed]), Side(tar_synced), no_outputs,
         "tar -c, sync", 0.85,
         (Side(["dd", "bs=1M", "status=none", "if=" + big, "of=" + tar_out, "conv=fsync"]), "dd conv=fsync, same bytes",
          1.2), files=16000)

    def original():
        shutil.copyfile(big, edited)
        if os.path.exists(copied):
            os.remove(copied)

    # The same safe replace by hand: a copy beside the archive, synced, then moved over it.
    by_hand = "cp '%s' '%s' && sync '%s' && mv '%s' '%s'" % (big, copied, copied, copied, edited)
    pair("prx remove (one of 16,000)", Side([prx, "remove", edited, "-t", "XPK", "-i", "10000"]),
         Side(["cp", big, copied]), original, "cp of the archive", 1.2, (Side(by_hand), "cp, sync, mv over it", 1.05))

    # Two copies of the archive of 32,766 small resources: every record's header and data read.
    many = os.path.join(resource_dir, "Many.PRX")
    many_copy = os.path.join(work, "many-copy.prx")
    shutil.copyfile(many, many_copy)
    pair("prx diff (32,766 resources, same)", Side([prx, "diff", many, many_copy]), Side(["cmp", many, many_copy]),
         lambda: None, "cmp of the two", DIFF_GOAL, files=2)
    os.remove(many_copy)

    # A text through the whole game, every archive's data read: what grep -c reads of the same
    # files. Neither finds it (status 1), so each is timed through a shell that takes 0 and 1.
    archives = [os.path.join(folder, name) for folder in (game, resource_dir, override)
                for name in sorted(os.listdir(folder)) if name.lower().endswith(".prx")]
    game_gib = sum(os.path.getsize(path) for path in archives) / (1 << 30)
    quoted = " ".join("'%s'" % path for path in archives)
    pair(f"prx find --data ({game_gib:.2f} GiB game)", Side(f"'{prx}' find '{game}' --data Quillmere; [ $? -le 1 ]"),
         Side(f"grep -c Quillmere {quoted}; [ $? -le 1 ]"), lambda: None, "grep -c, the same files", 1.5,
         files=len(archives))

    print()
    print("peak resident memory")
    clear_override(game)()
    installer_peak = peak([installer], cwd=game, stdin=b"yes\n")
    memory("installer", installer_peak, INSTALL_MEMORY_GOAL)
    no_outputs()
    memory("prx pack (100 MB)", peak([prx, 'pack', unpacked, packed]), 64)
    shutil.rmtree(unpacked, ignore_errors=True)
    memory("prx unpack (100 MB)", peak([prx, 'unpack', big, unpacked]), 64)
    original()
    memory("prx remove (100 MB)", peak([prx, 'remove', edited, '-t', 'XPK', '-i', '10000']), 64)
    # One resource of 100 MB: reading, comparing and writing it out must not hold it.
    one_data = os.path.join(work, "one.bin")
    one = os.path.join(work, "one.prx")
    with open(one_data, "wb") as out:
        for _ in range(100):
            out.write(os.urandom(1 << 20))
    for path in (one,):
        if os.path.exists(path):
            os.remove(path)
    subprocess.run([prx, "add", one, "-t", "XMV", "-i", "5", one_data], check=True)
    one_copy = os.path.join(work, "one-copy.prx")
    shutil.copyfile(one, one_copy)
    one_out = os.path.join(work, "one-out")
    shutil.rmtree(one_out, ignore_errors=True)
    for label, command in (("extract", [prx, "extract", "-C", one_out, one]), ("verify", [prx, "verify", one]),
                           ("cat", [prx, "cat", one, "-t", "XMV", "-i", "5"]), ("diff", [prx, "diff", one, one_copy])):
        memory(f"prx {label} (one 100 MB resource)", peak(command), 16)
    for path in (one, one_copy, one_data):
        os.remove(path)
    shutil.rmtree(one_out, ignore_errors=True)
    huge = os.path.join(game, "Huge.PRX")
    if os.path.exists(huge):
        huge_unpacked = os.path.join(work, "huge")
        shutil.rmtree(huge_unpacked, ignore_errors=True)
        gib = os.path.getsize(huge) / (1 << 30)
        memory(f"prx unpack ({gib:.2f} GiB)", peak([prx, "unpack", huge, huge_unpacked]), 64)
        memory(f"prx pack ({gib:.2f} GiB)", peak([prx, "pack", huge_unpacked, packed]), 64)
        memory(f"prx remove ({gib:.2f} GiB)", peak([prx, "remove", packed, "-t", "XMV", "-i", "5"]), 64)
        search = ["sh", "-c", "'%s' find '%s' --data Quillmere; [ $? -le 1 ]" % (prx, huge)]
        memory(f"prx find --data ({gib:.2f} GiB)", peak(search), 16)
        shutil.rmtree(huge_unpacked, ignore_errors=True)
        os.remove(packed)
    clear_override(game)()
    shutil.rmtree(unpacked, ignore_errors=True)
    at_sizes()


main()
