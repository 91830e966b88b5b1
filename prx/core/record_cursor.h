// Walking an archive's records through its table: for each entry, where its record lies and its
// 28-byte header, checked against the entry. The one place that turns a table entry into a
// position in the file. Failures come back as values; nothing is printed.
#ifndef PRX_CORE_RECORD_CURSOR_H
#define PRX_CORE_RECORD_CURSOR_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "prx/core/archive_file.h"
#include "prx/core/format.h"
#include "prx/core/result.h"

// Where entry `index`'s record starts: the table's base offset plus the entry's offset.
int64_t PRXRecordPosition(const PRXTOC& toc, int32_t index);

// Reads the table of contents from the archive's bytes. Fills *toc only on success (the caller
// then owns toc->entries: PRXReleaseTOC); else the failure, whose sentence is the line
// PRXReadTableOfContents writes.
prx::Status PRXLoadTableOfContents(const PRXArchiveFile& file, PRXTOC* toc);

// One entry's record as the cursor found it.
struct PRXRecord {
    int32_t index = 0;
    PRXResource header{};         // numbers in host order; `size` trimmed to what the entry says
    bool headerAsStored = false;  // the stored header needed no trimming
    bool agreesWithEntry = false; // its type, ID (id plus flags) and size are the entry's
    int32_t storedSize = 0;       // the size the stored header gives
    bool typeAgrees = false;      // the header's type is its entry's
    bool idAgrees = false;        // the header's id plus flags is its entry's id
    int64_t position = 0;         // of the header's first byte
    int64_t dataPosition = 0;     // position + 28
    int64_t dataLength = 0;       // header.size - 28
};

// Where entry `index`'s record starts when its entry places a whole record (its 28-byte header,
// its size fitting the 32-bit field) inside a file of `fileLength` bytes (-1: a length not
// known); else -1, a record that cannot be read whatever the reads do.
int64_t PRXPlacedRecordPosition(const PRXTOC& toc, int32_t index, int64_t fileLength);
// Entry `index`'s record from the 28 bytes stored at `position` (where PRXPlacedRecordPosition
// places it), checked against the entry: what the cursor gives once it has read them.
PRXRecord PRXRecordFromStoredHeader(const PRXTOC& toc, int32_t index, int64_t position, const void* stored);

// The header of a record as its table entry lists it: the record's own when its type and ID agree
// with the entry; else the entry's type and ID, with no flags and zero reserved bytes, since a
// header that disagrees was read from where no such record lies. The size is the record's (the
// entry's length plus 28). What list shows of a resource is then what this header gives.
PRXResource PRXListedHeader(const PRXRecord& record, const PRXTOC_Entry& entry);

// Where a record disagrees with its entry, and the warning line reading writes for it.
struct PRXMismatch {
    const char* field;  // "type", "id" or "size"
    std::string line;
};
// In the order type, ID, size; none when the record agrees.
std::vector<PRXMismatch> PRXRecordMismatches(const PRXRecord& record, const PRXTOC_Entry& entry);
// The line of a record that cannot be read.
std::string PRXUnreadableRecordLine(int32_t index);
// Why a record whose table entry gives a negative length cannot be read: the same words in every
// front end, and in verify's line.
std::string PRXNegativeLengthReason(int32_t length);
// A record's data that could not be read where its header was: the system's reason, else the
// file has become shorter. No sentence: the header was read.
prx::Error PRXUnreadableData(const PRXArchiveFile& file, int32_t index, int error);

// Reads entry by entry; each header is read where it lies, never by reading over data before it.
class PRXRecordCursor {
public:
    PRXRecordCursor(const PRXArchiveFile& file, const PRXTOC& toc) : file_(file), toc_(toc) {}

    // The next entry's record; false at the end of the table, or when it cannot be read (then
    // failure() says why).
    bool Next(PRXRecord& record);
    bool Failed() const { return failure_.has_value(); }
    const std::optional<prx::Error>& failure() const { return failure_; }
    // The record of one entry, as Next gives it, or why not: an index outside the table ("no
    // resource N", without a sentence), or a record that cannot be read (with its line as the
    // sentence, and the system's error number when a read failed).
    prx::Result<PRXRecord> Read(int32_t index) const;

private:
    const PRXArchiveFile& file_;
    const PRXTOC& toc_;
    int32_t next_ = 1;
    std::optional<prx::Error> failure_;
};

#endif
