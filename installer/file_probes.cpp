#include "installer/file_probes.h"

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "installer/file_names.h"

#include "util/host.h"

FileHandle OpenGameFile(const std::string& path, const char* mode, bool largeBuffer) {
    const std::string hostPath = HostPath(path);
    if (std::string(mode) != "rb") {
        return OpenFileForWriting(hostPath);
    }
    // The game's files are never folders, pipes or terminals: such a name counts as a file that
    // cannot be opened, as the archives are read at any position.
    FileHandle file = OpenFileForReading(hostPath, largeBuffer);
    if (file && !CanBeReadAtAnyPosition(file.get())) {
        file.reset();
    }
    return file;
}

std::string NameStandingAt(const std::string& gamePath) {
    const std::string hostPath = HostPath(gamePath);
    const size_t slash = hostPath.find_last_of(kPathSeparators);
    return slash == std::string::npos ? hostPath : hostPath.substr(slash + 1);
}

bool DoesFileExist(std::string path) { return OpenGameFile(path, "rb") != nullptr; }

bool SomethingStandsAt(const std::string& path) {
    std::string resolved;
    return ExamineOutput(HostPath(path), resolved) != OutputKind::Absent;
}

int WriteProbeError(const std::string& path) {
    if (DoesFileExist(path)) {
        return 0;
    }
    const std::string probe = HostPath(path);
    FileHandle file;
    {
        const InterruptsHeld held;
        errno = 0;
        file.reset(CreateNewFile(probe));
        if (file) {
            RemoveIfInterrupted(probe);
        }
    }
    if (!file) {
        const int error = errno;
        // One that is there but cannot be read is not the installer's to remove.
        return error == EEXIST ? 0 : error != 0 ? error : EACCES;
    }
    file.reset();
    const InterruptsHeld held;
    PRXRemoveFile(probe);
    KeepIfInterrupted(probe);
    return 0;
}

std::string OverrideFolderShown(const std::string& prefix) {
    const std::string folder(OverrideFolder, std::strlen(OverrideFolder) - 1);
    if (!prefix.empty()) {
        return prefix + folder;
    }
    std::error_code error;
    const std::string current = std::filesystem::current_path(error).u8string();
    return error ? folder : DisplayPath(JoinPath(current, folder));
}

