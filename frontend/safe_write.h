// Replacing a file only once its new contents are complete, so that a failed write never leaves
// a damaged file behind: the old file stays as it was, or stays absent.
#ifndef FRONTEND_SAFE_WRITE_H
#define FRONTEND_SAFE_WRITE_H

#include <cstdio>
#include <functional>
#include <string>

#include "prx/prx_format.h"

// Calls `write` with a new temporary file in the target's folder and, when it returns true and
// every byte is on the disk, puts that file in the target's place, durably: once this returns
// true, a power cut leaves the new file. An interruption meanwhile removes the temporary file.
// Through a link, the file it points to is replaced; a device or a FIFO is written to as it
// stands; the replacement keeps the permission bits and, where allowed, the owner. When `write` fails, errno says
// why (0 when no system error was behind it, and `whyNot` is then empty). A target that exists but cannot
// be opened for writing (read-only, locked, a folder) is refused before anything is written.
// On failure no temporary file remains and `whyNot` (when given) says what failed; nothing is
// printed here. The host path is used as it stands.
bool WriteFileSafely(const std::string& hostPath, const std::function<bool(FILE*)>& write,
                     std::string* whyNot = nullptr);

// Writes the list as a whole archive in the same way; the library's line says what failed in it.
bool WriteArchiveSafely(const std::string& hostPath, const PRXResourceList& list, std::string* whyNot = nullptr);

#endif
