#include "installer/file_probes.h"

#include "frontend/host_path.h"

FileHandle OpenGameFile(const std::string& path, const char* mode) {
    const std::string hostPath = HostPath(path);
    // The game's files are never folders, so a folder counts as a file that cannot be opened.
    return std::string(mode) == "rb" ? OpenFileForReading(hostPath) : OpenFileForWriting(hostPath);
}

bool DoesFileExist(std::string path) { return OpenGameFile(path, "rb") != nullptr; }
