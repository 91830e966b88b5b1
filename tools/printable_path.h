// A path as find and diff print it on their lines: the names a folder holds are not the user's
// own typing, and a control character in one (an escape sequence) must never reach a terminal.
#ifndef TOOLS_PRINTABLE_PATH_H
#define TOOLS_PRINTABLE_PATH_H

#include <string>

// The path with the host's separator, each control byte (below 0x20, 0x7F, and the C1 controls
// U+0080 to U+009F as UTF-8 writes them) as \xNN; every other byte as it stands.
std::string PrintablePath(const std::string& path);

#endif
