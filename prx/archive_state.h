// What the library's own writers and comparisons need of an open archive beyond its public
// face: its bytes, its table, and its records as the cursor finds them. Not part of the face.
#ifndef PRX_ARCHIVE_STATE_H
#define PRX_ARCHIVE_STATE_H

#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "prx/archive.h"
#include "prx/core/archive_file.h"
#include "prx/core/record_cursor.h"
#include "util/files.h"

namespace prx {

struct Archive::State {
    std::string path;
    FileHandle file;
    std::unique_ptr<PRXArchiveFile> bytes;
    PRXTOC toc;

    ~State();

    // The record at `index`, checked against its entry.
    Result<PRXRecord> Locate(int32_t index) const;
    // A failure for a record that disagrees with its entry: its data was read from the wrong place.
    Status Agreement(const PRXRecord& found) const;
    // The found record as the public face gives it.
    Record RecordFrom(const PRXRecord& found) const;
    // Tells `heard` (when given) each way the found record disagrees with its entry.
    void TellDisagreements(const PRXRecord& found, const std::function<void(const Finding&)>& heard) const;
    // The found record's data as the file `path`, not yet checked for agreement. `inHiddenFolder`:
    // `path` lies in a folder written whole (util/whole_folder.h), and is created there directly.
    Status WriteDataFile(const PRXRecord& found, const std::string& path, bool makeFolders,
                         bool inHiddenFolder = false, bool programEndsWithIt = false) const;
    // How a copy of the found record's data ended, as a failure or none; one of the output
    // names `outName`.
    Status CopyOutcome(const PRXRecord& found, const PRXCopyOutcome& copy, const std::string& outName) const;
};

// The library's view of an open archive.
inline const Archive::State& ArchiveState(const Archive& archive) { return archive.state(); }

}  // namespace prx

#endif
