// Helpers the prx subcommands share: opening, reading and safely rewriting archives, the
// unpack manifest, and a progress bar.
#ifndef TOOLS_TOOL_SUPPORT_H
#define TOOLS_TOOL_SUPPORT_H

#include <cstdint>
#include <cstdio>
#include <string>

#include "prx/prx_format.h"

// Opens a file for binary reading, or says why not (one line) and returns null.
FILE* OpenForReading(const std::string& path);
// Reads a whole archive into `list`; on failure the library's line has been written.
bool ReadArchiveFile(const std::string& path, PRXResourceList& list);
// Writes the list as an archive that replaces `path` only once complete.
bool WriteArchiveFile(const std::string& path, const PRXResourceList& list);
// A resource holding the whole file; an empty file gives a resource without data. On failure
// the reason has been written.
bool ResourceFromWholeFile(const std::string& path, const char* type, int32_t id, PRXResource*& resource);
// Makes a folder and its missing parents; says why not on failure.
bool MakeFolder(const std::string& path);

// The unpack manifest: one line per resource in archive order,
//   <file> <type> <id> <flags> <24 hex digits of the reserved bytes>
// where the type's four bytes are written as text, bytes outside '!'..'~' and '%' as %XX, and
// trailing zero bytes left out.
inline constexpr char ManifestName[] = "prx-manifest.txt";
struct ManifestEntry {
    std::string file;
    char type[4] = {0, 0, 0, 0};
    int32_t id = 0;
    int32_t flags = 0;
    uint8_t reserved[12] = {};
};
// A type code as the manifest writes it (and -t takes it): one to four bytes, each one itself or
// %XX. False, with a reason, for anything else.
bool ParseTypeCode(const std::string& text, char type[4], std::string& why);
// An ID as the listings show it: decimal (-2147483648 to 2147483647), or hexadecimal after 0x or
// $ up to FFFFFFFF, read as the 32-bit pattern. False, with a reason, for anything else.
bool ParseResourceID(const std::string& text, int32_t& id, std::string& why);
std::string FormatManifestEntry(const ManifestEntry& entry);
// False, with a reason, for a line that is not a manifest entry.
bool ParseManifestEntry(const std::string& line, ManifestEntry& entry, std::string& why);

// A bar on standard error while long work runs, only when standard error is a console.
class Progress {
public:
    Progress(const char* what, int64_t total);
    ~Progress();
    void Advance(int64_t amount);

private:
    void Draw();
    const char* what_;
    int64_t total_;
    int64_t done_ = 0;
    int shown_ = -1;
    bool enabled_;
};

#endif
