/*
 * Turns table entries into records: an entry's offset and length are tested against the file's
 * length, the 28 header bytes are read where they lie, and their numbers are converted and
 * compared with the entry. Next walks the table by calling Read on one index after another, and
 * stops for good at the first failure. A header that disagrees with its entry is not a failure:
 * the record carries flags, from which PRXRecordMismatches writes warnings and PRXListedHeader
 * chooses what to list. The cursor holds references, so file and table must outlive it.
 */
#include "prx/core/record_cursor.h"

#include <cstring>
#include <sstream>

#include "prx/core/basics.h"

std::vector<PRXMismatch> PRXRecordMismatches(const PRXRecord& record, const PRXTOC_Entry& entry) {
    std::vector<PRXMismatch> mismatches;
    std::ostringstream line;
    // Emptying the stream after each line keeps a type warning from running into the ID or size
    // warning that follows it.
    const auto take = [&](const char* field) {
        mismatches.push_back({field, line.str()});
        line.str("");
    };
    if (!record.typeAgrees) {
        line << "Resource " << record.index << " type (" << PRXPrintableTypeText(record.header.type)
             << ") does not match expected type " << PRXPrintableTypeText(entry.type);
        take("type");
    }
    if (!record.idAgrees) {
        line << "Resource " << record.index << " ID (" << PRXRecordID(&record.header) << ") does not match expected ID "
             << entry.id;
        take("id");
    }
    // header.size already holds the entry's size, so the stored one comes from storedSize: a
    // length of 100 with a stored size of 200 gives "size (200)" against 128.
    if (!record.headerAsStored) {
        line << "Resource " << record.index << " size (" << record.storedSize << ") does not match expected size "
             << record.header.size;
        take("size");
    }
    return mismatches;
}

std::string PRXUnreadableRecordLine(int32_t index) { return "Error reading resource " + std::to_string(index); }

PRXResource PRXListedHeader(const PRXRecord& record, const PRXTOC_Entry& entry) {
    if (record.typeAgrees && record.idAgrees) {
        return record.header;
    }
    // Zeroed flags make PRXRecordID of this header come out as exactly the entry's ID.
    PRXResource listed{};
    std::memcpy(listed.type, entry.type, sizeof listed.type);
    listed.id = entry.id;
    listed.size = record.header.size;
    return listed;
}

int64_t PRXRecordPosition(const PRXTOC& toc, int32_t index) {
    // Widened before adding, since two 32-bit numbers may overflow. With 3 entries the base is
    // 188, and offset 76 gives 264, right after the PRS header. The index is not checked here.
    return int64_t{toc.baseOffset} + toc.entries[index].offset;
}

prx::Error PRXUnreadableData(const PRXArchiveFile& file, int32_t index, int error) {
    return {file.name(), "cannot read resource " + std::to_string(index),
            error != 0 ? prx::SystemWords(error) : "the archive ends sooner than its table says", error};
}

bool PRXRecordCursor::Next(PRXRecord& record) {
    // A kept failure blocks further reads, so later calls return false and failure() still gives
    // the first reason.
    if (failure_ || next_ >= toc_.numEntries) {
        return false;
    }
    prx::Result<PRXRecord> found = Read(next_);
    if (!found) {
        failure_ = found.error();
        return false;
    }
    record = *found;
    ++next_;
    return true;
}

std::string PRXNegativeLengthReason(int32_t length) {
    return "the table gives it a length of " + std::to_string(length) + ", which no record can have";
}

prx::Result<PRXRecord> PRXRecordCursor::Read(int32_t index) const {
    if (index < 1 || index >= toc_.numEntries) {
        return prx::Error{prx::ErrorKind::NoSuchResource, file_.name(), "no resource " + std::to_string(index),
                          "it holds " + std::to_string(toc_.numEntries > 0 ? toc_.numEntries - 1 : 0) + " resources"};
    }
    const PRXTOC_Entry& entry = toc_.entries[index];
    const int64_t position = PRXPlacedRecordPosition(toc_, index, file_.Length());
    PRXResource stored{};
    // Starts as failed with error 0, so a record that has no valid place is reported as damaged
    // without a read being tried.
    PRXReadOutcome read{false, 0};
    if (position >= 0) {
        read = file_.ReadAt(position, &stored, PRX_RESOURCE_HEADER_SIZE);
    }
    if (!read) {
        const std::string why = entry.length < 0 ? PRXNegativeLengthReason(entry.length)
                                                 : "the table places it outside the file";
        return prx::Error{read.error != 0 ? prx::ErrorKind::FileSystem : prx::ErrorKind::DamagedRecord, file_.name(),
                          "cannot read resource " + std::to_string(index),
                          read.error != 0 ? prx::SystemWords(read.error) : why, read.error,
                          PRXUnreadableRecordLine(index)};
    }
    return PRXRecordFromStoredHeader(toc_, index, position, &stored);
}

namespace {

// The record size an entry lists, or -1 when its length does not fit the 32-bit field.
int32_t ListedRecordSize(const PRXTOC_Entry& entry) {
    // The upper bound is tested before the addition, which therefore cannot overflow: 2147483619 +
    // 28 is exactly INT32_MAX.
    return entry.length >= 0 && entry.length <= PRX_MAX_DATA_LENGTH ? entry.length + PRX_RESOURCE_HEADER_SIZE : -1;
}

}  // namespace

int64_t PRXPlacedRecordPosition(const PRXTOC& toc, int32_t index, int64_t fileLength) {
    // A record must hold its 28-byte header, its size must fit the 32-bit field, and it must lie
    // inside the file: a damaged entry then never costs a block of its claimed size.
    const int32_t expectedSize = ListedRecordSize(toc.entries[index]);
    const int64_t position = PRXRecordPosition(toc, index);
    // Subtracting after position <= fileLength avoids a negative remainder. In a 400-byte file,
    // position 264 leaves 136 bytes: length 100 (128 with its header) fits, length 109 (137) does
    // not.
    if (expectedSize >= 0 && position >= 0 &&
        (fileLength < 0 || (position <= fileLength && fileLength - position >= expectedSize))) {
        return position;
    }
    return -1;
}

// The entry must have passed PRXPlacedRecordPosition; otherwise the expected size is -1 and
// dataLength would become -29.
PRXRecord PRXRecordFromStoredHeader(const PRXTOC& toc, int32_t index, int64_t position, const void* stored) {
    const PRXTOC_Entry& entry = toc.entries[index];
    const int32_t expectedSize = ListedRecordSize(entry);
    PRXRecord record;
    std::memcpy(&record.header, stored, PRX_RESOURCE_HEADER_SIZE);
    PRXSwapRecordNumbers(&record.header);
    record.index = index;
    // Saved before the trimming below, or the comparison with the expected size would always
    // succeed.
    record.storedSize = record.header.size;
    record.typeAgrees = PRXTypeFieldsEqual(record.header.type, entry.type);
    record.idAgrees = PRXRecordID(&record.header) == entry.id;
    // The size is trimmed to the expected one: the block holds exactly that, and everything
    // after the read trusts `size`.
    record.header.size = expectedSize;
    record.headerAsStored = record.storedSize == expectedSize;
    record.position = position;
    record.dataPosition = position + PRX_RESOURCE_HEADER_SIZE;
    record.dataLength = expectedSize - PRX_RESOURCE_HEADER_SIZE;
    record.agreesWithEntry = record.typeAgrees && record.idAgrees && record.headerAsStored;
    return record;
}
