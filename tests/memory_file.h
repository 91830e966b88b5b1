// A file with no name for a test's or a fuzz target's bytes: in memory where the host can (no
// disk, nothing to remove, whatever TMPDIR says, as std::tmpfile() writes to the disk's /tmp),
// else std::tmpfile(). Its descriptor can be measured and read at any position, as an archive's.
#ifndef TESTS_MEMORY_FILE_H
#define TESTS_MEMORY_FILE_H

#include <cstdio>

#ifdef __linux__
#include <sys/mman.h>
#include <unistd.h>
#endif

inline FILE* MemoryFile() {
#ifdef __linux__
    const int descriptor = memfd_create("prx-test", 0);
    if (descriptor >= 0) {
        FILE* file = fdopen(descriptor, "w+b");
        if (file != nullptr) {
            return file;
        }
        close(descriptor);
    }
#endif
    return std::tmpfile();
}

#ifdef PRX_FAILURE_SEAM
#include "util/memory_files.h"

// Every file in the host layer's table in memory for as long as it lives, the table emptied after.
class FilesInMemory {
public:
    FilesInMemory() { KeepFilesInMemory(); }
    ~FilesInMemory() {
        memory_files::RemoveTree("/");
        KeepFilesInMemory(false);
    }
    FilesInMemory(const FilesInMemory&) = delete;
    FilesInMemory& operator=(const FilesInMemory&) = delete;
};
#endif

#endif
