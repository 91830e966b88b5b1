#include "prx/archive_writing.h"

#include <cstring>
#include <new>

#include "prx/core/archive_headers.h"
#include "prx/archive_state.h"
#include "prx/core/archive_writer.h"
#include "prx/output_file.h"
#include "prx/core/basics.h"
#include "util/host.h"

namespace prx {

namespace {

// Writes the records as the archive `path`. `source` is the archive stored records lie in (null
// when none does); `beforeReplacing` runs once the new archive is whole.
Status WriteRecords(const std::string& path, const std::vector<PRXRecordSource>& records, const PRXArchiveFile* source,
                    const std::function<void()>& beforeReplacing, const Committing& how) {
    return WriteOutputFile(
        path, OutputFile::Durability::Synced,
        [&](FILE* out) -> Status {
            if (how.beginning) {
                how.beginning(static_cast<int64_t>(records.size()));
            }
            if (Status done = PRXWriteRecords(out, records, source, how.advance); !done) {
                return done;  // naming a file when what is copied from failed, none when the output did
            }
            if (beforeReplacing) {
                beforeReplacing();
            }
            return {};
        },
        how.makeFolders, how.programEndsWithIt ? OutputFile::Interrupts::Ignored : OutputFile::Interrupts::EndTheProgram,
        how.placing);
}

}  // namespace

Data Data::Bytes(const void* bytes, size_t length) {
    Data data;
    data.length_ = length;
    if (length <= static_cast<size_t>(PRX_MAX_DATA_LENGTH)) {
        // Every byte is written now, so the block is not zeroed first.
        auto* block = new (std::nothrow) uint8_t[PRX_RESOURCE_HEADER_SIZE + length];
        if (block != nullptr) {
            std::memset(block, 0, PRX_RESOURCE_HEADER_SIZE);
            if (length > 0) {
                std::memcpy(block + PRX_RESOURCE_HEADER_SIZE, bytes, length);
            }
            data.block_.reset(block, std::default_delete<uint8_t[]>());
        }
    }
    return data;
}

Data Data::File(const std::string& path) {
    Data data;
    data.file_ = path;
    return data;
}

namespace {

// What the archive writer copies for a new record, which is to go into `archive`; a file is
// measured now.
Status MakeRecordSource(const NewRecord& record, const std::string& archive, PRXRecordSource& source) {
    const Data& data = record.data;
    source = PRXRecordSource();
    if (!data.file().empty()) {
        if (Status made = PRXRecordFromFile(data.file(), "", record.id, source); !made) {
            return made;
        }
    } else {
        if (data.length() > static_cast<size_t>(PRX_MAX_DATA_LENGTH)) {
            return Error{archive, "cannot make a resource of " + std::to_string(data.length()) + " bytes",
                         "a resource holds at most " + std::to_string(PRX_MAX_DATA_LENGTH)};
        }
        if (data.block() == nullptr && data.length() > 0) {
            return Error{archive, "cannot make a resource of " + std::to_string(data.length()) + " bytes",
                         std::strerror(ENOMEM), ENOMEM};
        }
        static const PRXResource kEmpty{};  // a record without data needs a block all the same
        PRXMakeResourceHeader(&source.header, "", record.id, static_cast<int64_t>(data.length()));
        source.block = data.block() != nullptr ? reinterpret_cast<const PRXResource*>(data.block()) : &kEmpty;
    }
    std::memcpy(source.header.type, record.type.data(), 4);
    source.header.flags = record.flags;
    std::memcpy(source.header.reserved, record.reserved.data(), record.reserved.size());
    return {};
}

}  // namespace

Status WriteArchive(const std::string& path, const std::vector<NewRecord>& records, const Committing& how) {
    // An archive written onto is changed by this program alone until the new one is in place.
    EditLock lock;
    std::string why;
    if (!lock.Take(path, why)) {
        return Error{path, "cannot write", why};
    }
    std::vector<PRXRecordSource> sources(records.size());
    for (size_t i = 0; i < records.size(); ++i) {
        const Status made = MakeRecordSource(records[i], path, sources[i]);
        if (!made) {
            return made;
        }
    }
    return WriteRecords(path, sources, nullptr, nullptr, how);
}

// A record as the edit has it: where its bytes come from, and its type and ID as the table will
// list them, which the selection rule reads.
struct Pending {
    PRXRecordSource source;
    std::unique_ptr<Data> data;  // keeps a new record's bytes; none for a record of the archive
    PRXTOC_Entry listed{};
    PRXResource listedHeader{};  // its type, ID, flags and reserved bytes as the table lists them
};

struct Edit::State {
    std::string path;
    // From the reading to the rename no other edit may change the archive, or one of the two
    // changes would be lost.
    EditLock lock;
    std::optional<Archive> archive;  // none when the archive is not there yet
    std::vector<Pending> records;
    bool committed = false;

    Error Refused(const std::string& what, const std::string& why, ErrorKind kind = ErrorKind::Other) const {
        return {kind, path, what, why};
    }

    // The records as a table, for the selection rule: what the archive listed for the records it
    // gave, what the writer will list for the others.
    std::optional<size_t> Choose(const Selection& which) const {
        const std::vector<int32_t> chosen = ChooseAll(which);
        if (chosen.empty()) {
            return std::nullopt;
        }
        return static_cast<size_t>(chosen.front() - 1);
    }

    std::vector<int32_t> ChooseAll(const Selection& which) const {
        std::vector<PRXTOC_Entry> entries(records.size() + 1);
        for (size_t i = 0; i < records.size(); ++i) {
            entries[i + 1] = records[i].listed;
        }
        PRXTOC view;
        view.numEntries = static_cast<int16_t>(entries.size());
        view.entries = entries.data();
        std::vector<int32_t> chosen = PRXSelectEntries(view, which);
        view.entries = nullptr;  // the vector owns them
        return chosen;
    }

