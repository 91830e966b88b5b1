// The installer's view of the game's files: paths built the game's way, opened on this host.
#ifndef INSTALLER_FILE_PROBES_H
#define INSTALLER_FILE_PROBES_H

#include <string>

#include "util/files.h"

// True only for a file that can be opened for reading; a folder gives false.
bool DoesFileExist(std::string path);

// Opens a path built the game's way (with backslashes) on this host: "rb" opens only a file that can be read at any position (never a folder or a pipe),
// "wb" creates or truncates.
FileHandle OpenGameFile(const std::string& path, const char* mode);

#endif
