// prx verify: every inconsistency of each archive, one line each.
#include <iostream>

#include "frontend/failure.h"
#include "prx/prx.h"
#include "tools/archive_files.h"
#include "tools/commands.h"

int VerifyArchives(const std::vector<std::string>& archives) {
    int status = 0;
    for (const std::string& path : archives) {
        const FileHandle file = OpenForReading(path);
        if (!file) {
            status = 1;
            continue;
        }
        if (PRXVerifyArchive(file.get())) {
            std::cout << path << ": ok" << std::endl;
        } else {
            ReportFailure(path, "not consistent");
            status = 1;
        }
    }
    return status;
}
