// The prx tool's verify and unpack paths on arbitrary bytes.
#include <filesystem>
#include <string>

#include "fuzz/fuzz_support.h"
#include "tools/commands.h"

namespace fs = std::filesystem;

namespace {
std::string gFolder;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    QuietStartup();
    gFolder = (fs::temp_directory_path() / "prx-fuzz-tool").string();
    fs::create_directories(gFolder);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FILE* file = FileWithData(data, size);
    PRXVerifyArchive(file);
    std::fclose(file);

    const std::string archive = gFolder + "/input.prx";
    if (FILE* out = std::fopen(archive.c_str(), "wb")) {
        std::fwrite(data, 1, size, out);
        std::fclose(out);
    }
    const std::string unpacked = gFolder + "/unpacked";
    UnpackArchive(archive, unpacked, false);
    // Nothing may land outside the folder given.
    for (const auto& entry : fs::directory_iterator(gFolder)) {
        const std::string name = entry.path().filename().string();
        if (name != "input.prx" && name != "unpacked") {
            __builtin_trap();
        }
    }
    std::error_code ignored;
    fs::remove_all(unpacked, ignored);
    return 0;
}
