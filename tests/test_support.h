// Helpers shared by the tests: temporary folders, files as bytes, archives as bytes.
#ifndef TESTS_TEST_SUPPORT_H
#define TESTS_TEST_SUPPORT_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "prx/prx_format.h"
#include "samples/sample_archives.h"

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
