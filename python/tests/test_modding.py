"""What a modder with zipfile's and tar's habits expects of the module: exact IDs, nothing left
out of a pack in silence, no duplicate by mistake, members by name, close() that writes, archives
from file objects, error classes that print under the module's name, and limits told in one line."""
import io
import os
import pickle
import subprocess
import sys
from pathlib import Path

import pytest

import prx
from conftest import SAMPLE

NEAR = [("XPK", 0x258, b"low"), ("XPK", 0x10258, b"high"), ("XPK", -2, b"minus two"), ("XPK", 0xFFFE, b"fffe")]


@pytest.fixture
def near(tmp_path):
    path = tmp_path / "Near.PRX"
    prx.write(path, NEAR)
    return path


@pytest.mark.parametrize("id, chosen", [
    (0x258, [1, 2]),      # 16 bits: the game's rule, the low 16 bits
    (0x10258, [2]),       # its upper bits given: that ID alone
    (66136, [2]),
    (0x20258, []),
    (-2, [3]),            # $FFFFFFFE alone
    (0xFFFFFFFE, [3]),    # the same 32 bits
    (0xFFFE, [3, 4]),
])
def test_an_id_with_upper_bits_chooses_that_id_alone(near, tool, id, chosen):
    with prx.open(near) as a:
        assert [r.index for r in a.select(type="XPK", id=id)] == chosen
        first = a.find(type="XPK", id=id)
        assert (first.index if first else None) == (chosen[0] if chosen else None)
        if chosen:
            assert a.read(first) == tool("cat", "-t", "XPK", "-i", hex(id & 0xFFFFFFFF), near).stdout
    with prx.edit(near) as e:
        if chosen:
            e.remove(type="XPK", id=id)
        else:
            with pytest.raises(prx.Error, match="nothing matches"):
                e.remove(type="XPK", id=id)
    with prx.open(near) as a:
        left = [a.read(r) for r in a]
    assert left == [data for i, (_, _, data) in enumerate(NEAR, 1) if not chosen or i != chosen[0]]


def test_pack_takes_a_dropped_in_file_and_refuses_a_stranger(sample, tmp_path, tool):
    folder = tmp_path / "wf"
    prx.unpack(sample, folder)
    (folder / "009-4700.lvl").write_bytes(b"new level")
    with pytest.warns(UserWarning, match=r"009-4700\.lvl: packed after the resources prx-manifest\.txt names: "
                                         r"type LVL, ID \$00004700, from its name"):
        prx.pack(folder, tmp_path / "out.PRX")
    with prx.open(tmp_path / "out.PRX") as a:
        assert len(a) == len(SAMPLE) + 1
        assert (a[-1].type, a[-1].id, a.read(a[-1])) == ("LVL", 0x4700, b"new level")
    assert (tmp_path / "out.PRX").read_bytes() == _packed_by_tool(tool, folder, tmp_path)

    for stranger in ("notes.txt", "009-4700.lvl.bak"):
        (folder / stranger).write_bytes(b"x")
        with pytest.raises(prx.Error, match="does not name it, nor is it named as unpack names resources") as raised:
            prx.pack(folder, tmp_path / "refused.PRX")
        assert raised.value.filename == str(folder / stranger)
        assert not (tmp_path / "refused.PRX").exists()
        (folder / stranger).unlink()


def _packed_by_tool(tool, folder, tmp_path):
    tool("pack", folder, tmp_path / "tool.PRX")
    return (tmp_path / "tool.PRX").read_bytes()


@pytest.mark.parametrize("change, added", [
    (lambda e: e.add("XPK", 600, data=b"again"), None),                     # refused: 600 is there
    (lambda e: e.add("XPK", 600, data=b"again", duplicate=True), ("XPK", 600)),
    (lambda e: e.add("XPK", 0x20258, data=b"far"), ("XPK", 0x20258)),      # no XPK is listed so
    (lambda e: e.replace(type="MSK", id=7, data=b"mask", add=True), ("MSK", 7)),
    (lambda e: e.replace(type="XPK", id=601, data=b"new", add=True), ()),  # there: replaced, nothing added
])
def test_add_refuses_a_duplicate_and_replace_may_add(sample, change, added):
    before = sample.read_bytes()
    e = prx.edit(sample)
    if added is None:
        with pytest.raises(prx.Error) as raised:
            change(e)
        assert raised.value.what == "cannot add type XPK, ID 600"
        assert raised.value.reason.startswith("it is there already as resource 1")
        e.discard()
        assert sample.read_bytes() == before
        return
    change(e)
    e.close()
    with prx.open(sample) as a:
        assert len(a) == len(SAMPLE) + (1 if added else 0)
        if added:
            assert (a[-1].type, a[-1].id) == added
    with pytest.raises(prx.Error, match="nothing matches"), prx.edit(sample) as e:
        e.replace(type="MSK", id=99, data=b"x")


