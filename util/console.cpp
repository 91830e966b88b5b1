/*
 * Asks isatty, or _isatty on Windows, about file descriptors 0 and 2.
 */
#include "util/console.h"

#ifdef _WIN32
#include <io.h>
#define PRX_ISATTY _isatty
#else
#include <unistd.h>
#define PRX_ISATTY isatty
#endif

bool StandardInputIsConsole() { return PRX_ISATTY(0) != 0; }

bool StandardErrorIsConsole() { return PRX_ISATTY(2) != 0; }
