#!/usr/bin/env python3
"""Times the installer and prx against the floor (dd, cp) and a peer (tar) on a synthetic game,
with the page faults of a run and the system calls per file beside the times.

Each pair runs alternately, RUNS times after a warm-up; medians and their ratio are printed,
then the peak resident memory of the programs. Usage: run_bench.py BUILD_DIR WORK_DIR [RUNS]
"""
import os
import resource
import shutil
import statistics
import subprocess
import sys
import time

build, work = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
runs = int(sys.argv[3]) if len(sys.argv) > 3 else 5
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


def pair(name, ours, theirs, prepare, peer_name, goal, durable=None, files=1):
    """Runs ours and theirs (Sides) alternately; prepare() restores the state before each run.
    durable, when given, is (Side, name, goal): the same bytes written and synced, the floor for
    work that syncs what it writes, timed in the same rounds. Beside the medians: the page faults
    of a run (median) and the system calls per file of one traced run (files: how many the work
    makes or reads)."""
    sides = [("ours", ours), ("theirs", theirs)] + ([("durable", durable[0])] if durable else [])
    times = {side: [] for side, _ in sides}
    faults = {side: [] for side, _ in sides}
    for attempt in range(runs + 1):
        for side, command in sides:
            prepare()
            seconds, faulted = run(command.command, command.cwd, command.stdin)
            if attempt > 0:  # the first round warms the caches
                times[side].append(seconds)
                faults[side].append(faulted)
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
        verdict = "meets" if ratio <= floor_goal else "misses"
        print(f"{label:34} {a:7.3f} s   {floor_name:24} {b:7.3f} s   {ratio:5.2f}x  (goal <= {floor_goal}x: {verdict})")
    print(f"{'':34} faults a run, calls a file:  ours {counts('ours')}   "
          + "   ".join(f"{floor_name} {counts(side)}" for side, floor_name, _, _ in floors))


def dd_line(synced):
    """The three dd bs=1M copies of the installer's outputs; synced adds conv=fsync, the floor for
    a write that must survive a crash."""
    return " && ".join("dd bs=1M status=none if='%s' of='%s'%s" % (os.path.join(resource_dir, source),
                                                                    os.path.join(override, target),
                                                                    " conv=fsync" if synced else "")
                       for source, target in (("BuildWA.PRX", "MallWA.PRX"), ("BuildWG.PRX", "MallWG.PRX"),
                                              ("Levels.PRX", "Levels.PRX")))


def clear_override():
    for name in ("MallWA.PRX", "MallWG.PRX", "Levels.PRX"):
        path = os.path.join(override, name)
        if os.path.exists(path):
            os.remove(path)


def main():
    # The installer is run from the game folder, the add-on's files merged into its Override.
    addon_override = os.path.join(work, "addon", "Override")
    for name in os.listdir(addon_override):
        shutil.copyfile(os.path.join(addon_override, name), os.path.join(override, name))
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
    pair("installing Quillmere", Side([installer], cwd=game, stdin=b"yes\n"), Side(dd_line(False)),
         clear_override, "dd bs=1M of the outputs", 1.5, (Side(dd_line(True)), "the same, conv=fsync", 1.3), files=3)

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
         "tar -c, sync", 0.9,
         (Side(["dd", "bs=1M", "status=none", "if=" + big, "of=" + tar_out, "conv=fsync"]), "dd conv=fsync, same bytes",
          1.2), files=16000)

    def original():
        shutil.copyfile(big, edited)
        if os.path.exists(copied):
            os.remove(copied)

    # The same safe replace by hand: a copy beside the archive, synced, then moved over it.
    by_hand = "cp '%s' '%s' && sync '%s' && mv '%s' '%s'" % (big, copied, copied, copied, edited)
    pair("prx remove (one of 16,000)", Side([prx, "remove", edited, "-t", "XPK", "-i", "10000"]),
         Side(["cp", big, copied]), original, "cp of the archive", 1.2, (Side(by_hand), "cp, sync, mv over it", 1.1))

    # Two copies of the archive of 32,766 small resources: every record's header and data read.
    many = os.path.join(resource_dir, "Many.PRX")
    many_copy = os.path.join(work, "many-copy.prx")
    shutil.copyfile(many, many_copy)
    pair("prx diff (32,766 resources, same)", Side([prx, "diff", many, many_copy]), Side(["cmp", many, many_copy]),
         lambda: None, "cmp of the two", 1.5, files=2)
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
    clear_override()
    largest = max(os.path.getsize(os.path.join(resource_dir, n)) for n in ("BuildWA.PRX", "BuildWG.PRX", "Levels.PRX"))
    mib = largest / (1 << 20)
    installer_peak = peak([installer], cwd=game, stdin=b"yes\n")
    print(f"  installer                        {installer_peak:8.1f} MiB  (goal <= {mib:.0f} MiB + 16 = {mib + 16:.0f} MiB)")
    no_outputs()
    print(f"  prx pack (100 MB)                {peak([prx, 'pack', unpacked, packed]):8.1f} MiB  (goal <= 64 MiB)")
    shutil.rmtree(unpacked, ignore_errors=True)
    print(f"  prx unpack (100 MB)              {peak([prx, 'unpack', big, unpacked]):8.1f} MiB  (goal <= 64 MiB)")
    original()
    print(f"  prx remove (100 MB)              {peak([prx, 'remove', edited, '-t', 'XPK', '-i', '10000']):8.1f} MiB  (goal <= 64 MiB)")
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
        print(f"  prx {label} (one 100 MB resource)  {peak(command):8.1f} MiB  (goal <= 16 MiB)")
    for path in (one, one_copy, one_data):
        os.remove(path)
    shutil.rmtree(one_out, ignore_errors=True)
    huge = os.path.join(game, "Huge.PRX")
    if os.path.exists(huge):
        huge_unpacked = os.path.join(work, "huge")
        shutil.rmtree(huge_unpacked, ignore_errors=True)
        gib = os.path.getsize(huge) / (1 << 30)
        print(f"  prx unpack ({gib:.2f} GiB)             {peak([prx, 'unpack', huge, huge_unpacked]):8.1f} MiB  (goal <= 64 MiB)")
        print(f"  prx pack ({gib:.2f} GiB)               {peak([prx, 'pack', huge_unpacked, packed]):8.1f} MiB  (goal <= 64 MiB)")
        print(f"  prx remove ({gib:.2f} GiB)             {peak([prx, 'remove', packed, '-t', 'XMV', '-i', '5']):8.1f} MiB  (goal <= 64 MiB)")
        search = ["sh", "-c", "'%s' find '%s' --data Quillmere; [ $? -le 1 ]" % (prx, huge)]
        print(f"  prx find --data ({gib:.2f} GiB)        {peak(search):8.1f} MiB  (goal <= 16 MiB)")
        shutil.rmtree(huge_unpacked, ignore_errors=True)
        os.remove(packed)


main()
