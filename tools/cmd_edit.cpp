// prx add, replace and remove: one resource changed, every other kept in its place. The old
// archive's records are copied as they are stored, never held.
#include <algorithm>
#include <filesystem>

#include "frontend/failure.h"
#include "frontend/platform.h"
#include "prx/prx.h"
#include "tools/archive_files.h"
#include "tools/archive_writer.h"
#include "tools/commands.h"

namespace {

// The archive's records as sources: each header checked as reading checks it.
bool ReadRecordSources(OpenArchive& archive, const std::string& path, std::vector<RecordSource>& records) {
    const PRXTOC& toc = *archive.toc;
    const int64_t fileLength = PRXFileLength(archive.file.get());
    for (int32_t index = 1; index < toc.numEntries; ++index) {
        RecordSource record;
        bool asStored = false;
        if (!PRXReadResourceHeader(archive.file.get(), &toc, index, fileLength, &record.header, &asStored)) {
            ReportFailure(path, "cannot read the archive");
            return false;
        }
        const int64_t start = int64_t{toc.baseOffset} + toc.entries[index].offset;
        record.stored = asStored;
        record.position = asStored ? start : start + PRX_RESOURCE_HEADER_SIZE;
        records.push_back(record);
    }
    return true;
}

}  // namespace

int EditArchive(Edit edit, const std::string& path, const Selection& selection, const std::string& file) {
    OpenArchive archive;
    std::vector<RecordSource> records;
    // Adding to an archive that is not there yet makes one: an empty archive plus the resource.
    std::error_code error;
    const bool creating = edit == Edit::Add && !std::filesystem::exists(FileSystemPath(path), error) && !error;
    if (!creating && (!archive.Open(path) || !ReadRecordSources(archive, path, records))) {
        return 1;
    }
    const PRXResourceMatcher matches(selection.type.c_str(), selection.id);
    const auto found = std::find_if(records.begin(), records.end(),
                                    [&](const RecordSource& record) { return matches(&record.header); });
    if (edit != Edit::Add && found == records.end()) {
        ReportFailure(path, "nothing matches " + DescribeSelection(selection));
        return 1;
    }
    if (edit == Edit::Remove) {
        records.erase(found);
    } else {
        RecordSource added;
        if (!RecordFromFile(file, selection.type.c_str(), selection.id, added)) {
            return 1;
        }
        if (edit == Edit::Add) {
            records.push_back(added);
        } else {
            *found = added;
        }
    }
    // The old archive is closed before the new one takes its place, as Windows requires.
    return WriteArchiveFromSources(path, records, archive.file.get(), path, [&] { archive.file.reset(); }) ? 0 : 1;
}
