#include "prx/record_cursor.h"

#include <cerrno>
#include <cstring>

#include "prx/diagnostics.h"
#include "prx/prx.h"

namespace {

bool ReportUnreadable(int32_t index) {
    PRXDiagnostic() << "Error reading resource " << index;
    return false;
}

bool TypeAndIDAgree(const PRXResource& header, const PRXTOC_Entry& entry) {
    return PRXTypeFieldsEqual(header.type, entry.type) && PRXRecordID(&header) == entry.id;
}

// The warnings of a record header that disagrees with its entry; true when there are none. The
// size is then trimmed to the expected one: the block holds exactly that, and everything after
// the read trusts `size`.
bool CheckAgainstEntry(PRXResource& header, const PRXTOC_Entry& entry, int32_t index, int32_t expectedSize) {
    if (!PRXTypeFieldsEqual(header.type, entry.type)) {
        PRXDiagnostic() << "Resource " << index << " type (" << PRXPrintableTypeText(header.type)
                        << ") does not match expected type " << PRXPrintableTypeText(entry.type);
    }
    const int32_t recordID = PRXRecordID(&header);
    if (recordID != entry.id) {
        PRXDiagnostic() << "Resource " << index << " ID (" << recordID << ") does not match expected ID " << entry.id;
    }
    const bool sizeAgrees = header.size == expectedSize;
    if (!sizeAgrees) {
        PRXDiagnostic() << "Resource " << index << " size (" << header.size << ") does not match expected size "
                        << expectedSize;
        header.size = expectedSize;
    }
    return TypeAndIDAgree(header, entry) && sizeAgrees;
}

}  // namespace

PRXResource PRXListedHeader(const PRXRecord& record, const PRXTOC_Entry& entry) {
    if (TypeAndIDAgree(record.header, entry)) {
        return record.header;
    }
    PRXResource listed{};
    std::memcpy(listed.type, entry.type, sizeof listed.type);
    listed.id = entry.id;
    listed.size = record.header.size;
    return listed;
}

int64_t PRXRecordPosition(const PRXTOC& toc, int32_t index) {
    return int64_t{toc.baseOffset} + toc.entries[index].offset;
}

bool PRXRecordCursor::Next(PRXRecord& record) {
    if (failed_ || next_ >= toc_.numEntries) {
        return false;
    }
    if (!Read(next_, record)) {
        failed_ = true;
        return false;
    }
    ++next_;
    return true;
}

bool PRXRecordCursor::Read(int32_t index, PRXRecord& record) const {
    errno = 0;
    if (index < 1 || index >= toc_.numEntries) {
        return false;
    }
    // A record must hold its 28-byte header, its size must fit the 32-bit field, and it must lie
    // inside the file: a damaged entry then never costs a block of its claimed size.
    const PRXTOC_Entry& entry = toc_.entries[index];
    if (entry.length < 0 || entry.length > PRX_MAX_DATA_LENGTH) {
        return ReportUnreadable(index);
    }
    const int32_t expectedSize = entry.length + PRX_RESOURCE_HEADER_SIZE;
    const int64_t position = PRXRecordPosition(toc_, index);
    const int64_t length = file_.Length();
    if (position < 0 || (length >= 0 && (position > length || length - position < expectedSize)) ||
        !file_.ReadAt(position, &record.header, PRX_RESOURCE_HEADER_SIZE)) {
        return ReportUnreadable(index);
    }
    PRXSwapRecordNumbers(&record.header);
    const int32_t storedSize = record.header.size;
    record.agreesWithEntry = CheckAgainstEntry(record.header, entry, index, expectedSize);
    record.index = index;
    record.headerAsStored = record.header.size == storedSize;
    record.position = position;
    record.dataPosition = position + PRX_RESOURCE_HEADER_SIZE;
    record.dataLength = record.header.size - PRX_RESOURCE_HEADER_SIZE;
    return true;
}
