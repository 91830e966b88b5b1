// prx verify: every inconsistency of each archive, one line each.
#include <iostream>

#include "frontend/failure.h"
#include "prx/prx.h"
#include "tools/archive_files.h"
#include "tools/commands.h"
#include "tools/json_output.h"

int VerifyArchives(const std::vector<std::string>& archives, bool json, bool strict) {
    int status = 0;
    Json document = Json::array();
    for (const std::string& path : archives) {
        const FileHandle file = OpenArchiveFile(path);
        if (!file) {
            status = 1;
            continue;
        }
        if (json) {
            bool consistent = false;
            const std::vector<std::string> problems =
                CaptureLibraryLines([&] { consistent = PRXVerifyArchive(file.get()); });
            const std::vector<std::string> notes = CaptureLibraryLines([&] { PRXNoteLayoutDepartures(file.get()); });
            document.push_back({{"archive", path}, {"consistent", consistent}, {"problems", problems},
                                {"as_written", notes.empty()}, {"notes", notes}});
            status = consistent && (!strict || notes.empty()) ? status : 1;
            continue;
        }
        const bool consistent = PRXVerifyArchive(file.get());
        const int notes = PRXNoteLayoutDepartures(file.get());
        if (!consistent) {
            ReportFailure(path, "not consistent");
            status = 1;
        } else if (notes > 0 && strict) {
            ReportFailure(path, "not laid out as the writer lays it out");
            status = 1;
        } else if (notes > 0) {
            std::cout << path << ": ok, but not laid out as the writer lays it out (--strict makes that a failure)"
                      << std::endl;
        } else {
            std::cout << path << ": ok" << std::endl;
        }
    }
    if (json) {
        PrintJson(document);
    }
    return status;
}
