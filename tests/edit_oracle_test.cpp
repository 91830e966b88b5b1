// The streamed writer against read-edit-write, on archives whole and damaged: the same success,
// the same lines from the library, the same bytes.
#include <gtest/gtest.h>

#include <functional>

#include "tests/edit_oracle.h"
#include "tests/test_support.h"

namespace {

const std::vector<SampleResource> kArchive = {{"XPK", 600, 40}, {"LVS", 5, 12, 1}, {"XPK", 601, 20}, {"RDT", 1000, 8}};

// kArchive: N = 5, entries at 144, PRS header at 264, records at 312 (68 bytes), 380 (40), 420 (48), 468 (36).
struct Damage {
    const char* name;
    std::function<void(Bytes&)> apply;
};

const Damage kDamages[] = {
    {"as written", [](Bytes&) {}},
    {"gap", [](Bytes& b) {
         b.insert(b.begin() + 380, 10, 0xEE);
         for (int entry = 2; entry <= 4; ++entry) PutLE32(b, 144 + 24 * entry + 8, GetLE32(b, 144 + 24 * entry + 8) + 10);
     }},
    {"overlap", [](Bytes& b) { PutLE32(b, 144 + 24 * 2 + 8, 76); }},
    {"reordered", [](Bytes& b) {
         const uint32_t second = GetLE32(b, 144 + 24 * 2 + 8), third = GetLE32(b, 144 + 24 * 3 + 8);
         PutLE32(b, 144 + 24 * 2 + 8, third);
         PutLE32(b, 144 + 24 * 3 + 8, second);
     }},
    {"truncated", [](Bytes& b) { b.resize(b.size() - 5); }},
    {"cut inside the table", [](Bytes& b) { b.resize(200); }},
    {"record size disagrees", [](Bytes& b) { PutLE32(b, 380 + 24, 99); }},
    {"entry length disagrees", [](Bytes& b) { PutLE32(b, 144 + 24 * 3 + 20, 12); }},
    {"type and ID disagree", [](Bytes& b) { b[312] = 'Q'; PutLE32(b, 312 + 4, 7); }},
    {"trailing bytes", [](Bytes& b) { b.insert(b.end(), 3, 1); }},
    {"negative offset", [](Bytes& b) { PutLE32(b, 144 + 24 * 1 + 8, 0xFFFFFF00u); }},
    {"chain and reserved bytes", [](Bytes& b) { PutLE32(b, 144 + 24 * 1, 7); b[144 + 24 * 2 + 4] = 1; }},
};

TEST(EditOracle, StreamedEditsWriteWhatReadEditWriteWrites) {
    for (const Damage& damage : kDamages) {
        Bytes archive = ArchiveBytes(kArchive);
        damage.apply(archive);
        for (const OracleEdit edit : {OracleEdit::None, OracleEdit::RemoveFirst, OracleEdit::ReplaceFirst, OracleEdit::Add}) {
            EXPECT_EQ(CompareEditWays(archive, edit), "") << damage.name << ", edit " << static_cast<int>(edit);
        }
        EXPECT_EQ(CheckRebuildInvariant(archive), "") << damage.name;
    }
}

TEST(EditOracle, HoldsForTheLargestTableAndTheEmptyOne) {
    std::vector<SampleResource> many;
    for (int i = 0; i < 32766; ++i) {
        many.push_back({"XPK", i, i % 3});
    }
    for (const Bytes& archive : {ArchiveBytes(many), ArchiveBytes(std::vector<SampleResource>{})}) {
        for (const OracleEdit edit : {OracleEdit::RemoveFirst, OracleEdit::Add}) {
            EXPECT_EQ(CompareEditWays(archive, edit), "") << archive.size();
        }
        EXPECT_EQ(CheckRebuildInvariant(archive), "") << archive.size();
    }
}

}  // namespace
