"""Reading archives: the walk, the rule that chooses, the data, verify and identify, each against
what the prx tool shows for the same archive."""
import json
import os
import threading

import pytest

import prx
from conftest import SAMPLE


def type_code(type_bytes):
    """The type as list --json's type_bytes gives it: each byte outside '!'..'~', and '%', as %XX."""
    code = "".join(chr(b) if 0x21 <= b <= 0x7E and b != 0x25 else "%%%02x" % b for b in type_bytes.rstrip(b"\0"))
    return code or "%00"


def test_the_walk_lists_what_the_tool_lists(sample, listing):
    with prx.open(sample) as a:
        records = list(a)
        assert len(a) == len(SAMPLE) == len(records)
        assert a[0] == records[0] and a[-1] == records[-1]
        with pytest.raises(IndexError):
            a[len(a)]
        assert a.path == str(sample)
    listed = [{"index": r.index, "offset": r.offset, "type": r.type, "type_bytes": type_code(r.type_bytes), "id": r.id,
               "length": r.length} for r in records]
    assert listed == listing(sample)


def test_each_record_gives_its_own_header(sample):
    with prx.open(sample) as a:
        flagged = a[5]
        assert (flagged.type, flagged.id, flagged.record_id, flagged.flags) == ("LVL", 65541, 5, 65536)
        assert flagged.type_bytes == flagged.record_type == b"LVL\0"
        assert flagged.reserved == bytes(12) and flagged.agrees
        assert repr(a[1]) == "prx.Record(index=2, type='LVS', id=18010, length=10)"


@pytest.mark.parametrize("selection, options", [
    ({"type": "XPK"}, ["-t", "XPK"]),
    ({"type": "XPK", "id": 600}, ["-t", "XPK", "-i", "600"]),
    ({"type": "XPK", "id": 66136}, ["-t", "XPK", "-i", "66136"]),  # typed with its upper bits: that ID alone
    ({"type": b"LVL", "id": 5}, ["-t", "LVL", "-i", "5"]),
    ({"name": "*.xpk"}, ["--name", "*.xpk"]),
    ({"type": "XPK", "name": "*-0258.*"}, ["-t", "XPK", "--name", "*-0258.*"]),
    ({"name": "lv00?-0258.*", "prefix": "lv"}, ["--name", "00?-0258.*"]),  # names as extract --prefix lv gives them
    ({"type": "MSK"}, ["-t", "MSK"]),
    ({"index": len(SAMPLE)}, ["--index", str(len(SAMPLE))]),
    ({"index": len(SAMPLE) + 1}, ["--index", str(len(SAMPLE) + 1)]),  # one past the last
])
def test_find_and_select_choose_as_the_tool_does(sample, tool, selection, options):
    chosen = json.loads(tool("list", "--json", *options, sample, check=False).stdout or "[]")
    expected = [entry["index"] for entry in chosen[0]["entries"]] if chosen else []
    with prx.open(sample) as a:
        assert [r.index for r in a.select(**selection)] == expected
        first = a.find(**selection)
        assert (first.index if first else None) == (expected[0] if expected else None)


def test_find_by_index_and_nothing_found(sample):
    with prx.open(sample) as a:
        assert a.find(index=3) == a[2]
        with pytest.raises(ValueError):
            a.find(type="XPK", index=2)  # an index selects alone, as --index does
        with pytest.raises(ValueError):
            a.find(type=b"A\0B")  # nothing may follow a type's zero byte
        assert a.find(type="MSK") is None and a.select(type="MSK") == []
        assert a.find(type="XP") is None  # a type is compared whole
        assert [r.index for r in a.select()] == list(range(1, len(SAMPLE) + 1))


def test_data_read_and_extracted_is_what_the_tool_cats(sample, tool, tmp_path):
    with prx.open(sample) as a:
        for r in a:
            cat = tool("cat", "-t", r.type, "-i", str(r.id), sample).stdout
            if a.find(type=r.type, id=r.id) == r:  # cat gives the first of a type and ID
                assert a.read(r) == cat
            out = tmp_path / "out" / f"{r.index}.bin"
            a.extract_file(r, out)  # its folder made when missing
            assert out.read_bytes() == a.read(r) == SAMPLE[r.index - 1][2]
        extracted = sorted(p.name for p in (tmp_path / "out").iterdir())
        assert extracted == sorted(f"{i}.bin" for i in range(1, len(SAMPLE) + 1))  # nothing else left


