// prx unpack: every resource into a folder, with the manifest that packs them back.
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "frontend/failure.h"
#include "util/host.h"
#include "frontend/safe_write.h"
#include "prx/prx.h"
#include "prx/record_cursor.h"
#include "tools/archive_files.h"
#include "tools/commands.h"
#include "tools/json_output.h"
#include "tools/manifest.h"
#include "tools/progress.h"
#include "tools/record_file.h"

namespace {

bool FolderHoldsAnything(const std::string& directory) {
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::u8path(directory);
    return std::filesystem::is_directory(folder, error) &&
           std::filesystem::directory_iterator(folder, error) != std::filesystem::directory_iterator();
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
    PRXRecordCursor cursor(*archive.bytes, toc);
    int status = 0;
    for (PRXRecord record; cursor.Next(record);) {
        ManifestEntry entry;
        entry.file = PRXMakeUnpackedFileName(toc.entries[record.index], record.index);
        // A record that disagrees with its entry is packed back as the table lists it, never
        // under the type and ID of whatever bytes lay where the table points.
        const PRXResource listed = PRXListedHeader(record, toc.entries[record.index]);
        std::memcpy(entry.type, listed.type, 4);
        entry.id = listed.id;
        entry.flags = listed.flags;
        std::memcpy(entry.reserved, listed.reserved, 12);
        if (!WriteRecordFile(JoinPath(directory, entry.file), archive, archivePath, record)) {
            return 1;
        }
        if (!RecordAgreesWithItsEntry(archivePath, record)) {
            status = 1;
        }
        manifest.push_back(entry);
        progress.Advance(1);
    }
    if (cursor.Failed()) {
        ReportFailure(archivePath, "cannot read resource " + std::to_string(manifest.size() + 1),
                      ReasonReadingFailed());
        return 1;
    }
    const std::string manifestPath = JoinPath(directory, ManifestName);
    const std::string text = FormatManifest(manifest);
    std::string why;
    if (!WriteFileSafely(
            manifestPath, [&](FILE* out) { return std::fwrite(text.data(), 1, text.size(), out) == text.size(); },
            &why)) {
        ReportFailure(manifestPath, "cannot write", why);
        return 1;
    }
    // The files and the manifest hold every resource; what they cannot hold is said now, not
    // found out when the packed archive differs.
    bool consistent = true;
    int departures = 0;
    errno = 0;
    CaptureLibraryLines([&] {
        consistent = PRXVerifyArchive(archive.file.get());
        departures = PRXNoteLayoutDepartures(archive.file.get());
    });
    // That reads the archive again: a read that failed there is a failure, not a note.
    if (errno != 0) {
        ReportFailure(archivePath, "cannot read it", ReasonReadingFailed());
        return 1;
    }
    if (!consistent) {
        ReportFailure(archivePath, "note",
                      "pack will not give back the same bytes: the archive is not consistent (prx verify tells "
                      "where)");
    } else if (departures > 0) {
        ReportFailure(archivePath, "note",
                      "pack will not give back the same bytes: the archive is not laid out as the writer lays it "
                      "out (prx verify --strict tells where)");
    }
    return status;
}
