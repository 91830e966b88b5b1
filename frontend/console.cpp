#include "frontend/console.h"

#ifdef _WIN32
#include <windows.h>

namespace {
// _isatty() is also true for the NUL device; only a real console has a console mode.
bool IsConsole(DWORD standardHandle) {
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(standardHandle), &mode) != 0;
}
}  // namespace

bool StandardInputIsConsole() { return IsConsole(STD_INPUT_HANDLE); }

bool StandardOutputIsConsole() { return IsConsole(STD_OUTPUT_HANDLE); }

bool StandardErrorIsConsole() { return IsConsole(STD_ERROR_HANDLE); }
#else
#include <unistd.h>

bool StandardInputIsConsole() { return isatty(0) != 0; }

bool StandardOutputIsConsole() { return isatty(1) != 0; }

bool StandardErrorIsConsole() { return isatty(2) != 0; }
#endif
