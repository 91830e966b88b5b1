// What every fuzz target shares: quiet streams, the host byte order, input as a file.
#ifndef FUZZ_FUZZ_SUPPORT_H
#define FUZZ_FUZZ_SUPPORT_H

#include <cstdint>
#include <cstdio>
#include <iostream>

#include "prx/prx.h"

// The library reports every damaged input on the console; that would drown the fuzzer.
inline void QuietStartup() {
    static std::streambuf* const none = nullptr;
    std::cerr.rdbuf(none);
    std::cout.rdbuf(none);
    PRXDetectNativeByteOrder();
}

inline FILE* FileWithData(const uint8_t* data, size_t size) {
    FILE* file = std::tmpfile();
    if (file != nullptr && size > 0) {
        std::fwrite(data, 1, size, file);
    }
    if (file != nullptr) {
        std::rewind(file);
    }
    return file;
}

#endif
