// Writing an archive whose records are copied from files and from another archive in pieces,
// so that the tool's memory stays bounded whatever the archives' size.
#ifndef TOOLS_ARCHIVE_WRITER_H
#define TOOLS_ARCHIVE_WRITER_H

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "prx/prx_format.h"

// One record of the archive being written: its header, and where its data comes from.
struct RecordSource {
    PRXResource header;  // `size` is the whole record's
    std::string file;    // the data is this whole file; empty: it lies in the source archive
    int64_t position = 0;  // in the source archive: where the record (stored) or its data starts
    bool stored = false;   // the source archive holds this header, byte for byte, before the data
};

// The record a whole file becomes, under this type and ID: only its size is taken now; its bytes
// are copied when the archive is written. Failures are reported.
bool RecordFromFile(const std::string& path, const char* type, int32_t id, RecordSource& record);

// Writes the records as an archive that replaces `path` only once complete. `archive` is the
// source archive (null when no record lies in one); `beforeReplacing` runs once the new archive
// is written, before it takes the old one's place. Failures are reported.
bool WriteArchiveFromSources(const std::string& path, const std::vector<RecordSource>& records, FILE* archive,
                             const std::string& archivePath, const std::function<void()>& beforeReplacing);

#endif
