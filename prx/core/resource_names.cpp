// The names extraction and unpack give resources' files, "<prefix><index>-<id in hex>.<type>", and
// reading such a name back: one grammar, made and read in one place.
#include <iomanip>
#include <sstream>

#include "prx/core/basics.h"
#include "util/text.h"

// The type code comes from the archive, so only letters and digits reach a file name: a type
// holding '/', '\\', '.' or control bytes can never lead a name out of the chosen folder.
static std::string SafeTypeForFileName(const char type[4]) {
    std::string safe = strtolower(PRXTypeText(type));
    for (char& c : safe) {
        const bool letterOrDigit = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!letterOrDigit) {
            c = '_';
        }
    }
    return safe;
}

// "<prefix><index>-<id in hex>.<type>", the ID in at least `idDigits` digits.
static std::string ResourceFileName(const PRXTOC_Entry& entry, int index, const std::string& prefix,
                                    const std::string& directory, uint32_t id, int idDigits) {
    std::ostringstream name;
    if (!directory.empty()) {
        name << directory << "/";
    }
    name << prefix << std::setw(3) << std::setfill('0') << index << "-" << std::hex
         << std::setw(idDigits) << id << "." << SafeTypeForFileName(entry.type);
    return name.str();
}

std::string MakePathnameForResourceFile(const PRXTOC_Entry& entry, int index, std::string prefix,
                                        std::string directory) {
    return ResourceFileName(entry, index, prefix, directory, static_cast<uint32_t>(entry.id) & 0xFFFFu, 4);
}

std::string PRXMakeUnpackedFileName(const PRXTOC_Entry& entry, int index) {
    const auto id = static_cast<uint32_t>(entry.id);
    return ResourceFileName(entry, index, "", "", id, id > 0xFFFFu ? 8 : 4);
}

bool PRXParseResourceFileName(const std::string& name, const std::string& prefix, int& index,
                              int32_t& id) {
    if (name.compare(0, prefix.size(), prefix) != 0) {
        return false;
    }
    size_t at = prefix.size();
    int parsedIndex = 0;
    size_t digits = 0;
    while (at < name.size() && name[at] >= '0' && name[at] <= '9' && digits < 9) {
        parsedIndex = parsedIndex * 10 + (name[at++] - '0');
        ++digits;
    }
    if (digits < 3 || at >= name.size() || name[at++] != '-') {
        return false;
    }
    uint32_t parsedID = 0;
    size_t idDigits = 0;
    for (; at < name.size() && name[at] != '.'; ++at, ++idDigits) {
        const char c = name[at];
        const int value = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        if (value < 0 || idDigits == 8) {
            return false;
        }
        parsedID = parsedID * 16 + static_cast<uint32_t>(value);
    }
    if ((idDigits != 4 && idDigits != 8) || at >= name.size()) {
        return false;
    }
    // The extension is a type as extraction writes it: at most four lower-case letters, digits
    // or '_'.
    const std::string extension = name.substr(at + 1);
    if (extension.size() > 4) {
        return false;
    }
    for (char c : extension) {
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) {
            return false;
        }
    }
    index = parsedIndex;
    id = static_cast<int32_t>(parsedID);
    return true;
}

std::string PRXOutputFileExistsLine(const std::string& name) { return "Output file " + name + " already exists!"; }
