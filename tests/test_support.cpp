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
    const long room = static_cast<long>(disk.f_bavail * disk.f_frsize) - bytes;
    ASSERT_GT(room, 0) << "the disk has less room than it should leave";
    WriteBytes(*this / "filler", Bytes(static_cast<size_t>(room)));
#else
    (void)bytes;
#endif
}

std::string SmallDisk::MakeReadOnly() {
#ifdef __linux__
    if (mount("tmpfs", path_.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr) != 0) {
        return std::string("cannot mount the small disk again read-only: ") + std::strerror(errno);
    }
    return "";
#else
    return "small disks are made on Linux only";
#endif
}

bool WaitUntilCount(const std::string& folder, size_t count, int seconds) {
    for (long waited = 0; waited < seconds * 1000L; ++waited) {
        std::error_code error;
        if (std::filesystem::is_directory(folder, error) && FolderEntries(folder).size() >= count) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

bool WaitUntilExists(const std::string& path, int seconds) {
#ifdef __linux__
    for (long waited = 0; waited < seconds * 5000L; ++waited) {
        if (FileExists(path)) {
            return true;
        }
        usleep(200);
    }
#else
    (void)seconds;
#endif
    return FileExists(path);
}

Bytes ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    Bytes bytes;
    char piece[1 << 16];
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
    Bytes bytes(static_cast<size_t>(std::ftell(file)));
    std::rewind(file);
    EXPECT_EQ(std::fread(bytes.data(), 1, bytes.size(), file), bytes.size());
    std::fclose(file);
    return bytes;
}

Bytes ArchiveBytes(const std::vector<SampleResource>& resources) {
    PRXResourceList list = SampleList(resources);
    Bytes bytes = ArchiveBytes(list);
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
    for (int i = 3; i >= 0; --i) {
        value = value << 8 | bytes.at(at + i);
    }
    return value;
}
