// The built prx tool on archives that are damaged, or laid out otherwise than the writer lays
// them out: a read from the wrong place is never a success, and unpack says exactly when pack
// will not give back the same bytes.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <random>

#include "prx/blocks/prx.h"
#include "tests/run_program.h"
#include "tests/test_support.h"

namespace {

class PrxToolOnDamage : public testing::Test {
public:
    RunResult Prx(const std::vector<std::string>& arguments, bool binaryOutput = false) {
        RunOptions options;
        options.folder = dir_.path();
        options.binaryOutput = binaryOutput;
        return RunProgram(ProgramUnderTest("PRX_TOOL", PRX_TOOL_BUILT), arguments, options);
    }
    TempDir dir_;
};

// XPK 600 (40 bytes), LVS 5 (12), XPK 601 (20), RDT 1000 (8): N = 5, the entries at 144 + 24 k,
// the PRS header at 264, the records at 312, 380, 420 and 468.
const std::vector<SampleResource> kArchive = {{"XPK", 600, 40}, {"LVS", 5, 12}, {"XPK", 601, 20}, {"RDT", 1000, 8}};
constexpr size_t kEntry2 = 144 + 24 * 2;
constexpr size_t kRecord2 = 380;

// The library's warnings for entry `index` of this archive, as reading gives them.
std::string ReadWarnings(const Bytes& archive, int32_t index) {
    FILE* file = FileWithBytes(archive);
    PRXTOC toc;
    EXPECT_TRUE(PRXReadTableOfContents(file, &toc));
    PRXResource* resource = nullptr;
    testing::internal::CaptureStderr();
    EXPECT_TRUE(PRXReadResource(file, &toc, index, resource));
    const std::string warnings = testing::internal::GetCapturedStderr();
    PRXReleaseResource(resource);
    PRXReleaseTOC(&toc);
    std::fclose(file);
    return warnings;
}

// The table's type and ID of every resource, as list --json shows them.
std::string ListedIdentities(PrxToolOnDamage& test, const std::string& archive) {
    const RunResult run = test.Prx({"list", "--json", archive});
    std::string identities;
    for (size_t at = run.out.find("\"type\""); at != std::string::npos; at = run.out.find("\"type\"", at + 1)) {
        const size_t end = run.out.find("\"length\"", at);
        identities += run.out.substr(at, end - at);
    }
    return identities;
}

// cat, extract and unpack still write what they read, but end with status 1 and a line naming
// the archive and the resource; unpack's manifest keeps what the table says, so that pack never
// turns the level into a resource of another type or ID.
TEST_F(PrxToolOnDamage, ARecordThatDisagreesWithItsEntryIsAFailure) {
    const Bytes good = ArchiveBytes(kArchive);
    Bytes misplaced = good;
    PutLE32(misplaced, kEntry2 + 8, 76 + 10);  // into resource 1's data
    Bytes resized = good;
    PutLE32(resized, kRecord2 + 24, 99);  // the record's own size; its type and ID agree
    const std::string failure = "prx: a.prx: resource 2 does not agree with its table entry\n";
    const std::string note =
        "prx: a.prx: note: pack will not give back the same bytes: the archive is not consistent (prx verify tells "
        "where)\n";
    const struct {
        const char* name;
        Bytes archive;
    } archives[] = {{"misplaced", misplaced}, {"resized", resized}};
    // Into a new folder, extract and unpack are whole or nothing: the folder's own line follows,
    // and no folder is left.
    const std::string noFolder = std::string(": a record disagrees with its entry, so the folder was not made\n");
    const std::string notExtracted = "prx: out: cannot extract into it" + noFolder;
    const std::string notUnpacked = "prx: un: cannot unpack into it" + noFolder;
    const struct {
        std::vector<std::string> arguments;
        std::string after;  // the lines after the failure's
    } commands[] = {
        {{"cat", "a.prx", "-t", "LVS", "-i", "5"}, ""},
        {{"cat", "a.prx", "--index", "2"}, ""},
        {{"extract", "-C", "out", "a.prx"}, notExtracted},
        {{"extract", "-C", "out", "-t", "LVS", "a.prx"}, notExtracted},
        {{"unpack", "a.prx", "un"}, notUnpacked},
        {{"unpack", "-f", "a.prx", "full"}, note},
    };
    for (const auto& damaged : archives) {
        WriteBytes(dir_ / "a.prx", damaged.archive);
        const std::string warnings = ReadWarnings(damaged.archive, 2);
        ASSERT_NE(warnings, "") << damaged.name;
        for (const auto& command : commands) {
            std::string what = damaged.name;
            for (const std::string& word : command.arguments) {
                what += " " + word;
            }
            std::filesystem::remove_all(dir_ / "out");
            std::filesystem::remove_all(dir_ / "un");
            std::filesystem::create_directories(dir_ / "full");
            WriteBytes(dir_ / "full/mine.txt", {'m'});
            const RunResult run = Prx(command.arguments, true);
            EXPECT_EQ(run.status, 1) << what;
            EXPECT_EQ(run.err, warnings + failure + command.after) << what;
            EXPECT_FALSE(FileExists(dir_ / "out")) << what;
            EXPECT_FALSE(FileExists(dir_ / "un")) << what;
            // What was read is still written: 12 bytes, as the entry says.
            if (command.arguments[0] == "cat") {
                EXPECT_EQ(run.out.size(), 12u) << what;
            }
        }
        // Into a folder that holds files, extract goes on after the resource, as tar does.
        std::filesystem::remove_all(dir_ / "out");
        std::filesystem::create_directories(dir_ / "out");
        WriteBytes(dir_ / "out/mine.txt", {'m'});
        ASSERT_EQ(Prx({"extract", "-C", "out", "a.prx"}).status, 1);
        EXPECT_EQ(FolderEntries(dir_ / "out"), (std::vector<std::string>{"001-0258.xpk", "002-0005.lvs", "003-0259.xpk",
                                                                         "004-03e8.rdt", "mine.txt"}))
            << damaged.name;
        EXPECT_EQ(ReadBytes(dir_ / "out/002-0005.lvs").size(), 12u) << damaged.name;

        // Packed again, the level is still LVS 5: the archive holds what its table said.
        std::filesystem::remove_all(dir_ / "un");
        std::filesystem::create_directories(dir_ / "un");
        WriteBytes(dir_ / "un/mine.txt", {'m'});
        ASSERT_EQ(Prx({"unpack", "-f", "a.prx", "un"}).status, 1);
        const Bytes manifest = ReadBytes(dir_ / "un/prx-manifest.txt");
        EXPECT_NE(std::string(manifest.begin(), manifest.end()).find("\n002-0005.lvs LVS 5 0 000000000000000000000000\n"),
                  std::string::npos)
            << damaged.name;
        // The file that kept the folder from being new is not the archive's: pack would refuse it.
        std::filesystem::remove(dir_ / "un/mine.txt");
        const RunResult pack = Prx({"pack", "un", "b.prx"});
        EXPECT_EQ(pack.status, 0) << damaged.name << ": " << pack.err;
        EXPECT_EQ(Prx({"verify", "b.prx"}).out, "b.prx: ok\n") << damaged.name;
        EXPECT_EQ(ListedIdentities(*this, "b.prx"), ListedIdentities(*this, "a.prx")) << damaged.name;
    }
    // The records that agree are read as ever.
    WriteBytes(dir_ / "a.prx", misplaced);
    const RunResult run = Prx({"cat", "a.prx", "--index", "3"}, true);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out.size(), 20u);
    EXPECT_EQ(run.err, "");
}

