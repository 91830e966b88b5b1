"""prx.find and prx.diff_folders: the same as prx find and prx diff of two folders tell, as values."""
import json
import os
import warnings

import pytest

import prx


def _game(root, cases=("Resource", "Override")):
    """A game folder with an archive of its own and one in each of its two folders."""
    resource, override = (root / name for name in cases)
    resource.mkdir(parents=True)
    override.mkdir()
    prx.write(root / "Top.PRX", [("LVS", 5, b"Quillmere")])
    prx.write(resource / "Levels.PRX", [("LVS", 5, b"level five"), ("XPK", 600, b"XPK Quill"), ("LVS", 70000, b"Quill")])
    prx.write(override / "Mall.prx", [("XPK", 600, b"XPK")])
    (resource / "notes.txt").write_bytes(b"Quill")
    return root


def _as_tool(found):
    """A prx.Found as prx find --json gives it."""
    item = {"archive": found.archive, "index": found.index, "type": found.type,
            "type_bytes": found.type_bytes.rstrip(b"\0").decode("latin-1"), "id": found.id,
            "length": found.length, "file_name": found.file_name}
    if found.offset is not None:
        item["offset"] = found.offset
    return item


@pytest.mark.parametrize("selection, options", [
    ({"type": "XPK"}, ["-t", "XPK"]),
    ({"type": "LVS", "id": 5}, ["-t", "LVS", "-i", "5"]),
    ({"name": "*-1170.lvs"}, ["--name", "*-1170.lvs"]),
    ({"index": 3}, ["--index", "3"]),
    ({}, []),
    ({"data": b"Quill"}, ["--data", "Quill"]),
    ({"data": "Quill"}, ["--data", "Quill"]),
    ({"type": "XPK", "data": bytearray(b"XPK")}, ["-t", "XPK", "--bytes", "58504b"]),
    ({"data": b"ll"}, ["--bytes", "6c6c"]),
    ({"type": "MSK"}, ["-t", "MSK"]),
])
def test_find_yields_what_the_tool_lists(tmp_path, monkeypatch, tool, selection, options):
    game = _game(tmp_path / "game", cases=("RESOURCE", "override"))
    monkeypatch.chdir(tmp_path)
    found = list(prx.find("game", **selection))
    listed = json.loads(tool("find", "--json", *options, "game", check=False).stdout)
    assert [_as_tool(f) for f in found] == listed
    assert all(isinstance(f, prx.Found) for f in found)
    assert game.exists()


def test_find_takes_several_paths_and_finds_across_pieces(tmp_path):
    data = bytearray(b"." * (9 << 20))
    data[(4 << 20) - 1:(4 << 20) + 4] = b"Quill"
    data[(8 << 20) - 3:(8 << 20) + 2] = b"Quill"
    prx.write(tmp_path / "Big.PRX", [("XMV", 7, bytes(data))])
    prx.write(tmp_path / "Small.PRX", [("LVS", 1, b"QuillQuill")])
    found = list(prx.find([tmp_path / "Big.PRX", str(tmp_path / "Small.PRX")], data=b"Quill"))
    assert [(os.path.basename(f.archive), f.offset) for f in found] == [
        ("Big.PRX", (4 << 20) - 1), ("Big.PRX", (8 << 20) - 3), ("Small.PRX", 0), ("Small.PRX", 5)]


def test_find_warns_of_a_damaged_archive_and_searches_the_others(tmp_path, monkeypatch, tool):
    game = _game(tmp_path / "game")
    (game / "Resource" / "Broken.PRX").write_bytes(b"PRX")
    monkeypatch.chdir(tmp_path)
    with warnings.catch_warnings(record=True) as heard:
        warnings.simplefilter("always")
        found = list(prx.find("game", type="XPK"))
    assert [f.file_name for f in found] == ["001-0258.xpk", "002-0258.xpk"]  # Override before Resource
    told = tool("find", "game", "-t", "XPK", check=False)
    assert told.returncode == 2
    assert [str(w.message) for w in heard] == [told.stderr.decode().removeprefix("prx: ").rstrip("\n")]


@pytest.mark.parametrize("arguments, error", [
    ({"id": 5}, ValueError),
    ({"index": 0}, ValueError),
    ({"data": b""}, ValueError),
    ({"data": 5}, TypeError),
    ({"type": "TOOLONG"}, ValueError),
])
def test_find_refuses_wrong_arguments_at_once(tmp_path, arguments, error):
    with pytest.raises(error):
        prx.find(tmp_path, **arguments)


def test_diff_folders_pairs_archives_by_the_names_the_game_knows(tmp_path, tool):
    a, b = tmp_path / "a", tmp_path / "b"
    (a / "Resource").mkdir(parents=True)
    (b / "resource").mkdir(parents=True)
    prx.write(a / "Resource" / "Levels.PRX", [("LVS", 5, b"level"), ("XPK", 600, b"old")])
    prx.write(a / "Resource" / "Same.PRX", [("RDT", 1, b"same")])
    prx.write(a / "Gone.PRX", [])
    prx.write(b / "resource" / "LEVELS.prx", [("LVS", 5, b"level"), ("XPK", 600, b"newer")])
    prx.write(b / "resource" / "Same.PRX", [("RDT", 1, b"same")])
    compared = prx.diff_folders(a, b)
    told = json.loads(tool("diff", "--json", a, b, check=False).stdout)
    assert [(d.name, d.a and os.path.relpath(d.a, a), d.b and os.path.relpath(d.b, b)) for d in compared] == [
        (x["a"] or x["b"], x["a"], x["b"]) for x in told["archives"]]
    levels = compared[1]
    assert levels.name == os.path.join("Resource", "Levels.PRX")
    assert [(c.change, c.what, c.before.id) for c in levels.changes] == [("changed", "data", 600)]
    assert compared[0].changes is None and compared[2].changes == []


def test_diff_folders_warns_of_a_pair_it_cannot_compare(tmp_path):
    a, b = tmp_path / "a", tmp_path / "b"
    a.mkdir()
    b.mkdir()
    prx.write(a / "One.PRX", [("LVS", 1, b"x")])
    prx.write(a / "Two.PRX", [("LVS", 1, b"x")])
    (b / "One.PRX").write_bytes(b"PRX")
    prx.write(b / "two.prx", [("LVS", 1, b"y")])
    with warnings.catch_warnings(record=True) as heard:
        warnings.simplefilter("always")
        compared = prx.diff_folders(a, b)
    assert [d.name for d in compared] == ["Two.PRX"]
    assert [str(w.message) for w in heard] == [f"{b / 'One.PRX'}: not a PRX archive: the file ends before its count of resources"]
    with pytest.raises(prx.Error):
        prx.diff_folders(a, a / "One.PRX")