def test_members_by_name_as_zipfile_takes_them(sample, tmp_path, tool):
    with prx.open(sample) as a:
        names = a.namelist()
        assert names == [r.file_name for r in a] == ["001-0258.xpk", "002-465a.lvs", "003-0259.xpk", "004-0258.xpk",
                                                     "005-03e8.rdt", "006-0005.lvl"]
        assert "002-465a.lvs" in a and a[1] in a
        assert "002-465A.lvs" not in a and "007-0005.lvl" not in a and "notes.txt" not in a
        assert a.getinfo("004-0258.xpk") == a[3]
        with pytest.raises(KeyError):
            a.getinfo("004-0259.xpk")
        assert a.read("002-465a.lvs") == SAMPLE[1][2]
        with a.open("001-0258.xpk") as f:
            assert f.read(4) == SAMPLE[0][2][:4]

        # extract takes a folder and gives back the path it wrote, as zipfile's does.
        written = a.extract("002-465a.lvs", tmp_path / "one")
        assert written == str(tmp_path / "one" / "002-465a.lvs")
        assert Path(written).read_bytes() == SAMPLE[1][2]
        assert a.extract(a[0], tmp_path / "one") == str(tmp_path / "one" / "001-0258.xpk")
        a.extract_file("005-03e8.rdt", tmp_path / "chosen.bin")
        assert (tmp_path / "chosen.bin").read_bytes() == b""

        a.extractall(tmp_path / "all")
        tool("extract", "-C", tmp_path / "theirs", sample)
        for name in names:
            assert (tmp_path / "all" / name).read_bytes() == (tmp_path / "theirs" / name).read_bytes()
        a.extractall(tmp_path / "some", members=["006-0005.lvl", a[2]])
        assert sorted(os.listdir(tmp_path / "some")) == ["003-0259.xpk", "006-0005.lvl"]

        here = os.getcwd()
        os.chdir(tmp_path)
        try:
            assert a.extract("006-0005.lvl") == os.path.join(str(tmp_path), "006-0005.lvl")
        finally:
            os.chdir(here)


@pytest.mark.parametrize("opener", [
    lambda path: io.BytesIO(path.read_bytes()),
    lambda path: open(path, "rb"),
    lambda path: io.BufferedReader(io.BytesIO(path.read_bytes())),
], ids=["BytesIO", "open file", "buffered BytesIO"])
def test_an_archive_opens_from_a_binary_file_object(sample, opener):
    given = opener(sample)
    given.seek(3)
    with prx.open(given) as a, prx.open(sample) as b:
        assert list(a) == list(b)
        assert [a.read(r) for r in a] == [b.read(r) for r in b]
        assert a.verify() == []
    assert given.tell() == 3  # the caller's position is left as it was
    given.close()


def test_a_file_object_that_is_no_archive_or_no_binary_file_is_refused(tmp_path):
    with pytest.raises(prx.Error, match="not a PRX archive") as raised:
        prx.open(io.BytesIO(b"\0" * 100))
    assert raised.value.filename == "<_io.BytesIO>"
    with pytest.raises(TypeError, match="binary file object"):
        prx.open(io.StringIO("text"))


def test_edit_close_writes_as_zipfile_close_does(sample):
    e = prx.edit(sample)
    e.add("MSK", 7, data=b"mask")
    e.close()
    e.close()  # once over, nothing more
    with prx.open(sample) as a:
        assert a[-1].type == "MSK"
    before = sample.read_bytes()
    with pytest.raises(RuntimeError), prx.edit(sample) as e:
        e.add("MSK", 8, data=b"dropped")
        raise RuntimeError("leaving by an exception drops the edit")
    assert sample.read_bytes() == before


