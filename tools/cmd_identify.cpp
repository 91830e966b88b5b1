// prx identify: the resource type of plain files.
#include <iostream>

#include "prx/archive.h"
#include "tools/commands.h"
#include "tools/each_file.h"

namespace {

// A file of unknown type is a failure.
bool ShowType(const std::string& path, const prx::Identification& found, Json* documents) {
    if (documents != nullptr) {
        documents->push_back({{"file", path},
                              {"type", found.known ? Json(prx::TypeUnicodeText(found.type)) : Json(nullptr)},
                              {"warnings", found.warnings}});
        return found.known;
    }
    // The warnings are the library's lines, on standard error before the answer.
    for (const std::string& warning : found.warnings) {
        std::cerr << warning << std::endl;
    }
    std::cout << path << ": " << (found.known ? prx::PrintableTypeText(found.type) : "unknown") << std::endl;
    return found.known;
}

}  // namespace

int IdentifyFiles(const std::vector<std::string>& files, bool json) {
    // A file that cannot be read is an error, not a file of unknown type.
    return ForEachFile(files, json, prx::Identify, ShowType);
}
