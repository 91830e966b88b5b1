// The unpack manifest as the tool uses it: the library's grammar (prx/manifest.h), and reading a
// manifest with its failure reported.
#ifndef TOOLS_MANIFEST_H
#define TOOLS_MANIFEST_H

#include <string>
#include <vector>

#include "prx/manifest.h"

using prx::FormatManifest;
using prx::FormatManifestEntry;
using prx::FormatTypeCode;
using prx::ManifestEntry;
using prx::ManifestName;
using prx::ParseManifestEntry;
using prx::ParseTypeCode;

// Reads a manifest file's entries; on failure reports the file (and the line) and returns false.
bool ReadManifest(const std::string& path, std::vector<ManifestEntry>& entries);

#endif
