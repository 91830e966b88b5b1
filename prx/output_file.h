// The one place where the public face of the library writes a file that must be whole or absent,
// through the programs' one output file (util/output_file.h). Not part of the public face.
#ifndef PRX_OUTPUT_FILE_H
#define PRX_OUTPUT_FILE_H

#include <cstdio>
#include <functional>
#include <optional>
#include <string>

#include "prx/result.h"
#include "util/output_file.h"

namespace prx {

// Makes the folders `path` names where they are missing, as a caller that writes into a folder
// of its own expects; a folder that cannot be made is left for making the file to report.
// `durable`: each folder made is put on the disk in the folder that holds it, as a file synced
// into it would otherwise vanish with its folder at a power cut. 0, or the system's error number
// when that fails.
int MakeFoldersFor(const std::string& path, bool durable = false);

// Makes `path` (and the folders it is in) of what `write` writes into a new file beside it, which
// takes the place of `path` only once it is whole (and, for an archive, Synced, on the disk); a
// failure leaves `path` as it was. `write` gives its outcome as a value: a failure that names a
// file is of what it copies from, and is the failure; one that names none is of the output, with
// the system's error number when the system gave one, and is told as the output's. Without
// `makeFolders`, a missing folder is a failure. `after` and `beforePlacing` as OutputFile::Commit
// takes them.
Status WriteOutputFile(const std::string& path, OutputFile::Durability durability,
                       const std::function<Status(FILE* out)>& write, bool makeFolders = true,
                       OutputFile::Interrupts after = OutputFile::Interrupts::EndTheProgram,
                       const std::function<void()>& beforePlacing = nullptr);

}  // namespace prx

#endif
