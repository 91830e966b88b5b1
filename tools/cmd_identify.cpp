// prx identify: the resource type of plain files.
#include <iostream>

#include "frontend/failure.h"
#include "prx/archive.h"
#include "tools/commands.h"
#include "tools/json_output.h"

int IdentifyFiles(const std::vector<std::string>& files, bool json) {
    int status = 0;
    Json document = Json::array();
    for (const std::string& path : files) {
        // A file that cannot be read is an error, not a file of unknown type.
        const prx::Result<prx::Identification> found = prx::Identify(path);
        if (!found) {
            ReportFailure(found.error().file, found.error().what, found.error().reason);
            status = 1;
            continue;
        }
        if (json) {
            document.push_back({{"file", path},
                                {"type", found->known ? Json(prx::TypeText(found->type)) : Json(nullptr)},
                                {"warnings", found->warnings}});
        } else {
            // The warnings are the library's lines, on standard error before the answer.
            for (const std::string& warning : found->warnings) {
                std::cerr << warning << std::endl;
            }
            std::cout << path << ": " << (found->known ? prx::PrintableTypeText(found->type) : "unknown")
                      << std::endl;
        }
        status = found->known ? status : 1;
    }
    if (json) {
        PrintJson(document);
    }
    return status;
}
