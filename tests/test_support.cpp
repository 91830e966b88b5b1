/*
 * Gives tests real things to work on: folders and disks that clean up after themselves, waits for
 * files another program makes, and archives as byte vectors. The disk constructors leave a reason
 * in whyNot_ when a step is refused, and their destructors undo only the steps recorded in the
 * path and mounted_ members. The byte helpers build on each other: sample descriptions become a
 * resource list, the list is written to an anonymous file, and its bytes are read back for a test
 * to edit at chosen positions.
 */
#include "tests/test_support.h"

#include <chrono>

#include <thread>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <random>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "prx/blocks/prx.h"

#include <cerrno>
#include <cstring>
#ifdef __linux__
#include <fcntl.h>
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

TempDir::TempDir() {
    static std::atomic<int> counter{0};
    const fs::path base = fs::temp_directory_path();
    for (;;) {
        const fs::path candidate =
            base / ("prx-test-" + std::to_string(std::random_device{}()) + "-" +
                    std::to_string(counter++));
        // False means the name was already taken, so another is tried; other failures throw. The
        // random part keeps processes apart, the counter the folders of one process.
        if (fs::create_directory(candidate)) {
            path_ = candidate.generic_string();
            return;
        }
    }
}

TempDir::~TempDir() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

SmallDisk::SmallDisk(long kibibytes) {
#ifdef __linux__
    if (geteuid() != 0) {
        whyNot_ = "a small disk needs root to mount it";
        return;
    }
    char folder[] = "/tmp/prx-small-disk-XXXXXX";
    if (mkdtemp(folder) == nullptr) {
        whyNot_ = std::string("cannot make a folder for a small disk: ") + std::strerror(errno);
        return;
    }
    // Recorded before mounting, so that the destructor removes the folder even when the mount is
    // refused.
    path_ = folder;
    const std::string size = "size=" + std::to_string(kibibytes) + "k";
    if (mount("tmpfs", folder, "tmpfs", 0, size.c_str()) != 0) {
        whyNot_ = std::string("cannot mount a small disk: ") + std::strerror(errno);
        return;
    }
    mounted_ = true;
#else
    (void)kibibytes;
    whyNot_ = "small disks are made on Linux only";
#endif
}

SmallDisk::~SmallDisk() {
#ifdef __linux__
    if (mounted_) {
        // Detaching succeeds even while a file on the disk is still open, and uncovers the empty
        // folder that rmdir can then remove.
        umount2(path_.c_str(), MNT_DETACH);
    }
    if (!path_.empty()) {
        rmdir(path_.c_str());
    }
#endif
}

void SmallDisk::FillLeaving(long bytes) {
#ifdef __linux__
    struct statvfs disk;
    ASSERT_EQ(statvfs(path_.c_str(), &disk), 0);
    // With 16 free blocks of 4096 bytes and 8192 bytes to leave, the filler takes 65536 - 8192 =
    // 57344. Space is given out in whole blocks, so what remains can be a little less than asked.
    const long room = static_cast<long>(disk.f_bavail * disk.f_frsize) - bytes;
    ASSERT_GT(room, 0) << "the disk has less room than it should leave";
    WriteBytes(*this / "filler", Bytes(static_cast<size_t>(room)));
#else
    (void)bytes;
#endif
}

std::string SmallDisk::MakeReadOnly() {
#ifdef __linux__
    // A remount keeps the files. The kernel refuses it while one of them is open for writing, so
    // tests must close theirs first.
    if (mount("tmpfs", path_.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr) != 0) {
        return std::string("cannot mount the small disk again read-only: ") + std::strerror(errno);
    }
    return "";
#else
    return "small disks are made on Linux only";
#endif
}

#ifdef __linux__
namespace {

// Runs a shell command line; its status, with what it printed in `printed`.
int RunCommand(const std::string& line, std::string& printed) {
    // Errors are joined to the output, so that `printed` holds the program's own reason when it
    // fails. The extra folders are where mkfs programs are often kept, outside an ordinary user's
    // PATH.
    FILE* pipe = popen(("PATH=\"$PATH:/usr/sbin:/sbin\" " + line + " 2>&1").c_str(), "r");
    if (pipe == nullptr) {
        printed = std::strerror(errno);
        return -1;
    }
    char piece[256];
    // Read to the end before pclose, or the program could be stopped by writing to a closed pipe.
    // Output is appended, so the caller clears `printed` between commands.
    for (size_t got; (got = std::fread(piece, 1, sizeof piece, pipe)) > 0;) {
        printed.append(piece, got);
    }
    while (!printed.empty() && (printed.back() == '\n' || printed.back() == ' ')) {
        printed.pop_back();
    }
    return pclose(pipe);
}

}  // namespace
#endif

