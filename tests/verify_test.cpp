// The consistency checks, one case per inconsistency they know.
#include <gtest/gtest.h>

#include <functional>

#include "prx/blocks/prx.h"
#include "tests/test_support.h"

namespace {

struct Verified {
    bool clean;
    std::string err;
};

// Runs the checks on an anonymous file and returns both their answer and what they printed. Only
// the call itself is captured, and the capture is ended before the next case starts one.
Verified Verify(const Bytes& archive) {
    FILE* file = FileWithBytes(archive);
    testing::internal::CaptureStderr();
    const bool clean = PRXVerifyArchive(file);
    const std::string err = testing::internal::GetCapturedStderr();
    std::fclose(file);
    return {clean, err};
}

// The last number is the length of the data. Neighbours differ in type, ID and length, so a table
// entry pointing at the wrong record shows in all three.
const std::vector<SampleResource> kArchive = {{"XPK", 600, 40}, {"LVS", 5, 12}, {"XPK", 601, 20}, {"RDT", 1000, 8}};

// Covers the archive of no resources too. Its vector type is spelled out because ArchiveBytes also
// takes a resource list, and bare braces would not choose between them.
TEST(VerifyArchive, AnArchiveOurWriterMadeIsClean) {
    const Verified verified = Verify(ArchiveBytes(kArchive));
    EXPECT_TRUE(verified.clean);
    EXPECT_EQ(verified.err, "");
    EXPECT_TRUE(Verify(ArchiveBytes(std::vector<SampleResource>{})).clean);
}

// The positions follow from the layout: N counts the resources and the leading entry, and entries
// of 24 bytes start at 144, so 144 + 24 * 5 = 264. The PRS header takes 48 bytes, which puts the
// first record at 312. A record is 28 bytes of header and its data: 28 + 40 = 68.
TEST(VerifyArchive, ReportsEachInconsistencyOnALineOfItsOwn) {
    // kArchive: N = 5, PRS header at 264, records at 312 (68 bytes), 380 (40), 420 (48), 468 (36).
    const Bytes good = ArchiveBytes(kArchive);
    // A record of no data first: N = 3, PRS header at 216, records at 264 (28 bytes), 292 (36).
    const Bytes emptyFirst = ArchiveBytes(std::vector<SampleResource>{{"LVS", 5, 0}, {"RDT", 1000, 8}});
    // In an entry, the word at 8 places the record and the word at 20 is its data length. A
    // placement of 76 means byte 312, so 20 means 256, inside the headers. A length of 5000 for
    // resource 4 ends it at 468 + 28 + 5000 = 5496, which is 4992 past the file's 504. With a
    // length of -1 that record is left out, so the last one ends at 468 and 36 bytes follow.
    const struct {
        const char* name;
        std::function<void(Bytes&)> damage;
        std::string err;
        const Bytes* archive = nullptr;  // else kArchive
    } cases[] = {
        {"counts", [](Bytes& b) { PutLE32(b, 140, 3); },
         "Resource counts disagree: 4 at byte 138, 3 at byte 140, 4 in the PRS header.\n"},
        {"PRS count", [](Bytes& b) { PutLE32(b, 264 + 44, 9); },
         "Resource counts disagree: 4 at byte 138, 4 at byte 140, 9 in the PRS header.\n"},
        {"PRS text", [](Bytes& b) { b[264] = 'p'; }, "The PRS header does not begin with its fixed text.\n"},
        {"leading entry", [](Bytes& b) { PutLE32(b, 144, 2); },
         "Entry 0 is not the leading entry (next 1, offset -1, all else zero).\n"},
        {"outside", [](Bytes& b) { PutLE32(b, 144 + 24 * 4 + 20, 5000); },
         "Resource 4 lies outside the file's records (bytes 468 to 5496; the records run from 312 to 504).\n"
         "The table places 4992 bytes past the end of the file (resource 4 ends at byte 5496; the file at 504).\n"},
        // Cut short: the last record's bytes are missing, not bytes following the records.
        {"cut short", [](Bytes& b) { b.resize(b.size() - 10); },
         "Resource 4 lies outside the file's records (bytes 468 to 504; the records run from 312 to 494).\n"
         "The table places 10 bytes past the end of the file (resource 4 ends at byte 504; the file at 494).\n"},
        // A length no record can have: its reason, as reading it gives, and no range it lies in.
        {"negative length", [](Bytes& b) { PutLE32(b, 144 + 24 * 4 + 20, 0xFFFFFFFFu); },
         "Resource 4 cannot be read: the table gives it a length of -1, which no record can have.\n"
         "36 bytes follow the last record.\n"},
        {"inside the headers", [](Bytes& b) { PutLE32(b, 144 + 24 * 1 + 8, 20); },
         "Resource 1 lies outside the file's records (bytes 256 to 324; the records run from 312 to 504).\n"},
        {"overlap beyond the neighbour",
         [](Bytes& b) {
             // The record now runs from 312 to 312 + 28 + 120 = 460, across resource 2 (380 to
             // 420) and into resource 3, which starts at 420.
             PutLE32(b, 144 + 24 * 1 + 20, 120);  // resource 1 now reaches into resource 3
             // The record's own size is changed to match, 120 + 28 = 148; otherwise a size
             // mismatch would be reported as well.
             PutLE32(b, 312 + 24, 148);
         },
         "Resource 2 overlaps resource 1.\nResource 3 overlaps resource 1.\n"},
        {"overlap", [](Bytes& b) { PutLE32(b, 144 + 24 * 2 + 8, 76); },
         "Resource 2 type (XPK) does not match expected type LVS\n"
         "Resource 2 ID (600) does not match expected ID 5\n"
         "Resource 2 size (68) does not match expected size 40\n"
         "Resource 2 overlaps resource 1.\n"},
        {"trailing", [](Bytes& b) { b.push_back(0); }, "1 bytes follow the last record.\n"},
        {"record", [](Bytes& b) { PutLE32(b, 312 + 4, 1); }, "Resource 1 ID (1) does not match expected ID 600\n"},
        {"record flags", [](Bytes& b) { PutLE32(b, 312 + 20, 1); }, "Resource 1 ID (601) does not match expected ID 600\n"},
        {"no entries at all", [](Bytes& b) { b.resize(140); PutLE16(b, 138, 0xFFFF); },
         "The archive ends before its PRS header.\n"
         "Entry 0 is not the leading entry (next 1, offset -1, all else zero).\n"},
        {"a record of no data", [](Bytes& b) { b[264] = 'X'; }, "Resource 1 type (XVS) does not match expected type LVS\n",
         &emptyFirst},
    };
    for (const auto& c : cases) {
        // Each case damages a fresh copy, so no damage carries over to the next.
        Bytes bad = c.archive != nullptr ? *c.archive : good;
        c.damage(bad);
        const Verified verified = Verify(bad);
        EXPECT_FALSE(verified.clean) << c.name;
        // The whole output is compared, so a missing line, an extra one or a different order fails
        // the case.
        EXPECT_EQ(verified.err, c.err) << c.name;
    }
}

TEST(VerifyArchive, AnUnreadableTableIsTheReadsOwnFailure) {
    // A hundred bytes end before the count at byte 138, so reading the table fails and no check
    // adds a line of its own.
    const Verified verified = Verify(Bytes(100, 0));
    EXPECT_FALSE(verified.clean);
    EXPECT_EQ(verified.err, "Error reading number of resources in the file.\n");
}

}  // namespace
