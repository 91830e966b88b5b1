// prx identify and prx verify: telling file types, checking archives.
#include <iostream>

#include "prx/prx.h"
#include "tools/commands.h"
#include "tools/tool_support.h"

int IdentifyFiles(const std::vector<std::string>& files) {
    int status = 0;
    for (const std::string& path : files) {
        // A file that cannot be read is an error, not a file of unknown type.
        FILE* file = OpenForReading(path);
        if (file == nullptr) {
            status = 1;
            continue;
        }
        std::fclose(file);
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

int VerifyArchives(const std::vector<std::string>& archives) {
    int status = 0;
    for (const std::string& path : archives) {
        FILE* file = OpenForReading(path);
        if (file == nullptr) {
            status = 1;
            continue;
        }
        const bool clean = PRXVerifyArchive(file);
        std::fclose(file);
        if (clean) {
            std::cout << path << ": ok" << std::endl;
        } else {
            std::cerr << "prx: " << path << " is not consistent" << std::endl;
            status = 1;
        }
    }
    return status;
}
