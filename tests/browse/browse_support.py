"""What the tests of prx browse share: the fixtures, made by the project's own programs, and a
server started as a modder starts it (prx browse --no-open --port 0), on a port the system picks.

Usage of the scripts: TEST.py BUILD_DIR OUT_DIR
The server may be another build's prx, run through a launcher, as the other end-to-end suites
take them: PRX_TOOL names it (prx.exe, say) and PRX_TEST_LAUNCHER the words that start it (wine);
the fixtures are still made by the host build's programs.
"""
import hashlib
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import urllib.parse

BUILD = os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else os.path.abspath("build/plain")
OUT = os.path.abspath(sys.argv[2]) if len(sys.argv) > 2 else os.path.join(BUILD, "browse-screenshots")
PRX = os.path.join(BUILD, "tools", "prx")
SERVED = [*os.environ.get("PRX_TEST_LAUNCHER", "").split(), os.environ.get("PRX_TOOL") or PRX]
SERVED_ON_WINDOWS = SERVED[-1].endswith(".exe")
# The status the system reports for a prx ended by Ctrl-C: Windows' own for an interrupted program.
INTERRUPTED = 0xC000013A & 0xFF if SERVED_ON_WINDOWS else -signal.SIGINT
SKIPPED = 77  # CTest's SKIP_RETURN_CODE for these tests

# The palette the test's own XPK resource holds from data byte 16: 16-bit big-endian 5-5-5 values.
PALETTE = [(r << 10) | (g << 5) | b for r, g, b in [(31, 0, 0), (0, 31, 0), (0, 0, 31), (31, 31, 31), (10, 20, 30)]]


def prx(*arguments, check=True):
    return subprocess.run([PRX, *arguments], check=check, stdout=subprocess.PIPE, stderr=subprocess.PIPE)


def served(*arguments):
    """The prx under test, run to its end."""
    return subprocess.run([*SERVED, *arguments], check=False, stdout=subprocess.PIPE, stderr=subprocess.PIPE)


def archive_name(name):
    """An archive's name as the pages show it, with '/' between folders on every host."""
    return name.replace("\\", "/")


def address(path, **parameters):
    """A page's or a question's address, its archive named in the query: a="Override/Mod.PRX"."""
    return path + "?" + urllib.parse.urlencode(parameters)


