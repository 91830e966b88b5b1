// prx pack: an archive from a folder of resource files, with or without an unpack manifest.
#include <optional>

#include "prx/archive_writing.h"
#include "tools/commands.h"
#include "tools/error_report.h"
#include "tools/progress.h"

int PackArchive(const std::string& directory, const std::string& archive) {
    // The table is made from the files' sizes; their bytes are copied only as the archive is
    // written, one file at a time, with the bar.
    std::optional<Progress> progress;
    prx::Committing how;
    how.beginning = [&](int64_t records) { progress.emplace("Writing", records); };
    how.advance = [&](int64_t records) { progress->Advance(records); };
    how.programEndsWithIt = true;
    const prx::Status packed = prx::Pack(directory, archive, how);
    progress.reset();
    if (!packed) {
        ReportError(packed.error());
        return 1;
    }
    return 0;
}
