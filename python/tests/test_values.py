"""Records are values, as a description of a member of an archive is: read whole when made, usable
once the archive is closed, equal and hashed by what they say, copied and pickled."""
import copy
import pickle
import struct

import pytest

import prx
from conftest import SAMPLE

# Each way of keeping a record past its archive.
KEEPING = [("itself", lambda r: r), ("copy", copy.copy), ("deepcopy", copy.deepcopy),
           ("pickle", lambda r: pickle.loads(pickle.dumps(r)))]


@pytest.mark.parametrize("name, keep", KEEPING, ids=[case[0] for case in KEEPING])
def test_a_record_outlives_its_archive_whole(sample, name, keep):
    with prx.open(sample) as a:
        fields = [(r.index, r.type, r.type_bytes, r.id, r.offset, r.length, r.record_type, r.record_id, r.flags,
                   r.reserved, r.agrees, r.file_name) for r in a]
        kept = [keep(r) for r in a]
        same = [keep(r) for r in a]
    assert [(r.index, r.type, r.type_bytes, r.id, r.offset, r.length, r.record_type, r.record_id, r.flags,
             r.reserved, r.agrees, r.file_name) for r in kept] == fields
    assert kept == same and kept[0] != kept[1] and len({hash(r) for r in kept + same}) == len(SAMPLE)
    assert repr(kept[1]) == "prx.Record(index=2, type='LVS', id=18010, length=10)"
    with prx.open(sample) as b:  # another open of the same file: the same entries
        assert [b.read(r) for r in kept] == [record[2] for record in SAMPLE]


def test_slices_give_lists_as_a_lists_slices_do(sample):
    with prx.open(sample) as a:
        records = list(a)
        for cut in (slice(1, 3), slice(None, None, -1), slice(-2, None), slice(4, 1), slice(None, 100, 2)):
            assert a[cut] == records[cut]


def test_a_header_that_cannot_be_read_is_kept_as_its_failure(sample, tmp_path):
    data = bytearray(sample.read_bytes())
    data[144 + 24 * 2 + 20:144 + 24 * 2 + 24] = struct.pack("<i", 1 << 30)  # record 2 claims a gigabyte
    path = tmp_path / "Damaged.PRX"
    path.write_bytes(data)
    with prx.open(path) as a:
        broken = a[1]
    for kept in (broken, pickle.loads(pickle.dumps(broken))):
        assert kept.length == 1 << 30 and kept == broken and hash(kept) == hash(broken)
        for _ in range(2):
            with pytest.raises(prx.Error, match="cannot read resource 2"):
                kept.flags
