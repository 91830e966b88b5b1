// The archive file reads ahead when it is walked, and only then: told by the system's own count
// of this thread's reads and the bytes they read.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "prx/core/archive_file.h"
#include "prx/blocks/prx.h"
#include "prx/core/record_cursor.h"
#include "tests/test_support.h"

namespace {

struct ReadCount {
    long calls = -1;
    long bytes = -1;
};

// This thread's read system calls and the bytes they read so far; -1 where the host keeps none.
ReadCount ThreadReads() {
    ReadCount count;
#ifndef _WIN32  // a Windows build run under an emulator would read the emulator's own count
    std::ifstream io("/proc/thread-self/io");
    for (std::string key; io >> key;) {
        long value = 0;
        io >> value;
        if (key == "rchar:") count.bytes = value;
        if (key == "syscr:") count.calls = value;
    }
#endif
    return count;
}

struct Opened {
    FILE* file;
    PRXTOC toc;
};

Opened OpenArchiveOf(int count, int32_t dataLength) {
    std::vector<SampleResource> resources;
    for (int i = 0; i < count; ++i) {
        resources.push_back({"LVL", i, dataLength});
    }
    Opened opened{FileWithBytes(ArchiveBytes(resources)), PRXTOC()};
    EXPECT_TRUE(PRXReadTableOfContents(opened.file, &opened.toc));
    return opened;
}

ReadCount Difference(const std::function<void()>& reading) {
    const ReadCount before = ThreadReads();
    reading();
    const ReadCount after = ThreadReads();
    return {after.calls - before.calls, after.bytes - before.bytes};
}

// The calls and bytes that `reading` took, less those of taking the count itself (its bytes
// vary by a digit or two as the numbers grow).
ReadCount Measure(const std::function<void()>& reading) {
    const ReadCount counting = Difference([] {});
    const ReadCount measured = Difference(reading);
    return {measured.calls - counting.calls, measured.bytes - counting.bytes};
}

constexpr long kCountingSlack = 8;

class ReadAhead : public testing::Test {
protected:
    void SetUp() override {
        if (ThreadReads().calls < 0) {
            GTEST_SKIP() << "this host keeps no count of a thread's reads (/proc/thread-self/io)";
        }
    }
};

TEST_F(ReadAhead, AWalkThroughSmallRecordsReadsAWindowAtATime) {
    Opened archive = OpenArchiveOf(2000, 100);
    const PRXArchiveFile file(archive.file);
    const ReadCount headersAndData = Measure([&] {
        PRXRecordCursor cursor(file, archive.toc);
        std::vector<char> data(100);
        for (PRXRecord record; cursor.Next(record);) {
            ASSERT_TRUE(file.ReadAt(record.dataPosition, data.data(), data.size()));
        }
    });
    const ReadCount headersAlone = Measure([&] {
        PRXRecordCursor cursor(file, archive.toc);
        for (PRXRecord record; cursor.Next(record);) {
        }
    });
    // 2,000 records of 128 bytes lie in one 256 KiB window: the first header is read alone, then
    // the window (a read that meets the file's end takes one call more to see it end). A walk
    // that starts again is a jump back, read alone, and then in the window.
    EXPECT_LE(headersAndData.calls, 3);
    EXPECT_LE(headersAlone.calls, 1);
    PRXReleaseTOC(&archive.toc);
    std::fclose(archive.file);
}

TEST_F(ReadAhead, HeadersOfLargeRecordsAndRecordsInAnyOrderAreReadAlone) {
    Opened archive = OpenArchiveOf(40, 64 * 1024);
    const PRXArchiveFile file(archive.file);
    const ReadCount walk = Measure([&] {
        PRXRecordCursor cursor(file, archive.toc);
        for (PRXRecord record; cursor.Next(record);) {
        }
    });
    EXPECT_EQ(walk.calls, 40);
    EXPECT_NEAR(walk.bytes, 40 * PRX_RESOURCE_HEADER_SIZE, kCountingSlack);

    Opened small = OpenArchiveOf(200, 100);
    const PRXArchiveFile smallFile(small.file);
    const ReadCount backwards = Measure([&] {
        PRXRecordCursor cursor(smallFile, small.toc);
        for (int32_t index = 200; index >= 1; --index) {
            ASSERT_TRUE(cursor.Read(index).ok());
        }
    });
    EXPECT_NEAR(backwards.bytes, 200 * PRX_RESOURCE_HEADER_SIZE, kCountingSlack);
    for (Opened* opened : {&archive, &small}) {
        PRXReleaseTOC(&opened->toc);
        std::fclose(opened->file);
    }
}

}  // namespace
