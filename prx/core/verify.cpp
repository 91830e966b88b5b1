// A full consistency check of an archive, beyond what reading needs: a pass of small checks,
// each adding one finding per problem it finds.
#include <algorithm>
#include <cstring>
#include <vector>

#include "prx/core/archive_file.h"
#include "prx/core/consistency.h"
#include "prx/core/basics.h"
#include "prx/core/record_cursor.h"
#include "util/text.h"

namespace {

// What the checks share: the file, its table and where its parts lie.
struct Archive {
    const PRXArchiveFile& file;
    const PRXTOC& toc;
    int64_t length;        // of the whole file
    int64_t prsPosition;   // the PRS header's first byte
    int64_t recordsStart;  // the first byte after the PRS header
    int* readError;        // where the first read the system failed leaves its error, if anywhere
};

// A record's place in the file, from its header's first byte to after its data.
struct Span {
    int64_t start;
    int64_t end;
    int32_t index;
};

// The count is stored three times: 16-bit and 32-bit after the PRX header, 32-bit in the PRS header.
void CheckCounts(const uint8_t* counts, const uint8_t* prs, std::vector<prx::Finding>& findings) {
    const auto count16 = static_cast<int16_t>(counts[0] | counts[1] << 8);
    const int32_t count32 = PRXLittleEndian32(counts + 2);
    const int32_t prsCount = PRXLittleEndian32(prs + PRS_COUNT_AT);
    if (count32 != count16 || prsCount != count16) {
        PRXAddFinding(findings, "counts", 0, "Resource counts disagree: ", count16, " at byte 138, ", count32, " at byte 140, ",
                     prsCount, " in the PRS header.");
    }
}

// The fixed text is what every front end checks before it shows anything of an archive; the
// counts only verify checks.
void CheckHeaders(const Archive& archive, std::vector<prx::Finding>& findings) {
    std::string notAnArchive = PRXWhyNotAnArchive(archive.file, archive.toc, archive.readError);
    if (!notAnArchive.empty()) {
        notAnArchive[0] = makeuppercase(notAnArchive[0]);
        PRXAddFinding(findings, "prs-header", 0, notAnArchive, ".");
    }
    uint8_t counts[6];
    uint8_t prs[PRS_HEADER_SIZE];
    PRXReadOutcome read = archive.file.ReadAt(PRX_COUNT_POSITION, counts, sizeof counts);
    if (read) {
        read = archive.file.ReadAt(archive.prsPosition, prs, sizeof prs);
    }
    if (!read) {
        PRXKeepReadError(archive.readError, read.error);
        return;  // the file ends before its PRS header, as said
    }
    CheckCounts(counts, prs, findings);
}

void CheckLeadingEntry(const PRXTOC& toc, std::vector<prx::Finding>& findings) {
    const uint8_t zeros[4] = {0, 0, 0, 0};
    const PRXTOC_Entry* lead = toc.numEntries > 0 ? &toc.entries[0] : nullptr;
    if (lead == nullptr || lead->next != 1 || lead->offset != -1 || lead->id != 0 || lead->length != 0 ||
        std::memcmp(lead->reserved, zeros, 4) != 0 || std::memcmp(lead->type, zeros, 4) != 0) {
        PRXAddFinding(findings, "leading-entry", 0, "Entry 0 is not the leading entry (next 1, offset -1, all else zero).");
    }
}

bool CheckRecordLiesInTheRecords(const Archive& archive, const Span& span, const PRXTOC_Entry& entry,
                                 std::vector<prx::Finding>& findings) {
    if (entry.length < 0) {
        // No range to quote: the one the length gives would lie inside the file.
        PRXAddFinding(findings, "outside", span.index, "Resource ", span.index, " cannot be read: ",
                      PRXNegativeLengthReason(entry.length), ".");
        return false;
    }
    if (span.start < archive.recordsStart || span.end > archive.length) {
        PRXAddFinding(findings, "outside", span.index, "Resource ", span.index, " lies outside the file's records (bytes ",
                     span.start, " to ", span.end, "; the records run from ", archive.recordsStart, " to ",
                     archive.length, ").");
        return false;
    }
    return true;
}

// The record's header against its entry: type, ID and size, each a finding of its own.
void CheckRecordAgreesWithItsEntry(const Archive& archive, const Span& span, const PRXTOC_Entry& entry,
                                   std::vector<prx::Finding>& findings) {
    const prx::Result<PRXRecord> record = PRXRecordCursor(archive.file, archive.toc).Read(span.index);
    if (!record) {
        PRXKeepReadError(archive.readError, record.error().systemError);
        PRXAddFinding(findings, "unreadable", span.index, PRXUnreadableRecordLine(span.index));
        return;
    }
    for (const PRXMismatch& mismatch : PRXRecordMismatches(*record, entry)) {
        PRXAddFinding(findings, mismatch.field, span.index, mismatch.line);
    }
}

// Every record is compared with the one reaching furthest among those that start before it.
// Returns where the records end.
int64_t CheckOverlaps(std::vector<Span> spans, const Archive& archive, std::vector<prx::Finding>& findings) {
    std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) {
        return a.start != b.start ? a.start < b.start : a.index < b.index;
    });
    int64_t recordsEnd = archive.recordsStart;
    int32_t furthest = 0;
    for (const Span& span : spans) {
        if (furthest != 0 && span.start < recordsEnd) {
            PRXAddFinding(findings, "overlap", span.index, "Resource ", span.index, " overlaps resource ", furthest, ".");
        }
        if (furthest == 0 || span.end > recordsEnd) {
            recordsEnd = span.end;
            furthest = span.index;
        }
    }
    return recordsEnd;
}

