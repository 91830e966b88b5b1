// Writing an archive from record sources in place of a file, with the tool's progress bar and
// failure lines.
#ifndef TOOLS_ARCHIVE_WRITER_H
#define TOOLS_ARCHIVE_WRITER_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "prx/archive_writer.h"

// The record a whole file becomes, under this type and ID: only its size is taken now; its bytes
// are copied when the archive is written. Failures are reported.
bool RecordFromFile(const std::string& path, const char* type, int32_t id, PRXRecordSource& record);

// Writes the records as an archive that replaces `path` only once complete. `source` is the
// archive records lie in (null when none does); `beforeReplacing` runs once the new archive is
// written, before it takes the old one's place. The program's work is then done: an interruption
// after the rename is ignored. Failures are reported.
bool WriteArchiveFromSources(const std::string& path, const std::vector<PRXRecordSource>& records,
                             const PRXArchiveFile* source, const std::string& sourceName,
                             const std::function<void()>& beforeReplacing);

#endif
