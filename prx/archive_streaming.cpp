#include "prx/archive_streaming.h"

#include <cerrno>
#include <cstring>
#include <new>
#include <string>

#include "prx/archive_state.h"
#include "prx/core/archive_headers.h"
#include "prx/core/archive_writer.h"
#include "prx/core/basics.h"
#include "prx/core/record_cursor.h"

namespace prx {

Result<Archive> Archive::AdoptAsBlocksRead(FILE* file, const std::string& name) {
    auto state = std::make_shared<State>();
    state->path = name;
    state->file.reset(file);
    state->bytes = std::make_unique<PRXArchiveFile>(file, name);
    if (Status table = PRXLoadTableOfContents(*state->bytes, &state->toc); !table) {
        return table.error();
    }
    return Archive(std::move(state));
}

RecordToWrite RecordToWrite::CopyOf(const Archive& from, const Record& record) {
    RecordToWrite copy;
    copy.from_ = from;
    copy.index_ = record.index;
    copy.type_ = record.recordType;
    copy.id_ = record.recordID;
    copy.flags_ = record.flags;
    copy.reserved_ = record.reserved;
    copy.length_ = record.length;
    // A record that agrees with its entry is written as it lies, header and all, and runs of
    // such records as one piece; any other gets the header as read, checked into its entry's size.
    copy.stored_ = record.agrees;
    const int64_t position = PRXRecordPosition(ArchiveState(from).toc, record.index);
    copy.position_ = copy.stored_ ? position : position + PRX_RESOURCE_HEADER_SIZE;
    return copy;
}

Result<RecordToWrite> RecordToWrite::Read(const Archive& from, const Record& record) {
    const Archive::State& state = ArchiveState(from);
    RecordToWrite held = CopyOf(from, record);
    held.from_.reset();
    held.stored_ = false;
    try {
        held.held_.resize(static_cast<size_t>(PRX_RESOURCE_HEADER_SIZE + record.length));
    } catch (const std::bad_alloc&) {
        const std::string line = "Memory allocation error while reading resource " + std::to_string(record.index);
        return Error{state.path, "cannot read resource " + std::to_string(record.index), SystemWords(ENOMEM), ENOMEM,
                     line};
    }
    const int64_t dataPosition = PRXRecordPosition(state.toc, record.index) + PRX_RESOURCE_HEADER_SIZE;
    const PRXReadOutcome read =
        state.bytes->ReadAt(dataPosition, held.held_.data() + PRX_RESOURCE_HEADER_SIZE, static_cast<size_t>(record.length));
    if (!read) {
        Error unreadable = PRXUnreadableData(*state.bytes, record.index, read.error);
        unreadable.sentence = PRXUnreadableRecordLine(record.index);
        return unreadable;
    }
    return held;
}

Status FitsInARecord(int64_t length) {
    if (length < 0 || length > PRX_MAX_DATA_LENGTH) {
        const std::string line = PRXTooLargeForAResourceLine();
        return Error{"", "cannot make a resource of " + std::to_string(length) + " bytes", line, 0, line};
    }
    return {};
}

Result<RecordToWrite> RecordToWrite::Made(const TypeBytes& type, int32_t id, const std::vector<uint8_t>& data) {
    if (Status fits = FitsInARecord(static_cast<int64_t>(data.size())); !fits) {
        return fits.error();
    }
    RecordToWrite made;
    made.type_ = type;
    made.id_ = id;
    made.length_ = static_cast<int64_t>(data.size());
    made.held_.resize(PRX_RESOURCE_HEADER_SIZE + data.size());
    if (!data.empty()) {
        std::memcpy(made.held_.data() + PRX_RESOURCE_HEADER_SIZE, data.data(), data.size());
    }
    return made;
}

bool RecordToWrite::Is(const TypeBytes& type, int32_t id) const {
    return PRXTypeFieldsEqual(type_.data(), type.data()) && id_ == id;
}

void RecordToWrite::SetID(int32_t id) { id_ = id; }

uint8_t* RecordToWrite::data() { return held_.empty() ? nullptr : held_.data() + PRX_RESOURCE_HEADER_SIZE; }

int64_t RecordToWrite::length() const { return length_; }

std::optional<int32_t> FirstListed(const Archive& archive, const TypeBytes& type, int32_t id) {
    const PRXTOC& toc = ArchiveState(archive).toc;
    const std::string code(type.data(), strnlen(type.data(), type.size()));
    for (int32_t index = 1; index < toc.numEntries; ++index) {
        if (PRXEntryMatches(toc.entries[index], code.c_str(), id)) {
            return index;
        }
    }
    return std::nullopt;
}

// The writer's view of the records: where each one's bytes come from.
struct RecordsWritten {
    static PRXRecordSource SourceOf(const RecordToWrite& record) {
        PRXRecordSource source;
        std::memcpy(source.header.type, record.type_.data(), 4);
        source.header.id = record.id_;
        source.header.flags = record.flags_;
        std::memcpy(source.header.reserved, record.reserved_.data(), record.reserved_.size());
        source.header.size = static_cast<int32_t>(record.length_ + PRX_RESOURCE_HEADER_SIZE);
        if (!record.from_) {
            source.block = reinterpret_cast<const PRXResource*>(record.held_.data());
            return source;
        }
        source.from = ArchiveState(*record.from_).bytes.get();
        source.sourceIndex = record.index_;
        source.position = record.position_;
        source.stored = record.stored_;
        return source;
    }
};

Status WriteArchiveTo(FILE* out, const std::vector<RecordToWrite>& records, const StreamWriting& how) {
    std::vector<PRXRecordSource> sources;
    sources.reserve(records.size());
    for (const RecordToWrite& record : records) {
        sources.push_back(RecordsWritten::SourceOf(record));
    }
    PRXWriting writing;
    writing.written = how.written;
    writing.startWriteback = how.startWriteback;
    return PRXWriteRecords(out, sources, nullptr, nullptr, writing);
}

}  // namespace prx
