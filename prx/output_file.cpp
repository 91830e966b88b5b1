#include "prx/output_file.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

#include "util/host.h"
#include "util/output_file.h"

namespace prx {

bool MakeFoldersFor(const std::string& path, bool durable) {
    namespace fs = std::filesystem;
    const fs::path folder = fs::u8path(path).parent_path();
    if (folder.empty()) {
        return true;
    }
    std::vector<fs::path> missing;
    std::string resolved;
    for (fs::path at = folder; !at.empty() && at != at.root_path() && ExamineOutput(at.u8string(), resolved) == OutputKind::Absent;
         at = at.parent_path()) {
        missing.push_back(at);
    }
    // A folder that cannot be made fails when the file is made, with the system's reason.
    if (MakeFolders(folder.u8string())) {
        return true;
    }
    for (const fs::path& made : missing) {
        const fs::path holder = made.has_parent_path() ? made.parent_path() : fs::path(".");
        if (durable && !SyncFolderEntries(holder.u8string())) {
            return false;
        }
    }
    return true;
}

Status WriteOutputFile(const std::string& path, OutputFile::Durability durability,
                       const std::function<bool(FILE* out, std::optional<Error>& sourceFailure)>& write,
                       bool makeFolders, OutputFile::Interrupts after, const std::function<void()>& beforePlacing) {
    if (makeFolders && !MakeFoldersFor(path, durability == OutputFile::Durability::Synced)) {
        const int error = errno;
        return Error{path, "cannot write", SystemWords(error), error};
    }
    std::optional<Error> sourceFailure;
    std::string why;
    int writerError = 0;
    if (WriteFileSafely(path, [&](FILE* out) { return write(out, sourceFailure); }, &why, after, durability,
                        &writerError, beforePlacing)) {
        return {};
    }
    if (sourceFailure) {
        return *sourceFailure;
    }
    return Error{path, "cannot write", why, writerError};
}

}  // namespace prx
