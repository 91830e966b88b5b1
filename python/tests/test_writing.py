"""Writing archives: round trips, and the same bytes as the prx tool writes for the same work."""
import filecmp
import os
import tempfile
from pathlib import Path

import pytest
from hypothesis import HealthCheck, assume, given, settings
from hypothesis import strategies as st

import prx
from conftest import SAMPLE

# Up to four bytes make a type; IDs and flags are any 32 bits, as signed numbers.
# Nothing may follow a type's first zero byte.
types = st.binary(min_size=0, max_size=4).filter(lambda t: b"\0" not in t.rstrip(b"\0"))
ids = st.integers(-2**31, 2**31 - 1)
records = st.lists(st.tuples(types, ids, st.binary(max_size=300), ids), max_size=12)

# The first four bytes of data that tell a type: a packed file's contents would outvote its name.
LEADING = [bytes.fromhex(h) for h in ("4d524f46 171b7ed8 d87e1b17 c37e1c0b de7e1c16 df7e1c17 006b7ebf 016e7ebb "
                                       "d17e0401 d77e0201 036d7eba a57e7001 01707ea5 d47e0101").split()]


@settings(max_examples=60, deadline=None, suppress_health_check=[HealthCheck.function_scoped_fixture])
@given(written=records)
def test_any_records_written_read_back_the_same(written, tmp_path):
    path = tmp_path / "Any.PRX"
    prx.write(path, written)
    with prx.open(path) as a:
        read = [(r.type_bytes.rstrip(b"\0"), r.record_id, a.read(r), r.flags) for r in a]
        assert all(r.agrees for r in a) and a.verify(strict=True) == []
    # A type is filled up with zeros.
    assert read == [(t.rstrip(b"\0"), i, d, f) for t, i, d, f in written]


@settings(max_examples=40, deadline=None, suppress_health_check=[HealthCheck.function_scoped_fixture])
@given(written=st.lists(st.tuples(st.from_regex(r"\A[A-Z0-9]{1,3}\Z"), ids, st.binary(max_size=200)), max_size=8))
def test_write_gives_the_bytes_pack_gives_for_the_same_files(written, tool):
    assume(all(data[:4] not in LEADING for _, _, data in written))
    with tempfile.TemporaryDirectory() as work:
        folder = Path(work) / "files"
        folder.mkdir()
        for index, (type_, id_, data) in enumerate(written, 1):
            digits = 4 if 0 <= id_ <= 0xFFFF else 8
            (folder / f"{index:03}-{id_ & 0xFFFFFFFF:0{digits}x}.{type_.lower()}").write_bytes(data)
        if not written:
            return  # pack refuses a folder without files
        tool("pack", folder, Path(work) / "packed.prx")
        prx.write(Path(work) / "written.prx", written)
        assert (Path(work) / "written.prx").read_bytes() == (Path(work) / "packed.prx").read_bytes()


# Each edit as prx.edit makes it and as the tool makes it: (method, its arguments, the tool's words).
EDITS = [
    ("add", ("MSK", 700), ["add", "-t", "MSK", "-i", "700"]),
    ("replace", ("XPK", 601), ["replace", "-t", "XPK", "-i", "601"]),
    ("replace", ("LVS", 18010), ["replace", "-t", "LVS", "-i", "18010"]),
    ("remove", ("XPK", 600), ["remove", "-t", "XPK", "-i", "600"]),
    ("remove", ("RDT", 1000), ["remove", "-t", "RDT", "-i", "1000"]),
]


@pytest.mark.parametrize("method, arguments, words", EDITS)
def test_an_edit_gives_the_bytes_the_tools_edit_gives(sample, tool, tmp_path, method, arguments, words):
    data = tmp_path / "new.bin"
    data.write_bytes(b"new data " * 9)
    ours, theirs = tmp_path / "ours.PRX", tmp_path / "theirs.PRX"
    ours.write_bytes(sample.read_bytes())
    theirs.write_bytes(sample.read_bytes())
    type_, id_ = arguments
    with prx.edit(ours) as e:
        if method == "add":
            e.add(type_, id_, path=data)
        elif method == "replace":
            e.replace(type=type_, id=id_, data=data.read_bytes())
        else:
            e.remove(type=type_, id=id_)
    tool(words[0], theirs, *words[1:], *([data] if method != "remove" else []))
    assert ours.read_bytes() == theirs.read_bytes()


def test_replace_keeps_the_records_id_flags_reserved_bytes_and_place(sample, tmp_path):
    prx.unpack(sample, tmp_path / "unpacked")
    manifest = tmp_path / "unpacked" / "prx-manifest.txt"
    lines = manifest.read_text().splitlines()
    lines[6] = lines[6][:-24] + "a5" * 12  # the flagged level's reserved bytes
    manifest.write_text("\n".join(lines) + "\n")
    prx.pack(tmp_path / "unpacked", sample)
    with prx.edit(sample) as e:
        e.replace(type="LVL", id=5, data=b"new level")
    with prx.open(sample) as a:
        level = a.find(type="LVL", id=5)
        assert (level.index, level.record_id, level.flags, level.id, a.read(level)) == (6, 5, 65536, 65541, b"new level")
        assert level.reserved == b"\xa5" * 12


