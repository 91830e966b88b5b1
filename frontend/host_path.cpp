/*
 * Fits a path's separators to the host.
 */
#include "frontend/host_path.h"

std::string HostPath(const std::string& gamePath) {
#ifdef _WIN32
    return gamePath;
#else
    std::string path = gamePath;
    for (char& c : path) {
        // To POSIX a backslash is an ordinary name character.
        if (c == '\\') {
            c = '/';
        }
    }
    return path;
#endif
}