// Unpacks, packs back and compares: the note must be there exactly when the bytes differ.
// `packed` is false when unpack wrote no manifest, so that there was nothing to pack.
struct PackBack {
    bool packed = false;
    bool differs = false;
    bool noted = false;
};

PackBack UnpackAndPackBack(PrxToolOnDamage& test, const TempDir& dir, const Bytes& archive, const std::string& what) {
    PackBack result;
    WriteBytes(dir / "a.prx", archive);
    std::filesystem::remove_all(dir / "un");
    std::filesystem::remove(dir / "b.prx");
    const RunResult unpack = test.Prx({"unpack", "a.prx", "un"});
    result.noted = unpack.err.find("pack will not give back the same bytes") != std::string::npos;
    if (!FileExists(dir / "un/prx-manifest.txt")) {
        EXPECT_EQ(unpack.status, 1) << what;
        EXPECT_FALSE(result.noted) << what << ": " << unpack.err;
        return result;
    }
    const RunResult pack = test.Prx({"pack", "un", "b.prx"});
    EXPECT_EQ(pack.status, 0) << what << ": " << pack.err;
    result.packed = pack.status == 0;
    result.differs = ReadBytes(dir / "b.prx") != archive;
    EXPECT_EQ(result.noted, result.differs) << what << ": " << unpack.err;
    return result;
}

