// How the block functions (prx/prx.h) tell a failure: the one line each writes to standard
// error, and errno set to the system's error number behind it (0 when none was), as C callers
// expect of a function that returns false. The rest of the library prints nothing and leaves
// errno alone; these functions turn what the core gives back into that convention.
#ifndef PRX_BLOCKS_BLOCK_LINES_H
#define PRX_BLOCKS_BLOCK_LINES_H

#include <string>

#include "prx/core/result.h"

// Writes the line to standard error, then returns false; errno stays as the failure left it.
bool PRXTellLine(const std::string& line);
// The same, with errno set to `error`.
bool PRXTellLine(const std::string& line, int error);
// The same with the failure's sentence (none written when it has none) and error number.
bool PRXTellFailure(const prx::Error& error);

#endif