    Status Make(NewRecord record, Pending& pending) const {
        Pending made;
        const Status status = MakeRecordSource(record, path, made.source);
        if (!status) {
            return status;
        }
        made.data = std::make_unique<Data>(std::move(record.data));
        std::memcpy(made.listed.type, made.source.header.type, 4);
        made.listed.id = PRXRecordID(&made.source.header);
        made.listedHeader = made.source.header;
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

Result<Edit> Edit::Open(const std::string& path, const EditOpening& how) {
    auto state = std::make_unique<State>();
    state->path = path;
    std::string why;
    if (!state->lock.Take(path, why)) {
        return Error{path, "cannot edit", why};
    }
    std::string resolved;
    if (how.startEmptyWhenMissing && ExamineOutput(path, resolved) == OutputKind::Absent) {
        return Edit(std::move(state));
    }
    Result<Archive> archive = Archive::Open(path);
    if (!archive) {
        return archive.error();
    }
    const Archive::State& opened = ArchiveState(*archive);
    // Each record is copied as it is stored, header and data, unless its header had to be
    // checked into agreement with its entry: then the header the table lists is written before
    // its data, as unpack and pack would write it. A record whose own header names another type
    // or ID is still the resource the table lists; whatever looks it up finds it there.
    // Made at its full length at once: grown by doubling, the list of 16,000 records was copied
    // into fresh memory again and again, a page fault for every page each time.
    state->records.reserve(static_cast<size_t>(archive->size()) + 1);
    for (int32_t index = 1; index <= archive->size(); ++index) {
        const Result<PRXRecord> found = opened.Locate(index);
        if (!found) {
            if (how.heard) {
                how.heard({"unreadable", index, PRXUnreadableRecordLine(index)});
            }
            return found.error();
        }
        opened.TellDisagreements(*found, how.heard);
        Pending pending;
        pending.listed = opened.toc.entries[index];
        pending.listedHeader = PRXListedHeader(*found, pending.listed);
        pending.source.header = pending.listedHeader;
        pending.source.stored = found->agreesWithEntry;
        pending.source.position = found->agreesWithEntry ? found->position : found->dataPosition;
        state->records.push_back(std::move(pending));
    }
    state->archive = std::move(*archive);
    return Edit(std::move(state));
}

const std::string& Edit::path() const { return state_->path; }

int32_t Edit::size() const { return static_cast<int32_t>(state_->records.size()); }

std::optional<int32_t> Edit::Find(const Selection& which) const {
    const std::optional<size_t> chosen = state_->Choose(which);
    if (!chosen) {
        return std::nullopt;
    }
    return static_cast<int32_t>(*chosen + 1);
}

std::vector<int32_t> Edit::Select(const Selection& which) const { return state_->ChooseAll(which); }

Status Edit::Add(NewRecord record) {
    if (const Status finished = state_->Finished(); !finished) {
        return finished;
    }
    Pending pending;
    const Status made = state_->Make(std::move(record), pending);
    if (!made) {
        return made;
    }
    // Refused as writing the archive would refuse it, before a selection meets a table too long.
    const size_t count = state_->records.size() + 1;
    if (count > static_cast<size_t>(PRX_MAX_RESOURCES)) {
        return Error{state_->path, "cannot write", PRXTooManyResourcesReason(count)};
    }
    state_->records.push_back(std::move(pending));
    return {};
}

Status Edit::Replace(const Selection& which, Data data) {
    if (const Status finished = state_->Finished(); !finished) {
        return finished;
    }
    const std::optional<size_t> chosen = state_->Choose(which);
    if (!chosen) {
        return state_->Refused(NothingMatches, Describe(which), ErrorKind::NoSuchResource);
    }
    // Only the data changes: the new record keeps the old one's type, ID, flags and reserved bytes
    // as the table lists them, so that whatever looks the resource up still finds it. A header
    // that disagrees was read from where no such record lies, so its flags and reserved bytes are
    // not the resource's: the listing gives none.
    Pending& old = state_->records[*chosen];
    const PRXResource& listed = old.listedHeader;
    NewRecord replacement;
    std::memcpy(replacement.type.data(), listed.type, 4);
    replacement.id = listed.id;
    replacement.flags = listed.flags;
    std::memcpy(replacement.reserved.data(), listed.reserved, replacement.reserved.size());
    replacement.data = std::move(data);
    return state_->Make(std::move(replacement), old);
}

Status Edit::Remove(const Selection& which) {
    if (const Status finished = state_->Finished(); !finished) {
        return finished;
    }
    const std::optional<size_t> chosen = state_->Choose(which);
    if (!chosen) {
        return state_->Refused(NothingMatches, Describe(which), ErrorKind::NoSuchResource);
    }
    state_->records.erase(state_->records.begin() + static_cast<std::ptrdiff_t>(*chosen));
    return {};
}

Status Edit::Commit(const Committing& how) {
    if (const Status finished = state_->Finished(); !finished) {
        return finished;
    }
    state_->committed = true;
    std::vector<PRXRecordSource> sources;
    sources.reserve(state_->records.size());
    for (const Pending& pending : state_->records) {
        sources.push_back(pending.source);
    }
    const PRXArchiveFile* source = state_->archive ? ArchiveState(*state_->archive).bytes.get() : nullptr;
    // The old archive is closed before the new one takes its place, as Windows requires.
    return WriteRecords(state_->path, sources, source, [&] { state_->archive.reset(); }, how);
}

}  // namespace prx