def digest(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def xpk_bytes(length):
    """An XPK resource's data of `length` bytes: 16 bytes of its own, the palette, then a pattern."""
    head = b"XPK\x00" + bytes(12)
    palette = b"".join(value.to_bytes(2, "big") for value in PALETTE)
    body = bytes((i * 7) & 255 for i in range(length - len(head) - len(palette)))
    return head + palette + body


class Fixtures:
    """A sample game (make-sample-game), with in its Override folder a mod of our own: Mod.PRX,
    holding an XPK resource of 20,000 bytes; Levels.PRX, Resource's with one resource replaced and
    one added; and Broken.PRX, a copy cut short."""

    def __init__(self):
        self.root = tempfile.mkdtemp(prefix="prx-browse-test-")
        self.game = os.path.join(self.root, "game")
        subprocess.run([os.path.join(BUILD, "make-sample-game"), self.game, os.path.join(self.root, "addon")],
                       check=True, stdout=subprocess.DEVNULL)
        override = os.path.join(self.game, "Override")
        os.makedirs(override, exist_ok=True)
        xpk = os.path.join(self.root, "big.xpk")
        with open(xpk, "wb") as f:
            f.write(xpk_bytes(20000))
        self.mod = os.path.join(override, "Mod.PRX")
        prx("add", self.mod, "-t", "XPK", "-i", "600", xpk)
        prx("add", self.mod, "-t", "RDT", "-i", "601", xpk)
        self.levels_before = os.path.join(self.game, "Resource", "Levels.PRX")
        self.levels_after = os.path.join(override, "Levels.PRX")
        shutil.copyfile(self.levels_before, self.levels_after)
        changed = os.path.join(self.root, "changed.lvs")
        with open(changed, "wb") as f:
            f.write(bytes(range(256)) * 3)
        prx("replace", self.levels_after, "--index", "1", changed)
        prx("add", self.levels_after, "-t", "LVS", "-i", "18011", changed)
        self.broken = os.path.join(override, "Broken.PRX")
        with open(self.mod, "rb") as f:
            whole = f.read()
        with open(self.broken, "wb") as f:
            f.write(whole[: len(whole) // 2])

    # A text some resources' data holds, markup and all, for the search across archives.
    FOUND_TEXT = "<b>quill&amp;find</b>"
    FOUND_AT = {"Override/Notes.PRX": 10, "Override/Extra.PRX": 3000}

    def second_game(self):
        """Another copy of the game, as a modder keeps one against the first: without
        Override/Mod.PRX, with an Override/Extra.PRX of its own, and Resource/Levels.PRX with its
        resource 2 replaced; the first game gains an Override/Notes.PRX. FOUND_TEXT lies in the data of Extra.PRX's resource 1 (an RDT) and of
        the first game's Override/Notes.PRX, resource 1 (an LVS), at FOUND_AT."""
        other = os.path.join(self.root, "gameB")
        shutil.copytree(self.game, other)
        os.remove(os.path.join(other, "Override", "Mod.PRX"))
        for name, kind, archive in [("Override/Notes.PRX", "LVS", self.game), ("Override/Extra.PRX", "RDT", other)]:
            data = os.path.join(self.root, kind + ".data")
            at = self.FOUND_AT[name]
            with open(data, "wb") as f:
                f.write(bytes(at) + self.FOUND_TEXT.encode() + bytes(100))
            prx("add", os.path.join(archive, *name.split("/")), "-t", kind, "-i", "900", data)
        replaced = os.path.join(self.root, "replaced.lvs")
        with open(replaced, "wb") as f:
            f.write(b"replaced" * 40)
        prx("replace", os.path.join(other, "Resource", "Levels.PRX"), "--index", "2", replaced)
        return other

    def big_archive(self, count=32766):
        """An archive of `count` resources, every third an XPK, packed by prx pack."""
        folder = os.path.join(self.root, "many")
        os.makedirs(folder)
        for i in range(1, count + 1):
            with open(os.path.join(folder, "%05d-%04x.%s" % (i, i & 0xFFFF, "xpk" if i % 3 == 0 else "rdt")), "wb") as f:
                f.write(bytes([i & 255]) * 24)
        path = os.path.join(self.root, "Many.PRX")
        prx("pack", folder, path)
        shutil.rmtree(folder)
        return path

    def large_resource(self, mebibytes):
        """An archive of one resource of that size, mostly a hole in the file, packed by prx pack."""
        folder = os.path.join(self.root, "large")
        os.makedirs(folder)
        with open(os.path.join(folder, "001-0258.xpk"), "wb") as f:
            f.write(xpk_bytes(4096))
            f.truncate(mebibytes << 20)
        path = os.path.join(self.root, "Large.PRX")
        prx("pack", folder, path)
        shutil.rmtree(folder)
        return path

    def remove(self):
        shutil.rmtree(self.root, ignore_errors=True)


class FakeOpener:
    """A folder to put first on PATH, holding an xdg-open of its own: it writes what it was given
    to `asked` (one argument a line), then waits while the test looks, until `release`."""

    def __init__(self):
        self.folder = tempfile.mkdtemp(prefix="prx-browse-opener-")
        self.asked = os.path.join(self.folder, "asked")
        self.done = os.path.join(self.folder, "done")
        script = os.path.join(self.folder, "xdg-open")
        with open(script, "w") as f:
            f.write('#!/bin/sh\nprintf "%%s\\n" "$@" > "%s.part" && mv "%s.part" "%s"\n'
                    'for i in $(seq 200); do [ -e "%s" ] && exit 0; sleep 0.1; done\n'
                    % (self.asked, self.asked, self.asked, self.done))
        os.chmod(script, 0o755)
        self.environment = dict(os.environ, PATH=self.folder + os.pathsep + os.environ.get("PATH", ""))

    def given(self, seconds=20):
        """The arguments the opener was given, once it was."""
        for _ in range(seconds * 10):
            if os.path.exists(self.asked):
                with open(self.asked) as f:
                    return f.read().splitlines()
            time.sleep(0.1)
        raise RuntimeError("prx browse started no opener")

    def release(self):
        open(self.done, "w").close()

    def remove(self):
        self.release()
        time.sleep(0.3)
        shutil.rmtree(self.folder, ignore_errors=True)


def command_lines():
    """Every process's arguments that this user may read, by process id."""
    lines = {}
    for name in os.listdir("/proc"):
        if name.isdigit():
            try:
                with open("/proc/%s/cmdline" % name, "rb") as f:
                    lines[int(name)] = f.read()
            except OSError:
                pass
    return lines


class Server:
    """prx browse over the paths given, on a port the system picks; its address read from the
    line it prints. With `opener` (a FakeOpener), it is started to open a browser through it."""

    def __init__(self, *paths, opener=None, port=0):
        opening = [] if opener is not None else ["--no-open"]
        self.process = subprocess.Popen([*SERVED, "browse", *opening, "--port", str(port), *paths], stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE, text=True,
                                        env=opener.environment if opener is not None else None)
        line = self.process.stdout.readline()
        found = re.search(r"http://127\.0\.0\.1:(\d+)/#token=([0-9a-f]+)", line)
        if not found:
            self.process.kill()
            raise RuntimeError("prx browse printed no address: %r %r" % (line, self.process.stderr.read()))
        self.address = found.group(0)
        self.port = int(found.group(1))
        self.token = found.group(2)
        self.origin = "http://127.0.0.1:%d" % self.port

    def interrupt(self):
        """Ctrl-C, as a person at the terminal gives it; the status the system reports."""
        self.process.send_signal(signal.SIGINT)
        return self.process.wait(timeout=10)

    def stop(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGINT)
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.process.stdout.close()
        self.process.stderr.close()