def test_threads_read_one_archive_at_once(sample):
    with prx.open(sample) as a:
        results = []

        def read_all():
            results.append([a.read(r) for _ in range(50) for r in a])

        threads = [threading.Thread(target=read_all) for _ in range(4)]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
    expected = [record[2] for _ in range(50) for record in SAMPLE]
    assert results == [expected] * 4


def test_verify_finds_what_the_tool_finds(sample, tool, tmp_path):
    with prx.open(sample) as a:
        assert a.verify() == [] and a.verify(strict=True) == []
    damaged = bytearray(sample.read_bytes())
    damaged[140] = 9  # the 32-bit count disagrees with the others
    damaged += b"tail"  # bytes after the last record
    damaged[144 + 24 * 2 + 8] += 4  # record 2 starts 4 bytes late: its header disagrees
    path = tmp_path / "Damaged.PRX"
    path.write_bytes(damaged)
    found = json.loads(tool("verify", "--json", "--strict", path, check=False).stdout)[0]
    with prx.open(path) as a:
        problems = a.verify()
        assert [p.text for p in problems] == found["problems"]
        assert [p.text for p in a.verify(strict=True)] == found["problems"] + found["notes"]
        assert [(p.kind, p.index) for p in problems] == [
            ("counts", None), ("type", 2), ("id", 2), ("size", 2), ("overlap", 3), ("trailing-bytes", None)]
        assert not a[1].agrees and a[0].agrees
        # Its data was read from the wrong place: never given as a success.
        with pytest.raises(prx.Error, match="does not agree with its table entry") as raised:
            a.read(a[1])
        assert raised.value.filename == str(path)
        with pytest.raises(prx.Error, match="does not agree"):
            a.extract_file(a[1], tmp_path / "two.bin")


def test_verify_of_a_file_cut_short_says_so(sample, tool, tmp_path):
    path = tmp_path / "Cut.PRX"
    path.write_bytes(sample.read_bytes()[:-10])
    found = json.loads(tool("verify", "--json", path, check=False).stdout)[0]
    with prx.open(path) as a:
        problems = a.verify()
    assert [p.text for p in problems] == found["problems"]
    assert problems[-1].kind == "past-the-end"
    assert problems[-1].text.startswith("The table places 10 bytes past the end of the file")


@pytest.mark.parametrize("name, contents, expected", [
    ("level.lvs", b"\xc3\x7e\x1c\x0b...", "LVS"),
    ("picture", b"\x01\x70\x7e\xa5", "XPK"),  # the contents tell, without an extension
    ("sound.aif", b"FORM", "AIF"),  # the extension tells when the contents do not
    ("renamed.lvl", b"\x01\x70\x7e\xa5", "XPK"),  # the contents win
    ("noextension", b"????", None),
    ("either", b"\xd4\x7e\x01\x01", None),  # RDT, SDT or XUI: not one for sure
])
def test_identify_tells_what_the_tool_tells(tmp_path, tool, name, contents, expected):
    path = tmp_path / name
    path.write_bytes(contents)
    assert prx.identify(path) == expected
    told = json.loads(tool("identify", "--json", path, check=False).stdout)[0]["type"]
    assert told == expected


@pytest.mark.parametrize("piece", [1, 7, 1 << 20, -1])
def test_a_record_opened_as_a_file_reads_what_read_gives(sample, piece):
    import io
    with prx.open(sample) as a:
        for r in a:
            with a.open(r) as f:
                assert isinstance(f, io.RawIOBase) and f.readable() and f.seekable()
                got = b"".join(iter(lambda: f.read(piece), b""))
                assert got == a.read(r) and f.tell() == r.length
                f.seek(-min(r.length, 3), io.SEEK_END)
                assert f.read() == a.read(r)[-3:] if r.length else f.read() == b""
                buffer = bytearray(5)
                assert (f.seek(1), f.readinto(buffer)) == (1, min(5, max(r.length - 1, 0)))
            assert f.closed


def test_a_record_streams_without_being_held_and_reads_whole_in_parts(tmp_path):
    import hashlib
    import tracemalloc
    path = tmp_path / "Big.PRX"
    piece = bytes(range(256)) * 4096  # 1 MiB
    prx.write(path, [("XMV", 5, piece * 64 + b"end")])  # past the part a large read is read in
    streamed = hashlib.sha256()
    with prx.open(path) as a, a.open(a[0]) as f:
        tracemalloc.start()
        for chunk in iter(lambda: f.read(1 << 20), b""):
            streamed.update(chunk)
        peak = tracemalloc.get_traced_memory()[1]
        tracemalloc.stop()
        assert f.tell() == (64 << 20) + 3 and peak < 4 << 20
        assert hashlib.sha256(a.read(a[0])).digest() == streamed.digest() == hashlib.sha256(piece * 64 + b"end").digest()


