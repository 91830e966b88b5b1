// Reading an archive's table of contents, single resources through it, and whole archives, as
// blocks: the old functions' way, with their lines, over the record cursor.
#include <algorithm>
#include <cstring>
#include <new>

#include "prx/core/archive_file.h"
#include "prx/blocks/block_lines.h"
#include "prx/blocks/prx.h"
#include "prx/core/record_cursor.h"
#include "util/block_memory.h"

bool PRXReadTableOfContents(FILE* file, PRXTOC* toc) {
    const prx::Status loaded = PRXLoadTableOfContents(PRXArchiveFile(file), toc);
    return loaded || PRXTellFailure(loaded.error());
}

namespace {

// The warnings of a record that disagrees with its entry: read all the same, as always.
void TellMismatches(const PRXRecord& record, const PRXTOC& toc) {
    for (const PRXMismatch& mismatch : PRXRecordMismatches(record, toc.entries[record.index])) {
        PRXTellLine(mismatch.line);
    }
}

// The whole block of a record the cursor has found: its checked header, then its data. Every
// byte is read from the file: the block is not zeroed first, which for a whole archive would
// cost as much again as the read.
bool ReadBlock(const PRXArchiveFile& archive, const PRXRecord& record, PRXResource*& resource) {
    auto* block = reinterpret_cast<PRXResource*>(TakeBlock(static_cast<size_t>(record.header.size)));
    if (block == nullptr) {
        return PRXTellLine("Memory allocation error while reading resource " + std::to_string(record.index));
    }
    std::memcpy(block, &record.header, PRX_RESOURCE_HEADER_SIZE);
    const PRXReadOutcome read =
        archive.ReadAt(record.dataPosition, PRXResourceData(block), static_cast<size_t>(record.dataLength));
    if (!read) {
        PRXReleaseResource(block);
        return PRXTellLine(PRXUnreadableRecordLine(record.index), read.error);
    }
    resource = block;
    return true;
}

// The bytes the blocks of a whole read take, as its table tells them; never more than the file
// holds, so that a damaged table does not have memory asked for that no record fills.
int64_t BlockBytes(const PRXTOC& toc, int64_t fileLength) {
    int64_t bytes = 0;
    for (int32_t i = 1; i < toc.numEntries; ++i) {  // entry 0 leads the chain and holds none
        bytes += std::max<int64_t>(toc.entries[i].length, 0) + PRX_RESOURCE_HEADER_SIZE;
    }
    return std::min(bytes, fileLength);
}

}  // namespace

bool PRXReadResource(FILE* file, const PRXTOC* toc, int32_t index, PRXResource*& resource) {
    const PRXArchiveFile archive(file);
    const prx::Result<PRXRecord> record = PRXRecordCursor(archive, *toc).Read(index);
    if (!record) {
        return PRXTellFailure(record.error());
    }
    TellMismatches(*record, *toc);
    return ReadBlock(archive, *record, resource);
}

bool PRXReadFile(FILE* file, PRXResourceList& list) {
    PRXTOC toc;
    if (!PRXReadTableOfContents(file, &toc)) {
        return false;
    }
    const PRXArchiveFile archive(file);
    const WholeRead whole(BlockBytes(toc, archive.Length()), toc.numEntries);
    PRXRecordCursor cursor(archive, toc);
    PRXRecord record;
    bool ok = true;
    while (ok && cursor.Next(record)) {
        TellMismatches(record, toc);
        PRXResource* resource = nullptr;
        ok = ReadBlock(archive, record, resource);
        if (ok) {
            list.push_back(resource);
        }
    }
    if (cursor.Failed()) {
        PRXTellFailure(*cursor.failure());
    }
    PRXReleaseTOC(&toc);
    return ok && !cursor.Failed();
}
