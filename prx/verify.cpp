// A full consistency check of an archive, beyond what reading needs: a pass of small checks,
// each writing one line to standard error per problem it finds and returning how many it found.
#include <algorithm>
#include <cstring>
#include <vector>

#include "prx/archive_file.h"
#include "prx/diagnostics.h"
#include "prx/prx.h"
#include "prx/record_cursor.h"
#include "util/text.h"

namespace {

// What the checks share: the file, its table and where its parts lie.
struct Archive {
    const PRXArchiveFile& file;
    const PRXTOC& toc;
    int64_t length;        // of the whole file
    int64_t prsPosition;   // the PRS header's first byte
    int64_t recordsStart;  // the first byte after the PRS header
};

// A record's place in the file, from its header's first byte to after its data.
struct Span {
    int64_t start;
    int64_t end;
    int32_t index;
};

// The count is stored three times: 16-bit and 32-bit after the PRX header, 32-bit in the PRS header.
int CheckCounts(const uint8_t* counts, const uint8_t* prs) {
    const auto count16 = static_cast<int16_t>(counts[0] | counts[1] << 8);
    const int32_t count32 = PRXLittleEndian32(counts + 2);
    const int32_t prsCount = PRXLittleEndian32(prs + PRS_COUNT_AT);
    if (count32 != count16 || prsCount != count16) {
        PRXDiagnostic() << "Resource counts disagree: " << count16 << " at byte 138, " << count32 << " at byte 140, "
                  << prsCount << " in the PRS header.";
        return 1;
    }
    return 0;
}

// The fixed text is what every front end checks before it shows anything of an archive; the
// counts only verify checks.
int CheckHeaders(const Archive& archive) {
    std::string notAnArchive = PRXWhyNotAnArchive(archive.file.file(), &archive.toc);
    if (!notAnArchive.empty()) {
        notAnArchive[0] = makeuppercase(notAnArchive[0]);
        PRXDiagnostic() << notAnArchive << ".";
    }
    const int problems = notAnArchive.empty() ? 0 : 1;
    uint8_t counts[6];
    uint8_t prs[PRS_HEADER_SIZE];
    if (!archive.file.ReadAt(PRX_COUNT_POSITION, counts, sizeof counts) ||
        !archive.file.ReadAt(archive.prsPosition, prs, sizeof prs)) {
        return problems;  // the file ends before its PRS header, as said
    }
    return problems + CheckCounts(counts, prs);
}

int CheckLeadingEntry(const PRXTOC& toc) {
    const uint8_t zeros[4] = {0, 0, 0, 0};
    const PRXTOC_Entry* lead = toc.numEntries > 0 ? &toc.entries[0] : nullptr;
    if (lead == nullptr || lead->next != 1 || lead->offset != -1 || lead->id != 0 || lead->length != 0 ||
        std::memcmp(lead->reserved, zeros, 4) != 0 || std::memcmp(lead->type, zeros, 4) != 0) {
        PRXDiagnostic() << "Entry 0 is not the leading entry (next 1, offset -1, all else zero).";
        return 1;
    }
    return 0;
}

int CheckRecordLiesInTheRecords(const Archive& archive, const Span& span, const PRXTOC_Entry& entry) {
    if (entry.length < 0 || span.start < archive.recordsStart || span.end > archive.length) {
        PRXDiagnostic() << "Resource " << span.index << " lies outside the file's records (bytes " << span.start << " to "
                  << span.end << "; the records run from " << archive.recordsStart << " to " << archive.length
                  << ").";
        return 1;
    }
    return 0;
}

// The cursor writes the type, ID and size warnings and tells whether there were any.
int CheckRecordAgreesWithItsEntry(const Archive& archive, const Span& span) {
    PRXRecord record;
    return PRXRecordCursor(archive.file, archive.toc).Read(span.index, record) && record.agreesWithEntry ? 0 : 1;
}

// Every record is compared with the one reaching furthest among those that start before it.
// Returns where the records end.
int CheckOverlaps(std::vector<Span> spans, const Archive& archive, int64_t& recordsEnd) {
    std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) {
        return a.start != b.start ? a.start < b.start : a.index < b.index;
    });
    int problems = 0;
    recordsEnd = archive.recordsStart;
    int32_t furthest = 0;
    for (const Span& span : spans) {
        if (furthest != 0 && span.start < recordsEnd) {
            PRXDiagnostic() << "Resource " << span.index << " overlaps resource " << furthest << ".";
            ++problems;
        }
        if (furthest == 0 || span.end > recordsEnd) {
            recordsEnd = span.end;
            furthest = span.index;
        }
    }
    return problems;
}

int CheckNothingFollowsTheRecords(const Archive& archive, int64_t recordsEnd) {
    if (archive.length > recordsEnd) {
        PRXDiagnostic() << (archive.length - recordsEnd) << " bytes follow the last record.";
        return 1;
    }
    return 0;
}

}  // namespace

std::string PRXWhyNotAnArchive(FILE* file, const PRXTOC* toc) {
    const PRXArchiveFile bytes(file);
    uint8_t prs[PRS_HEADER_SIZE];
    if (!bytes.ReadAt(PRX_TOC_POSITION + int64_t{PRX_TOC_ENTRY_SIZE} * toc->numEntries, prs, sizeof prs)) {
        return "the archive ends before its PRS header";
    }
    if (std::memcmp(prs, PRS_HEADER_STRING, PRS_HEADER_STRING_LENGTH) != 0 ||
        std::memcmp(prs + PRS_HEADER_STRING_LENGTH, PRS_HEADER_CONSTANTS, sizeof PRS_HEADER_CONSTANTS) != 0) {
        return "the PRS header does not begin with its fixed text";
    }
    return "";
}

bool PRXVerifyArchive(FILE* file) {
    PRXTOC toc;
    if (!PRXReadTableOfContents(file, &toc)) {
        return false;
    }
    const PRXArchiveFile bytes(file);
    const int64_t prsPosition = PRX_TOC_POSITION + int64_t{PRX_TOC_ENTRY_SIZE} * toc.numEntries;
    const Archive archive{bytes, toc, bytes.Length(), prsPosition, prsPosition + PRS_HEADER_SIZE};

    int problems = CheckHeaders(archive) + CheckLeadingEntry(toc);
    std::vector<Span> spans;
    for (int32_t index = 1; index < toc.numEntries; ++index) {
        const PRXTOC_Entry& entry = toc.entries[index];
        const int64_t start = PRXRecordPosition(toc, index);
        const Span span{start, start + PRX_RESOURCE_HEADER_SIZE + int64_t{entry.length}, index};
        if (const int outside = CheckRecordLiesInTheRecords(archive, span, entry)) {
            problems += outside;
            continue;
        }
        spans.push_back(span);
        problems += CheckRecordAgreesWithItsEntry(archive, span);
    }
    int64_t recordsEnd = 0;
    problems += CheckOverlaps(spans, archive, recordsEnd);
    problems += CheckNothingFollowsTheRecords(archive, recordsEnd);
    PRXReleaseTOC(&toc);
    return problems == 0;
}
