// Files as this host creates them, for the library and the front ends above it. One file per host
// family defines it: host_files_posix.cpp, host_files_windows.cpp.
#ifndef PRX_HOST_FILES_H
#define PRX_HOST_FILES_H

#include <cstdio>
#include <string>

// Creates or truncates a file for binary writing, as fopen(path, "wb") does. On Windows the file
// may be removed while it is open, as an interrupted front end removes what it had not finished.
// Null on failure, errno saying why.
FILE* PRXOpenFileForOverwriting(const std::string& hostPath);

#endif
