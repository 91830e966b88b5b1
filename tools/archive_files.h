// Opening the files the prx subcommands work on. Each helper reports its
// own failure (the library's line where it printed one, then one line naming the file) and
// returns false or null; callers add nothing.
#ifndef TOOLS_ARCHIVE_FILES_H
#define TOOLS_ARCHIVE_FILES_H

#include <cstdint>
#include <memory>
#include <string>

#include "frontend/files.h"
#include "frontend/handles.h"
#include "prx/archive_file.h"

FileHandle OpenForReading(const std::string& path);
// Opens a file that is to be read as an archive: one that can be read at any position.
FileHandle OpenArchiveFile(const std::string& path);

// An archive open for reading with its table of contents; its bytes are read through `bytes`.
struct OpenArchive {
    bool readAhead = false;  // no longer read: the archive file reads ahead by itself when walked
    FileHandle file;
    std::unique_ptr<PRXArchiveFile> bytes;
    TOCHandle toc;
    bool Open(const std::string& path);
};

// Makes a folder and its missing parents.
bool MakeFolder(const std::string& path);

#endif
