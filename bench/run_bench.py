#!/usr/bin/env python3
"""Times the installer and prx against the floor (dd, cp) and a peer (tar) on a synthetic game.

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


def run(command, cwd=None, stdin=None):
    """Runs a command (a list, or a shell line) and returns its time in seconds."""
    start = time.perf_counter()
    subprocess.run(command, cwd=cwd, input=stdin, shell=isinstance(command, str), check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return time.perf_counter() - start


def peak(command, cwd=None, stdin=None):
    """Peak resident memory in MiB of one run. ru_maxrss of children is the largest any child
    reached, so each measure is taken in a fresh interpreter of its own."""
    code = ("import resource,subprocess,sys;"
            "subprocess.run(sys.argv[1:],cwd=%r,input=%r,stdout=subprocess.DEVNULL,"
            "stderr=subprocess.DEVNULL,check=True);"
            "print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)" % (cwd, stdin))
    out = subprocess.run([sys.executable, "-c", code] + command, check=True, capture_output=True, text=True)
    return int(out.stdout.strip()) / 1024.0


def pair(name, ours, theirs, prepare, peer_name, goal, durable=None):
    """Runs ours and theirs alternately; prepare() restores the state before each run.
    durable, when given, is (command, name, goal): the same bytes written and synced, the floor
    for work that syncs what it writes, timed in the same rounds."""
    sides = [("ours", ours), ("theirs", theirs)] + ([("durable", durable[0])] if durable else [])
    times = {side: [] for side, _ in sides}
    for attempt in range(runs + 1):
        for side, command in sides:
            prepare()
            seconds = command()
            if attempt > 0:  # the first round warms the caches
                times[side].append(seconds)
    a = statistics.median(times["ours"])
    floors = [(peer_name, statistics.median(times["theirs"]), goal)]
    if durable:
        floors.append((durable[1], statistics.median(times["durable"]), durable[2]))
    for label, (floor_name, b, floor_goal) in zip((name, ""), floors):
        ratio = a / b
        verdict = "meets" if ratio <= floor_goal else "misses"
        print(f"{label:34} {a:7.3f} s   {floor_name:24} {b:7.3f} s   {ratio:5.2f}x  (goal <= {floor_goal}x: {verdict})")


def dd(source, target, synced):
    """dd bs=1M of one file; synced adds conv=fsync, the floor for a write that must survive a crash."""
    subprocess.run(["dd", "bs=1M", "status=none", "if=" + source, "of=" + target] + (["conv=fsync"] if synced else []),
                   check=True)


def clear_override():
    for name in ("MallWA.PRX", "MallWG.PRX", "Levels.PRX"):
        path = os.path.join(override, name)
        if os.path.exists(path):
            os.remove(path)


def timed(work):
    start = time.perf_counter()
    work()
    return time.perf_counter() - start


def dd_copies(synced):
    for source, target in (("BuildWA.PRX", "MallWA.PRX"), ("BuildWG.PRX", "MallWG.PRX"), ("Levels.PRX", "Levels.PRX")):
        dd(os.path.join(resource_dir, source), os.path.join(override, target), synced)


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
    pair("installing Quillmere", lambda: run([installer], cwd=game, stdin=b"yes\n"), lambda: timed(lambda: dd_copies(False)),
         clear_override, "dd bs=1M of the outputs", 1.5,
         (lambda: timed(lambda: dd_copies(True)), "the same, conv=fsync", 1.2))

    def fresh(path):
        return lambda: shutil.rmtree(path, ignore_errors=True)

    def both_fresh():
        shutil.rmtree(unpacked, ignore_errors=True)
        shutil.rmtree(untarred, ignore_errors=True)
        os.makedirs(untarred)

    pair("prx unpack (100 MB, 16,000)", lambda: run([prx, "unpack", big, unpacked]),
         lambda: run(["tar", "-xf", tar_file, "-C", untarred]), both_fresh, "tar -x", 1.0)
    subprocess.run([prx, "unpack", big, unpacked], check=True)

    def no_outputs():
        for path in (packed, tar_out):
            if os.path.exists(path):
                os.remove(path)

    pair("prx pack (100 MB, 16,000)", lambda: run([prx, "pack", unpacked, packed]),
         lambda: run(["tar", "-cf", tar_out, "-C", unpacked, "."]), no_outputs, "tar -c", 1.0,
         (lambda: timed(lambda: dd(big, tar_out, True)), "dd conv=fsync, same bytes", 1.2))

    def original():
        shutil.copyfile(big, edited)
        if os.path.exists(copied):
            os.remove(copied)

    # The same safe replace by hand: a copy beside the archive, synced, then moved over it.
    by_hand = "cp '%s' '%s' && sync '%s' && mv '%s' '%s'" % (big, copied, copied, copied, edited)
    pair("prx remove (one of 16,000)", lambda: run([prx, "remove", edited, "-t", "XPK", "-i", "10000"]),
         lambda: run(["cp", big, copied]), original, "cp of the archive", 1.2,
         (lambda: run(by_hand), "cp, sync, mv over it", 1.2))

    # Two copies of the archive of 32,766 small resources: every record's header and data read.
    many = os.path.join(resource_dir, "Many.PRX")
    many_copy = os.path.join(work, "many-copy.prx")
    shutil.copyfile(many, many_copy)
    pair("prx diff (32,766 resources, same)", lambda: run([prx, "diff", many, many_copy]),
         lambda: run(["cmp", many, many_copy]), lambda: None, "cmp of the two", 2.0)
    os.remove(many_copy)

    print()
    print("peak resident memory")
    clear_override()
    largest = max(os.path.getsize(os.path.join(resource_dir, n)) for n in ("BuildWA.PRX", "BuildWG.PRX", "Levels.PRX"))
    mib = largest / (1 << 20)
    installer_peak = peak([installer], cwd=game, stdin=b"yes\n")
    print(f"  installer                        {installer_peak:8.1f} MiB  (goal <= 1.1 x {mib:.0f} MiB + 16 = {1.1 * mib + 16:.0f} MiB)")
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
        shutil.rmtree(huge_unpacked, ignore_errors=True)
        os.remove(packed)


main()