TEST_F(PrxToolOnDamage, UnpackNotesExactlyWhenPackGivesOtherBytes) {
    const Bytes good = ArchiveBytes(kArchive);
    PRXResourceList odd = SampleList({{"XPK", 600, 40, 65536}, {"LVS", -7, 0, -1}, {"AB", 3, 9}});
    std::memset(odd.front()->reserved, 0xA5, 12);
    std::memcpy(odd.back()->type, "Z\0Y%", 4);  // bytes after the zero stay in the record
    const Bytes oddButWritten = ArchiveBytes(odd);
    PRXReleaseResourceList(odd);
    const auto swapEntries = [](Bytes& b, size_t a, size_t c) {  // all but their `next`
        for (size_t i = 4; i < 24; ++i) {
            std::swap(b[144 + 24 * a + i], b[144 + 24 * c + i]);
        }
    };
    const struct {
        const char* name;
        Bytes archive;
        std::function<void(Bytes&)> change;
        bool differs;
    } cases[] = {
        {"as written", good, [](Bytes&) {}, false},
        {"flags, reserved bytes, a type with bytes after its zero", oddButWritten, [](Bytes&) {}, false},
        {"no resources", ArchiveBytes(std::vector<SampleResource>{}), [](Bytes&) {}, false},
        {"trailing bytes", good, [](Bytes& b) { b.insert(b.end(), {1, 2, 3}); }, true},
        {"count at byte 140", good, [](Bytes& b) { PutLE32(b, 140, 3); }, true},
        {"count in the PRS header", good, [](Bytes& b) { PutLE32(b, 264 + 44, 9); }, true},
        {"another PRS text", good, [](Bytes& b) { b[264 + 3] = 'x'; }, true},
        {"another PRS constant", good, [](Bytes& b) { b[264 + 31] = 0; }, true},
        {"no room for the PRS header", ArchiveBytes(std::vector<SampleResource>{}), [](Bytes& b) { b.resize(200); },
         true},
        {"another leading entry", good, [](Bytes& b) { PutLE32(b, 144 + 8, 0); }, true},
        {"a count of 0xFFFF", good, [](Bytes& b) { PutLE16(b, 138, 0xFFFF); }, true},
        {"two entries for one record", good,
         [](Bytes& b) { std::memcpy(&b[144 + 24 * 3 + 4], &b[144 + 24 * 2 + 4], 20); }, true},
        {"records in another order", good, [&](Bytes& b) { swapEntries(b, 1, 3); }, true},
        {"entry 2 into resource 1", good, [](Bytes& b) { PutLE32(b, kEntry2 + 8, 76 + 10); }, true},
        {"a record's type", good, [](Bytes& b) { b[kRecord2] = 'Q'; }, true},
        {"a record's flags", good, [](Bytes& b) { b[kRecord2 + 20] = 1; }, true},
        {"a record's stored size", good, [](Bytes& b) { PutLE32(b, kRecord2 + 24, 99); }, true},
        {"a header byte", good, [](Bytes& b) { b[5] = 1; }, true},
        {"an entry's reserved bytes", good, [](Bytes& b) { b[kEntry2 + 4] = 9; }, true},
        {"an entry's type tail", good, [](Bytes& b) { b[kEntry2 + 15] = 'Z'; }, true},
        {"the chain", good, [](Bytes& b) { PutLE32(b, kEntry2, 9); }, true},
    };
    for (const auto& c : cases) {
        Bytes archive = c.archive;
        c.change(archive);
        const PackBack result = UnpackAndPackBack(*this, dir_, archive, c.name);
        if (result.packed) {
            EXPECT_EQ(result.differs, c.differs) << c.name;
        }
    }

    // Random damage: a few bytes or fields changed, bytes added. Natively many archives; under a
    // launcher, where each run costs far more, a few.
    const int trials = std::getenv("PRX_TEST_LAUNCHER") == nullptr ? 150 : 12;
    std::mt19937 random(20240611);
    const auto below = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(random); };
    int packed = 0;
    int differing = 0;
    for (int trial = 0; trial < trials; ++trial) {
        Bytes archive = good;
        for (size_t change = 0, changes = 1 + below(3); change < changes; ++change) {
            switch (below(4)) {
                case 0:  // any byte
                    archive[below(archive.size())] = static_cast<uint8_t>(below(256));
                    break;
                case 1: {  // a number of an entry, moved a little
                    const size_t at = 144 + 24 * (1 + below(4)) + 4 * below(6);
                    PutLE32(archive, at, GetLE32(archive, at) + static_cast<uint32_t>(below(5)) - 2);
                    break;
                }
                case 2: {  // one entry's fields over another's
                    const size_t from = 144 + 24 * (1 + below(4)) + 4;
                    const size_t to = 144 + 24 * (1 + below(4)) + 4;
                    std::memmove(&archive[to], &archive[from], 20);
                    break;
                }
                default:  // bytes after the end
                    archive.insert(archive.end(), 1 + below(4), static_cast<uint8_t>(below(256)));
            }
        }
        const PackBack result = UnpackAndPackBack(*this, dir_, archive, "trial " + std::to_string(trial));
        packed += result.packed ? 1 : 0;
        differing += result.differs ? 1 : 0;
    }
    // The trials reached both answers.
    EXPECT_GT(packed - differing, 0);
    EXPECT_GT(differing, 0);
}

