// Telling a plain resource file's type from its first four bytes and its extension.
#include <cstring>
#include <iostream>

#include "prx/prx.h"
#include "util/text.h"

namespace {

struct LeadingValueType {
    uint32_t value;
    const char* type;
};

// Values are as ReadLeadingValue forms them, first byte lowest: 0x0B1C7EC3 matches a file that
// begins C3 7E 1C 0B. LVL is listed in both byte orders, so either is recognised. Four bytes of a
// code are copied out, so each must be at least that long, a closing zero included.
constexpr LeadingValueType kLeadingValues[] = {
    {0x464F524Du, PRX_AIF_TYPE}, {0xD87E1B17u, PRX_LVL_TYPE}, {0x171B7ED8u, PRX_LVL_TYPE},
    {0x0B1C7EC3u, PRX_LVS_TYPE}, {0x161C7EDEu, PRX_MLT_TYPE}, {0x171C7EDFu, PRX_MLT_TYPE},
    {0xBF7E6B00u, PRX_MSK_TYPE}, {0xBB7E6E01u, PRX_SID_TYPE}, {0x01047ED1u, PRX_SSA_TYPE},
    {0x01027ED7u, PRX_TSD_TYPE}, {0xBA7E6D03u, PRX_XMV_TYPE}, {0xA57E7001u, PRX_XPK_TYPE},
    // An XPK resource's data begins with the bytes A5 7E 70 01 (its magic stored big-endian), so
    // an extracted XPK file leads with this value.
    {0x01707EA5u, PRX_XPK_TYPE},
    {0x01017ED4u, PRX_UNCERTAIN_TYPE},
};

// The leading value is stored least significant byte first, on every host.
bool ReadLeadingValue(const char* path, int32_t& value) {
    FILE* file = std::fopen(path, "rb");
    if (file == nullptr) {
        return false;
    }
    uint8_t bytes[4];
    const bool complete = std::fread(bytes, 1, 4, file) == 4;
    std::fclose(file);
    // A file shorter than four bytes counts as unreadable and leaves value alone.
    if (!complete) {
        return false;
    }
    value = PRXLittleEndian32(bytes);
    return true;
}

}  // namespace

bool PRXDetermineResourceType(int32_t leadingValue, char* type) {
    for (const LeadingValueType& known : kLeadingValues) {
        // Compared as unsigned bits, since a leading value such as 0xD87E1B17 is negative as an
        // int32_t.
        if (known.value == static_cast<uint32_t>(leadingValue)) {
            std::memcpy(type, known.type, 4);
            return true;
        }
    }
    return false;
}

bool PRXDetermineResourceFileType(const char* path, char* type) {
    const std::string name(path);
    const size_t dot = name.rfind('.');
    const std::string extension = dot == std::string::npos ? std::string() : name.substr(dot + 1);
    // At most three letters are copied, so the fourth byte stays zero and a shorter extension is
    // padded: "a.lv" gives L, V, 0, 0 and "a.tsdx" gives T, S, D, 0.
    char extensionType[4] = {0, 0, 0, 0};
    if (!extension.empty()) {
        const std::string upper = strtoupper(extension.substr(0, 3));
        std::memcpy(extensionType, upper.data(), upper.size());
    }

    char contentsType[4] = {0, 0, 0, 0};
    int32_t leadingValue = 0;
    const bool contentsKnown =
        ReadLeadingValue(path, leadingValue) && PRXDetermineResourceType(leadingValue, contentsType);
    const bool uncertain = contentsKnown && std::memcmp(contentsType, PRX_UNCERTAIN_TYPE, 4) == 0;

    // Recognised contents win over the extension; a disagreement costs only a warning.
    if (contentsKnown && !uncertain) {
        if (!extension.empty() && std::memcmp(extensionType, contentsType, 4) != 0) {
            std::cerr << "Warning: file " << name << " has extension '" << extension
                      << "' but appears to be an " << contentsType << " resource." << std::endl;
            std::cerr << "Using resource type " << contentsType << " for file " << name << std::endl;
        }
        std::memcpy(type, contentsType, 4);
        return true;
    }
    // Reached when the file is unreadable, its value unlisted or its type uncertain. The extension
    // is then taken as it is, without a check that it names a known type.
    if (!extension.empty()) {
        std::memcpy(type, extensionType, 4);
        return true;
    }
    if (uncertain) {
        std::cerr << "Warning: File " << name << " appears to be an RDT, SDT, or XUI resource,"
                  << std::endl;
        std::cerr << "but I was unable to determine which one for sure." << std::endl;
    }
    return false;
}
