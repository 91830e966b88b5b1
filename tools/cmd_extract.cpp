// prx extract and prx unpack: resources out of an archive into files.
#include <cstring>
#include <iostream>
#include <vector>

#include "prx/prx.h"
#include "tools/commands.h"
#include "tools/tool_support.h"
#include "util/safe_write.h"
#include "util/text.h"

namespace {

// Closes the archive and releases its table on every way out.
struct OpenArchive {
    FILE* file = nullptr;
    PRXTOC toc;
    ~OpenArchive() {
        PRXReleaseTOC(&toc);
        if (file != nullptr) {
            std::fclose(file);
        }
    }
    bool Open(const std::string& path) {
        file = OpenForReading(path);
        return file != nullptr && PRXReadTableOfContents(file, &toc);
    }
};

std::vector<int32_t> SelectEntries(const PRXTOC& toc, const ExtractOptions& options) {
    std::vector<int32_t> chosen;
    if (options.haveID) {
        if (const int32_t index = PRXFindMatchingResource(&toc, options.type.c_str(), options.id)) {
            chosen.push_back(index);
        }
    } else {
        for (int32_t index = 1; index < toc.numEntries; ++index) {
            if (!options.haveType || PRXTypeEquals(toc.entries[index].type, options.type.c_str())) {
                chosen.push_back(index);
            }
        }
    }
    if (!options.namePattern.empty()) {
        std::vector<int32_t> named;
        for (int32_t index : chosen) {
            const std::string name = MakePathnameForResourceFile(toc.entries[index], index, options.prefix, "");
            if (MatchWithWildcards(name, options.namePattern)) {
                named.push_back(index);
            }
        }
        chosen.swap(named);
    }
    return chosen;
}

bool ExtractEntries(const OpenArchive& archive, const std::vector<int32_t>& indexes, const std::string& prefix,
                    const std::string& directory, bool overwrite, bool verbose) {
    Progress progress("Extracting", static_cast<int64_t>(indexes.size()));
    for (int32_t index : indexes) {
        if (!PRXExtractResourceEntry(archive.file, &archive.toc, index, prefix, directory, overwrite, verbose)) {
            return false;
        }
        progress.Advance(1);
    }
    return true;
}

}  // namespace

int ExtractResources(const ExtractOptions& options) {
    OpenArchive archive;
    if (!archive.Open(options.archive)) {
        return 1;
    }
    const std::vector<int32_t> chosen = SelectEntries(archive.toc, options);
    if (options.haveID && chosen.empty()) {
        std::cerr << "prx: no resource " << options.type << " " << options.id << " in " << options.archive
                  << std::endl;
        return 1;
    }
    if (!options.directory.empty() && !MakeFolder(options.directory)) {
        return 1;
    }
    return ExtractEntries(archive, chosen, options.prefix, options.directory, options.overwrite,
                          options.verbose)
               ? 0
               : 1;
}

int UnpackArchive(const std::string& archivePath, const std::string& directory) {
    OpenArchive archive;
    if (!archive.Open(archivePath) || !MakeFolder(directory)) {
        return 1;
    }
    // One pass: each record gives both its data file and its manifest line.
    std::vector<ManifestEntry> manifest;
    Progress progress("Unpacking", archive.toc.numEntries - 1);
    for (int32_t index = 1; index < archive.toc.numEntries; ++index) {
        PRXResource* resource = nullptr;
        if (!PRXReadResource(archive.file, &archive.toc, index, resource)) {
            return 1;
        }
        ManifestEntry entry;
        entry.file = PRXMakeUnpackedFileName(archive.toc.entries[index], index);
        std::memcpy(entry.type, resource->type, 4);
        entry.id = resource->id;
        entry.flags = resource->flags;
        std::memcpy(entry.reserved, resource->reserved, 12);
        manifest.push_back(entry);

        const std::string path = directory + "/" + entry.file;
        FILE* output = std::fopen(path.c_str(), "wb");
        if (output == nullptr) {
            std::cerr << "Could not open output file " << path << std::endl;
            PRXReleaseResource(resource);
            return 1;
        }
        const bool written = PRXWriteResource(output, resource, false);
        const bool closed = std::fclose(output) == 0;
        PRXReleaseResource(resource);
        if (!written || !closed) {
            if (written) {
                std::cerr << "prx: cannot write " << path << std::endl;
            }
            std::remove(path.c_str());  // a short file would pass for the resource
            return 1;
        }
        progress.Advance(1);
    }
    const std::string manifestPath = directory + "/" + ManifestName;
    std::string text = "# prx manifest: file type id flags reserved, in archive order\n";
    for (const ManifestEntry& entry : manifest) {
        text += FormatManifestEntry(entry) + "\n";
    }
    std::string why;
    if (!WriteFileSafely(manifestPath, [&](FILE* out) { return std::fwrite(text.data(), 1, text.size(), out) == text.size(); },
                         &why)) {
        std::cerr << "prx: cannot write " << manifestPath << ": " << why << std::endl;
        return 1;
    }
    return 0;
}
