"""Failures: every one raises prx.Error naming its file, or refuses a wrong argument; none crashes
the interpreter or leaves a file behind."""
import errno
import os
import struct
from pathlib import Path

import pytest

import prx


def damaged(sample, at, value):
    """The sample with the 32-bit number at `at` replaced."""
    data = bytearray(sample.read_bytes())
    data[at:at + 4] = struct.pack("<i", value)
    return bytes(data)


# Archives that cannot be opened at all: (name, their bytes from the sample's, the error's words).
UNOPENABLE = [
    ("empty", lambda s: b"", "not a PRX archive: the file ends before its count of resources"),
    ("short table", lambda s: s.read_bytes()[:200], "not a PRX archive: the file ends inside its table of contents"),
    ("negative count", lambda s: s.read_bytes()[:138] + b"\x00\x80" + s.read_bytes()[140:],
     "not a PRX archive: its count of resources is more than a table can hold"),
]


@pytest.mark.parametrize("name, make, words", UNOPENABLE, ids=[case[0] for case in UNOPENABLE])
def test_an_archive_whose_table_cannot_be_read_raises_with_its_name(sample, tmp_path, name, make, words):
    path = tmp_path / "Damaged.PRX"
    path.write_bytes(make(sample))
    with pytest.raises(prx.Error) as raised:
        prx.open(path)
    assert raised.value.filename == str(path)
    assert str(raised.value) == f"{path}: {words}"
    assert isinstance(raised.value, OSError)


def test_a_record_outside_the_file_raises_when_it_is_read(sample, tmp_path):
    path = tmp_path / "Damaged.PRX"
    path.write_bytes(damaged(sample, 144 + 24 * 2 + 20, 1 << 30))  # record 2 claims a gigabyte
    with prx.open(path) as a:
        records = list(a)  # the table alone: listed as the tool lists it
        assert records[1].length == 1 << 30
        for ask in (lambda: a.read(records[1]), lambda: records[1].flags, lambda: a.extract_file(records[1], tmp_path / "x")):
            with pytest.raises(prx.Error) as raised:
                ask()
            assert raised.value.filename == str(path)
            assert str(raised.value) == f"{path}: cannot read resource 2: the table places it outside the file"
        assert a.read(records[0]) == b"\x01\x70\x7e\xa5" + bytes(range(40))
        assert [p.kind for p in a.verify()] == ["outside", "past-the-end"]
    assert sorted(os.listdir(tmp_path)) == ["Damaged.PRX", "Sample.PRX"]  # no output left


def test_an_unpack_into_a_new_folder_fails_for_a_record_that_disagrees_and_leaves_no_folder(sample, tool, tmp_path):
    path = tmp_path / "Damaged.PRX"
    path.write_bytes(damaged(sample, 144 + 24 * 1 + 16, 601))  # entry 1 lists another ID
    reason = "cannot unpack into it: a record disagrees with its entry, so the folder was not made"
    with pytest.raises(prx.Error) as raised:
        prx.unpack(path, tmp_path / "ours")
    assert str(raised.value) == f"{tmp_path / 'ours'}: {reason}"
    run = tool("unpack", path, tmp_path / "theirs", check=False)
    assert run.returncode == 1
    assert run.stderr.decode().splitlines()[-1] == f"prx: {tmp_path / 'theirs'}: {reason}"
    assert sorted(os.listdir(tmp_path)) == ["Damaged.PRX", "Sample.PRX"]
    # Into a folder that holds files, every file is written all the same, and the record fails.
    for folder in ("ours", "theirs"):
        (tmp_path / folder).mkdir()
        (tmp_path / folder / "mine.txt").write_bytes(b"mine")
    with pytest.raises(prx.Error) as raised:
        prx.unpack(path, tmp_path / "ours", force=True)
    assert str(raised.value) == f"{path}: resource 1 does not agree with its table entry"
    assert tool("unpack", "-f", path, tmp_path / "theirs", check=False).returncode == 1
    assert sorted(os.listdir(tmp_path / "ours")) == sorted(os.listdir(tmp_path / "theirs"))
    assert "prx-manifest.txt" in os.listdir(tmp_path / "ours")


@pytest.mark.parametrize("length", [-1, -28, -2**31])
def test_a_negative_length_raises_and_never_reads(sample, tmp_path, length):
    path = tmp_path / "Damaged.PRX"
    path.write_bytes(damaged(sample, 144 + 24 * 1 + 20, length))
    reason = f"the table gives it a length of {length}, which no record can have"
    with prx.open(path) as a:
        with pytest.raises(prx.Error) as raised:
            a.read(a[0])
        assert str(raised.value) == f"{path}: cannot read resource 1: {reason}"
        assert a.read(a[1]) == b"\xc3\x7e\x1c\x0b level"
        assert [(p.kind, p.text) for p in a.verify()][0] == ("outside", f"Resource 1 cannot be read: {reason}.")


