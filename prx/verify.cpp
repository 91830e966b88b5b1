// A full consistency check of an archive, beyond what reading needs.
#include <algorithm>
#include <cstring>
#include <iostream>
#include <vector>

#include "prx/prx.h"

namespace {

bool ReadAt(FILE* file, long position, void* into, size_t length) {
    return std::fseek(file, position, SEEK_SET) == 0 && std::fread(into, 1, length, file) == length;
}

struct Span {
    int64_t start;
    int64_t end;
    int32_t index;
};

}  // namespace

bool PRXVerifyArchive(FILE* file) {
    PRXTOC toc;
    if (!PRXReadTableOfContents(file, &toc)) {
        return false;
    }
    int problems = 0;
    std::fseek(file, 0, SEEK_END);
    const int64_t fileLength = std::ftell(file);

    // A table with no entries at all (count 0xFFFF) needs no more than the 16-bit count.
    uint8_t counts[6] = {};
    const bool countsRead = ReadAt(file, PRX_COUNT_POSITION, counts, sizeof counts);
    const auto count16 = static_cast<int16_t>(counts[0] | counts[1] << 8);
    const int32_t count32 = PRXLittleEndian32(counts + 2);
    uint8_t prs[PRS_HEADER_SIZE];
    const int64_t prsPosition = PRX_TOC_POSITION + int64_t{PRX_TOC_ENTRY_SIZE} * toc.numEntries;
    if (!countsRead || !ReadAt(file, static_cast<long>(prsPosition), prs, sizeof prs)) {
        std::cerr << "The archive ends before its PRS header." << std::endl;
        ++problems;
    } else {
        if (std::memcmp(prs, PRS_HEADER_STRING, 26) != 0 ||
            std::memcmp(prs + 26, PRS_HEADER_CONSTANTS, sizeof PRS_HEADER_CONSTANTS) != 0) {
            std::cerr << "The PRS header does not begin with its fixed text." << std::endl;
            ++problems;
        }
        const int32_t prsCount = PRXLittleEndian32(prs + 44);
        if (count32 != count16 || prsCount != count16) {
            std::cerr << "Resource counts disagree: " << count16 << " at byte 138, " << count32
                      << " at byte 140, " << prsCount << " in the PRS header." << std::endl;
            ++problems;
        }
    }

    const uint8_t zeros[4] = {0, 0, 0, 0};
    const PRXTOC_Entry* lead = toc.numEntries > 0 ? &toc.entries[0] : nullptr;
    if (lead == nullptr || lead->next != 1 || lead->offset != -1 || lead->id != 0 || lead->length != 0 ||
        std::memcmp(lead->reserved, zeros, 4) != 0 || std::memcmp(lead->type, zeros, 4) != 0) {
        std::cerr << "Entry 0 is not the leading entry (next 1, offset -1, all else zero)." << std::endl;
        ++problems;
    }

    std::vector<Span> spans;
    for (int32_t index = 1; index < toc.numEntries; ++index) {
        const PRXTOC_Entry& entry = toc.entries[index];
        const int64_t start = int64_t{toc.baseOffset} + entry.offset;
        const int64_t end = start + PRX_RESOURCE_HEADER_SIZE + int64_t{entry.length};
        if (entry.length < 0 || start < prsPosition + PRS_HEADER_SIZE || end > fileLength) {
            std::cerr << "Resource " << index << " lies outside the file's records (bytes " << start
                      << " to " << end << "; the records run from " << prsPosition + PRS_HEADER_SIZE
                      << " to " << fileLength << ")." << std::endl;
            ++problems;
            continue;
        }
        spans.push_back({start, end, index});
        // The read prints the type, ID and size warnings; the record's own header tells whether
        // there were any, since the read trims a disagreeing size.
        uint8_t header[PRX_RESOURCE_HEADER_SIZE];
        const bool headerRead = ReadAt(file, static_cast<long>(start), header, sizeof header);
        PRXResource* resource = nullptr;
        if (!headerRead || !PRXReadResource(file, &toc, index, resource)) {
            ++problems;
            continue;
        }
        PRXReleaseResource(resource);
        const auto recordID = static_cast<uint32_t>(PRXLittleEndian32(header + 4)) +
                              static_cast<uint32_t>(PRXLittleEndian32(header + 20));
        if (!PRXTypeFieldsEqual(reinterpret_cast<const char*>(header), entry.type) ||
            static_cast<int32_t>(recordID) != entry.id ||
            PRXLittleEndian32(header + 24) != entry.length + PRX_RESOURCE_HEADER_SIZE) {
            ++problems;
        }
    }
    std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) {
        return a.start != b.start ? a.start < b.start : a.index < b.index;
    });
    // Every record is compared with the one reaching furthest among those that start before it.
    int64_t lastEnd = prsPosition + PRS_HEADER_SIZE;
    int32_t furthest = 0;
    for (const Span& span : spans) {
        if (furthest != 0 && span.start < lastEnd) {
            std::cerr << "Resource " << span.index << " overlaps resource " << furthest << "." << std::endl;
            ++problems;
        }
        if (furthest == 0 || span.end > lastEnd) {
            lastEnd = span.end;
            furthest = span.index;
        }
    }
    if (fileLength > lastEnd) {
        std::cerr << (fileLength - lastEnd) << " bytes follow the last record." << std::endl;
        ++problems;
    }
    PRXReleaseTOC(&toc);
    return problems == 0;
}