// A record the table places past the file's end (a file cut short, or an entry's offset or length
// damaged) is told as that: the bytes between the last record inside and the end are then its
// own, not bytes that follow the records.
void CheckTheFileHoldsTheRecords(const Archive& archive, const std::vector<Span>& allSpans, int64_t recordsEnd,
                                 std::vector<prx::Finding>& findings) {
    const Span* furthest = nullptr;
    for (const Span& span : allSpans) {
        if (span.end > archive.length && (furthest == nullptr || span.end > furthest->end)) {
            furthest = &span;
        }
    }
    if (furthest != nullptr) {
        PRXAddFinding(findings, "past-the-end", furthest->index, "The table places ", furthest->end - archive.length,
                      " bytes past the end of the file (resource ", furthest->index, " ends at byte ", furthest->end,
                      "; the file at ", archive.length, ").");
    } else if (archive.length > recordsEnd) {
        PRXAddFinding(findings, "trailing-bytes", 0, archive.length - recordsEnd, " bytes follow the last record.");
    }
}

}  // namespace

std::string PRXWhyNotAnArchive(const PRXArchiveFile& file, const PRXTOC& toc, int* readError) {
    uint8_t prs[PRS_HEADER_SIZE];
    const PRXReadOutcome read =
        file.ReadAt(PRX_TOC_POSITION + int64_t{PRX_TOC_ENTRY_SIZE} * toc.numEntries, prs, sizeof prs);
    if (!read) {
        PRXKeepReadError(readError, read.error);
        return "the archive ends before its PRS header";
    }
    if (std::memcmp(prs, PRS_HEADER_STRING, PRS_HEADER_STRING_LENGTH) != 0 ||
        std::memcmp(prs + PRS_HEADER_STRING_LENGTH, PRS_HEADER_CONSTANTS, sizeof PRS_HEADER_CONSTANTS) != 0) {
        return "the PRS header does not begin with its fixed text";
    }
    return "";
}

std::vector<prx::Finding> PRXFindInconsistencies(const PRXArchiveFile& file, const PRXTOC& toc, int* readError) {
    std::vector<prx::Finding> findings;
    const int64_t prsPosition = PRX_TOC_POSITION + int64_t{PRX_TOC_ENTRY_SIZE} * toc.numEntries;
    const Archive archive{file, toc, file.Length(), prsPosition, prsPosition + PRS_HEADER_SIZE, readError};

    CheckHeaders(archive, findings);
    CheckLeadingEntry(toc, findings);
    std::vector<Span> spans;
    std::vector<Span> allSpans;
    for (int32_t index = 1; index < toc.numEntries; ++index) {
        const PRXTOC_Entry& entry = toc.entries[index];
        const int64_t start = PRXRecordPosition(toc, index);
        const Span span{start, start + PRX_RESOURCE_HEADER_SIZE + int64_t{entry.length}, index};
        if (entry.length >= 0) {
            allSpans.push_back(span);
        }
        if (CheckRecordLiesInTheRecords(archive, span, entry, findings)) {
            spans.push_back(span);
            CheckRecordAgreesWithItsEntry(archive, span, entry, findings);
        }
    }
    CheckTheFileHoldsTheRecords(archive, allSpans, CheckOverlaps(spans, archive, findings), findings);
    return findings;
}
