// What an archive holds before its records, and each record's header, written to a stream as
// the format lays them out. The one writer of these bytes: the streaming writer and the old
// block functions both come here. Failures come back as values, their sentence the line the
// block functions write, and no file named: the caller knows what it writes to.
#ifndef PRX_CORE_ARCHIVE_HEADERS_H
#define PRX_CORE_ARCHIVE_HEADERS_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "prx/core/format.h"
#include "prx/core/result.h"

// The refusal of a list too long for the format, for a list of `count` resources.
std::string PRXTooManyResourcesLine(size_t count);
// The same as the reason of a line that names the archive.
std::string PRXTooManyResourcesReason(size_t count);

// The header of a resource whose data will be copied from elsewhere: type and ID as given, the
// rest zero, `size` that of the whole record. False for a data length the size field cannot
// hold, whose line is this one.
bool PRXMakeResourceHeader(PRXResource* header, const char* type, int32_t id, int64_t dataLength);
std::string PRXTooLargeForAResourceLine();

// The PRX header, the table and the PRS header for records with these headers (their data is
// never read), so that the records can follow one by one.
prx::Status PRXPutArchiveHeaders(FILE* out, const std::vector<const PRXResource*>& headers);
prx::Status PRXPutPRXHeader(FILE* out, int16_t count);
// Fills *toc only on success; the caller then owns toc->entries (PRXReleaseTOC).
prx::Status PRXMakeTable(PRXTOC* toc, const std::vector<const PRXResource*>& headers);
prx::Status PRXPutTable(FILE* out, const PRXTOC& toc);
prx::Status PRXPutPRSHeader(FILE* out, int16_t count);
// A record's 28-byte header in file order, from a copy: the caller's block is never touched.
prx::Status PRXPutRecordHeader(FILE* out, const PRXResource& header);
// `length` data bytes of the record with this header.
prx::Status PRXPutRecordData(FILE* out, const PRXResource& header, const uint8_t* data, size_t length);
// The failure of a write of that record, `error` the system's number behind it.
prx::Error PRXUnwritableRecord(const PRXResource& header, int error);

#endif
