// prx identify: the resource type of plain files.
#include <iostream>

#include "prx/prx.h"
#include "tools/archive_files.h"
#include "tools/commands.h"

int IdentifyFiles(const std::vector<std::string>& files) {
    int status = 0;
    for (const std::string& path : files) {
        // A file that cannot be read is an error, not a file of unknown type.
        if (!OpenForReading(path)) {
            status = 1;
            continue;
        }
        char type[4] = {0, 0, 0, 0};
        if (PRXDetermineResourceFileType(path.c_str(), type)) {
            std::cout << path << ": " << PRXPrintableTypeText(type) << std::endl;
        } else {
            std::cout << path << ": unknown" << std::endl;
            status = 1;
        }
    }
    return status;
}
