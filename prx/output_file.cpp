#include "prx/output_file.h"

#include <filesystem>

#include "util/host.h"
#include "util/output_file.h"

namespace prx {

void MakeFoldersFor(const std::string& path) {
    const std::filesystem::path folder = std::filesystem::u8path(path).parent_path();
    // A folder that cannot be made fails when the file is made, with the system's reason.
    if (!folder.empty()) {
        (void)MakeFolders(folder.u8string());
    }
}

Status WriteOutputFile(const std::string& path, OutputFile::Durability durability,
                       const std::function<bool(FILE* out, std::optional<Error>& sourceFailure)>& write,
                       bool makeFolders, OutputFile::Interrupts after, const std::function<void()>& beforePlacing) {
    if (makeFolders) {
        MakeFoldersFor(path);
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
