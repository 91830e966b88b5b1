// prx unpack: every resource into a folder, with the manifest that packs them back.
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "frontend/failure.h"
#include "frontend/platform.h"
#include "frontend/safe_write.h"
#include "prx/host_files.h"
#include "prx/prx.h"
#include "tools/archive_files.h"
#include "tools/byte_copy.h"
#include "tools/commands.h"
#include "tools/manifest.h"
#include "tools/progress.h"

namespace {

bool FolderHoldsAnything(const std::string& directory) {
    std::error_code error;
    const std::filesystem::path folder = FileSystemPath(directory);
    return std::filesystem::is_directory(folder, error) &&
           std::filesystem::directory_iterator(folder, error) != std::filesystem::directory_iterator();
}

// The record's data as a file of its own, copied in pieces; a file that could not be written
// whole is removed, since a short one would pass for the resource.
bool WriteDataFile(const std::string& path, FILE* archive, const std::string& archivePath, int64_t position,
                   int64_t length) {
    FileHandle output(PRXOpenFileForOverwriting(path));
    if (!output) {
        ReportFailure(path, "cannot create", SystemReason(errno));
        return false;
    }
    RemoveIfInterrupted(path);
    // The data goes out in pieces of up to a megabyte, each in one write: a stream buffer
    // would only split them.
    std::setvbuf(output.get(), nullptr, _IONBF, 0);
    int error = 0;
    // The archive is read in order through its buffer, each header right before its data.
    const CopyFailure failure = CopyBytes(archive, position, output.get(), length, error, false);
    if (failure == CopyFailure::Write) {
        error = ReasonWritingFailed(output.get(), error);
    }
    const bool closed = CloseFile(output);
    const int closeError = errno;
    if (failure != CopyFailure::None || !closed) {
        std::remove(path.c_str());
    }
    KeepIfInterrupted(path);
    if (failure == CopyFailure::None && closed) {
        return true;
    }
    switch (failure) {
        case CopyFailure::Read:
            ReportFailure(archivePath, "cannot read", SystemReason(error));
            break;
        case CopyFailure::ShortRead:
            ReportFailure(archivePath, "cannot read", "it ends sooner than it did");
            break;
        case CopyFailure::Write:
            ReportFailure(path, "cannot write", SystemReason(error));
            break;
        case CopyFailure::None:
            ReportFailure(path, "cannot write", SystemReason(closeError));
            break;
    }
    return false;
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
    const int64_t fileLength = PRXFileLength(archive.file.get());
    for (int32_t index = 1; index < toc.numEntries; ++index) {
        PRXResource header;
        if (!PRXReadResourceHeader(archive.file.get(), &toc, index, fileLength, &header)) {
            ReportFailure(archivePath, "cannot read resource " + std::to_string(index));
            return 1;
        }
        ManifestEntry entry;
        entry.file = PRXMakeUnpackedFileName(toc.entries[index], index);
        std::memcpy(entry.type, header.type, 4);
        entry.id = header.id;
        entry.flags = header.flags;
        std::memcpy(entry.reserved, header.reserved, 12);
        const int64_t dataPosition = int64_t{toc.baseOffset} + toc.entries[index].offset + PRX_RESOURCE_HEADER_SIZE;
        if (!WriteDataFile(directory + "/" + entry.file, archive.file.get(), archivePath, dataPosition,
                           header.size - PRX_RESOURCE_HEADER_SIZE)) {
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
