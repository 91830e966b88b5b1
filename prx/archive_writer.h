// Writing an archive from records whose data lies in memory, in files, or in another archive,
// copied in pieces: memory stays bounded whatever the archives' size. PRXWriteFile is this
// writer over a resource list.
#ifndef PRX_ARCHIVE_WRITER_H
#define PRX_ARCHIVE_WRITER_H

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "prx/archive_file.h"
#include "prx/prx_format.h"

// One record of the archive being written: its header, and where its data comes from.
struct PRXRecordSource {
    PRXResource header{};                // numbers in host order; `size` is the whole record's
    const PRXResource* block = nullptr;  // the data follows this resource's header in memory
    std::string file;                    // else the data is this whole file, read once
    int64_t position = 0;                // else it lies in the source archive: where the record
    bool stored = false;                 // (stored: header and data as they are) or its data starts
};

// A record whose data is this whole file, under that type and ID: only its length is taken now.
// False when the file cannot be measured; `problem` then says why.
struct PRXWriteProblem {
    std::string file;    // the source that failed
    std::string what;    // "cannot open", "cannot read", ...
    std::string reason;  // the system's words or the writer's own; may be empty
};
bool PRXRecordFromFile(const std::string& hostPath, const char* type, int32_t id, PRXRecordSource& record,
                       PRXWriteProblem& problem);

// Writes the records as a whole archive to `out`. `source` is the archive that records with
// neither block nor file lie in (null when there is none); `advance` (when given) hears how many
// records are done. On a failure of the output, the library's line names the record and errno
// says why; on a failure of a source, `problem` says which and why (`problem.file` is empty
// otherwise).
bool PRXWriteRecords(FILE* out, const std::vector<PRXRecordSource>& records, const PRXArchiveFile* source,
                     const std::string& sourceName, PRXWriteProblem& problem,
                     const std::function<void(int64_t)>& advance = nullptr);

#endif
