// prx add, replace and remove: resources changed, every other kept in its place, the archive
// rewritten once for all of them. The library's edit (prx/archive_writing.h) does the work: it
// holds the archive's lock, copies the old records as they are stored, never held, and puts the
// new archive in place only once it is whole. The tool chooses the resources, shows the bar and
// says what went wrong.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>

#include "frontend/failure.h"
#include "prx/archive_writing.h"
#include "tools/commands.h"
#include "tools/error_report.h"
#include "tools/progress.h"
#include "tools/selection.h"
#include "util/host.h"

namespace {

constexpr char kStandardInput[] = "-";

// The archive as the edit reads it, the library's warnings about its records shown as they come.
prx::Result<prx::Edit> OpenEdit(const EditRequest& request) {
    const std::string& path = request.archive;
    prx::EditOpening opening;
    // Adding to an archive that is not there yet makes one: an empty archive plus the resource.
    opening.startEmptyWhenMissing =
        request.edit == Edit::Add || (request.edit == Edit::Replace && request.addWhenMissing);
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

// Standard input, a pipe of any length, read whole: an archive is written after its data is known.
// Past the largest resource it stops, and the library refuses the length.
prx::Result<prx::Data> StandardInputData() {
    UseBinaryStandardInput();
    constexpr size_t kLargest = size_t{1} << 31;
    std::vector<uint8_t> bytes;
    std::vector<uint8_t> piece(size_t{1} << 20);
    while (bytes.size() <= kLargest) {
        const size_t read = std::fread(piece.data(), 1, piece.size(), stdin);
        bytes.insert(bytes.end(), piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(read));
        if (read < piece.size()) {
            break;
        }
    }
    if (std::ferror(stdin)) {
        const int error = errno;
        return prx::Error{"standard input", "cannot read", SystemReason(error), error};
    }
    return prx::Data::Bytes(bytes.data(), bytes.size());
}

prx::Result<prx::Data> DataOf(const std::string& file) {
    if (file == kStandardInput) {
        return StandardInputData();
    }
    return prx::Data::File(file);
}

// A file's last part, which names it.
std::string NameOf(const std::string& path) {
    const size_t separator = path.find_last_of(kPathSeparators);
    return separator == std::string::npos ? path : path.substr(separator + 1);
}

// The selection of one type and ID, named in a message as -t and -i would name them.
Selection TypeAndID(const prx::TypeBytes& type, int32_t id) {
    Selection selection;
    selection.haveType = selection.haveID = true;
    selection.type = type;
    selection.id = id;
    selection.typeText = prx::PrintableTypeText(type);
    selection.idText = prx::ListedIDText(id);
    return selection;
}

// The resource each file stands for: the one the command line names, or the one its name gives.
std::vector<Selection> Targets(const EditRequest& request) {
    std::vector<Selection> targets;
    for (const std::string& file : request.files) {
        if (request.selection.SelectsSome()) {
            targets.push_back(request.selection);
        } else {
            const std::optional<prx::NamedResource> named = prx::ResourceNamed(NameOf(file));
            targets.push_back(TypeAndID(named->type, named->id));  // names were checked with the options
        }
    }
    return targets;
}

prx::Error NothingMatches(const prx::Error& refused, const Selection& selection) {
    // Named by the options as typed, as every subcommand names a selection that finds nothing.
    prx::Error error = refused;
    error.what += " " + DescribeSelection(selection);
    error.reason.clear();
    return error;
}

prx::Status Add(prx::Edit& archive, const Selection& target, const std::string& file, bool duplicate) {
    // A second resource of a type and ID would never be reached by -t and -i, nor by the game,
    // which both take the first.
    if (const std::optional<int32_t> there = archive.Find(target); there && !duplicate) {
        return prx::Error{archive.path(), "cannot add " + DescribeSelection(target),
                          "it is there already as resource " + std::to_string(*there) +
                              " (prx replace changes its data; --duplicate adds another)"};
    }
    prx::Result<prx::Data> data = DataOf(file);
    if (!data) {
        return data.error();
    }
    prx::NewRecord record;
    record.type = target.type;
    record.id = target.id;
    record.data = std::move(*data);
    return archive.Add(std::move(record));
}

prx::Status Replace(prx::Edit& archive, const Selection& target, const std::string& file, bool addWhenMissing) {
    const std::vector<int32_t> chosen = archive.Select(target);
    if (chosen.empty() && addWhenMissing) {
        return Add(archive, target, file, false);
    }
    NoteOthersChosen(archive.path(), target, chosen);
    prx::Result<prx::Data> data = chosen.empty() ? prx::Data() : DataOf(file);
    if (!data) {
        return data.error();
    }
    // The resource is chosen from the table, as every subcommand chooses: what list shows is what
    // an edit finds. A replacement keeps the old record's type, ID, flags and reserved bytes as
    // list shows them, so that whatever looks the resource up still finds it.
    const prx::Status done = archive.Replace(target, std::move(*data));
    return !done && done.error().kind == prx::ErrorKind::NoSuchResource ? NothingMatches(done.error(), target) : done;
}

prx::Status Remove(prx::Edit& archive, const Selection& target, bool all) {
    const std::vector<int32_t> chosen = archive.Select(target);
    if (chosen.empty() || !all) {
        NoteOthersChosen(archive.path(), target, chosen);
        const prx::Status done = archive.Remove(target);
        return !done && done.error().kind == prx::ErrorKind::NoSuchResource ? NothingMatches(done.error(), target) : done;
    }
    // From the last, so that each index still names the resource it was chosen as.
    for (auto index = chosen.rbegin(); index != chosen.rend(); ++index) {
        prx::Selection one;
        one.haveIndex = true;
        one.index = *index;
        if (const prx::Status done = archive.Remove(one); !done) {
            return done;
        }
    }
    return {};
}

prx::Status Change(prx::Edit& archive, const EditRequest& request) {
    if (request.edit == Edit::Remove) {
        return Remove(archive, request.selection, request.all);
    }
    const std::vector<Selection> targets = Targets(request);
    for (size_t i = 0; i < targets.size(); ++i) {
        const prx::Status done = request.edit == Edit::Add
                                     ? Add(archive, targets[i], request.files[i], request.duplicate)
                                     : Replace(archive, targets[i], request.files[i], request.addWhenMissing);
        if (!done) {
            return done;
        }
    }
    return {};
}

prx::Status Write(prx::Edit& archive) {
    Progress progress("Writing", archive.size());
    prx::Committing committing;
    committing.advance = [&](int64_t records) { progress.Advance(records); };
    committing.programEndsWithIt = true;
    return archive.Commit(committing);
}

}  // namespace

int EditArchive(const EditRequest& request) {
    prx::Result<prx::Edit> archive = OpenEdit(request);
    if (!archive) {
        ReportError(archive.error());
        return 1;
    }
    prx::Status done = Change(*archive, request);
    if (done) {
        done = Write(*archive);
    }
    if (!done) {
        ReportError(done.error());
        return 1;
    }
    return 0;
}

int EditArchive(Edit edit, const std::string& archive, const Selection& selection, const std::string& file) {
    EditRequest request;
    request.edit = edit;
    request.archive = archive;
    request.selection = selection;
    if (edit != Edit::Remove) {
        request.files = {file};
    }
    return EditArchive(request);
}
