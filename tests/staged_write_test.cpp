#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>

#include "prx/staged_write.h"
#include "tests/test_support.h"
#include "util/host.h"

namespace fs = std::filesystem;

namespace {

prx::Status WriteHello(FILE* out) {
    return std::fwrite("hello", 1, 5, out) == 5 ? prx::Status() : prx::Error{"", "cannot write", "short"};
}

const Bytes kHello{'h', 'e', 'l', 'l', 'o'};

// The folder's entries but for the hidden NAME.lock files that Windows keeps while a target is
// locked: the staged write's own files are what these tests look at.
std::vector<std::string> Files(const TempDir& dir) {
    std::vector<std::string> files;
    for (const std::string& name : FolderEntries(dir.path())) {
        if (name.size() < 5 || name.compare(name.size() - 5, 5, ".lock") != 0) {
            files.push_back(name);
        }
    }
    return files;
}

TEST(StagedWrite, StagedFilesTakeTheirPlacesOnlyTogether) {
    TempDir dir;
    WriteBytes(dir / "a.prx", {1, 1});
    prx::StagedWrite staged;
    ASSERT_TRUE(staged.Stage(dir / "a.prx", WriteHello));
    ASSERT_TRUE(staged.Stage(dir / "b.prx", WriteHello));
    // Complete beside their targets, which are untouched until now.
    EXPECT_EQ(ReadBytes(dir / "a.prx"), (Bytes{1, 1}));
    EXPECT_EQ(Files(dir), (std::vector<std::string>{"a.prx", "a.prx.tmp0", "b.prx.tmp0"}));

    // What will take a place is read back as it is on the disk; a name not staged is refused.
    Bytes readBack;
    ASSERT_TRUE(staged.ReadStaged(dir / "b.prx", [&](const char* bytes, size_t count) {
        readBack.insert(readBack.end(), bytes, bytes + count);
    }));
    EXPECT_EQ(readBack, kHello);
    EXPECT_FALSE(staged.ReadStaged(dir / "c.prx", [](const char*, size_t) {}));

    ASSERT_TRUE(staged.PutInPlace());
    EXPECT_EQ(staged.inPlace(), (std::vector<std::string>{dir / "a.prx", dir / "b.prx"}));
    EXPECT_EQ(ReadBytes(dir / "a.prx"), kHello);
    EXPECT_EQ(ReadBytes(dir / "b.prx"), kHello);
    EXPECT_EQ(Files(dir), (std::vector<std::string>{"a.prx", "b.prx"}));
    // Once only: nothing more is staged after that.
    EXPECT_FALSE(staged.Stage(dir / "c.prx", WriteHello));
    EXPECT_FALSE(staged.PutInPlace());
    EXPECT_EQ(Files(dir), (std::vector<std::string>{"a.prx", "b.prx"}));
}

// Whatever fails, the target keeps its bytes, no new file stays, and neither does the one staged
// before it once the object goes. The failure names the target, but for the writer's own.
TEST(StagedWrite, AFailedStageLeavesNothingBehind) {
    struct Case {
        const char* name;
        const char* target;
        std::function<void(const TempDir&)> setUp;
        std::function<prx::Status(prx::StagedWrite&, FILE*)> write;
        std::string text;  // with the folder's path left out
        int systemError;
    };
    const Case cases[] = {
        {"the writer's own failure", "b.prx", nullptr,
         [](prx::StagedWrite&, FILE*) { return prx::Status(prx::Error{"source.bin", "cannot read", "bad"}); },
         "source.bin: cannot read: bad", 0},
        {"a writer that refused", "b.prx", nullptr,
         [](prx::StagedWrite&, FILE* out) {
             EXPECT_TRUE(WriteHello(out));
             return prx::Status(prx::StagedWrite::OutputFailed());
         },
         "b.prx: cannot write", 0},
        {"a write the system failed", "b.prx", nullptr,
         [](prx::StagedWrite&, FILE*) { return prx::Status(prx::StagedWrite::OutputFailed(ENOSPC)); },
         std::string("b.prx: cannot write: ") + std::strerror(ENOSPC), ENOSPC},
        {"a target that is a folder", "b.prx", [](const TempDir& d) { fs::create_directory(d / "b.prx"); },
         [](prx::StagedWrite&, FILE* out) { return WriteHello(out); },
         std::string("b.prx: cannot write: ") + std::strerror(EISDIR), EISDIR},
        {"a folder that is missing", "none/b.prx", nullptr,
         [](prx::StagedWrite&, FILE* out) { return WriteHello(out); },
         std::string("none/b.prx: cannot write: ") + std::strerror(ENOENT), ENOENT},
    };
    for (const Case& c : cases) {
        TempDir dir;
        WriteBytes(dir / "a.prx", {1});
        if (c.setUp) {
            c.setUp(dir);
        }
        const auto before = Files(dir);
        {
            prx::StagedWrite staged;
            ASSERT_TRUE(staged.Stage(dir / "a.prx", WriteHello)) << c.name;
            const prx::Status done = staged.Stage(dir / c.target, [&](FILE* out) { return c.write(staged, out); });
            ASSERT_FALSE(done) << c.name;
            std::string text = done.error().Text();
            if (text.rfind(dir.path() + "/", 0) == 0) {
                text.erase(0, dir.path().size() + 1);
            }
            EXPECT_EQ(text, c.text) << c.name;
            EXPECT_EQ(done.error().systemError, c.systemError) << c.name;
        }
        EXPECT_EQ(Files(dir), before) << c.name;
        EXPECT_EQ(ReadBytes(dir / "a.prx"), Bytes{1}) << c.name;
    }
}

// A rename cannot be taken back: the one before the failure stays in place and is named so; the
// one after it stays as it was, and no new file is left.
TEST(StagedWrite, AFailedRenameSaysWhichTookTheirPlacesBeforeIt) {
    TempDir dir;
    prx::StagedWrite staged;
    for (const char* name : {"a.prx", "b.prx", "c.prx"}) {
        WriteBytes(dir / name, {1});
        ASSERT_TRUE(staged.Stage(dir / name, WriteHello)) << name;
    }
    // Once its new file is complete, b.prx becomes a folder with something in it: no rename
    // replaces that.
    fs::remove(dir / "b.prx");
    fs::create_directory(dir / "b.prx");
    WriteBytes(dir / "b.prx/inside", {2});

    const prx::Status put = staged.PutInPlace();
    ASSERT_FALSE(put);
    EXPECT_EQ(put.error().file, dir / "b.prx");
    EXPECT_FALSE(put.error().reason.empty());
    EXPECT_NE(put.error().systemError, 0);
    EXPECT_EQ(staged.inPlace(), std::vector<std::string>{dir / "a.prx"});
    EXPECT_EQ(ReadBytes(dir / "a.prx"), kHello);
    EXPECT_EQ(ReadBytes(dir / "c.prx"), Bytes{1});
    EXPECT_EQ(Files(dir), (std::vector<std::string>{"a.prx", "b.prx", "c.prx"}));
}

TEST(StagedWrite, ATargetAnotherEditHoldsIsRefusedAtOnce) {
    TempDir dir;
    WriteBytes(dir / "a.prx", {1});
    EditLock other;
    std::string why;
    ASSERT_TRUE(other.Take(dir / "a.prx", why)) << why;
    prx::StagedWrite staged;
    bool called = false;
    const prx::Status done = staged.Stage(dir / "a.prx", [&](FILE*) { return called = true, prx::Status(); });
    ASSERT_FALSE(done);
    EXPECT_EQ(done.error().Text(), dir / "a.prx" + ": cannot write: another program is changing it");
    EXPECT_FALSE(called);
    EXPECT_EQ(Files(dir), std::vector<std::string>{"a.prx"});
}

TEST(StagedWrite, ACopyHasTheSourcesBytesExactly) {
    TempDir dir;
    // Longer than one buffer, with every byte value.
    Bytes source(2500000);
    for (size_t i = 0; i < source.size(); ++i) {
        source[i] = static_cast<uint8_t>(i * 7 + i / 256);
    }
    WriteBytes(dir / "saved", source);
    WriteBytes(dir / "empty", {});
    WriteBytes(dir / "a.prx", {1});
    namespace fs = std::filesystem;
    // A file only its owner may read is copied as one.
    fs::permissions(dir / "empty", fs::perms::owner_read | fs::perms::owner_write);
    prx::StagedWrite staged;
    ASSERT_TRUE(staged.StageCopyOf(dir / "a.prx", dir / "saved"));
    ASSERT_TRUE(staged.StageCopyOf(dir / "b.prx", dir / "empty"));
    const prx::Status missing = staged.StageCopyOf(dir / "c.prx", dir / "absent");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().Text(), dir / "absent" + ": cannot open: " + std::strerror(ENOENT));
    EXPECT_EQ(missing.error().systemError, ENOENT);
    ASSERT_TRUE(staged.PutInPlace());
    EXPECT_EQ(ReadBytes(dir / "a.prx"), source);
    EXPECT_EQ(ReadBytes(dir / "b.prx"), Bytes{});
#ifndef _WIN32
    EXPECT_EQ(fs::status(dir / "b.prx").permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
#endif
    EXPECT_EQ(Files(dir), (std::vector<std::string>{"a.prx", "b.prx", "empty", "saved"}));
}

// Where the file system clones files, a staged copy shares its source's blocks; from another
// file system, where it cannot, the bytes are copied. Either way the copy holds the source's bytes.
TEST(StagedWrite, ACopyIsAClonedFileWhereTheFileSystemClones) {
    const CloningDisk disk;
    if (!disk.whyNot().empty()) {
        GTEST_SKIP() << disk.whyNot();
    }
    TempDir elsewhere;
    Bytes source(3 * 1024 * 1024 + 100);
    for (size_t i = 0; i < source.size(); ++i) {
        source[i] = static_cast<uint8_t>(i * 13 + i / 4096);
    }
    WriteBytes(disk / "saved", source);
    WriteBytes(elsewhere / "saved", source);
    prx::StagedWrite staged;
    ASSERT_TRUE(staged.StageCopyOf(disk / "cloned.prx", disk / "saved"));
    ASSERT_TRUE(staged.StageCopyOf(disk / "copied.prx", elsewhere / "saved"));
    ASSERT_TRUE(staged.PutInPlace());
    EXPECT_EQ(ReadBytes(disk / "cloned.prx"), source);
    EXPECT_EQ(ReadBytes(disk / "copied.prx"), source);
    EXPECT_TRUE(BlocksAreShared(disk / "cloned.prx")) << disk.kind();
    EXPECT_FALSE(BlocksAreShared(disk / "copied.prx")) << disk.kind();
}

}  // namespace
