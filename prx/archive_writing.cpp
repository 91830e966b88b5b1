#include "prx/archive_writing.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <new>

#include "prx/archive_writer.h"
#include "prx/diagnostics.h"
#include "prx/output_file.h"
#include "prx/prx.h"

namespace prx {

namespace {

// The lines the core writes on a failure that the problem it gives back does not name.
std::string FirstLine(const PRXDiagnosticSink& lines) { return lines.lines().empty() ? "" : lines.lines().front(); }

// Writes the records as the archive `path`. `source` is the archive stored records lie in (null
// when none does); `beforeReplacing` runs once the new archive is whole.
Status WriteRecords(const std::string& path, const std::vector<PRXRecordSource>& records, const PRXArchiveFile* source,
                    const std::function<void()>& beforeReplacing) {
    if (records.size() > static_cast<size_t>(PRX_MAX_RESOURCES)) {
        return Error{path, "cannot write",
                     "an archive holds at most " + std::to_string(PRX_MAX_RESOURCES) + " resources, not " +
                         std::to_string(records.size())};
    }
    return WriteOutputFile(path, [&](FILE* out, std::optional<Error>& sourceFailure) {
        PRXWriteProblem problem;
        bool written;
        {
            const PRXDiagnosticSink quiet;  // a failed write is told by the safe output file
            written = PRXWriteRecords(out, records, source, path, problem);
        }
        if (!written) {
            if (!problem.file.empty()) {
                sourceFailure = Error{problem.file, problem.what, problem.reason};
            }
            return false;
        }
        if (beforeReplacing) {
            beforeReplacing();
        }
        return true;
    });
}

std::string Describe(const Selection& selection) {
    std::string text;
    const auto add = [&](const std::string& part) { text += (text.empty() ? "" : ", ") + part; };
    if (selection.haveType) add("type " + PRXPrintableTypeText(MakeType(selection.type).value_or(TypeBytes{}).data()));
    if (selection.haveID) add("ID " + std::to_string(selection.id));
    if (!selection.namePattern.empty()) add("name " + selection.namePattern);
    if (selection.haveIndex) add("index " + std::to_string(selection.index));
    return text.empty() ? "every resource" : text;
}

}  // namespace

Data Data::Bytes(const void* bytes, size_t length) {
    Data data;
    data.length_ = length;
    if (length <= static_cast<size_t>(PRX_MAX_DATA_LENGTH)) {
        // Every byte is written now, so the block is not zeroed first.
        auto* block = reinterpret_cast<PRXResource*>(new (std::nothrow) uint8_t[PRX_RESOURCE_HEADER_SIZE + length]);
        if (block != nullptr) {
            std::memset(block, 0, PRX_RESOURCE_HEADER_SIZE);
            if (length > 0) {
                std::memcpy(PRXResourceData(block), bytes, length);
            }
            data.block_.reset(block, PRXReleaseResource);
        }
    }
    return data;
}

Data Data::File(const std::string& path) {
    Data data;
    data.file_ = path;
    return data;
}

// What the archive writer copies for a new record, which is to go into `archive`; a file is
// measured now.
struct RecordSources {
    static Status Make(const NewRecord& record, const std::string& archive, PRXRecordSource& source);
};

Status RecordSources::Make(const NewRecord& record, const std::string& archive, PRXRecordSource& source) {
    const Data& data = record.data;
    source = PRXRecordSource();
    const PRXDiagnosticSink lines;
    if (!data.file_.empty()) {
        PRXWriteProblem problem;
        if (!PRXRecordFromFile(data.file_, "", record.id, source, problem)) {
            return Error{problem.file, problem.what, problem.reason.empty() ? FirstLine(lines) : problem.reason};
        }
    } else {
        if (data.length_ > static_cast<size_t>(PRX_MAX_DATA_LENGTH)) {
            return Error{archive, "cannot make a resource of " + std::to_string(data.length_) + " bytes",
                         "a resource holds at most " + std::to_string(PRX_MAX_DATA_LENGTH)};
        }
        if (data.block_ == nullptr && data.length_ > 0) {
            return Error{archive, "cannot make a resource of " + std::to_string(data.length_) + " bytes",
                         std::strerror(ENOMEM), ENOMEM};
        }
        static const PRXResource kEmpty{};  // a record without data needs a block all the same
        PRXNewResourceHeader(&source.header, "", record.id, static_cast<int64_t>(data.length_));
        source.block = data.block_ != nullptr ? data.block_.get() : &kEmpty;
    }
    std::memcpy(source.header.type, record.type.data(), 4);
    source.header.flags = record.flags;
    std::memcpy(source.header.reserved, record.reserved.data(), record.reserved.size());
    return {};
}

Status WriteArchive(const std::string& path, const std::vector<NewRecord>& records) {
    std::vector<PRXRecordSource> sources(records.size());
    for (size_t i = 0; i < records.size(); ++i) {
        const Status made = RecordSources::Make(records[i], path, sources[i]);
        if (!made) {
            return made;
        }
    }
    return WriteRecords(path, sources, nullptr, nullptr);
}

// A record as the edit has it: where its bytes come from, and its type and ID as the table will
// list them, which the selection rule reads.
struct Pending {
    PRXRecordSource source;
    Data data;  // keeps a new record's bytes
    PRXTOC_Entry listed{};
};

struct Edit::State {
    std::string path;
    std::optional<Archive> archive;  // none when the archive is not there yet
    std::vector<Pending> records;
    bool committed = false;