CloningDisk::CloningDisk() {
#ifdef __linux__
    if (geteuid() != 0) {
        whyNot_ = "a disk of its own needs root to mount it";
        return;
    }
    char folder[] = "/tmp/prx-cloning-disk-XXXXXX";
    if (mkdtemp(folder) == nullptr) {
        whyNot_ = std::string("cannot make a folder for a disk: ") + std::strerror(errno);
        return;
    }
    folder_ = folder;
    const std::string image = folder_ + "/image";
    const std::string disk = folder_ + "/disk";
    fs::create_directory(disk);
    // The smallest sizes the two programs accept; the image is sparse, so takes little room.
    const struct {
        const char* kind;
        uintmax_t size;
    } kinds[] = {{"btrfs", uintmax_t{128} << 20}, {"xfs", uintmax_t{300} << 20}};
    // Each kind that fails adds its reason to whyNot_, and the next is tried; the first that
    // mounts clears them. A test therefore sees either a mounted disk and no reason, or the
    // reasons collected.
    for (const auto& k : kinds) {
        // Makes the file resize_file needs, and empties it for the second kind: mkfs.xfs refuses
        // an image in which it finds another file system, as when btrfs was made but could not be
        // mounted.
        std::ofstream{image, std::ios::binary | std::ios::trunc};
        std::error_code error;
        fs::resize_file(image, k.size, error);
        std::string printed;
        if (error) {
            whyNot_ = "cannot make an image file: " + error.message();
            return;
        }
        if (RunCommand(std::string("mkfs.") + k.kind + " -q '" + image + "'", printed) != 0) {
            whyNot_ += (whyNot_.empty() ? "" : "; ") + std::string("mkfs.") + k.kind + ": " + printed;
            continue;
        }
        printed.clear();
        if (RunCommand("mount -o loop '" + image + "' '" + disk + "'", printed) != 0) {
            whyNot_ += (whyNot_.empty() ? "" : "; ") + std::string("mounting ") + k.kind + ": " + printed;
            continue;
        }
        kind_ = k.kind;
        mounted_ = true;
        whyNot_.clear();
        return;
    }
#else
    whyNot_ = "disks that clone are made on Linux only";
#endif
}

CloningDisk::~CloningDisk() {
#ifdef __linux__
    if (mounted_) {
        // Unmounted before the folder is removed, so that remove_all meets an empty folder and the
        // image, not the disk's contents.
        umount2((folder_ + "/disk").c_str(), MNT_DETACH);  // the loop device goes with it
    }
    if (!folder_.empty()) {
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }
#endif
}

bool BlocksAreShared(const std::string& path) {
#ifdef __linux__
    const int file = open(path.c_str(), O_RDONLY);
    if (file < 0) {
        return false;
    }
    constexpr unsigned kExtents = 64;
    // The kernel writes the extents straight after the fixed header, so one buffer has room for
    // both.
    std::vector<char> buffer(sizeof(fiemap) + kExtents * sizeof(fiemap_extent));
    auto* map = reinterpret_cast<fiemap*>(buffer.data());
    map->fm_start = 0;
    map->fm_length = FIEMAP_MAX_OFFSET;
    // Has the file's data written out first; blocks still waiting in memory have no place on the
    // disk to report.
    map->fm_flags = FIEMAP_FLAG_SYNC;
    map->fm_extent_count = kExtents;
    const bool mapped = ioctl(file, FS_IOC_FIEMAP, map) == 0;
    close(file);
    // An empty file has no extents and counts as not shared; without this test the loop below
    // would find nothing against it and answer true.
    if (!mapped || map->fm_mapped_extents == 0) {
        return false;
    }
    for (unsigned i = 0; i < map->fm_mapped_extents; ++i) {
        if ((map->fm_extents[i].fe_flags & FIEMAP_EXTENT_SHARED) == 0) {
            return false;
        }
    }
    return true;
#else
    (void)path;
    return false;
#endif
}

