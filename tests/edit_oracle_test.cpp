// The tool's edits and the library's streamed writer against read-edit-write by the rule, on
// archives whole and damaged: the same success, the same lines from the library, the same bytes.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <iterator>

#include "tests/edit_oracle.h"
#include "tests/test_support.h"

namespace {

// LVS has ID 5 and flags 1, so its table entry shows their sum, 6. The edits and damages below
// count on these lengths and IDs.
const std::vector<SampleResource> kArchive = {{"XPK", 600, 40}, {"LVS", 5, 12, 1}, {"XPK", 601, 20}, {"RDT", 1000, 8}};

OracleSelection ByIndex(int32_t index) {
    OracleSelection selection;
    selection.byIndex = true;
    selection.index = index;
    return selection;
}

// The ID stays as typed, so its reading is tested too: in kEdits, $10006 has the low 16 bits 6,
// and -64536 is 1000 - 65536, which picks RDT 1000.
OracleSelection ByTypeAndID(const char* type, const char* id) {
    OracleSelection selection;
    selection.haveType = selection.haveID = true;
    selection.type = type;
    selection.idText = id;
    return selection;
}

// Every command, at the first, a middle and the last place, by position and by type and ID (the
// ID typed with other high bits than the resource has).
const OracleEdit kEdits[] = {
    {OracleCommand::Add, ByTypeAndID("LVS", "77"), {0x0B, 0x1C, 0x7E, 0xC3, 1, 2, 3}},
    {OracleCommand::Add, ByTypeAndID("XPK", "0xFFFF0258"), {}},
    {OracleCommand::Replace, ByIndex(1), {9, 8, 7}},
    {OracleCommand::Replace, ByTypeAndID("LVS", "$10006"), {1}},
    {OracleCommand::Replace, ByTypeAndID("RDT", "-64536"), {}},
    {OracleCommand::Remove, ByIndex(2), {}},
    {OracleCommand::Remove, ByTypeAndID("XPK", "601"), {}},
    {OracleCommand::Remove, ByIndex(4), {}},
};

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
    // Kept as the table lists it (LVS $00000006, no flags) by every edit, replaced too.
    {"another record's type and ID", [](Bytes& b) { std::memcpy(&b[380], "ABC", 3); PutLE32(b, 380 + 4, 77); }},
    {"trailing bytes", [](Bytes& b) { b.insert(b.end(), 3, 1); }},
    {"negative offset", [](Bytes& b) { PutLE32(b, 144 + 24 * 1 + 8, 0xFFFFFF00u); }},
    {"chain and reserved bytes", [](Bytes& b) { PutLE32(b, 144 + 24 * 1, 7); b[144 + 24 * 2 + 4] = 1; }},
};

TEST(EditOracle, EditsWriteWhatReadEditWriteWrites) {
    const TempDir folder;
    for (const Damage& damage : kDamages) {
        Bytes archive = ArchiveBytes(kArchive);
        damage.apply(archive);
        for (const OracleEdit& edit : kEdits) {
            EXPECT_EQ(CompareEditWays(archive, true, edit, folder / "edit"), "")
                << damage.name << ", edit " << static_cast<int>(edit.command) << " of " << edit.selection.index
                << edit.selection.idText;
        }
        EXPECT_EQ(CheckRebuildInvariant(archive), "") << damage.name;
        // Several edits in one, as a script makes them, give what they give one after another:
        // each damaged record the first does not choose is kept as listed for the next.
        for (size_t first = 0; first < std::size(kEdits); ++first) {
            const std::vector<OracleEdit> steps = {kEdits[first], kEdits[(first + 3) % std::size(kEdits)],
                                                   kEdits[(first + 5) % std::size(kEdits)]};
            EXPECT_EQ(CompareStepByStep(archive, true, steps, folder / "edit"), "")
                << damage.name << ", edits from " << first;
        }
    }
    EXPECT_EQ(CheckCanonicalArchive(ArchiveBytes(kArchive)), "");
    EXPECT_EQ(CompareEditWays({}, false, kEdits[0], folder / "edit"), "") << "add makes the archive";
}

TEST(EditOracle, HoldsForTheLargestTableAndTheEmptyOne) {
    std::vector<SampleResource> many;
    for (int i = 0; i < 32766; ++i) {
        many.push_back({"XPK", i, i % 3});
    }
    const TempDir folder;
    for (const Bytes& archive : {ArchiveBytes(many), ArchiveBytes(std::vector<SampleResource>{})}) {
        // Picked by place in kEdits, so reordering that table changes this test: 5 removes the
        // second resource, 0 adds one. The empty archive has no second resource; the ways need
        // only agree on the outcome.
        for (const OracleEdit& edit : {kEdits[5], kEdits[0]}) {
            EXPECT_EQ(CompareEditWays(archive, true, edit, folder / "edit"), "") << archive.size();
        }
        EXPECT_EQ(CheckRebuildInvariant(archive), "") << archive.size();
    }
}

}  // namespace
