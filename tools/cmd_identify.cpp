// prx identify: the resource type of plain files.
#include <iostream>

#include "prx/prx.h"
#include "tools/archive_files.h"
#include "tools/commands.h"
#include "tools/json_output.h"

int IdentifyFiles(const std::vector<std::string>& files, bool json) {
    int status = 0;
    Json document = Json::array();
    for (const std::string& path : files) {
        // A file that cannot be read is an error, not a file of unknown type.
        if (!OpenForReading(path)) {
            status = 1;
            continue;
        }
        char type[4] = {0, 0, 0, 0};
        bool known = false;
        if (json) {
            const std::vector<std::string> warnings =
                CaptureLibraryLines([&] { known = PRXDetermineResourceFileType(path.c_str(), type); });
            document.push_back({{"file", path},
                                {"type", known ? Json(PRXTypeText(type)) : Json(nullptr)},
                                {"warnings", warnings}});
        } else {
            known = PRXDetermineResourceFileType(path.c_str(), type);
            std::cout << path << ": " << (known ? PRXPrintableTypeText(type) : "unknown") << std::endl;
        }
        status = known ? status : 1;
    }
    if (json) {
        PrintJson(document);
    }
    return status;
}
