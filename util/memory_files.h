// Files kept in memory instead of on a disk, for the fuzz targets: while KeepFilesInMemory()
// holds, the host layer's file and folder calls (host.h) are answered from a table of names, so
// that a run costs no system call, no page of the kernel's and no folder on the machine, wherever
// TMPDIR points. Only in builds with the failure seam, whose count these files still pass: a
// planted failure of an open, a read, a write, a sync or a rename is injected as on a disk.
#ifndef UTIL_MEMORY_FILES_H
#define UTIL_MEMORY_FILES_H

#ifdef PRX_FAILURE_SEAM

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "util/host.h"

// From now on every name is one of the table's, which starts empty but for the folder "/" (or,
// with `keep` false, the host's again: the table stays as it is for the next time). A relative
// name is taken from "/"; "." and ".." are taken as written, and there are no links.
void KeepFilesInMemory(bool keep = true);
bool FilesAreInMemory();

namespace memory_files {

// What the host's calls do, in memory; each fails as its system call would, errno saying why.
enum class Opening { Read, Update, Overwrite, CreateNew };
FILE* Open(const std::string& path, Opening how);
// Whether the stream is one of the table's files (the host's own streams, such as standard
// input, stay the host's).
bool Holds(FILE* file);
int64_t Length(FILE* file);
int64_t ReadAt(FILE* file, int64_t position, void* into, size_t count);
// As remove(): a file, or a folder that is empty.
bool Remove(const std::string& path);
// As rename(): a file onto a file, a folder onto an empty folder, either onto nothing.
bool Rename(const std::string& from, const std::string& to);
// One folder in a folder that is there.
bool MakeFolder(const std::string& path);
// The folder and everything in it, or the file; nothing where there is nothing.
void RemoveTree(const std::string& path);
// Absent, RegularFile or Folder.
OutputKind Examine(const std::string& path);
bool List(const std::string& path, std::vector<FolderEntry>& entries);
// For the fuzz targets' oracles, past the seam's count: a file's bytes, and a file made of bytes.
bool ReadWhole(const std::string& path, std::vector<uint8_t>& bytes);
bool WriteWhole(const std::string& path, const std::vector<uint8_t>& bytes);
// As the host's syncs: a file's bytes, or a folder's names, kept by the disk from now on.
bool SyncFile(FILE* file);
bool SyncFolder(const std::string& path);
// A folder, every folder in it and every file's bytes, as a sync of the whole file system would.
bool SyncTree(const std::string& path);

// For the crash-state explorer (tests/crash_states.h), which replays a run as a disk would keep
// it: each file and folder is a node (an inode), the root being node 0, and while calls are
// recorded every one that changes what a disk keeps is noted, each name by its folder's node.
struct Node {
    std::string path;
    uint64_t node;
    bool folder;
    std::vector<uint8_t> bytes;
};
// The table as it stands, every folder before what it holds.
std::vector<Node> Nodes();
struct Call {
    enum Kind { Write, Truncate, SyncFile, Link, Unlink, Rename, SyncFolder } kind = Write;
    uint64_t node = 0;  // written, cut, synced or named
    bool folder = false;  // Link: of a new folder
    uint64_t in = 0;      // the folder holding the name (Rename: the old one)
    std::string name;
    uint64_t to = 0;  // Rename: the folder and name it takes
    std::string toName;
    int64_t position = 0;  // Write: where; Truncate: the length left
    std::vector<uint8_t> bytes;
};
// Starts noting calls (afresh, or going on with those noted), or stops; RecordedCalls gives what
// was noted, and AddRecordedCalls adds those a child process made from the same table.
void RecordCalls(bool record, bool afresh = true);
bool CallsAreRecorded();
std::vector<Call> RecordedCalls();
void AddRecordedCalls(const std::vector<Call>& calls);

}  // namespace memory_files

// In the host's own functions: the answer from memory instead, while files are kept there, and
// for a stream, when it is one of the table's.
#define PRX_IN_MEMORY_INSTEAD(answer) \
    do {                              \
        if (FilesAreInMemory()) {     \
            return answer;            \
        }                             \
    } while (false)
#define PRX_IN_MEMORY_INSTEAD_FOR(stream, answer) \
    do {                                          \
        if (memory_files::Holds(stream)) {        \
            return answer;                        \
        }                                         \
    } while (false)

#else

#define PRX_IN_MEMORY_INSTEAD(answer) \
    do {                              \
    } while (false)
#define PRX_IN_MEMORY_INSTEAD_FOR(stream, answer) \
    do {                                          \
    } while (false)

#endif

#endif
