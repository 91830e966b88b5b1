// prx pack: an archive from a folder of resource files, with or without an unpack manifest.
#include <optional>

#include "frontend/failure.h"
#include "prx/archive_writing.h"
#include "prx/manifest.h"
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
    // A file dropped into the folder is packed, and said so: the manifest does not list it.
    const prx::UnlistedFile unlisted = [](const std::string& file, const prx::TypeBytes& type, int32_t id) {
        ReportFailure(file, "packed after the resources " + std::string(prx::ManifestName) + " names",
                      "type " + prx::PrintableTypeText(type) + ", ID " + prx::ListedIDText(id) + ", from its name");
    };
    const prx::Status packed = prx::Pack(directory, archive, how, unlisted);
    progress.reset();
    if (!packed) {
        ReportError(packed.error());
        return 1;
    }
    return 0;
}