bool WaitUntilCount(const std::string& folder, size_t count, int seconds) {
    for (long waited = 0; waited < seconds * 1000L; ++waited) {
        std::error_code error;
        // The folder is checked first because FolderEntries throws when it does not exist yet.
        if (std::filesystem::is_directory(folder, error) && FolderEntries(folder).size() >= count) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

bool WaitUntilExists(const std::string& path, int seconds) {
#ifdef __linux__
    // Each round sleeps 200 microseconds, so 5000 rounds make at least a second.
    for (long waited = 0; waited < seconds * 5000L; ++waited) {
        if (FileExists(path)) {
            return true;
        }
        usleep(200);
    }
#else
    (void)seconds;
#endif
    // Catches a name that appeared during the last sleep; on other systems it is the only look
    // taken.
    return FileExists(path);
}

Bytes ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    Bytes bytes;
    char piece[1 << 16];
    // The last piece is usually short, which fails the read but still leaves a count. A file of
    // 70000 bytes gives 65536, then 4464 with the stream failed, then 0, which ends the loop. A
    // file that cannot be opened gives no bytes.
    while (in.read(piece, sizeof piece) || in.gcount() > 0) {
        bytes.insert(bytes.end(), piece, piece + in.gcount());
    }
    return bytes;
}

void WriteBytes(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

bool FileExists(const std::string& path) {
    std::error_code ignored;
    return fs::exists(path, ignored);
}

std::vector<std::string> FolderEntries(const std::string& path) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(path)) {
        names.push_back(entry.path().filename().string());
    }
    // Directory order is unspecified, so tests can compare the names with a fixed list only once
    // they are sorted.
    std::sort(names.begin(), names.end());
    return names;
}

FILE* FileWithBytes(const Bytes& bytes) {
    FILE* file = std::tmpfile();
    if (file == nullptr) {
        ADD_FAILURE() << "tmpfile failed";
        return nullptr;
    }
    if (!bytes.empty()) {
        std::fwrite(bytes.data(), 1, bytes.size(), file);
    }
    std::rewind(file);
    return file;
}

Bytes ArchiveBytes(const PRXResourceList& list) {
    FILE* file = std::tmpfile();
    EXPECT_TRUE(PRXWriteFile(file, list));
    // The position after writing is taken as the archive's size, so this relies on PRXWriteFile
    // leaving the file at its end.
    Bytes bytes(static_cast<size_t>(std::ftell(file)));
    std::rewind(file);
    EXPECT_EQ(std::fread(bytes.data(), 1, bytes.size(), file), bytes.size());
    std::fclose(file);
    return bytes;
}

Bytes ArchiveBytes(const std::vector<SampleResource>& resources) {
    PRXResourceList list = SampleList(resources);
    Bytes bytes = ArchiveBytes(list);
    // The bytes are a copy, so the list can be released before they are returned.
    PRXReleaseResourceList(list);
    return bytes;
}

PRXResourceList SampleList(const std::vector<SampleResource>& resources) {
    PRXResourceList list;
    for (const SampleResource& sample : resources) {
        list.push_back(MakeSampleResource(sample));
    }
    return list;
}

Bytes ResourceBytes(const PRXResource* resource) {
    const auto* p = reinterpret_cast<const uint8_t*>(resource);
    return Bytes(p, p + resource->size);
}

// Lowest byte first: 300 is 0x12C and is stored as 2C 01 00 00. Positions are checked by at(), so
// an edit beyond the vector throws instead of writing outside it.
void PutLE32(Bytes& bytes, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        bytes.at(at + i) = static_cast<uint8_t>(value >> (8 * i));
    }
}

void PutLE16(Bytes& bytes, size_t at, uint16_t value) {
    bytes.at(at) = static_cast<uint8_t>(value);
    bytes.at(at + 1) = static_cast<uint8_t>(value >> 8);
}

uint32_t GetLE32(const Bytes& bytes, size_t at) {
    uint32_t value = 0;
    // Starts from the highest byte, shifting what it has up by eight bits each time, so 2C 01 00
    // 00 gives 300 again.
    for (int i = 3; i >= 0; --i) {
        value = value << 8 | bytes.at(at + i);
    }
    return value;
}
