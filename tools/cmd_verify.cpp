// prx verify: every inconsistency of each archive, one line each.
#include <iostream>

#include "frontend/failure.h"
#include "prx/prx.h"
#include "tools/archive_files.h"
#include "tools/commands.h"
#include "tools/json_output.h"

int VerifyArchives(const std::vector<std::string>& archives, bool json) {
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
            document.push_back({{"archive", path}, {"consistent", consistent}, {"problems", problems}});
            status = consistent ? status : 1;
        } else if (PRXVerifyArchive(file.get())) {
            std::cout << path << ": ok" << std::endl;
        } else {
            ReportFailure(path, "not consistent");
            status = 1;
        }
    }
    if (json) {
        PrintJson(document);
    }
    return status;
}
