// prx add, replace and remove: one resource changed, every other kept in its place. The old
// archive's records are copied as they are stored, never held.
#include <filesystem>

#include "frontend/failure.h"
#include "prx/prx.h"
#include "prx/record_cursor.h"
#include "tools/archive_files.h"
#include "tools/archive_writer.h"
#include "tools/commands.h"
#include "tools/selection.h"
#include "util/host.h"

namespace {

// The archive's records as sources: each header checked as reading checks it.
bool ReadRecordSources(const OpenArchive& archive, const std::string& path, std::vector<PRXRecordSource>& records) {
    PRXRecordCursor cursor(*archive.bytes, *archive.toc);
    for (PRXRecord found; cursor.Next(found);) {
        PRXRecordSource record;
        record.header = found.header;
        record.stored = found.headerAsStored;
        record.position = found.headerAsStored ? found.position : found.dataPosition;
        records.push_back(record);
    }
    if (cursor.Failed()) {
        ReportFailure(path, "cannot read the archive", ReasonReadingFailed());
        return false;
    }
    return true;
}

// The listed type, ID, flags and reserved bytes of entry `index`, over `header`'s; its size stays.
bool KeepListedHeader(const OpenArchive& archive, const std::string& path, int32_t index, PRXResource& header) {
    PRXRecord record;
    if (!archive.ReadRecordAgain(index, record)) {
        ReportFailure(path, "cannot read resource " + std::to_string(index), ReasonReadingFailed());
        return false;
    }
    const int32_t size = header.size;
    header = PRXListedHeader(record, archive.toc->entries[index]);
    header.size = size;
    return true;
}

}  // namespace

int EditArchive(Edit edit, const std::string& path, const Selection& selection, const std::string& file) {
    OpenArchive archive;
    std::vector<PRXRecordSource> records;
    // Adding to an archive that is not there yet makes one: an empty archive plus the resource.
    std::error_code error;
    const bool creating = edit == Edit::Add && !std::filesystem::exists(std::filesystem::u8path(path), error) && !error;
    // From the reading to the rename no other edit may change the archive, or one of the two
    // changes would be lost.
    EditLock lock;
    std::string why;
    if (!lock.Take(path, why)) {
        ReportFailure(path, "cannot edit", why);
        return 1;
    }
    if (!creating && (!archive.Open(path) || !ReadRecordSources(archive, path, records))) {
        return 1;
    }
    // The resource is chosen from the table, as every subcommand chooses: what list shows is
    // what an edit finds.
    auto found = records.end();
    int32_t foundIndex = 0;
    if (!creating) {
        const std::vector<int32_t> chosen = SelectEntries(*archive.toc, selection);
        if (!chosen.empty()) {
            foundIndex = chosen.front();
            found = records.begin() + (foundIndex - 1);
        }
    }
    if (edit != Edit::Add && found == records.end()) {
        ReportFailure(path, "nothing matches " + DescribeSelection(selection));
        return 1;
    }
    if (edit == Edit::Remove) {
        records.erase(found);
    } else if (edit == Edit::Add) {
        PRXRecordSource added;
        if (!RecordFromFile(file, selection.type.c_str(), selection.id, added)) {
            return 1;
        }
        records.push_back(added);
    } else {
        // Only the data changes: the new record keeps the old one's type, ID, flags and reserved
        // bytes as list shows them, so that whatever looks the resource up still finds it.
        PRXRecordSource replacement;
        if (!RecordFromFile(file, "", 0, replacement) ||
            !KeepListedHeader(archive, path, foundIndex, replacement.header)) {
            return 1;
        }
        *found = replacement;
    }
    // The old archive is closed before the new one takes its place, as Windows requires.
    return WriteArchiveFromSources(path, records, archive.bytes.get(), path, [&] { archive.file.reset(); }) ? 0 : 1;
}
