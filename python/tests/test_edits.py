"""Edits as a file's: commit() and close() write, discard() gives up, a dropped edit writes nothing and says so,
an edit without a change leaves the file alone; and Ctrl-C during an edit or a write leaves the
target as it was whenever KeyboardInterrupt comes out."""
import gc
import os
import signal
import subprocess
import sys
import textwrap

import pytest

import prx
from conftest import SAMPLE

# Each way an edit ends: (name, how, whether the change is written). close() writes, as
# zipfile's does; discard() gives the edit up.
ENDINGS = [
    ("commit", lambda e: e.commit(), True),
    ("close", lambda e: e.close(), True),
    ("discard", lambda e: e.discard(), False),
    ("with block", None, True),
    ("commit in a with block", "with", True),
    ("close in a with block", "with close", True),
    ("discard in a with block", "with discard", False),
]


@pytest.mark.parametrize("name, end, written", ENDINGS, ids=[case[0] for case in ENDINGS])
def test_an_edit_ends_as_a_file_does(sample, name, end, written):
    before = sample.read_bytes()
    if end is None:
        with prx.edit(sample) as e:
            e.add("MSK", 7, data=b"mask")
    elif isinstance(end, str):  # ended inside the block: leaving it is nothing more
        with prx.edit(sample) as e:
            e.add("MSK", 7, data=b"mask")
            {"with": e.commit, "with close": e.close, "with discard": e.discard}[end]()
    else:
        e = prx.edit(sample)
        e.add("MSK", 7, data=b"mask")
        end(e)
    assert e.closed
    with pytest.raises(ValueError, match="the edit is over"):
        e.add("MSK", 8, data=b"late")
    with prx.open(sample) as a:
        assert len(a) == len(SAMPLE) + written
    if not written:
        assert sample.read_bytes() == before
    with prx.edit(sample):  # the lock is free again
        pass


def test_a_dropped_edit_writes_nothing_warns_and_frees_the_archive(sample):
    before = sample.read_bytes()
    e = prx.edit(sample)
    e.add("MSK", 7, data=b"mask")
    with pytest.warns(ResourceWarning, match="dropped without commit"):
        del e
        gc.collect()
    assert sample.read_bytes() == before
    prx.edit(sample).close()


def test_an_edit_without_a_change_leaves_the_file_alone(sample, tmp_path):
    before = os.stat(sample)
    with prx.edit(sample) as e:
        assert len(e) == len(SAMPLE)
    e = prx.edit(sample)
    e.commit()
    after = os.stat(sample)
    assert (after.st_ino, after.st_mtime_ns) == (before.st_ino, before.st_mtime_ns)
    with prx.edit(tmp_path / "New.PRX"):
        pass
    assert not (tmp_path / "New.PRX").exists()


def test_an_edit_of_a_record_that_disagrees_warns_as_the_tool_does(sample, tool, tmp_path):
    data = bytearray(sample.read_bytes())
    data[144 + 24 * 1 + 16] = 0x59  # entry 1 lists another ID than its header gives
    ours, theirs = tmp_path / "Ours.PRX", tmp_path / "Theirs.PRX"
    ours.write_bytes(data)
    theirs.write_bytes(data)
    with pytest.warns(UserWarning) as warned:
        with prx.edit(ours) as e:
            e.remove(type="RDT", id=1000)
    said = tool("remove", theirs, "-t", "RDT", "-i", "1000").stderr.decode().splitlines()
    assert [str(w.message) for w in warned] == said and said
    assert ours.read_bytes() == theirs.read_bytes()


# A child interpreter edits or writes a large archive; a thread of its own sends it SIGINT once
# the temporary file beside the target holds `at` bytes: moments told by the work's progress.
CHILD = textwrap.dedent("""
    import os, pathlib, signal, sys, threading, time
    import prx
    target, work, at = pathlib.Path(sys.argv[1]), sys.argv[2], int(sys.argv[3])

    def interrupt():
        while True:
            for name in os.listdir(target.parent):
                if name.startswith(target.name + ".tmp"):
                    try:
                        if os.stat(target.parent / name).st_size >= at:
                            os.kill(os.getpid(), signal.SIGINT)
                            return
                    except FileNotFoundError:
                        pass
            time.sleep(0.0005)

    threading.Thread(target=interrupt, daemon=True).start()
    piece = bytes(range(256)) * 4096
    try:
        if work == "edit":
            with prx.edit(target) as e:
                e.replace(index=1, data=piece[::-1])
                e.add("MSK", 7, data=piece)
        else:
            prx.write(target, [("XPK", i, piece) for i in range(32)])
    except KeyboardInterrupt:
        print("interrupted")
        sys.exit(0)
    print("done")
""")

# Bytes of the temporary file when Ctrl-C comes: as it is made, early, near its end (32 MiB and the
# table), and never.
MOMENTS = [0, 4 << 20, 31 << 20, 1 << 40]


@pytest.mark.parametrize("work", ["edit", "write"])
@pytest.mark.parametrize("at", MOMENTS)
def test_ctrl_c_leaves_the_target_as_it_was_whenever_keyboard_interrupt_comes_out(tmp_path, work, at):
    target = tmp_path / "Big.PRX"
    piece = bytes(range(256)) * 4096
    if work == "edit":
        prx.write(target, [("XPK", i, piece) for i in range(32)])
    before = target.read_bytes() if target.exists() else None
    child = subprocess.run([sys.executable, "-c", CHILD, str(target), work, str(at)], capture_output=True, text=True)
    assert child.returncode == 0, child.stderr
    outcome = child.stdout.strip()
    assert outcome in ("interrupted", "done")
    assert os.listdir(tmp_path) == (["Big.PRX"] if before is not None or outcome == "done" else [])
    if outcome == "interrupted":
        assert (target.read_bytes() if target.exists() else None) == before
    else:
        with prx.open(target) as a:
            assert len(a) == 32 + (work == "edit") and a.verify() == []