    Error Refused(const std::string& what, const std::string& why) const { return {path, what, why}; }

    // The records as a table, for the selection rule: what the archive listed for the records it
    // gave, what the writer will list for the others.
    std::optional<size_t> Choose(const Selection& which) const {
        std::vector<PRXTOC_Entry> entries(records.size() + 1);
        for (size_t i = 0; i < records.size(); ++i) {
            entries[i + 1] = records[i].listed;
        }
        PRXTOC view;
        view.numEntries = static_cast<int16_t>(entries.size());
        view.entries = entries.data();
        const std::vector<int32_t> chosen = PRXSelectEntries(view, which);
        view.entries = nullptr;  // the vector owns them
        if (chosen.empty()) {
            return std::nullopt;
        }
        return static_cast<size_t>(chosen.front() - 1);
    }

    Status Make(NewRecord record, Pending& pending) const {
        Pending made;
        const Status status = RecordSources::Make(record, path, made.source);
        if (!status) {
            return status;
        }
        made.data = std::move(record.data);
        std::memcpy(made.listed.type, made.source.header.type, 4);
        made.listed.id = PRXRecordID(&made.source.header);
        pending = std::move(made);
        return {};
    }

    Status Finished() const {
        return committed ? Refused("cannot change it", "the edit has been written") : Status();
    }
};

Edit::Edit(std::unique_ptr<State> state) : state_(std::move(state)) {}
Edit::Edit(Edit&&) noexcept = default;
Edit& Edit::operator=(Edit&&) noexcept = default;
Edit::~Edit() = default;

Result<Edit> Edit::Open(const std::string& path) {
    auto state = std::make_unique<State>();
    state->path = path;
    std::error_code error;
    if (!std::filesystem::exists(std::filesystem::u8path(path), error) && !error) {
        return Edit(std::move(state));
    }
    Result<Archive> archive = Archive::Open(path);
    if (!archive) {
        return archive.error();
    }
    // Each record is copied as it is stored, header and data, unless its header had to be
    // checked into agreement with its entry: then the checked header is written before its data.
    for (int32_t index = 1; index <= archive->size(); ++index) {
        const Result<PRXRecord> found = archive->Locate(index);
        if (!found) {
            return found.error();
        }
        Pending pending;
        pending.source.header = found->header;
        pending.source.stored = found->headerAsStored;
        pending.source.position = found->headerAsStored ? found->position : found->dataPosition;
        pending.listed = archive->table().entries[index];
        state->records.push_back(std::move(pending));
    }
    state->archive = std::move(*archive);
    return Edit(std::move(state));
}

const std::string& Edit::path() const { return state_->path; }

int32_t Edit::size() const { return static_cast<int32_t>(state_->records.size()); }

Status Edit::Add(NewRecord record) {
    if (const Status finished = state_->Finished(); !finished) {
        return finished;
    }
    if (state_->records.size() >= static_cast<size_t>(PRX_MAX_RESOURCES)) {
        return state_->Refused("cannot add a resource",
                               "an archive holds at most " + std::to_string(PRX_MAX_RESOURCES) + " resources");
    }
    Pending pending;
    const Status made = state_->Make(std::move(record), pending);
    if (made) {
        state_->records.push_back(std::move(pending));
    }
    return made;
}

Status Edit::Replace(const Selection& which, Data data) {
    if (const Status finished = state_->Finished(); !finished) {
        return finished;
    }
    const std::optional<size_t> chosen = state_->Choose(which);
    if (!chosen) {
        return state_->Refused("nothing matches", Describe(which));
    }
    Pending& old = state_->records[*chosen];
    NewRecord replacement;
    std::memcpy(replacement.type.data(), old.source.header.type, 4);
    replacement.id = old.source.header.id;
    replacement.flags = old.source.header.flags;
    std::memcpy(replacement.reserved.data(), old.source.header.reserved, replacement.reserved.size());
    replacement.data = std::move(data);
    return state_->Make(std::move(replacement), old);
}

Status Edit::Remove(const Selection& which) {
    if (const Status finished = state_->Finished(); !finished) {
        return finished;
    }
    const std::optional<size_t> chosen = state_->Choose(which);
    if (!chosen) {
        return state_->Refused("nothing matches", Describe(which));
    }
    state_->records.erase(state_->records.begin() + static_cast<std::ptrdiff_t>(*chosen));
    return {};
}

Status Edit::Commit() {
    if (const Status finished = state_->Finished(); !finished) {
        return finished;
    }
    state_->committed = true;
    std::vector<PRXRecordSource> sources;
    sources.reserve(state_->records.size());
    for (const Pending& pending : state_->records) {
        sources.push_back(pending.source);
    }
    const PRXArchiveFile* source = state_->archive ? &state_->archive->bytes() : nullptr;
    // The old archive is closed before the new one takes its place, as Windows requires.
    return WriteRecords(state_->path, sources, source, [&] { state_->archive.reset(); });
}

}  // namespace prx
