// Finding resources across archives and game folders, and pairing two folders' archives: the
// library's face that prx find, prx diff of two folders and the Python module share.
#include <gtest/gtest.h>

#include <filesystem>

#include "prx/archive.h"
#include "prx/archive_writing.h"
#include "prx/game_folders.h"
#include "prx/search.h"
#include "tests/test_support.h"

namespace {

namespace fs = std::filesystem;

// The type has to be a name that MakeType accepts, since its result is dereferenced at once.
prx::NewRecord Made(const char* type, int32_t id, const std::string& data) {
    prx::NewRecord record;
    record.type = *prx::MakeType(type);
    record.id = id;
    record.data = prx::Data::Bytes(data.data(), data.size());
    return record;
}

// ASSERT_TRUE leaves just this helper when the write fails: the calling test is marked as failed
// but runs on. It also needs a function that returns void.
void Write(const std::string& path, const std::vector<prx::NewRecord>& records) {
    fs::create_directories(fs::path(path).parent_path());
    ASSERT_TRUE(prx::WriteArchive(path, records).ok()) << path;
}

// Collects the places SearchData reports in one entry's data, in the order reported. Entries count
// from 1, in the order the records were given to Write. The checks are EXPECT because ASSERT
// cannot be used in a function that returns a value.
std::vector<int64_t> Offsets(const std::string& path, int32_t index, const std::string& bytes) {
    const prx::Result<prx::Archive> archive = prx::Archive::Open(path);
    EXPECT_TRUE(archive.ok());
    std::vector<int64_t> offsets;
    // Returning true asks for the next place. The search's own status is checked too, so that a
    // search failing midway is not taken for one that found little.
    EXPECT_TRUE(prx::SearchData(*archive, index, bytes, [&](int64_t at) {
                    offsets.push_back(at);
                    return true;
                }).ok());
    return offsets;
}

// Data of `length` filler bytes with `bytes` written at each of `at`.
std::string Planted(size_t length, const std::string& bytes, const std::vector<int64_t>& at) {
    std::string data(length, '.');
    // Replacing as many bytes as are put in keeps the length, and with it the later positions.
    // Each position must leave room for all of `bytes` before the end.
    for (int64_t position : at) data.replace(static_cast<size_t>(position), bytes.size(), bytes);
    return data;
}

TEST(SearchData, FindsEveryPlaceTheBytesBeginAcrossThePiecesItReads) {
    const int64_t piece = prx::kSearchPiece;
    // Two whole pieces and 100 bytes more: the data has inner ends at `piece` and at 2 * piece,
    // and a short last piece.
    const size_t length = static_cast<size_t>(2 * piece + 100);
    // The positions are worked out from those ends. "Quill" at piece - 2 has two bytes before the
    // end and three after it; "mere" at 2 * piece - 3 has three before and one after; the 301
    // bytes at piece - 150 are split into 150 and 151. The string that starts with a zero byte is
    // built with its length, as a plain literal would stop there. No pattern holds the filler '.',
    // so the planted places are the whole answer.
    const struct {
        const char* name;
        std::string bytes;
        std::vector<int64_t> at;
    } cases[] = {
        {"at the start and the end", "Quill", {0, static_cast<int64_t>(length) - 5}},
        {"across the first piece's end", "Quill", {piece - 2}},
        {"ending where a piece ends", "Quill", {piece - 5}},
        {"beginning where a piece begins", "Quill", {piece}},
        {"across both ends", "mere", {piece - 1, 2 * piece - 3}},
        {"one byte, on either side of an end", "#", {piece - 1, piece}},
        {"bytes of every value", std::string("\x00\xff\x1b\n", 4), {3, piece - 3}},
        {"longer than a whole piece's remainder", std::string(300, 'Q') + "X", {piece - 150}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        // The searched data is entry 2, behind a short entry 1: offsets must count from the start
        // of the entry's own data, and the same search in entry 1 must not run on into its
        // neighbour.
        Write(dir / "A.PRX", {Made("LVS", 1, "..."), Made("XMV", 2, Planted(length, c.bytes, c.at))});
        EXPECT_EQ(Offsets(dir / "A.PRX", 2, c.bytes), c.at);
        EXPECT_EQ(Offsets(dir / "A.PRX", 1, c.bytes), std::vector<int64_t>{});
    }
}

// A hit does not use up its bytes, as the next one may begin one byte later: "aa" in "aaaa" is
// found at 0, 1 and 2. Bytes longer than the data are found nowhere, and that is no error, since
// Offsets expects success.
TEST(SearchData, FindsOverlappingPlacesAndNothingInEmptyOrShorterData) {
    const struct {
        std::string data, bytes;
        std::vector<int64_t> at;
    } cases[] = {
        {"aaaa", "aa", {0, 1, 2}},
        {"abababa", "aba", {0, 2, 4}},
        {"", "a", {}},
        {"ab", "abc", {}},
        {"abc", "abc", {0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.data + " / " + c.bytes);
        TempDir dir;
        Write(dir / "A.PRX", {Made("LVS", 1, c.data)});
        EXPECT_EQ(Offsets(dir / "A.PRX", 1, c.bytes), c.at);
    }
}

TEST(SearchData, AgreesWithAPlainSearchOnDataOfFewByteValues) {
    // Data of three byte values: many places agree in their first and last bytes alone.
    std::string data(70000, 'a');
    // A fixed seed gives the same data on each run, so a failure can be repeated.
    uint32_t state = 12345;
    for (char& c : data) {
        // The step relies on unsigned arithmetic wrapping at 32 bits. The letter is taken from the
        // upper half because the low bits of such a generator repeat after few steps. The first
        // state is 3554416254, its upper half 54236, which leaves 2 when divided by 3, so the data
        // begins with 'c'.
        state = state * 1103515245u + 12345u;
        c = "abc"[(state >> 16) % 3];
    }
    TempDir dir;
    Write(dir / "A.PRX", {Made("LVS", 1, data)});
    for (const std::string bytes : {"a", "ab", "abc", "acba", "abcabcab", "aaaaaaaaaaaaaaaa", "cabbacabbacabbacab"}) {
        SCOPED_TRACE(bytes);
        std::vector<int64_t> expected;
        // Stepping on by one, not by the pattern's length, keeps overlapping places in the
        // expected list.
        for (size_t at = data.find(bytes); at != std::string::npos; at = data.find(bytes, at + 1)) {
            expected.push_back(static_cast<int64_t>(at));
        }
        EXPECT_EQ(Offsets(dir / "A.PRX", 1, bytes), expected);
    }
}

// A record whose header disagrees with its entry: its data is not where the table points.
Bytes WithDamagedRecord() {
    Bytes bytes = ArchiveBytes(std::vector<SampleResource>{{"XPK", 600, 40}, {"LVS", 5, 12}});
    const uint32_t base = 116 + 24 * 3;                              // where the records' offsets count from
    // This reads at 144 + 48 + 8 = 200, so the record is found through the table itself.
    const uint32_t recordOffset = GetLE32(bytes, 144 + 24 * 2 + 8);  // entry 2's offset
    // With base at 116 + 72 = 188, the size lies 24 bytes into the record. The table is left
    // alone, so a reader of the table by itself notices nothing.
    PutLE32(bytes, base + recordOffset + 24, 99);                     // the record's own size
    return bytes;
}

// Turns each hit into one line of text that can be compared whole, and appends each error to
// `troubles` if the caller gave one. Errors are dropped when it is null.
std::vector<std::string> HitsOf(const std::vector<std::string>& paths, const prx::FindRequest& request,
                                std::vector<std::string>* troubles = nullptr) {
    std::vector<std::string> hits;
    prx::FindAcross(
        paths, request,
        [&](const prx::Hit& hit) {
            // The archive's name stands without its folder, which differs from run to run. The
            // offset is tested for being there, not for its value, so a hit at 0 still shows as
            // "@0".
            hits.push_back(fs::path(hit.archive).filename().string() + " " + std::to_string(hit.entry.index) + " " +
                           hit.fileName + (hit.offset ? " @" + std::to_string(*hit.offset) : ""));
            return true;
        },
        [&](const prx::Error& error) {
            if (troubles) troubles->push_back(fs::path(error.file).filename().string() + ": " + error.what);
        });
    return hits;
}

// The same damaged file is asked twice. Choosing by type finds entry 2 without noticing the
// damage; searching for data reports the damage and gives no hit, not even from the sound entry
// before it.
TEST(FindAcross, ASelectionReadsTheTableAloneAndADataSearchToldOfADamagedArchiveFirst) {
    TempDir dir;
    WriteBytes(dir / "Damaged.PRX", WithDamagedRecord());
    prx::FindRequest byType;
    byType.selection.haveType = true;
    byType.selection.type = *prx::MakeType("LVS");
    std::vector<std::string> troubles;
    EXPECT_EQ(HitsOf({dir / "Damaged.PRX"}, byType, &troubles), (std::vector<std::string>{"Damaged.PRX 2 002-0005.lvs"}));
    // HitsOf appends to the list, so it must be empty here for the later check to see the second
    // request's errors alone.
    EXPECT_TRUE(troubles.empty());

    prx::FindRequest byData;
    byData.data = std::string(1, '\x70');  // in resource 1's data, before the damaged one
    EXPECT_EQ(HitsOf({dir / "Damaged.PRX"}, byData, &troubles), std::vector<std::string>{});
    EXPECT_EQ(troubles, (std::vector<std::string>{"Damaged.PRX: resource 2 does not agree with its table entry"}));
}

TEST(FindAcross, LooksThroughAFolderAsTheGameDoesAndSkipsWhatCannotBeRead) {
    TempDir dir;
    const std::string game = dir / "game";
    Write(game + "/Top.prx", {Made("XPK", 1, "one Quill")});
    Write(game + "/RESOURCE/Levels.PRX", {Made("LVS", 2, "Quill and Quill")});
    Write(game + "/override/Mine.Prx", {Made("LVS", 3, "none")});
    Write(game + "/Saves/Deeper.PRX", {Made("LVS", 4, "Quill")});         // not a game folder
    Write(game + "/Resource2/Other.PRX", {Made("LVS", 5, "Quill")});      // nor this
    Write(game + "/override/deeper/Level.PRX", {Made("LVS", 6, "Quill")}); // a game looks no deeper
    // A file without an archive's ending is passed over in silence: had it been opened, its one
    // byte would have added a trouble to the list below.
    WriteBytes(game + "/Resource/../RESOURCE/readme.txt", Bytes{'Q'});
    WriteBytes(game + "/RESOURCE/Broken.PRX", Bytes{'P', 'R', 'X'});
    fs::create_directories(game + "/Folder.PRX");  // a folder of an archive's name is none

    prx::FindRequest request;
    request.data = "Quill";
    std::vector<std::string> troubles;
    // The folder's own archives come before those in RESOURCE. In "Quill and Quill" the second hit
    // is at 5 + 5 = 10. Mine.Prx is read too but holds no match.
    EXPECT_EQ(HitsOf({game, dir / "missing.PRX"}, request, &troubles),
              (std::vector<std::string>{"Top.prx 1 001-0001.xpk @4", "Levels.PRX 1 001-0002.lvs @0",
                                        "Levels.PRX 1 001-0002.lvs @10"}));
    // Neither failure ends the search, and they come in the order the paths were given.
    EXPECT_EQ(troubles, (std::vector<std::string>{"Broken.PRX: not a PRX archive", "missing.PRX: cannot open"}));

    prx::FindRequest everything;
    // A request with neither a selection nor data matches each resource: one each in Top.prx,
    // Levels.PRX and Mine.Prx.
    EXPECT_EQ(HitsOf({game}, everything).size(), 3u);
}

// Writes each pair as "a=b " with "-" for a missing side. The trailing space is part of the
// expected texts.
std::string Shown(const prx::FolderPairing& pairing) {
    std::string text;
    for (const prx::PairedArchive& pair : pairing.archives) {
        text += (pair.a ? pair.a->name : "-") + "=" + (pair.b ? pair.b->name : "-") + " ";
    }
    return text;
}

// An equal spelling wins before names that differ in case are matched. With Levels.PRX and
// LEVELS.PRX against Levels.PRX, the equal names pair and LEVELS.PRX stays alone, although it
// sorts first. Without an equal spelling, the names pair in sorted order, capitals first.
TEST(PairByGameName, PairsNamesWithoutRegardToCaseTheVeryNameFirst) {
    const auto folder = [](std::vector<std::string> names) {
        std::vector<prx::FolderArchive> archives;
        for (const std::string& name : names) archives.push_back({"x/" + name, name});
        return archives;
    };
    const struct {
        const char* name;
        std::vector<std::string> a, b;
        std::string pairs;
        size_t shared;
    } cases[] = {
        {"same names", {"Levels.PRX"}, {"Levels.PRX"}, "Levels.PRX=Levels.PRX ", 0},
        {"case differs", {"Resource/Levels.PRX"}, {"resource/LEVELS.prx"}, "Resource/Levels.PRX=resource/LEVELS.prx ", 0},
        {"in one alone", {"A.PRX", "B.PRX"}, {"B.PRX", "C.PRX"}, "A.PRX=- B.PRX=B.PRX -=C.PRX ", 0},
        {"two of one game name, the very name paired", {"Levels.PRX", "LEVELS.PRX"}, {"Levels.PRX"},
         "LEVELS.PRX=- Levels.PRX=Levels.PRX ", 1},
        {"two of one game name, in order", {"Levels.PRX", "LEVELS.PRX"}, {"levels.prx", "LeVeLs.PrX"},
         "LEVELS.PRX=LeVeLs.PrX Levels.PRX=levels.prx ", 2},
        {"nothing", {}, {}, "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const prx::FolderPairing pairing = prx::PairByGameName(folder(c.a), folder(c.b));
        EXPECT_EQ(Shown(pairing), c.pairs);
        // The count is 1 where just the first folder holds two names that differ by case alone,
        // and 2 where both folders do.
        EXPECT_EQ(pairing.sharedNames.size(), c.shared);
    }
}

}  // namespace
