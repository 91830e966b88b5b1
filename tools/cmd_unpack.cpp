// prx unpack: every resource into a folder, with the manifest that packs them back.
#include <cerrno>
#include <iostream>

#include "frontend/failure.h"
#include "prx/archive_writing.h"
#include "tools/commands.h"
#include "tools/error_report.h"
#include "tools/progress.h"

// Three outcomes leave here. A failure to open or to unpack ends at once with 1; records that
// disagree are told one by one through `disagreed`, and end in 1 through `agreement` even though
// the unpack itself succeeded; the notes about repacking leave the status alone.
int UnpackArchive(const std::string& archivePath, const std::string& directory, bool force) {
    const prx::Result<prx::Archive> archive = prx::Archive::Open(archivePath);
    if (!archive) {
        ReportError(archive.error());
        return 1;
    }
    // Made only after the open succeeded, since its total is the archive's size. `how.advance`
    // holds it by reference, so it has to outlive the call to Unpack.
    Progress progress("Unpacking", archive->size());
    prx::Unpacking how;
    how.intoNonEmptyFolder = force;
    how.programEndsWithIt = true;
    how.heard = [](const prx::Finding& disagreement) { std::cerr << disagreement.text << std::endl; };
    how.disagreed = [](const prx::Error& failure) { ReportError(failure); };
    how.advance = [&](int64_t records) { progress.Advance(records); };
    const prx::Result<prx::Unpacked> unpacked = prx::Unpack(*archive, directory, how);
    if (!unpacked) {
        prx::Error error = unpacked.error();
        // The hint about -f fits only when the target folder itself is what was not empty, so the
        // error's path has to equal `directory` as well.
        if (error.systemError == ENOTEMPTY && error.file == directory) {
            error.reason += " (-f unpacks into it anyway)";
        }
        ReportError(error);
        return 1;
    }
    switch (unpacked->repacking) {
        case prx::Unpacked::Repacking::SameBytes:
            break;
        case prx::Unpacked::Repacking::ArchiveInconsistent:
            ReportFailure(archivePath, "note",
                          "pack will not give back the same bytes: the archive is not consistent (prx verify "
                          "tells where)");
            break;
        case prx::Unpacked::Repacking::LaidOutOtherwise:
            ReportFailure(archivePath, "note",
                          "pack will not give back the same bytes: the archive is not laid out as the writer lays "
                          "it out (prx verify --strict tells where)");
            break;
    }
    return unpacked->agreement ? 0 : 1;
}
