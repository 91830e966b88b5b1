// Writing a whole archive through the programs' one output file (util/output_file.h).
#ifndef FRONTEND_SAFE_WRITE_H
#define FRONTEND_SAFE_WRITE_H

#include <string>

#include "prx/core/format.h"
#include "util/output_file.h"

// Writes the list as a whole archive, durably, in the way WriteFileSafely writes a file; the
// library's line says what failed in it.
bool WriteArchiveSafely(const std::string& hostPath, const PRXResourceList& list, std::string* whyNot = nullptr);

#endif
