// Opening the files the prx subcommands work on. Each helper reports its
// own failure (the library's line where it printed one, then one line naming the file) and
// returns false or null; callers add nothing.
#ifndef TOOLS_ARCHIVE_FILES_H
#define TOOLS_ARCHIVE_FILES_H

#include <cstdint>
#include <memory>
#include <string>

#include "util/files.h"
#include "frontend/handles.h"
#include "prx/archive_file.h"
#include "prx/record_cursor.h"

FileHandle OpenForReading(const std::string& path);
// Opens a file that is to be read as an archive: one that can be read at any position.
FileHandle OpenArchiveFile(const std::string& path);

// An archive open for reading with its table of contents; its bytes are read through `bytes`.
// A file that is not an archive (no PRS header's fixed text after its table) is refused.
struct OpenArchive {
    FileHandle file;
    std::unique_ptr<PRXArchiveFile> bytes;
    TOCHandle toc;
    bool Open(const std::string& path);
};

// After a library read that failed, with errno cleared before it: the system's reason when reading
// the file failed, empty when the bytes read were the trouble (the library's line says how).
std::string ReasonReadingFailed();

// A record that disagrees with its table entry was read from where the table points, but is not
// what the table says: its data may come from the wrong place. After the library's warnings,
// that is a failure naming the archive and the resource. True when the record agrees.
bool RecordAgreesWithItsEntry(const std::string& path, const PRXRecord& record);

// Makes a folder and its missing parents.
bool MakeFolder(const std::string& path);

#endif
