/*
 * Builds the list of records for a new archive and hands it to the record writer. A record takes
 * one of two forms, told apart by whether its parts name an archive: with one, its bytes are
 * fetched from there during the write; without one, they already lie in memory behind room for a
 * header. Records are made first, may then be changed, and are turned into the writer's sources by
 * SourceOf when WriteArchiveTo runs. Those sources only point into the records and their archives,
 * so both must last until the write returns.
 */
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

// The state takes the file before the table is read, so when the table fails to load the file goes
// with the state on return. A caller must not go on using its pointer after either outcome.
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
    copy.parts_.from = from;
    copy.parts_.index = record.index;
    copy.parts_.type = record.recordType;
    copy.parts_.id = record.recordID;
    copy.parts_.flags = record.flags;
    copy.parts_.reserved = record.reserved;
    copy.parts_.length = record.length;
    // A record that agrees with its entry is written as it lies, header and all, and runs of
    // such records as one piece; any other gets the header as read, checked into its entry's size.
    copy.parts_.stored = record.agrees;
    const int64_t position = PRXRecordPosition(ArchiveState(from).toc, record.index);
    // A stored record starts at its header, since that is copied too. Any other starts past it,
    // because its header is written from these parts and copying the old one would put a second
    // header in front of the data.
    copy.parts_.position = copy.parts_.stored ? position : position + PRX_RESOURCE_HEADER_SIZE;
    return copy;
}

Result<RecordToWrite> RecordToWrite::Read(const Archive& from, const Record& record) {
    const Archive::State& state = ArchiveState(from);
    RecordToWrite held = CopyOf(from, record);
    // Without an archive, SourceOf takes the bytes from memory; left set, it would copy the old
    // data and changes made through data() would be lost.
    held.parts_.from.reset();
    held.parts_.stored = false;
    try {
        // The header's room is counted even for a record of length 0, so the buffer is never empty
        // and data() does not take the record for a copied one.
        held.parts_.held.resize(static_cast<size_t>(PRX_RESOURCE_HEADER_SIZE + record.length));
    } catch (const std::bad_alloc&) {
        const std::string line = "Memory allocation error while reading resource " + std::to_string(record.index);
        return Error{state.path, "cannot read resource " + std::to_string(record.index), SystemWords(ENOMEM), ENOMEM,
                     line};
    }
    const int64_t dataPosition = PRXRecordPosition(state.toc, record.index) + PRX_RESOURCE_HEADER_SIZE;
    const PRXReadOutcome read =
        state.bytes->ReadAt(dataPosition, held.parts_.held.data() + PRX_RESOURCE_HEADER_SIZE, static_cast<size_t>(record.length));
    if (!read) {
        Error unreadable = PRXUnreadableData(*state.bytes, record.index, read.error);
        unreadable.sentence = PRXUnreadableRecordLine(record.index);
        return unreadable;
    }
    return held;
}

Status FitsInARecord(int64_t length) {
    // Both ends are allowed: 0 and PRX_MAX_DATA_LENGTH itself fit, one byte more is refused.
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
    made.parts_.type = type;
    made.parts_.id = id;
    made.parts_.length = static_cast<int64_t>(data.size());
    made.parts_.held.resize(PRX_RESOURCE_HEADER_SIZE + data.size());
    // An empty vector may give a null pointer, which memcpy must not be handed even for zero
    // bytes.
    if (!data.empty()) {
        std::memcpy(made.parts_.held.data() + PRX_RESOURCE_HEADER_SIZE, data.data(), data.size());
    }
    return made;
}

Result<RecordToWrite> RecordToWrite::OfWholeFile(FILE* file, const TypeBytes& type, int32_t id) {
    const auto failure = [](const char* line, int error) {
        return Error{"", "cannot read it", SystemWords(error), error, line};
    };
    // Cleared so that an empty file, which sets no error of its own, does not report one left by
    // an earlier call.
    errno = 0;
    if (std::fseek(file, 0, SEEK_END) != 0) {
        return failure("Error seeking to the end of input file.", errno);
    }
    const long end = std::ftell(file);
    // Catches both ftell's -1 and a length of 0, so an empty file is refused here although Made
    // accepts empty data.
    if (end <= 0) {
        return failure("Error finding file length (input file may be empty).", errno);
    }
    if (Status fits = FitsInARecord(end); !fits) {
        return fits.error();
    }
    std::fseek(file, 0, SEEK_SET);
    std::vector<uint8_t> data;
    try {
        data.resize(static_cast<size_t>(end));
    } catch (const std::bad_alloc&) {
        return failure("Memory allocation error while creating new resource from file.", ENOMEM);
    }
    if (std::fread(data.data(), 1, data.size(), file) != data.size()) {
        return failure("Error reading resource data from file.", errno);
    }
    // Made copies the data behind its header room, so for a moment memory holds the file twice.
    return Made(type, id, data);
}

bool RecordToWrite::Is(const TypeBytes& type, int32_t id) const {
    return PRXTypeFieldsEqual(parts_.type.data(), type.data()) && parts_.id == id;
}

void RecordToWrite::SetID(int32_t id) { parts_.id = id; }

uint8_t* RecordToWrite::data() { return parts_.held.empty() ? nullptr : parts_.held.data() + PRX_RESOURCE_HEADER_SIZE; }

int64_t RecordToWrite::length() const { return parts_.length; }

std::optional<int32_t> FirstListed(const Archive& archive, const TypeBytes& type, int32_t id) {
    const PRXTOC& toc = ArchiveState(archive).toc;
    // A type that fills its array has no closing zero, so the length is bounded here and the
    // string supplies the zero that c_str() needs.
    const std::string code(type.data(), strnlen(type.data(), type.size()));
    // Entry 0 is no record, and numEntries counts it: with numEntries 4, the entries tried are 1,
    // 2 and 3.
    for (int32_t index = 1; index < toc.numEntries; ++index) {
        if (PRXEntryMatches(toc.entries[index], code.c_str(), id)) {
            return index;
        }
    }
    return std::nullopt;
}

// The writer's view of the records: where each one's bytes come from.
namespace {

PRXRecordSource SourceOf(const RecordToWrite& record) {
    const RecordToWrite::Parts& parts = record.parts();
    PRXRecordSource source;
    std::memcpy(source.header.type, parts.type.data(), 4);
    source.header.id = parts.id;
    source.header.flags = parts.flags;
    std::memcpy(source.header.reserved, parts.reserved.data(), parts.reserved.size());
    // The header gives the whole record's size, so a record without data still has
    // PRX_RESOURCE_HEADER_SIZE here, not 0.
    source.header.size = static_cast<int32_t>(parts.length + PRX_RESOURCE_HEADER_SIZE);
    if (!parts.from) {
        source.block = reinterpret_cast<const PRXResource*>(parts.held.data());
        return source;
    }
    source.from = ArchiveState(*parts.from).bytes.get();
    source.sourceIndex = parts.index;
    source.position = parts.position;
    source.stored = parts.stored;
    return source;
}

}  // namespace

Status WriteArchiveTo(FILE* out, const std::vector<RecordToWrite>& records, const StreamWriting& how) {
    std::vector<PRXRecordSource> sources;
    sources.reserve(records.size());
    for (const RecordToWrite& record : records) {
        // Each source carries its own archive, so one output can mix records of several archives
        // with records held in memory.
        sources.push_back(SourceOf(record));
    }
    PRXWriting writing;
    writing.written = how.written;
    writing.startWriteback = how.startWriteback;
    return PRXWriteRecords(out, sources, nullptr, nullptr, writing);
}

}  // namespace prx
