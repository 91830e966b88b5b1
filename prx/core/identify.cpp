// Telling a plain resource file's type from its first four bytes and its extension.
#include <cstring>

#include "util/host.h"
#include "prx/core/basics.h"
#include "util/text.h"

namespace {

// The leading value is stored least significant byte first, on every host.
bool ReadLeadingValue(const char* path, int32_t& value) {
    FILE* file = PRXOpenFileForReading(path);
    if (file == nullptr) {
        return false;
    }
    uint8_t bytes[4];
    // A file shorter than four bytes ends like one that cannot be opened: false, with `value`
    // untouched.
    const bool complete = std::fread(bytes, 1, 4, file) == 4;
    std::fclose(file);
    if (!complete) {
        return false;
    }
    value = PRXLittleEndian32(bytes);
    return true;
}

}  // namespace

bool PRXDetermineResourceType(int32_t leadingValue, char* type) {
    for (const PRXLeadingValue& known : PRX_LEADING_VALUES) {
        // Compared as unsigned, because values such as 0xD87E1B17 arrive here as negative numbers.
        if (known.value == static_cast<uint32_t>(leadingValue)) {
            std::memcpy(type, known.type, 4);
            return true;
        }
    }
    return false;
}

bool PRXIdentifyResourceFile(const char* path, char* type, std::vector<std::string>& warnings) {
    const std::string name(path);
    const size_t dot = name.rfind('.');
    const std::string extension = dot == std::string::npos ? std::string() : name.substr(dot + 1);
    char extensionType[4] = {0, 0, 0, 0};
    if (!extension.empty()) {
        // Three characters at most, so the fourth byte stays zero and the four-byte comparison
        // below works: "aiff" is cut to "aif" and matches AIF.
        const std::string upper = strtoupper(extension.substr(0, 3));
        std::memcpy(extensionType, upper.data(), upper.size());
    }

    char contentsType[4] = {0, 0, 0, 0};
    int32_t leadingValue = 0;
    const bool contentsKnown =
        ReadLeadingValue(path, leadingValue) && PRXDetermineResourceType(leadingValue, contentsType);
    // The code shared by several types counts as known contents but must never be returned as a
    // type, so it is singled out here.
    const bool uncertain = contentsKnown && std::memcmp(contentsType, PRX_UNCERTAIN_TYPE, 4) == 0;

    // Contents that name one type win over the extension; a disagreement only adds warnings and
    // the call still succeeds.
    if (contentsKnown && !uncertain) {
        if (!extension.empty() && std::memcmp(extensionType, contentsType, 4) != 0) {
            const std::string code(contentsType);
            warnings.push_back("Warning: file " + name + " has extension '" + extension + "' but appears to be an " +
                               code + " resource.");
            warnings.push_back("Using resource type " + code + " for file " + name);
        }
        std::memcpy(type, contentsType, 4);
        return true;
    }
    // With contents unreadable, unknown or shared, the extension decides alone and without a
    // warning: an .rdt file beginning D4 7E 01 01 becomes RDT.
    if (!extension.empty()) {
        std::memcpy(type, extensionType, 4);
        return true;
    }
    if (uncertain) {
        warnings.push_back("Warning: File " + name + " appears to be an RDT, SDT, or XUI resource,");
        warnings.push_back("but I was unable to determine which one for sure.");
    }
    // Neither source gave a type, so `type` is left as the caller had it.
    return false;
}
