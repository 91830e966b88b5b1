// The fuzz targets' files in memory (util/memory_files.h) answer each call of the host layer as
// the host does: the same success, or the same reason. Needs the failure seam's build.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>

#include "tests/edit_oracle.h"
#include "tests/test_support.h"
#include "util/host.h"
#include "util/memory_files.h"

namespace {

#ifdef PRX_FAILURE_SEAM
// What a call gave: whether it did what was asked, and errno when not.
struct Answer {
    bool done;
    int error;
    // errno counts only for a call that failed: one that succeeds may leave any value there, so
    // two successes are equal whatever it holds.
    bool operator==(const Answer& other) const { return done == other.done && (done || error == other.error); }
};

// googletest prints both answers with this when they differ, so a failed comparison shows the
// reason in words.
std::ostream& operator<<(std::ostream& out, const Answer& answer) {
    return out << (answer.done ? "done" : std::strerror(answer.error));
}

struct Call {
    const char* what;
    // Gets the tree's root, so the same call can run on the host and in memory. It returns whether
    // it succeeded and leaves the reason in errno.
    std::function<bool(const std::string& f)> run;
};

// Closes the stream at once, so that none is open when MakeTree clears the folder for the next
// call. fclose() runs only after a success, so it cannot overwrite the errno of a failed open.
bool Opened(FILE* file) {
    if (file != nullptr) {
        std::fclose(file);
    }
    return file != nullptr;
}

bool Renamed(const std::string& from, const std::string& to) {
    // The text is dropped: answers are compared by errno alone.
    std::string why;
    return RenameOntoTarget(from, to, false, why);
}

bool FolderRenamed(const std::string& from, const std::string& to) {
    std::string why;
    return RenameFolderOntoTarget(from, to, false, why);
}

// ListFolder hands its error back as an error_code, so it is copied into errno for Answered to
// read. A listing that succeeds with other names gives false with errno 0. Comparing the first
// name is enough, as the table expects one name or none.
bool Listed(const std::string& folder, const std::vector<std::string>& names) {
    std::vector<FolderEntry> entries;
    const std::error_code error = ListFolder(folder, entries);
    errno = error.value();
    return !error && entries.size() == names.size() && (names.empty() || entries[0].name == names[0]);
}

// The table's "make folders" runs this twice on one path, so the second call asks for folders that
// already stand.
bool Made(const std::string& folder) {
    const std::error_code error = MakeFolders(folder);
    errno = error.value();
    return !error;
}

// In a folder holding the file a ("abc"), the folder d holding the file f, and the empty folder e.
const Call kCalls[] = {
    {"read a file", [](const std::string& f) { return Opened(PRXOpenFileForReading(f + "/a")); }},
    {"read by . and ..", [](const std::string& f) { return Opened(PRXOpenFileForReading(f + "/d/./../a")); }},
    {"read a folder", [](const std::string& f) { return Opened(PRXOpenFileForReading(f + "/d")); }},
    {"read nothing", [](const std::string& f) { return Opened(PRXOpenFileForReading(f + "/x")); }},
    {"read below a file", [](const std::string& f) { return Opened(PRXOpenFileForReading(f + "/a/x")); }},
    {"update nothing", [](const std::string& f) { return Opened(PRXOpenFileForUpdating(f + "/x")); }},
    {"overwrite a file", [](const std::string& f) { return Opened(PRXOpenFileForOverwriting(f + "/a")); }},
    {"overwrite a folder", [](const std::string& f) { return Opened(PRXOpenFileForOverwriting(f + "/d")); }},
    {"write in no folder", [](const std::string& f) { return Opened(PRXOpenFileForOverwriting(f + "/x/y")); }},
    {"create a new file", [](const std::string& f) { return Opened(CreateNewFile(f + "/d/g")); }},
    {"create a taken name", [](const std::string& f) { return Opened(CreateNewFile(f + "/a")); }},
    {"create a folder's name", [](const std::string& f) { return Opened(CreateNewFile(f + "/e")); }},
    {"remove a file", [](const std::string& f) { return PRXRemoveFile(f + "/a"); }},
    {"remove an empty folder", [](const std::string& f) { return PRXRemoveFile(f + "/e"); }},
    {"remove a full folder", [](const std::string& f) { return PRXRemoveFile(f + "/d"); }},
    {"remove nothing", [](const std::string& f) { return PRXRemoveFile(f + "/x"); }},
    {"rename a file", [](const std::string& f) { return Renamed(f + "/a", f + "/d/f"); }},
    {"rename a file onto a folder", [](const std::string& f) { return Renamed(f + "/a", f + "/e"); }},
    {"rename a folder onto a file", [](const std::string& f) { return Renamed(f + "/d", f + "/a"); }},
    {"rename nothing", [](const std::string& f) { return Renamed(f + "/x", f + "/y"); }},
    {"rename into no folder", [](const std::string& f) { return Renamed(f + "/a", f + "/x/y"); }},
    {"rename a folder onto an empty one", [](const std::string& f) { return FolderRenamed(f + "/d", f + "/e"); }},
    {"rename a folder onto a full one", [](const std::string& f) { return FolderRenamed(f + "/e", f + "/d"); }},
    {"rename a folder into itself", [](const std::string& f) { return FolderRenamed(f + "/d", f + "/d/n"); }},
    {"list a folder", [](const std::string& f) { return Listed(f + "/d", {"f"}); }},
    {"list a file", [](const std::string& f) { return Listed(f + "/a", {}); }},
    {"list nothing", [](const std::string& f) { return Listed(f + "/x", {}); }},
    {"make folders", [](const std::string& f) { return Made(f + "/x/y") && Made(f + "/x/y"); }},
    {"make a folder of a file's name", [](const std::string& f) { return Made(f + "/a"); }},
    {"make folders below a file", [](const std::string& f) { return Made(f + "/a/b"); }},
};

// Built afresh for each call, since the calls remove, rename and overwrite parts of it. The tree
// lands on the disk or in memory, whichever KeepFilesInMemory() last chose.
void MakeTree(const std::string& folder) {
    StartEmptyFolder(folder);
    WriteFileBytes(folder + "/a", {'a', 'b', 'c'});
    (void)MakeFolders(folder + "/d");
    WriteFileBytes(folder + "/d/f", {});
    (void)MakeFolders(folder + "/e");
}

Answer Answered(const Call& call, const std::string& folder) {
    MakeTree(folder);
    // Cleared after MakeTree, which may leave a value of its own, and read straight after the
    // call, before anything else can change it.
    errno = 0;
    const bool done = call.run(folder);
    return {done, errno};
}

TEST(MemoryFiles, AnswerEveryCallAsTheHostDoes) {
    TempDir dir;
    const std::string folder = dir / "tree";
    for (const Call& call : kCalls) {
        const Answer onTheHost = Answered(call, folder);
        KeepFilesInMemory();
        const Answer inMemory = Answered(call, folder);
        // Taken while the files are still in memory, since the next line empties the table.
        const std::vector<std::string> names = FolderNames(folder);
        memory_files::RemoveTree("/");
        KeepFilesInMemory(false);
        EXPECT_EQ(inMemory, onTheHost) << call.what;
        // With memory switched off, the folder is the host's again and still as the host's own
        // call left it, so this compares what the two calls left behind.
        EXPECT_EQ(names, FolderNames(folder)) << call.what;
    }
}

// A stream keeps its file's bytes when the name goes, as the host's keeps its inode; what it
// writes is read at any position, and its length is the file's.
TEST(MemoryFiles, AStreamKeepsItsFileWhenTheNameGoes) {
    KeepFilesInMemory();
    (void)MakeFolders("/m");
    WriteFileBytes("/m/a", {'a', 'b', 'c'});
    FILE* file = PRXOpenFileForUpdating("/m/a");
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(PRXRemoveFile("/m/a"));
    EXPECT_EQ(std::fseek(file, 0, SEEK_END), 0);
    EXPECT_EQ(std::fputs("de", file), 1);
    // The two new bytes may still be in the stream's buffer; flushing hands them to the file
    // before it is read by position and measured.
    EXPECT_EQ(std::fflush(file), 0);
    // One byte more than is read, so the last zero ends the string for EXPECT_STREQ.
    char read[5] = {};
    // The file is now "abcde"; four bytes from position 1 span both the old bytes and the appended
    // ones.
    EXPECT_EQ(PRXHostReadAt(file, 1, read, 4), 4);
    EXPECT_STREQ(read, "bcde");
    EXPECT_EQ(OpenFileLength(file), 5);
    // A file in memory offers no copy by the kernel, and ENOSYS is how the call says so.
    EXPECT_EQ(PRXHostKernelCopy(file, 0, file, 1), -1);
    EXPECT_EQ(errno, ENOSYS);
    std::fclose(file);
    // Neither writing to the stream nor closing it brings the removed name back.
    EXPECT_TRUE(FolderNames("/m").empty());
    memory_files::RemoveTree("/");
    // The switch outlives the test, so it is turned off for the tests that run later in this
    // process.
    KeepFilesInMemory(false);
}
#else
// Stands in for the tests above in a build without the seam, so that the run reports a skip and
// its reason.
TEST(MemoryFiles, NeedTheFailureSeam) {
    GTEST_SKIP() << "built without the host layer's failure seam (configure with -DPRX_FAILURE_SEAM=ON)";
}
#endif

}  // namespace
