// The unpack manifest: how an unpacked folder keeps what the resources' files cannot. Part of the
// library's public face (prx/archive_writing.h packs and unpacks with it).
//
// One line per resource in archive order, after a comment line:
//   <file> <type> <id> <flags> <24 hex digits of the reserved bytes>
// The ID is written in decimal and read in every notation -i takes (600, -2, 0x258, $258); the
// flags are decimal; the type is written as -t takes it (prx/type_code.h). Lines that are empty or
// start with '#' are comments; a line may end in CR LF.
#ifndef PRX_MANIFEST_H
#define PRX_MANIFEST_H

#include <cstdint>
#include <string>
#include <vector>

#include "prx/result.h"
#include "prx/type_code.h"

namespace prx {

inline constexpr char ManifestName[] = "prx-manifest.txt";

struct ManifestEntry {
    std::string file;
    TypeBytes type{};
    int32_t id = 0;
    int32_t flags = 0;
    uint8_t reserved[12] = {};
};

std::string FormatManifestEntry(const ManifestEntry& entry);
// The whole manifest: the comment line, then one line per entry.
std::string FormatManifest(const std::vector<ManifestEntry>& entries);
// False, with a reason, for a line that is not a manifest entry.
bool ParseManifestEntry(const std::string& line, ManifestEntry& entry, std::string& why);
// A manifest file's entries, or what is wrong with it (the file, and the line).
Result<std::vector<ManifestEntry>> ReadManifest(const std::string& path);

}  // namespace prx

#endif
