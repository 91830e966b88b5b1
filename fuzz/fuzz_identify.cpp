// Type identification of any leading bytes under any name, against the rules written out here
// from the format's description: a table of the first four bytes of each type's files, the
// extension's first three letters, and the two warnings.
// Input: one byte giving the name's length (its high bit: the file is not there), the name (a
// '/' in it makes a folder of what comes before it), then the file's contents.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "tests/standard_error_lines.h"

namespace fs = std::filesystem;

namespace {

std::string gFolder;

struct Magic {
    uint8_t bytes[4];  // as they stand at the start of the file
    const char* type;
};
const Magic kMagics[] = {
    {{0x4D, 0x52, 0x4F, 0x46}, "AIF"},  // M R O F: FORM reversed
    {{0x17, 0x1B, 0x7E, 0xD8}, "LVL"}, {{0xD8, 0x7E, 0x1B, 0x17}, "LVL"}, {{0xC3, 0x7E, 0x1C, 0x0B}, "LVS"},
    {{0xDE, 0x7E, 0x1C, 0x16}, "MLT"}, {{0xDF, 0x7E, 0x1C, 0x17}, "MLT"}, {{0x00, 0x6B, 0x7E, 0xBF}, "MSK"},
    {{0x01, 0x6E, 0x7E, 0xBB}, "SID"}, {{0xD1, 0x7E, 0x04, 0x01}, "SSA"}, {{0xD7, 0x7E, 0x02, 0x01}, "TSD"},
    {{0x03, 0x6D, 0x7E, 0xBA}, "XMV"}, {{0x01, 0x70, 0x7E, 0xA5}, "XPK"},
    {{0xA5, 0x7E, 0x70, 0x01}, "XPK"},  // an XPK resource's data: its magic stored high byte first
    {{0xD4, 0x7E, 0x01, 0x01}, "***"},  // RDT, SDT or XUI: which one, these bytes do not say
};

const Magic* Lookup(const uint8_t* bytes) {
    for (const Magic& magic : kMagics) {
        if (std::memcmp(magic.bytes, bytes, 4) == 0) {
            return &magic;
        }
    }
    return nullptr;
}

struct Verdict {
    bool known = false;
    char type[4] = {0, 0, 0, 0};
    std::vector<std::string> lines;
};

// The extension is what follows the last '.' of the whole path. Contents that name a type decide
// (with two warning lines when an extension names another); else the extension's first three
// letters in upper case; else nothing, with two warning lines for the RDT/SDT/XUI bytes.
Verdict Expected(const std::string& path, const std::vector<uint8_t>& contents, bool present) {
    Verdict verdict;
    const size_t dot = path.rfind('.');
    const std::string extension = dot == std::string::npos ? "" : path.substr(dot + 1);
    char extensionType[4] = {0, 0, 0, 0};
    for (size_t i = 0; i < 3 && i < extension.size(); ++i) {
        const char c = extension[i];
        extensionType[i] = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    }
    const Magic* magic = present && contents.size() >= 4 ? Lookup(contents.data()) : nullptr;
    const bool uncertain = magic != nullptr && std::strcmp(magic->type, "***") == 0;
    if (magic != nullptr && !uncertain) {
        verdict.known = true;
        std::memcpy(verdict.type, magic->type, 4);
        if (!extension.empty() && std::memcmp(extensionType, magic->type, 4) != 0) {
            verdict.lines = {"Warning: file " + path + " has extension '" + extension + "' but appears to be an " +
                                 magic->type + " resource.",
                             std::string("Using resource type ") + magic->type + " for file " + path};
        }
    } else if (!extension.empty()) {
        verdict.known = true;
        std::memcpy(verdict.type, extensionType, 4);
    } else if (uncertain) {
        verdict.lines = {"Warning: File " + path + " appears to be an RDT, SDT, or XUI resource,",
                         "but I was unable to determine which one for sure."};
    }
    return verdict;
}

// A name inside the folder: at most one folder of its own, never "." or "..", no zero byte.
std::string SafeName(std::string name) {
    std::replace(name.begin(), name.end(), '\0', '_');
    const size_t slash = name.find('/');
    std::string folder = slash == std::string::npos ? "" : name.substr(0, slash);
    std::string file = slash == std::string::npos ? name : name.substr(slash + 1);
    std::replace(file.begin(), file.end(), '/', '_');
    for (std::string* part : {&folder, &file}) {
        if (*part == "." || *part == "..") {
            *part = "_";
        }
    }
    if (file.empty()) {
        file = "_";
    }
    return folder.empty() ? file : folder + "/" + file;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    QuietStartup();
    gFolder = FolderOfThisProcess("identify", FilesKept::OnTheHost);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size >= 4) {
        int32_t value;
        std::memcpy(&value, data, 4);
        char type[4] = {0, 0, 0, 0};
        uint8_t stored[4];  // the value as the first four bytes of a file hold it
        for (int i = 0; i < 4; ++i) {
            stored[i] = static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * i));
        }
        const Magic* magic = Lookup(stored);
        if (PRXDetermineResourceType(value, type) != (magic != nullptr) ||
            (magic != nullptr && std::memcmp(type, magic->type, 4) != 0)) {
            Finding("PRXDetermineResourceType disagrees with the table of magics");
        }
    }
    if (size == 0) {
        return 0;
    }
    const bool present = (data[0] & 0x80) == 0;
    const size_t nameLength = std::min<size_t>(data[0] & 0x7F, size - 1);
    const std::string name = SafeName(std::string(reinterpret_cast<const char*>(data + 1), nameLength));
    const std::vector<uint8_t> contents(data + 1 + nameLength, data + size);
    const std::string path = gFolder + "/" + name;
    std::error_code ignored;
    fs::create_directories(fs::path(path).parent_path(), ignored);
    if (present) {
        if (FILE* file = std::fopen(path.c_str(), "wb")) {
            std::fwrite(contents.data(), 1, contents.size(), file);
            std::fclose(file);
        }
    }
    // A name the host cannot make (too long, say) is a file that is not there.
    const bool made = present && fs::is_regular_file(path, ignored);
    const Verdict expected = Expected(path, contents, made);
    Verdict found;
    std::string printed;  // compared as text: a name may hold a line end of its own
    {
        StandardErrorLines lines;
        found.known = PRXDetermineResourceFileType(path.c_str(), found.type);
        printed = lines.text();
    }
    std::string expectedText;
    for (const std::string& line : expected.lines) {
        expectedText += line + "\n";
    }
    if (found.known != expected.known || (found.known && std::memcmp(found.type, expected.type, 4) != 0) ||
        printed != expectedText) {
        Finding("identification of " + path + " disagrees with the rules");
    }
    fs::remove_all(gFolder, ignored);
    fs::create_directories(gFolder, ignored);
    return 0;
}
