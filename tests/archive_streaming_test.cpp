// Writing an archive in one pass from records of open archives and records held in memory
// (prx/archive_streaming.h): byte for byte what the block functions' whole read and write give,
// whatever the records' state, and failures that say which file and which record.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <cstring>
#include <filesystem>

#include "prx/archive_streaming.h"
#include "prx/blocks/prx.h"
#include "tests/test_support.h"

namespace {

prx::Archive Adopted(const std::string& path) {
    FILE* file = std::fopen(path.c_str(), "rb");
    EXPECT_NE(file, nullptr) << path;
    prx::Result<prx::Archive> archive = prx::Archive::AdoptAsBlocksRead(file, path);
    EXPECT_TRUE(archive) << (archive ? "" : archive.error().Text());
    return std::move(*archive);
}

std::vector<prx::RecordToWrite> CopiesOf(const prx::Archive& archive) {
    std::vector<prx::RecordToWrite> records;
    prx::RecordWalk walk = archive.Walk();
    for (prx::Record record; walk.Next(record);) {
        records.push_back(prx::RecordToWrite::CopyOf(archive, record));
    }
    EXPECT_FALSE(walk.error());
    return records;
}

// The archive the block functions write of the list they read whole, after `change`.
Bytes AsTheBlocksWriteIt(const std::string& path, const std::function<void(PRXResourceList&)>& change = nullptr) {
    FILE* in = std::fopen(path.c_str(), "rb");
    PRXResourceList list;
    EXPECT_TRUE(PRXReadFile(in, list));
    std::fclose(in);
    if (change) {
        change(list);
    }
    const std::string written = path + ".blocks";
    FILE* out = std::fopen(written.c_str(), "wb");
    EXPECT_TRUE(PRXWriteFile(out, list));
    PRXReleaseResourceList(list);
    std::fclose(out);
    return ReadBytes(written);
}

Bytes Streamed(const std::string& path, const std::vector<prx::RecordToWrite>& records,
               const prx::StreamWriting& how = {}) {
    FILE* out = std::fopen(path.c_str(), "wb");
    const prx::Status written = prx::WriteArchiveTo(out, records, how);
    EXPECT_TRUE(written) << (written ? "" : written.error().Text());
    std::fclose(out);
    return ReadBytes(path);
}

// Where record `index`'s header lies in an archive's bytes.
size_t RecordAt(const Bytes& archive, int32_t index) {
    FILE* file = FileWithBytes(archive);
    PRXTOC toc;
    EXPECT_TRUE(PRXReadTableOfContents(file, &toc));
    const auto at = static_cast<size_t>(int64_t{toc.baseOffset} + toc.entries[index].offset);
    PRXReleaseTOC(&toc);
    std::fclose(file);
    return at;
}

const std::vector<SampleResource> kResources = {
    {"XPK", 600, 40}, {"LVS", 5, 3 * 1024 * 1024 + 17, 0x10000}, {"XPK", 601, 20}, {"RDT", 1000, 8}, {"MSK", 7, 0}};

}  // namespace

// Copied as they are written, the records come out as the block functions' read and write give
// them: records that agree with their entries, and those whose header gives another type, ID or
// size, which are written with the header as read.
TEST(ArchiveStreaming, CopiesAreWhatTheBlockFunctionsWrite) {
    const struct {
        const char* name;
        std::function<void(Bytes&)> damage;
    } cases[] = {
        {"every record agrees", nullptr},
        {"a header of another type", [](Bytes& b) { b[RecordAt(b, 3)] = 'Q'; }},
        {"a header of another ID", [](Bytes& b) { PutLE32(b, RecordAt(b, 1) + 4, 4242); }},
        {"a header of another size", [](Bytes& b) { PutLE32(b, RecordAt(b, 2) + 24, 99); }},
    };
    for (const auto& c : cases) {
        TempDir dir;
        Bytes bytes = ArchiveBytes(kResources);
        if (c.damage) {
            c.damage(bytes);
        }
        WriteBytes(dir / "a.prx", bytes);
        const prx::Archive archive = Adopted(dir / "a.prx");
        EXPECT_EQ(Streamed(dir / "b.prx", CopiesOf(archive)), AsTheBlocksWriteIt(dir / "a.prx")) << c.name;
    }
}