def test_error_classes_print_as_the_modules_own(tmp_path):
    with pytest.raises(FileNotFoundError) as raised:
        prx.open(tmp_path / "missing.PRX")
    kind = type(raised.value)
    assert kind is prx.FileNotFoundError
    assert (kind.__module__, kind.__qualname__) == ("prx", "FileNotFoundError")
    assert isinstance(raised.value, prx.Error)
    assert pickle.loads(pickle.dumps(raised.value)).__class__ is prx.FileNotFoundError
    shown = subprocess.run([sys.executable, "-c", f"import prx; prx.open({str(tmp_path / 'missing.PRX')!r})"],
                           capture_output=True, text=True, env={**os.environ})
    assert shown.stderr.splitlines()[-1] == f"prx.FileNotFoundError: {tmp_path / 'missing.PRX'}: cannot open: " \
                                            "No such file or directory"
    for name in ("PermissionError", "IsADirectoryError", "NotADirectoryError", "FileExistsError"):
        assert getattr(prx, name).__qualname__ == name and issubclass(getattr(prx, name), prx.Error)


def test_limits_are_told_in_one_line(tmp_path):
    with pytest.raises(prx.Error) as raised:
        prx.write(tmp_path / "Many.PRX", [("LVS", i, b"") for i in range(32767)])
    assert str(raised.value) == f"{tmp_path / 'Many.PRX'}: cannot write: an archive holds at most 32766 resources, " \
                                "and this one would hold 32767"
    path = tmp_path / "Full.PRX"
    prx.write(path, [("LVS", i, b"") for i in range(32766)])
    with pytest.raises(prx.Error) as raised, prx.edit(path) as e:
        e.add("RDT", 1, data=b"")
    assert str(raised.value) == f"{path}: cannot write: an archive holds at most 32766 resources, and this one " \
                                "would hold 32767"


def test_every_public_name_has_a_docstring():
    names = [getattr(prx, name) for name in prx.__all__]
    for cls in (prx.Archive, prx.Edit, prx.Record, prx.RecordFile, prx.Problem):
        names += [getattr(cls, name) for name in vars(cls) if not name.startswith("_")]
    missing = [getattr(n, "__qualname__", repr(n)) for n in names if not (getattr(n, "__doc__", None) or "").strip()]
    assert missing == []


def test_the_stubs_pass_mypy_strict(tmp_path):
    mypy = subprocess.run([sys.executable, "-m", "mypy", "--version"], capture_output=True)
    if mypy.returncode != 0:
        pytest.skip("mypy is not installed (Debian's python3-mypy)")
    script = tmp_path / "uses.py"
    script.write_text('''import io
import prx

def names(path: str) -> list[str]:
    with prx.open(path) as a:
        first: str = a.extract(a[0], "out")
        a.extract_file("001-0258.xpk", "out/x.bin")
        a.extractall("all", members=["001-0258.xpk", a[1]])
        data: bytes = a.read("001-0258.xpk") + a.getinfo("002-465a.lvs").type.encode()
        with a.open("001-0258.xpk") as f:
            data += f.read(4)
        return a.namelist() + [first, str("x" in a), str(len(data))]

def edit(path: str) -> None:
    e = prx.edit(path)
    e.add("XPK", 600, data=b"x", duplicate=True)
    e.replace(type="LVS", id=5, data=b"y", add=True)
    e.close()
    with prx.open(io.BytesIO(b"")) as b:
        print(len(b))
    try:
        prx.open("missing")
    except prx.FileNotFoundError as error:
        print(error.what, error.reason)
''')
    stubs = Path(prx.__file__).with_name("__init__.pyi")
    package = tmp_path / "stubs" / "prx"
    package.mkdir(parents=True)
    (package / "__init__.pyi").write_text(stubs.read_text())
    (package / "py.typed").write_text("")
    checked = subprocess.run([sys.executable, "-m", "mypy", "--strict", "--no-incremental", "--cache-dir", str(tmp_path / "cache"),
                              str(package / "__init__.pyi"), str(script)],
                             capture_output=True, text=True, env={**os.environ, "MYPYPATH": str(tmp_path / "stubs")},
                             cwd=tmp_path)
    assert checked.returncode == 0, checked.stdout + checked.stderr
