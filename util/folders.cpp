// Folders, the same on every host: the standard library's, or the table of files kept in memory.
#include <cerrno>
#include <filesystem>

#include "util/host.h"
#include "util/memory_files.h"

namespace fs = std::filesystem;

#ifdef PRX_FAILURE_SEAM
namespace {

std::error_code MakeFoldersInMemory(const std::string& hostPath) {
    std::string made;
    size_t at = 0;
    while (at != std::string::npos) {
        at = hostPath.find('/', at + 1);
        made = hostPath.substr(0, at);
        if (!memory_files::MakeFolder(made) && errno != EEXIST) {
            return {errno, std::generic_category()};
        }
    }
    // A file of that name, as the standard library says of it.
    return memory_files::Examine(hostPath) == OutputKind::Folder ? std::error_code()
                                                                 : std::make_error_code(std::errc::not_a_directory);
}

}  // namespace
#endif

std::error_code MakeFolders(const std::string& hostPath) {
    PRX_IN_MEMORY_INSTEAD(MakeFoldersInMemory(hostPath));
    std::error_code error;
    const fs::path folder = fs::u8path(hostPath);
    fs::create_directories(folder, error);
    if (!error && !fs::is_directory(folder, error)) {
        error = std::make_error_code(std::errc::file_exists);
    }
    return error;
}

std::error_code ListFolder(const std::string& hostPath, std::vector<FolderEntry>& entries) {
    entries.clear();
#ifdef PRX_FAILURE_SEAM
    if (FilesAreInMemory()) {
        return memory_files::List(hostPath, entries) ? std::error_code() : std::error_code(errno, std::generic_category());
    }
#endif
#ifdef _WIN32
    return ListHostFolder(hostPath, entries);
#else
    std::error_code error;
    for (fs::directory_iterator item(fs::u8path(hostPath), error), end; !error && item != end; item.increment(error)) {
        std::error_code unknown;  // an entry that cannot be examined is no file
        entries.push_back({item->path().filename().u8string(), item->is_regular_file(unknown)});
    }
    return error;
#endif
}
