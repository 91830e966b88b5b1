// Two archives compared: the same differences, in the same order, whatever way their records lie
// in their files: in the writer's order, in another, apart, sharing a place, larger than any read.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "prx/archive.h"
#include "tests/test_support.h"

namespace {

// A resource larger than the pieces a comparison reads, between small ones.
const std::vector<SampleResource> kResources = {
    {"XPK", 600, 40}, {"LVS", 5, 3 * 1024 * 1024 + 5}, {"XPK", 601, 20}, {"RDT", 1000, 8}};

constexpr size_t kTable = 144;
constexpr size_t kEntry = 24;

// Entries of the table, the leading one included: the count at 138 is of the resources.
size_t Entries(const Bytes& archive) { return static_cast<size_t>(archive[138] | archive[139] << 8) + 1; }
// Record offsets count from here, 28 bytes before the table's end: with 4 resources, 116 + 24 * 5
// = 236, while the table ends at 144 + 24 * 5 = 264.
size_t Base(const Bytes& archive) { return 116 + kEntry * Entries(archive); }
// Entry 0 is the leading one, so a resource's number is its index as it stands: resource 1 has its
// offset at 144 + 24 + 8 = 176.
size_t OffsetAt(size_t index) { return kTable + kEntry * index + 8; }
size_t RecordAt(const Bytes& archive, size_t index) { return Base(archive) + GetLE32(archive, OffsetAt(index)); }
// The entry's length counts the data alone; the record's 28-byte header is added to it.
size_t RecordSize(const Bytes& archive, size_t index) { return 28 + GetLE32(archive, kTable + kEntry * index + 20); }

// The writer's archive with its records laid out again: in `order` (indexes), each after `gap`
// bytes of 0xEE, the table pointing at them.
Bytes Relaid(const Bytes& written, const std::vector<size_t>& order, size_t gap) {
    // Everything before record 1 is kept, table included, so the number of entries and with it the
    // base stay as in `written`. An index left out of `order` would keep its old offset.
    Bytes relaid(written.begin(), written.begin() + static_cast<std::ptrdiff_t>(RecordAt(written, 1)));
    for (const size_t index : order) {
        relaid.insert(relaid.end(), gap, 0xEE);
        // Set after the gap and before the record goes in, while the size is still the place where
        // the record will start.
        PutLE32(relaid, OffsetAt(index), static_cast<uint32_t>(relaid.size() - Base(written)));
        const auto at = written.begin() + static_cast<std::ptrdiff_t>(RecordAt(written, index));
        relaid.insert(relaid.end(), at, at + static_cast<std::ptrdiff_t>(RecordSize(written, index)));
    }
    return relaid;
}

// Takes a copy, so the caller's bytes stay as they were; the XOR with a nonzero value changes the
// byte whatever it held.
Bytes Flipped(Bytes bytes, size_t at) {
    bytes.at(at) ^= 0x5A;
    return bytes;
}

// What Compare tells, a line for each difference, and the disagreements it heard.
struct Told {
    std::vector<std::string> differences;
    std::vector<std::string> heard;
};

Told Compared(const TempDir& dir, const Bytes& a, const Bytes& b) {
    // Each call writes over the same two names, so an expected error can name b.prx in any row.
    WriteBytes(dir / "a.prx", a);
    WriteBytes(dir / "b.prx", b);
    const prx::Result<prx::Archive> archiveA = prx::Archive::Open(dir / "a.prx");
    const prx::Result<prx::Archive> archiveB = prx::Archive::Open(dir / "b.prx");
    EXPECT_TRUE(archiveA && archiveB);
    Told told;
    const prx::Result<prx::ArchiveComparison> compared =
        prx::Compare(*archiveA, *archiveB, [&](const prx::Finding& finding) {
            told.heard.push_back(std::to_string(finding.index) + " " + finding.kind);
        });
    if (!compared) {
        // A failure becomes the only line, so that a row of the table can expect an error just as
        // it expects differences.
        told.differences.push_back(compared.error().Text());
        return told;
    }
    for (const prx::Difference& difference : compared->differences) {
        // An empty `what` leaves two spaces in the line, as in "removed  1 0", where 0 stands for
        // no place in the second archive.
        told.differences.push_back(difference.change + " " + difference.what + " " + std::to_string(difference.before) +
                                   " " + std::to_string(difference.after));
    }
    EXPECT_EQ(compared->a.size(), Entries(a) - 1);
    EXPECT_EQ(compared->b.size(), Entries(b) - 1);
    // The second archive's records are listed in table order, counted from 1, wherever they lie in
    // the file.
    for (size_t i = 0; i < compared->b.size(); ++i) {
        EXPECT_EQ(compared->b[i].index, static_cast<int32_t>(i + 1));
    }
    return told;
}

TEST(ArchiveComparison, TellsTheSameWhereverTheRecordsLie) {
    TempDir dir;
    const Bytes written = ArchiveBytes(kResources);
    // Without gaps, record 4 now starts where record 1 did; only the offsets and the order of the
    // records change.
    const Bytes reversed = Relaid(written, {4, 3, 2, 1}, 0);
    const Bytes apart = Relaid(written, {4, 3, 2, 1}, 5000);
    const size_t largeData = RecordAt(written, 2) + 28;
    // The data's last byte: the size includes the 28-byte header, and one more comes off to stay
    // inside. For record 2 that is 3145761 - 29 = 3145732 past its first data byte.
    const size_t largeEnd = largeData + RecordSize(written, 2) - 29;
    Bytes flagged = ArchiveBytes({{"XPK", 600, 40, 7}, kResources[1], kResources[2], kResources[3]});
    Bytes shared = written;  // entry 3 at record 1: its header says XPK 600 of 40 bytes
    // Entry 3 still lists ID 601 and 20 bytes, so the ID and the size disagree with the header it
    // now points at, but the type, XPK in both, does not.
    PutLE32(shared, OffsetAt(3), GetLE32(shared, OffsetAt(1)));
    Bytes typeChanged = written;  // record 2's header says LVT, its entry LVS
    // The type opens the record's header, so offset 2 is its third letter. The entry and the data
    // stay untouched, which is why the rows using this expect no data difference.
    typeChanged.at(RecordAt(written, 2) + 2) = 'T';
    Bytes outside = written;
    // Only the offset is moved, a gigabyte past the base; the length stays as it was.
    PutLE32(outside, OffsetAt(4), 1 << 30);
    const struct {
        const char* name;
        Bytes a, b;
        std::vector<std::string> differences;
        std::vector<std::string> heard;
    } cases[] = {
        {"the same bytes", written, written, {}, {}},
        {"the same records laid out otherwise", written, reversed, {"changed layout 0 0"}, {}},
        {"the same records apart", apart, apart, {}, {}},
        {"a byte between records", apart, Flipped(apart, RecordAt(apart, 2) - 1), {"changed layout 0 0"}, {}},
        {"a byte of the table", written, Flipped(written, kTable + kEntry + 4), {"changed layout 0 0"}, {}},
        {"the last byte of a large record", written, Flipped(written, largeEnd), {"changed data 2 2"}, {}},
        {"the first byte of a large record laid out otherwise", written,
         Relaid(Flipped(written, largeData), {2, 1, 3, 4}, 100), {"changed data 2 2"}, {}},
        {"a large record of another length", ArchiveBytes({kResources[0], {"LVS", 5, 3 * 1024 * 1024 + 6}}),
         ArchiveBytes({kResources[0], kResources[1]}), {"changed data 2 2"}, {}},
        {"a record removed before the others", written,
         ArchiveBytes({kResources[1], kResources[2], kResources[3]}), {"removed  1 0"}, {}},
        {"records moved and laid out apart", apart, ArchiveBytes({kResources[1], kResources[0], kResources[2], kResources[3]}),
         {"moved  1 2", "moved  2 1"}, {}},
        {"flags set: the entry's ID is another", written, flagged, {"changed flags 1 1"}, {}},
        {"two entries at one record", written, shared, {"changed data 3 3"}, {"3 id", "3 size"}},
        {"headers that disagree on both sides", typeChanged, Flipped(typeChanged, RecordAt(written, 4) + 1),
         {"changed layout 0 0"}, {"2 type", "2 type", "4 type"}},
        {"a record outside the file", written, outside,
         {dir / "b.prx" + ": cannot read resource 4: the table places it outside the file"}, {}},
    };
    for (const auto& c : cases) {
        const Told told = Compared(dir, c.a, c.b);
        EXPECT_EQ(told.differences, c.differences) << c.name;
        EXPECT_EQ(told.heard, c.heard) << c.name;
        // A removal or a move has a direction, so its line would not read the same with the
        // archives swapped; only rows that expect no difference are run both ways.
        if (c.differences.empty()) {
            EXPECT_EQ(Compared(dir, c.b, c.a).differences, c.differences) << c.name << ", the other way";
        }
    }
}

}  // namespace
