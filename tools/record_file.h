// A record's data as a file of its own, as extract and unpack write it.
#ifndef TOOLS_RECORD_FILE_H
#define TOOLS_RECORD_FILE_H

#include <string>

#include "prx/record_cursor.h"
#include "tools/archive_files.h"

// Copies the record's data into a new file that takes the place of `path` only once whole: a
// failure or an interruption leaves what was there before, or nothing. Failures are reported,
// naming the file that failed and the system's reason.
bool WriteRecordFile(const std::string& path, const OpenArchive& archive, const std::string& archivePath,
                     const PRXRecord& record);

#endif
