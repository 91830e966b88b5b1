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
    // A record that disagrees with its entry fails unpack, but the manifest is still written.
    const bool wasUnpacked = UnpackArchive(archive, unpacked, false) == 0 ||
                             fs::exists(fs::path(unpacked) / "prx-manifest.txt");
    // Whatever unpacks packs again, and an archive as the writer lays it out comes back whole.
    if (wasUnpacked) {
        const std::string repacked = gFolder + "/repacked.prx";
        if (PackArchive(unpacked, repacked) != 0) {
            __builtin_trap();
        }
        if (VerifyArchives({archive}, false, true) == 0 && DiffArchives(archive, repacked, false) != 0) {
            __builtin_trap();
        }
        std::remove(repacked.c_str());
    }
    Selection first;
    first.haveType = true;
    first.type = "XPK";
    first.haveID = true;
    first.id = 600;
    CatResource(archive, first);
    // Nothing may land outside the folder given.
    for (const auto& entry : fs::directory_iterator(gFolder)) {
        const std::string name = entry.path().filename().string();
        if (name != "input.prx" && name != "unpacked" && name != "repacked.prx") {
            __builtin_trap();
        }
    }
    std::error_code ignored;
    fs::remove_all(unpacked, ignored);
    return 0;
}