def test_files_that_are_no_archives(tmp_path):
    cases = [(tmp_path / "missing.PRX", errno.ENOENT, "cannot open"), (tmp_path, errno.EISDIR, "cannot open")]
    for path, code, what in cases:
        with pytest.raises(prx.Error) as raised:
            prx.open(path)
        assert (raised.value.filename, raised.value.errno, raised.value.what) == (str(path), code, what)
        assert isinstance(raised.value, OSError) and raised.value.strerror == os.strerror(code)
    with pytest.raises(prx.Error) as raised:
        prx.identify(tmp_path / "missing.lvs")
    assert raised.value.errno == errno.ENOENT


def test_a_write_that_fails_leaves_nothing(sample, tmp_path):
    blocker = tmp_path / "file"
    blocker.write_bytes(b"not a folder")
    with pytest.raises(prx.Error) as raised:
        prx.write(blocker / "New.PRX", [("LVS", 1, b"x")])
    assert raised.value.filename == str(blocker / "New.PRX")
    with pytest.raises(prx.Error) as raised:
        prx.write(tmp_path / "New.PRX", [("LVS", 1, tmp_path / "missing.lvs")])
    assert (raised.value.filename, raised.value.what) == (str(tmp_path / "missing.lvs"), "cannot open")
    with pytest.raises(prx.Error) as raised:
        prx.write(tmp_path / "Many.PRX", [("LVS", i, b"") for i in range(32767)])
    assert "at most 32766" in raised.value.reason
    with prx.open(sample) as a:
        with pytest.raises(prx.Error) as raised:
            a.extract_file(a[0], tmp_path)  # a folder is never replaced
    assert (raised.value.filename, raised.value.what) == (str(tmp_path), "cannot create")
    assert sorted(os.listdir(tmp_path)) == ["Sample.PRX", "file"]


def other_record(a):
    """The first record of another archive, whose first entry is not this one's."""
    other = Path(a.path).with_name("Other.PRX")
    prx.write(other, [("LVS", 1, b"another")])
    with prx.open(other) as b:
        return b[0]


@pytest.mark.parametrize("call, error", [
    (lambda a: a.find(type="TOOLONG"), ValueError),
    (lambda a: a.find(id=600), ValueError),  # an ID is looked for among a type's resources
    (lambda a: a.find(type=5), TypeError),
    (lambda a: a.read(None), TypeError),  # what find gives when nothing matches
    (lambda a: a.read(3), TypeError),
    (lambda a: a.read(other_record(a)), ValueError),  # a record of another archive
    (lambda a: a[-100], IndexError),
])
def test_wrong_arguments_are_refused(sample, call, error):
    with prx.open(sample) as a:
        with pytest.raises(error):
            call(a)


def test_a_closed_archive_is_refused(sample):
    a = prx.open(sample)
    record = a[0]
    walk = iter(a)
    a.close()
    assert a.closed
    for ask in (lambda: len(a), lambda: a[0], lambda: next(walk), lambda: a.read(record)):
        with pytest.raises(ValueError, match="the archive is closed"):
            ask()
    assert record.flags == 0  # a record is a value, read whole when it was made


@pytest.mark.parametrize("change", [
    lambda e: e.add("LVS", 1),  # no data
    lambda e: e.add("LVS", 1, data=b"x", path="x"),
    lambda e: e.add("LVS", 1, data="text"),
    lambda e: e.add("LVS", 2**32, data=b"x"),
    lambda e: e.remove(),  # nothing named: never the first resource by default
    lambda e: e.replace(data=b"x"),
    lambda e: e.remove(index=0),
])
def test_an_edit_refuses_wrong_arguments_and_writes_nothing(sample, change):
    before = sample.read_bytes()
    with pytest.raises((TypeError, ValueError)):
        with prx.edit(sample) as e:
            change(e)
    assert sample.read_bytes() == before


# A failure the system gave the reason for is the built-in class open() raises for it too, with errno.
SYSTEM_FAILURES = [
    ("missing", lambda t: prx.open(t / "missing.PRX"), FileNotFoundError, errno.ENOENT),
    ("folder", lambda t: prx.open(t), IsADirectoryError, errno.EISDIR),
    ("under a file", lambda t: prx.open(t / "Sample.PRX" / "x"), NotADirectoryError, errno.ENOTDIR),
    ("extract onto a folder", lambda t: extract_first(t, t), IsADirectoryError, errno.EISDIR),
    ("write under a file", lambda t: prx.write(t / "Sample.PRX" / "New.PRX", []), NotADirectoryError, errno.ENOTDIR),
    ("identify missing", lambda t: prx.identify(t / "missing.lvs"), FileNotFoundError, errno.ENOENT),
]