def test_a_stream_fails_as_read_does_and_closes_with_its_archive(sample, tmp_path):
    damaged = bytearray(sample.read_bytes())
    damaged[144 + 24 * 1 + 16] = 0x59  # entry 1 lists another ID than its header gives
    path = tmp_path / "Damaged.PRX"
    path.write_bytes(damaged)
    with prx.open(path) as a:
        with pytest.raises(prx.Error, match="does not agree with its table entry"):
            a.open(a[0])
        stream = a.open(a[1])
        assert not stream.closed
    assert stream.closed
    with pytest.raises(ValueError, match="the archive is closed"):
        stream.read(1)


def told(change):
    """A prx.Change as `prx diff --json` tells it."""
    named = change.before or change.after
    item = {"change": change.change}
    if named is not None:
        item.update({"type": named.type, "type_bytes": type_code(named.type_bytes), "id": named.id})
    if change.what:
        item["what"] = change.what
    if change.change in ("removed", "added"):
        item.update({"index": named.index, "bytes": named.length})
    elif change.change == "moved" or change.what in ("data", "flags"):
        field = {"moved": "index", "data": "length", "flags": "flags"}[change.what or change.change]
        item.update({"from": getattr(change.before, field), "to": getattr(change.after, field)})
    return item


# The second archive, as SAMPLE changed: (name, its records).
CHANGED = [
    ("same", SAMPLE),
    ("removed and added", SAMPLE[1:] + [("MSK", 9, b"new")]),
    ("data and flags", [SAMPLE[0], ("LVS", 18010, b"other"), *SAMPLE[2:5], ("LVL", 5, b"flagged", 131072)]),
    ("moved", [SAMPLE[1], SAMPLE[0], *SAMPLE[2:]]),
    ("one of two of a key", SAMPLE + [SAMPLE[2]]),
]


@pytest.mark.parametrize("name, records", CHANGED, ids=[case[0] for case in CHANGED])
def test_diff_tells_what_the_tool_tells_in_its_order(sample, tool, tmp_path, name, records):
    other = tmp_path / "Other.PRX"
    prx.write(other, records)
    theirs = json.loads(tool("diff", "--json", sample, other, check=False).stdout)
    changes = prx.diff(sample, other)
    assert [told(c) for c in changes] == theirs["differences"] and (changes == []) == theirs["same"]
    with prx.open(sample) as a, prx.open(other) as b:
        assert prx.diff(a, b) == changes


def test_diff_tells_a_change_of_layout_alone(sample, tool, tmp_path):
    other = tmp_path / "Other.PRX"
    other.write_bytes(sample.read_bytes() + b"tail")
    assert prx.diff(sample, other) == [prx.Change("changed", "layout", None, None)]
    assert json.loads(tool("diff", "--json", sample, other, check=False).stdout)["differences"] == [
        {"change": "changed", "what": "layout"}]


def test_a_records_file_name_is_the_one_extract_gives(sample, tool, tmp_path):
    tool("extract", "-C", tmp_path / "theirs", sample)
    with prx.open(sample) as a:
        for r in a:
            assert a.extract(r, tmp_path / "ours") == str(tmp_path / "ours" / r.file_name)
        assert [r.file_name for r in a.select(name="*-0258.*")] == ["001-0258.xpk", "004-0258.xpk"]
    assert sorted(os.listdir(tmp_path / "ours")) == sorted(os.listdir(tmp_path / "theirs"))


def test_a_type_has_one_text_in_the_module_and_the_tools_json(tmp_path, tool, listing):
    path, other = tmp_path / "High.PRX", tmp_path / "Other.PRX"
    prx.write(path, [(b"A\x9b[", 1, b"a"), (b"\xff\xfe", 2, b"b"), ("XPK", 3, b"c")])
    prx.write(other, [(b"\xff\xfe", 2, b"changed")])
    with prx.open(path) as a:
        types = [r.type for r in a]
        assert [t.encode("latin-1") for t in types] == [r.type_bytes.rstrip(b"\0") for r in a]  # lossless
    assert [entry["type"] for entry in listing(path)] == types == ["A\x9b[", "\xff\xfe", "XPK"]
    info = json.loads(tool("info", "--json", path).stdout)[0]["types"]
    assert sorted(row["type"] for row in info) == sorted(types)
    told = json.loads(tool("diff", "--json", path, other, check=False).stdout)["differences"]
    assert [c.get("type") for c in told] == [c.before.type if c.before else c.after.type for c in prx.diff(path, other)]