// LVS 1 (4 bytes) and XPK 600 (6) whose second record's own header says ABC 77, flags 5 and
// reserved bytes of 0xA5: N = 3, the entries at 144 + 24 k, the records at 264 and 296. The
// game looks the level up as the table lists it, so every edit keeps it so: the resource it
// leaves is written as unpack and pack write it (the listed type and ID, no flags, zero reserved
// bytes), and a replaced one the same, since its header's flags are not the resource's.
TEST_F(PrxToolOnDamage, EditsKeepADamagedRecordAsTheTableListsIt) {
    Bytes damaged = ArchiveBytes(std::vector<SampleResource>{{"LVS", 1, 4}, {"XPK", 600, 6}});
    std::memcpy(&damaged[296], "ABC", 4);
    PutLE32(damaged, 296 + 4, 77);
    std::memset(&damaged[296 + 8], 0xA5, 12);
    PutLE32(damaged, 296 + 20, 5);
    WriteBytes(dir_ / "new.bin", {7, 8, 9});
    const struct {
        std::vector<std::string> arguments;
        std::vector<SampleResource> listed;  // what list shows afterwards
        size_t keptHeaderAt;                 // where the damaged resource's header is written
        std::string diff;                    // prx diff of the archive before and after
    } cases[] = {
        {{"remove", "a.prx", "--index", "1"}, {{"XPK", 600, 6}}, 240, "removed LVS $00000001 (index 1, 4 bytes)\n"},
        {{"remove", "a.prx", "-t", "LVS", "-i", "1"}, {{"XPK", 600, 6}}, 240, "removed LVS $00000001 (index 1, 4 bytes)\n"},
        {{"add", "a.prx", "-t", "RDT", "-i", "5", "new.bin"},
         {{"LVS", 1, 4}, {"XPK", 600, 6}, {"RDT", 5, 3}},
         320,
         "added RDT $00000005 (index 3, 3 bytes)\n"},
        {{"replace", "a.prx", "--index", "1", "new.bin"},
         {{"LVS", 1, 3}, {"XPK", 600, 6}},
         295,
         "changed LVS $00000001: data (4 bytes -> 3 bytes)\n"},
        {{"replace", "a.prx", "--index", "2", "new.bin"},
         {{"LVS", 1, 4}, {"XPK", 600, 3}},
         296,
         "changed XPK $00000258: data (6 bytes -> 3 bytes)\n"},
        {{"replace", "a.prx", "-t", "XPK", "-i", "600", "new.bin"},
         {{"LVS", 1, 4}, {"XPK", 600, 3}},
         296,
         "changed XPK $00000258: data (6 bytes -> 3 bytes)\n"},
    };
    for (const auto& c : cases) {
        std::string what;
        for (const std::string& word : c.arguments) {
            what += " " + word;
        }
        WriteBytes(dir_ / "a.prx", damaged);
        WriteBytes(dir_ / "before.prx", damaged);
        const RunResult edit = Prx(c.arguments);
        EXPECT_EQ(edit.status, 0) << what << ": " << edit.err;
        WriteBytes(dir_ / "want.prx", ArchiveBytes(c.listed));
        EXPECT_EQ(ListedIdentities(*this, "a.prx"), ListedIdentities(*this, "want.prx")) << what;
        EXPECT_EQ(Prx({"verify", "a.prx"}).out, "a.prx: ok\n") << what;
        const Bytes after = ReadBytes(dir_ / "a.prx");
        ASSERT_GE(after.size(), c.keptHeaderAt + 28) << what;
        EXPECT_EQ(Bytes(after.begin() + static_cast<std::ptrdiff_t>(c.keptHeaderAt + 8),
                        after.begin() + static_cast<std::ptrdiff_t>(c.keptHeaderAt + 24)),
                  Bytes(16, 0))
            << what << ": reserved bytes and flags";
        const RunResult diff = Prx({"diff", "before.prx", "a.prx"});
        EXPECT_EQ(diff.status, 1) << what;
        EXPECT_EQ(diff.out, c.diff) << what;
    }
}

