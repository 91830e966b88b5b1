#include "prx/output_file.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

#include "util/host.h"
#include "util/output_file.h"

namespace prx {

int MakeFoldersFor(const std::string& path, bool durable) {
    namespace fs = std::filesystem;
    const fs::path folder = fs::u8path(path).parent_path();
    if (folder.empty()) {
        return 0;
    }
    std::vector<fs::path> missing;
    std::string resolved;
    for (fs::path at = folder; !at.empty() && at != at.root_path() && ExamineOutput(at.u8string(), resolved) == OutputKind::Absent;
         at = at.parent_path()) {
        missing.push_back(at);
    }
    // A folder that cannot be made fails when the file is made, with the system's reason.
    if (MakeFolders(folder.u8string())) {
        return 0;
    }
    for (const fs::path& made : missing) {
        const fs::path holder = made.has_parent_path() ? made.parent_path() : fs::path(".");
        if (durable && !SyncFolderEntries(holder.u8string())) {
            return errno;  // the host's convention, read at once
        }
    }
    return 0;
}

Status WriteOutputFile(const std::string& path, OutputFile::Durability durability,
                       const std::function<Status(FILE* out)>& write, bool makeFolders, OutputFile::Interrupts after,
                       const std::function<void()>& beforePlacing) {
    if (makeFolders) {
        if (const int error = MakeFoldersFor(path, durability == OutputFile::Durability::Synced); error != 0) {
            return Error{path, "cannot write", SystemWords(error), error};
        }
    }
    OutputFile output;
    std::string why;
    if (!output.Open(path, durability, why)) {
        return Error{path, "cannot write", why};
    }
    if (const Status written = write(output.stream()); !written) {
        const Error& failed = written.error();
        if (!failed.file.empty()) {
            return failed;  // what the writer copies from
        }
        // The stream's own error, where it has one, says why better than the writer could.
        const int error = output.WriteError(failed.systemError);
        if (failed.systemError == 0 && failed.reason != failed.sentence) {
            // A limit of the format, not the system's failure: one line that names the file says it.
            return Error{failed.kind, path, failed.what, failed.reason};
        }
        // The system's words for why the writer failed, and the writer's line for where.
        return Error{path, "cannot write", error != 0 ? SystemWords(error) : failed.sentence, error, failed.sentence};
    }
    if (!output.Commit(why, after, beforePlacing)) {
        return Error{path, "cannot write", why};
    }
    return {};
}

}  // namespace prx