def test_each_change_of_an_edit_chooses_among_the_records_as_edited(sample):
    with prx.edit(sample) as e:
        e.remove(type="XPK", id=600)
        e.remove(type="XPK", id=600)  # now the one listed as 66136, whose low 16 bits are 600
        e.add("XPK", 600, data=b"again")
        e.replace(type="XPK", id=600, data=b"replaced")
        assert len(e) == len(SAMPLE) - 1
    with prx.open(sample) as a:
        assert [(r.type, r.id, a.read(r)) for r in a.select(type="XPK")] == [("XPK", 601, b"x" * 20),
                                                                              ("XPK", 600, b"replaced")]


def test_an_edit_block_that_raises_leaves_the_archive_untouched(sample):
    before = sample.read_bytes()
    with pytest.raises(KeyError):
        with prx.edit(sample) as e:
            e.remove(type="XPK", id=600)
            e.add("LVS", 1, data=b"never written")
            raise KeyError("the script changed its mind")
    with pytest.raises(prx.Error):
        with prx.edit(sample) as e:
            e.remove(type="XPK", id=600)
            e.remove(type="MSK", id=1)  # nothing matches
    assert sample.read_bytes() == before
    assert os.listdir(sample.parent) == [sample.name]  # no temporary file left beside it
    with pytest.raises(ValueError):
        e.add("LVS", 2, data=b"after the block")


def test_an_edit_of_an_archive_not_there_makes_it(tmp_path, tool):
    path = tmp_path / "New.PRX"
    with prx.edit(path) as e:
        e.add("LVS", 18011, data=b"level")
    theirs = tmp_path / "Theirs.PRX"
    data = tmp_path / "level.lvs"
    data.write_bytes(b"level")
    tool("add", theirs, "-t", "LVS", "-i", "18011", data)
    assert path.read_bytes() == theirs.read_bytes()


def test_unpack_and_pack_make_what_the_tool_makes(sample, tool, tmp_path):
    prx.unpack(sample, tmp_path / "ours")
    tool("unpack", sample, tmp_path / "theirs")
    compared = filecmp.dircmp(tmp_path / "ours", tmp_path / "theirs")
    assert compared.left_only == compared.right_only == compared.diff_files == [] and compared.common
    assert filecmp.cmpfiles(tmp_path / "ours", tmp_path / "theirs", compared.common, shallow=False)[0] == compared.common
    with pytest.raises(prx.Error) as refused:
        prx.unpack(sample, tmp_path / "ours")  # a folder that holds files
    assert refused.value.filename == str(tmp_path / "ours")
    prx.unpack(sample, tmp_path / "ours", force=True)
    prx.pack(tmp_path / "ours", tmp_path / "Packed.PRX")
    assert (tmp_path / "Packed.PRX").read_bytes() == sample.read_bytes()
    (tmp_path / "ours" / "prx-manifest.txt").unlink()  # by the names alone, as the tool packs them
    prx.pack(tmp_path / "ours", tmp_path / "ByNames.PRX")
    tool("pack", tmp_path / "ours", tmp_path / "TheirsByNames.PRX")
    assert (tmp_path / "ByNames.PRX").read_bytes() == (tmp_path / "TheirsByNames.PRX").read_bytes()


def test_write_takes_files_and_flags(tmp_path):
    level = tmp_path / "level.lvs"
    level.write_bytes(b"from a file")
    prx.write(tmp_path / "New.PRX", [("LVS", 5, level), ("XPK", 600, bytearray(b"ab"), 65536)])
    with prx.open(tmp_path / "New.PRX") as a:
        assert [(r.type, r.id, r.flags, a.read(r)) for r in a] == [("LVS", 5, 0, b"from a file"),
                                                                   ("XPK", 66136, 65536, b"ab")]


@pytest.mark.parametrize("type_", [b"A\0B", "A\0\0B", b"\0XPK"])
def test_a_type_with_bytes_after_its_zero_is_refused_and_nothing_written(tmp_path, sample, type_):
    with pytest.raises(ValueError, match="first zero byte"):
        prx.write(tmp_path / "New.PRX", [(type_, 5, b"data")])
    assert not (tmp_path / "New.PRX").exists()
    before = sample.read_bytes()
    with pytest.raises(ValueError, match="first zero byte"):
        with prx.edit(sample) as e:
            e.add(type_, 5, data=b"data")
    assert sample.read_bytes() == before


@pytest.mark.parametrize("there", [True, False], ids=["an archive there", "a new archive"])
def test_a_second_edit_of_the_same_archive_is_refused_while_the_first_lives(sample, tmp_path, there):
    path = sample if there else tmp_path / "New.PRX"
    with prx.edit(path) as e:
        with pytest.raises(prx.Error) as raised:
            prx.edit(path)
        assert str(raised.value) == f"{path}: cannot edit: this program is editing it already: commit or close that edit first"
        e.add("LVS", 18011, data=b"level")
    with prx.edit(path):
        pass