// A table type with bytes after a zero: list --json's type_bytes, given back to -t, selects the
// resource it was listed for.
TEST_F(PrxToolOnDamage, ListedTypeBytesSelectTheirResource) {
    Bytes archive = ArchiveBytes(kArchive);
    std::memcpy(&archive[kEntry2 + 12], "\0\0\0Z", 4);
    std::memcpy(&archive[144 + 24 * 3 + 12], "XP\0K", 4);
    WriteBytes(dir_ / "a.prx", archive);
    const RunResult list = Prx({"list", "--json", "a.prx"});
    ASSERT_EQ(list.status, 0) << list.err;
    int listed = 0;
    for (size_t at = list.out.find("\"type_bytes\": \""); at != std::string::npos;
         at = list.out.find("\"type_bytes\": \"", at + 1), ++listed) {
        const size_t start = at + 15;
        const std::string type = list.out.substr(start, list.out.find('"', start) - start);
        const RunResult selected = Prx({"list", "--json", "-t", type, "a.prx"});
        EXPECT_EQ(selected.status, 0) << type << ": " << selected.err;
        EXPECT_NE(selected.out.find("\"index\": " + std::to_string(listed + 1) + ","), std::string::npos)
            << type << ": " << selected.out;
    }
    EXPECT_EQ(listed, 4);
    EXPECT_NE(list.out.find("\"type_bytes\": \"%00\""), std::string::npos);
    EXPECT_NE(list.out.find("\"type_bytes\": \"XP\""), std::string::npos);
}

}  // namespace
