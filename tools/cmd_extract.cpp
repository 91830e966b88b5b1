// prx extract: chosen resources out of an archive, each into a file of its own.
#include <cerrno>
#include <iostream>

#include "frontend/failure.h"
#include "prx/archive.h"
#include "prx/archive_writing.h"
#include "tools/commands.h"
#include "tools/error_report.h"
#include "tools/progress.h"
#include "util/host.h"
#include "util/whole_folder.h"

namespace {

// Makes a folder and its missing parents.
bool MakeFolder(const std::string& path) {
    const std::error_code error = MakeFolders(path);
    if (error) {
        ReportFailure(path, "cannot make folder", error.message());
        return false;
    }
    return true;
}

}  // namespace

int ExtractResources(const ExtractOptions& options) {
    const prx::Result<prx::Archive> archive = prx::Archive::Open(options.archive);
    if (!archive) {
        ReportError(archive.error());
        return 1;
    }
    const std::vector<int32_t> chosen = archive->Select(options.selection);
    // A selection that finds nothing is a failure that writes nothing, not even the folder.
    if (chosen.empty() && options.selection.SelectsSome()) {
        ReportFailure(options.archive, "nothing matches " + DescribeSelection(options.selection));
        return 1;
    }
    // Into a new or empty folder the extraction is whole: every file goes into a hidden folder
    // that takes the folder's name once all are written, so a failure or Ctrl-C leaves none.
    WholeFolder whole;
    bool wholly = false;
    if (!options.directory.empty() && WholeFolder::Suits(options.directory)) {
        std::string why;
        int error = 0;
        wholly = whole.Open(options.directory, why, error);
        if (!wholly && error != ENOSYS) {
            ReportFailure(options.directory, "cannot make folder", why);
            return 1;
        }
    }
    if (!options.directory.empty() && !wholly && !MakeFolder(options.directory)) {
        return 1;
    }
    Progress progress("Extracting", static_cast<int64_t>(chosen.size()));
    int status = 0;
    for (int32_t index : chosen) {
        // The library names the file with '/', as it was made; the tool names it with the host's
        // own separator, as every other path it prints.
        const prx::Entry entry = archive->EntryAt(index).value();
        const std::string name =
            DisplayPath(prx::ExtractedFileName(entry, options.selection.prefix, options.directory));
        const std::string path =
            wholly ? DisplayPath(prx::ExtractedFileName(entry, options.selection.prefix, whole.hidden())) : name;
        prx::Extracting how;
        how.replaceExisting = options.overwrite;
        how.inHiddenFolder = wholly;
        how.programEndsWithIt = !wholly && index == chosen.back();
        how.starting = [&] {
            if (options.verbose) {
                std::cout << "Writing resource file " << name << std::endl;
            }
        };
        how.heard = [](const prx::Finding& disagreement) { std::cerr << disagreement.text << std::endl; };
        bool written = false;
        how.written = [&] { written = true; };
        const prx::Status extracted = archive->Extract(index, path, how);
        if (!extracted) {
            prx::Error error = extracted.error();
            error.file = error.file == path ? name : error.file;
            ReportError(error);
            // A file written from a record that disagrees with its entry stays, and the others
            // follow, as tar goes on after an error (into a new folder, none stays: see below).
            if (!written) {
                return 1;
            }
            status = 1;
        }
        progress.Advance(1);
    }
    if (wholly && status != 0) {
        // Whole or nothing: each record that disagrees was told, and the folder is not made.
        ReportFailure(options.directory, "cannot extract into it", prx::kDisagreeingRecordLeavesNoFolder);
        return 1;
    }
    std::string why;
    // Synced, files and all, as it is put in place: a folder that a power cut could leave holding
    // files without their bytes would be neither the folder that was not there nor the whole one.
    if (wholly && !whole.Commit(why, true, true)) {
        ReportFailure(options.directory, "cannot put the extracted folder in place", why);
        return 1;
    }
    return status;
}
