#include "prx/blocks/block_lines.h"

#include <cerrno>
#include <iostream>

bool PRXTellLine(const std::string& line) {
    const int error = errno;  // writing the line must not change what the failure left
    return PRXTellLine(line, error);
}

bool PRXTellLine(const std::string& line, int error) {
    std::cerr << line << std::endl;
    errno = error;
    return false;
}

bool PRXTellFailure(const prx::Error& error) {
    if (!error.sentence.empty()) {
        std::cerr << error.sentence << std::endl;
    }
    errno = error.systemError;
    return false;
}
