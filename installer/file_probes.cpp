#include "installer/file_probes.h"

#include "util/host.h"

FileHandle OpenGameFile(const std::string& path, const char* mode) {
    const std::string hostPath = HostPath(path);
    if (std::string(mode) != "rb") {
        return OpenFileForWriting(hostPath);
    }
    // The game's files are never folders, pipes or terminals: such a name counts as a file that
    // cannot be opened, as the archives are read at any position.
    FileHandle file = OpenFileForReading(hostPath);
    if (file && !CanBeReadAtAnyPosition(file.get())) {
        file.reset();
    }
    return file;
}

bool DoesFileExist(std::string path) { return OpenGameFile(path, "rb") != nullptr; }