def extract_first(archive_folder, target):
    with prx.open(archive_folder / "Sample.PRX") as a:
        a.extract_file(a[0], target)


@pytest.mark.parametrize("name, call, kind, code", SYSTEM_FAILURES, ids=[case[0] for case in SYSTEM_FAILURES])
def test_a_system_failure_is_the_builtin_class_with_its_errno(sample, name, call, kind, code):
    with pytest.raises(kind) as raised:
        call(sample.parent)
    assert isinstance(raised.value, prx.Error) and raised.value.errno == code
    assert raised.value.strerror == os.strerror(code) and raised.value.what


@pytest.mark.parametrize("code, kind", [(errno.ENOENT, FileNotFoundError), (errno.EISDIR, IsADirectoryError),
                                        (errno.ENOTDIR, NotADirectoryError), (errno.EACCES, PermissionError),
                                        (errno.EPERM, PermissionError), (errno.EEXIST, FileExistsError),
                                        (errno.ENOSPC, None), (None, None)])
def test_an_error_is_the_builtin_class_of_its_number_and_pickles(code, kind):
    import pickle
    error = prx.Error("Levels.PRX", "cannot write", "words", code)
    assert isinstance(error, kind) if kind else type(error) is prx.Error
    again = pickle.loads(pickle.dumps(error))
    assert (type(again), str(again), again.errno, again.filename) == (type(error), str(error), code, "Levels.PRX")


def test_an_errors_text_shows_no_control_character_of_a_name(tmp_path):
    name = tmp_path / "\x1b[31mred\x9b.PRX"
    with pytest.raises(FileNotFoundError) as raised:
        prx.open(name)
    text = str(raised.value)
    assert "\\x1b[31mred\\x9b.PRX: cannot open" in text
    assert not any(ord(c) < 0x20 or 0x7f <= ord(c) < 0xa0 for c in text)
    assert raised.value.filename == str(name)  # the attribute keeps the name as it is


# Misuse is refused in the module's own words: (call, exception, the words' beginning).
MISUSE = [
    (lambda a: a.find(type="XPK", id="0x258"), TypeError, "an ID is a whole number"),
    (lambda a: a.find(type="XPK", id=1.5), TypeError, "an ID is a whole number"),
    (lambda a: a.find(type="XPK", id=2**40), ValueError, "an ID is a 32-bit number"),
    (lambda a: a.find(index="2"), TypeError, "index= is a whole number"),
    (lambda a: a.find(index=0), ValueError, "index= counts from 1"),
    (lambda a: a.find(index=-1), ValueError, "index= counts from 1"),
    (lambda a: a.find(index=True), TypeError, "index= is a whole number"),
    (lambda a: a.find(name=b"*.xpk"), TypeError, "name= is a str"),
    (lambda a: a.find(typ="XPK"), TypeError, "Archive.find() has no argument named 'typ'"),
    (lambda a: a.find("XPK", 600, 3), TypeError, "Archive.find() takes at most 2 arguments"),
    (lambda a: a.read(), TypeError, "Archive.read() needs 'member'"),
    (lambda a: a.verify(strict=True, quick=True), TypeError, "Archive.verify() has no argument named 'quick'"),
    (lambda a: a["first"], TypeError, "an archive's records are found by a whole number or a slice"),
    (lambda a: a[::0], ValueError, "slice step cannot be zero"),
    (lambda a: prx.open(name=a.path), TypeError, "prx.open() has no argument named 'name'"),
    (lambda a: prx.Archive(a.path), TypeError, "a prx.Archive is made by prx.open(path)"),
    (lambda a: prx.Edit(), TypeError, "a prx.Edit is made by prx.edit(path)"),
    (lambda a: prx.write(a.path + ".new", [("LVS", 1, "my.lvs")]), TypeError, "data is bytes, not str; a file is given as a pathlib.Path"),
    (lambda a: prx.write(a.path + ".new", [("LVS", 1, 5)]), TypeError, "data is bytes, bytearray or memoryview"),
    (lambda a: prx.write(a.path + ".new", ["LVS"]), TypeError, "a record is the tuple (type, id, data)"),
    (lambda a: prx.write(a.path + ".new", 5), TypeError, "the records are given as a list"),
    (lambda a: prx.write(a.path + ".new", [("LVS", 1, b"", "flags")]), TypeError, "flags is a whole number"),
]


@pytest.mark.parametrize("call, error, words", MISUSE)
def test_misuse_is_refused_in_the_modules_words(sample, call, error, words):
    with prx.open(sample) as a:
        with pytest.raises(error) as raised:
            call(a)
    assert str(raised.value).startswith(words)
    assert "pybind11" not in str(raised.value) and "C++" not in str(raised.value)
    assert not os.path.exists(str(sample) + ".new")
