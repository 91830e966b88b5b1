// Type identification of arbitrary leading bytes under an arbitrary name.
// Input: one byte giving the name's length, the name, then the file's contents.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>

#include "fuzz/fuzz_support.h"

namespace {
std::string gFolder;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    QuietStartup();
    gFolder = (std::filesystem::temp_directory_path() / "prx-fuzz-identify").string();
    std::filesystem::create_directories(gFolder);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size >= 4) {
        char type[4];
        int32_t value;
        std::memcpy(&value, data, 4);
        PRXDetermineResourceType(value, type);
    }
    if (size == 0) {
        return 0;
    }
    const size_t nameLength = std::min<size_t>(data[0], size - 1);
    std::string name(reinterpret_cast<const char*>(data + 1), nameLength);
    // Only a name inside the folder: no separators, and never "." or "..".
    for (char& c : name) {
        if (c == '\0' || c == '/' || c == '\\') {
            c = '_';
        }
    }
    if (name.empty() || name == "." || name == "..") {
        name = "_";
    }
    const std::string path = gFolder + "/" + name;
    if (FILE* file = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data + 1 + nameLength, 1, size - 1 - nameLength, file);
        std::fclose(file);
    }
    char type[4];
    PRXDetermineResourceFileType(path.c_str(), type);
    std::remove(path.c_str());
    return 0;
}
