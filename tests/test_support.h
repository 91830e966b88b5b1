// Helpers shared by the tests: temporary folders, files as bytes, archives as bytes.
#ifndef TESTS_TEST_SUPPORT_H
#define TESTS_TEST_SUPPORT_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "prx/core/format.h"
#include "samples/sample_archives.h"
#include "samples/sample_blocks.h"

using Bytes = std::vector<uint8_t>;

// A new empty folder, removed with everything in it when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// A file system of its own with little room (a tmpfs), so that a disk really fills. Making one
// needs root on Linux; elsewhere `whyNot()` says why there is none, and the test skips.
class SmallDisk {
public:
    explicit SmallDisk(long kibibytes);
    ~SmallDisk();
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;
    const std::string& whyNot() const { return whyNot_; }
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }
    // Fills the disk with a file of its own until only about `bytes` are free.
    void FillLeaving(long bytes);
    // Mounts the disk again read-only, its files as they are: empty, or why it could not.
    std::string MakeReadOnly();

private:
    std::string path_;
    std::string whyNot_;
    bool mounted_ = false;
};

// A small disk of a file system that clones files (btrfs, else XFS), made by its mkfs program in
// an image file of its own and mounted through a loop device under a temporary folder of its own.
// Needs root, the program and the kernel's support; else `whyNot()` says what was missing, and
// the test skips.
class CloningDisk {
public:
    CloningDisk();
    ~CloningDisk();
    CloningDisk(const CloningDisk&) = delete;
    CloningDisk& operator=(const CloningDisk&) = delete;
    const std::string& whyNot() const { return whyNot_; }
    const std::string& kind() const { return kind_; }  // "btrfs" or "xfs"
    std::string operator/(const std::string& name) const { return folder_ + "/disk/" + name; }

private:
    std::string folder_;
    std::string whyNot_;
    std::string kind_;
    bool mounted_ = false;
};
// Whether every block of the file is shared with another file, as a clone's are (false where
// that cannot be asked).
bool BlocksAreShared(const std::string& path);

// Waits until something has that name; false after `seconds` without it.
bool WaitUntilExists(const std::string& path, int seconds);
// Waits until the folder holds at least `count` entries; false when the time runs out first.
bool WaitUntilCount(const std::string& folder, size_t count, int seconds);

Bytes ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, const Bytes& bytes);
bool FileExists(const std::string& path);
// Names of the entries of a folder, sorted.
std::vector<std::string> FolderEntries(const std::string& path);

// An anonymous file holding these bytes, positioned at its start. The caller closes it.
FILE* FileWithBytes(const Bytes& bytes);
// The archive PRXWriteFile makes of this list (which must succeed).
Bytes ArchiveBytes(const PRXResourceList& list);
Bytes ArchiveBytes(const std::vector<SampleResource>& resources);
// A list of resources made with MakeSampleResource; release with PRXReleaseResourceList.
PRXResourceList SampleList(const std::vector<SampleResource>& resources);
// A resource's whole block as bytes, header in host order.
Bytes ResourceBytes(const PRXResource* resource);

// Little-endian numbers inside a byte vector.
void PutLE32(Bytes& bytes, size_t at, uint32_t value);
void PutLE16(Bytes& bytes, size_t at, uint16_t value);
uint32_t GetLE32(const Bytes& bytes, size_t at);

#endif