// Records held in memory, changed, made anew and put among the copies, as the installer does;
// the copies still come out the same when the writer is followed piece by piece and starts
// writeback, and the one following hears the output grow to its end.
TEST(ArchiveStreaming, HeldRecordsAmongCopiesAreWhatTheBlockFunctionsWrite) {
    TempDir dir;
    WriteBytes(dir / "a.prx", ArchiveBytes(kResources));
    const prx::Archive archive = Adopted(dir / "a.prx");
    std::vector<prx::RecordToWrite> records = CopiesOf(archive);
    const prx::Result<prx::Record> first = archive.At(1);
    ASSERT_TRUE(first);
    prx::Result<prx::RecordToWrite> held = prx::RecordToWrite::Read(archive, *first);
    ASSERT_TRUE(held);
    held->SetID(1000);
    ASSERT_EQ(held->length(), 40);
    held->data()[20] = 0x7F;
    prx::Result<prx::RecordToWrite> made = prx::RecordToWrite::Made(*prx::MakeType("LVS"), 18010, {1, 2, 3});
    ASSERT_TRUE(made);
    ASSERT_TRUE(records[3].Is(*prx::MakeType("RDT"), 1000));
    EXPECT_FALSE(records[3].Is(*prx::MakeType("RDT"), 1001));
    records.erase(records.begin() + 3);
    records.insert(records.begin(), *held);
    records.push_back(*made);

    const Bytes expected = AsTheBlocksWriteIt(dir / "a.prx", [](PRXResourceList& list) {
        PRXResource* copy = nullptr;
        ASSERT_TRUE(PRXCopyResource(list.front(), copy, 1000));
        PRXResourceData(copy)[20] = 0x7F;
        PRXReleaseResource(*std::next(list.begin(), 3));
        list.erase(std::next(list.begin(), 3));
        list.push_front(copy);
        PRXResource* level = PRXAllocateResource(PRX_RESOURCE_HEADER_SIZE + 3);
        PRXSetType(level->type, "LVS");
        level->id = 18010;
        std::memcpy(PRXResourceData(level), "\1\2\3", 3);
        list.push_back(level);
    });
    EXPECT_EQ(Streamed(dir / "b.prx", records), expected);
    std::vector<int64_t> heard;
    prx::StreamWriting how;
    how.written = [&](int64_t written) { heard.push_back(written); };
    how.startWriteback = true;
    EXPECT_EQ(Streamed(dir / "c.prx", records, how), expected);
    ASSERT_GT(heard.size(), records.size());  // the large record in pieces
    EXPECT_TRUE(std::is_sorted(heard.begin(), heard.end()));
    EXPECT_EQ(heard.back(), static_cast<int64_t>(expected.size()));
}

// An archive that became shorter since its table was read is named with the record that could
// not be read and the block functions' line; an output that cannot be written names no file, and
// carries the writer's line and the system's error number.
TEST(ArchiveStreaming, FailuresNameTheArchiveAndTheRecordOrTheOutput) {
    TempDir dir;
    const Bytes bytes = ArchiveBytes(kResources);
    WriteBytes(dir / "a.prx", bytes);
    const prx::Archive archive = Adopted(dir / "a.prx");
    const std::vector<prx::RecordToWrite> records = CopiesOf(archive);
    std::error_code cutting;
    std::filesystem::resize_file(dir / "a.prx", RecordAt(bytes, 2) + 1000, cutting);
    if (cutting) {
        GTEST_SKIP() << "an archive open here cannot be made shorter: " << cutting.message();
    }
    FILE* out = std::fopen((dir / "b.prx").c_str(), "wb");
    const prx::Status cut = prx::WriteArchiveTo(out, records);
    std::fclose(out);
    ASSERT_FALSE(cut);
    EXPECT_EQ(cut.error().Text(), dir / "a.prx" + ": cannot read resource 2: the archive ends sooner than its table says");
    EXPECT_EQ(cut.error().sentence, "Error reading resource 2");

    WriteBytes(dir / "a.prx", bytes);
    const prx::Archive whole = Adopted(dir / "a.prx");
    FILE* readOnly = std::fopen((dir / "a.prx").c_str(), "rb");
    const prx::Status unwritable = prx::WriteArchiveTo(readOnly, CopiesOf(whole));
    std::fclose(readOnly);
    ASSERT_FALSE(unwritable);
    EXPECT_EQ(unwritable.error().file, "");
    EXPECT_NE(unwritable.error().systemError, 0);  // a stream open for reading: EBADF where POSIX says
    EXPECT_EQ(unwritable.error().sentence, "Error writing PRX header (1).");
}
