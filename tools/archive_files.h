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

FileHandle OpenForReading(const std::string& path);
// Opens a file that is to be read as an archive: one that can be read at any position.
FileHandle OpenArchiveFile(const std::string& path);

// An archive open for reading with its table of contents; its bytes are read through `bytes`.
// A file that is not an archive (no PRS header's fixed text after its table) is refused.
struct OpenArchive {
    bool readAhead = false;  // set before Open by a command that reads every record in order
    FileHandle file;
    std::unique_ptr<PRXArchiveFile> bytes;
    TOCHandle toc;
    bool Open(const std::string& path);
};

// Makes a folder and its missing parents.
bool MakeFolder(const std::string& path);

#endif
