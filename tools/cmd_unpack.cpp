// prx unpack: every resource into a folder, with the manifest that packs them back.
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "frontend/failure.h"
#include "frontend/safe_write.h"
#include "prx/prx.h"
#include "tools/archive_files.h"
#include "tools/commands.h"
#include "tools/manifest.h"
#include "tools/progress.h"

namespace {

bool FolderHoldsAnything(const std::string& directory) {
    std::error_code error;
    return std::filesystem::is_directory(directory, error) &&
           std::filesystem::directory_iterator(directory, error) != std::filesystem::directory_iterator();
}

// The resource's data as a file of its own; a file that could not be written whole is removed,
// since a short one would pass for the resource.
bool WriteDataFile(const std::string& path, PRXResource* resource) {
    FileHandle output = OpenFileForWriting(path);
    if (!output) {
        ReportFailure(path, "cannot create", SystemReason(errno));
        return false;
    }
    const bool written = PRXWriteResource(output.get(), resource, false);
    const int writeError = errno;
    const bool closed = CloseFile(output);
    if (!written || !closed) {
        ReportFailure(path, "cannot write", SystemReason(written ? errno : writeError));
        std::remove(path.c_str());
        return false;
    }
    return true;
}

}  // namespace

int UnpackArchive(const std::string& archivePath, const std::string& directory, bool force) {
    OpenArchive archive;
    if (!archive.Open(archivePath)) {
        return 1;
    }
    // Files of another archive would mix with these, and the manifest would name only some.
    if (!force && FolderHoldsAnything(directory)) {
        ReportFailure(directory, "cannot unpack into it", "the folder is not empty (-f unpacks into it anyway)");
        return 1;
    }
    if (!MakeFolder(directory)) {
        return 1;
    }
    // One pass: each record gives both its data file and its manifest line.
    const PRXTOC& toc = *archive.toc;
    std::vector<ManifestEntry> manifest;
    Progress progress("Unpacking", toc.numEntries - 1);
    for (int32_t index = 1; index < toc.numEntries; ++index) {
        PRXResource* read = nullptr;
        if (!PRXReadResource(archive.file.get(), &toc, index, read)) {
            ReportFailure(archivePath, "cannot read resource " + std::to_string(index));
            return 1;
        }
        const ResourceHandle resource(read);
        ManifestEntry entry;
        entry.file = PRXMakeUnpackedFileName(toc.entries[index], index);
        std::memcpy(entry.type, resource->type, 4);
        entry.id = resource->id;
        entry.flags = resource->flags;
        std::memcpy(entry.reserved, resource->reserved, 12);
        if (!WriteDataFile(directory + "/" + entry.file, resource.get())) {
            return 1;
        }
        manifest.push_back(entry);
        progress.Advance(1);
    }
    const std::string manifestPath = directory + "/" + ManifestName;
    const std::string text = FormatManifest(manifest);
    std::string why;
    if (!WriteFileSafely(
            manifestPath, [&](FILE* out) { return std::fwrite(text.data(), 1, text.size(), out) == text.size(); },
            &why)) {
        ReportFailure(manifestPath, "cannot write", why);
        return 1;
    }
    return 0;
}
