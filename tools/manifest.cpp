/*
 * Passes a manifest path to the library's reader and turns its result into filled entries or a
 * reported failure.
 */
#include "tools/manifest.h"

#include "frontend/failure.h"

bool ReadManifest(const std::string& path, std::vector<ManifestEntry>& entries) {
    const prx::Result<std::vector<ManifestEntry>> read = prx::ReadManifest(path);
    if (!read) {
        ReportFailure(read.error().file, read.error().what, read.error().reason);
        return false;
    }
    // Assigned only after success, so a failed read leaves the caller's entries as they were.
    entries = *read;
    return true;
}
