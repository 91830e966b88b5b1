// Opening a file to read it, the same way for every front end.
#ifndef UTIL_OPEN_FILE_H
#define UTIL_OPEN_FILE_H

#include <cstdio>
#include <string>

// Opens a file for binary reading. A folder is not a file: where the host would open one, it is
// refused as if it could not be opened, with errno EISDIR. Null on failure, errno saying why.
FILE* OpenFileForReading(const std::string& hostPath);

#endif
