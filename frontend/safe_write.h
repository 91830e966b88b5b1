// Writing a whole file through the programs' one output file (util/output_file.h), for callers
// that have it written by one function.
#ifndef FRONTEND_SAFE_WRITE_H
#define FRONTEND_SAFE_WRITE_H

#include <cstdio>
#include <functional>
#include <string>

#include "prx/prx_format.h"
#include "util/output_file.h"

// Calls `write` with the new file and, when it returns true and every byte is on the disk, puts
// that file in the target's place, durably: once this returns true, a power cut leaves the new
// file. When `write` fails, `whyNot` gets the system's reason (empty when no system error was
// behind it: the writer refused). On failure no temporary file remains and the target is as it
// was; nothing is printed here. The host path is used as it stands. An extracted file is
// written Unsynced.
bool WriteFileSafely(const std::string& hostPath, const std::function<bool(FILE*)>& write,
                     std::string* whyNot = nullptr,
                     OutputFile::Interrupts after = OutputFile::Interrupts::EndTheProgram,
                     OutputFile::Durability durability = OutputFile::Durability::Synced);

// Writes the list as a whole archive in the same way; the library's line says what failed in it.
bool WriteArchiveSafely(const std::string& hostPath, const PRXResourceList& list, std::string* whyNot = nullptr);

// Writes the list as a whole archive into `output`, opened for its target: the library's line
// says what failed in it; `whyNot` gets the system's reason when there was one.
bool WriteArchiveInto(OutputFile& output, const PRXResourceList& list, std::string& whyNot);

#endif
