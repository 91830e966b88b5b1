// prx add, replace and remove: one resource changed, every other kept in its place. The library's
// edit (prx/archive_writing.h) does the work: it holds the archive's lock, copies the old records
// as they are stored, never held, and puts the new archive in place only once it is whole. The
// tool chooses the resource, shows the bar and says what went wrong.
#include <iostream>

#include "frontend/failure.h"
#include "prx/archive_writing.h"
#include "tools/commands.h"
#include "tools/error_report.h"
#include "tools/progress.h"
#include "tools/selection.h"

namespace {

// The archive as the edit reads it, the library's warnings about its records shown as they come.
prx::Result<prx::Edit> OpenEdit(Edit edit, const std::string& path) {
    prx::EditOpening opening;
    // Adding to an archive that is not there yet makes one: an empty archive plus the resource.
    opening.startEmptyWhenMissing = edit == Edit::Add;
    bool unreadable = false;
    opening.heard = [&](const prx::Finding& finding) {
        if (finding.kind == "unreadable") {
            unreadable = true;  // its line is the failure's own sentence
        } else {
            std::cerr << finding.text << std::endl;
        }
    };
    prx::Result<prx::Edit> opened = prx::Edit::Open(path, opening);
    if (!opened && unreadable) {
        // The library's line names the record; the tool's says the archive as a whole was the trouble.
        prx::Error error = opened.error();
        error.what = "cannot read the archive";
        return error;
    }
    return opened;
}

// The change itself, on the records as read.
prx::Status Change(prx::Edit& archive, Edit edit, const Selection& selection, const std::string& file) {
    if (edit == Edit::Add) {
        prx::NewRecord record;
        record.type = selection.type;
        record.id = selection.id;
        record.data = prx::Data::File(file);
        return archive.Add(std::move(record));
    }
    // The resource is chosen from the table, as every subcommand chooses: what list shows is what
    // an edit finds. A replacement keeps the old record's type, ID, flags and reserved bytes as
    // list shows them, so that whatever looks the resource up still finds it.
    const prx::Status done =
        edit == Edit::Remove ? archive.Remove(selection) : archive.Replace(selection, prx::Data::File(file));
    if (!done && done.error().what == prx::NothingMatches) {
        // Named by the options as typed, as every subcommand names a selection that finds nothing.
        prx::Error error = done.error();
        error.what += " " + DescribeSelection(selection);
        error.reason.clear();
        return error;
    }
    return done;
}

prx::Status Write(prx::Edit& archive) {
    Progress progress("Writing", archive.size());
    prx::Committing committing;
    committing.advance = [&](int64_t records) { progress.Advance(records); };
    committing.programEndsWithIt = true;
    return archive.Commit(committing);
}

}  // namespace

int EditArchive(Edit edit, const std::string& path, const Selection& selection, const std::string& file) {
    prx::Result<prx::Edit> archive = OpenEdit(edit, path);
    if (!archive) {
        ReportError(archive.error());
        return 1;
    }
    prx::Status done = Change(*archive, edit, selection, file);
    if (done) {
        done = Write(*archive);
    }
    if (!done) {
        ReportError(done.error());
        return 1;
    }
    return 0;
}
