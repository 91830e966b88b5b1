// Writing an archive from records whose data lies in memory, in files, or in another archive,
// copied in pieces: memory stays bounded whatever the archives' size. The one writer: the
// public face's writes and the old PRXWriteFile both come here.
#ifndef PRX_CORE_ARCHIVE_WRITER_H
#define PRX_CORE_ARCHIVE_WRITER_H

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "prx/core/archive_file.h"
#include "prx/core/format.h"
#include "prx/core/result.h"

// One record of the archive being written: its header, and where its data comes from.
struct PRXRecordSource {
    PRXResource header{};                // numbers in host order; `size` is the whole record's
    const PRXResource* block = nullptr;  // the data follows this resource's header in memory
    std::string file;                    // else the data is this whole file, read once
    int64_t position = 0;                // else it lies in the source archive: where the record
    bool stored = false;                 // (stored: header and data as they are) or its data starts
    const PRXArchiveFile* from = nullptr;  // the archive it lies in, when not the writer's source
    int32_t sourceIndex = 0;             // its index there, which a failed read of it names; 0: none
};

// How a streaming writer goes, beyond the records: what it tells as it goes, and whether the
// system is asked to write the bytes behind it to the disk.
struct PRXWriting {
    // Hears how many bytes have been written to the output so far (some may still be in the
    // stream's buffer), after each piece of a megabyte or so and after each record.
    std::function<void(int64_t written)> written;
    // Every few megabytes, the bytes written before them are put on their way to the disk, so
    // that the sync that completes the file has little left to do.
    bool startWriteback = false;
};

// A record whose data is this whole file, under that type and ID: only its length is taken now.
prx::Status PRXRecordFromFile(const std::string& hostPath, const char* type, int32_t id, PRXRecordSource& record);

// Writes the records as a whole archive to `out`. `source` is the archive that records with
// neither block nor file lie in (null when there is none); `advance` (when given) hears how many
// records are done. A failure of a source names that file; a failure of the output names no
// file (the caller knows what it writes to), and carries the line of the record it met and the
// system's error number.
prx::Status PRXWriteRecords(FILE* out, const std::vector<PRXRecordSource>& records, const PRXArchiveFile* source,
                            const std::function<void(int64_t)>& advance = nullptr, const PRXWriting& how = {});

#endif
