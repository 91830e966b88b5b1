/*
 * Converts manifest entries to text and back. Formatting builds the whole text in memory, one line
 * per entry, while reading goes through the file in pieces and hands each completed line to the
 * entry parser. The parser gives its reason as a bare clause, to which the reader adds the path
 * and line number. The first bad line ends the reading with that error, and no entries are
 * returned.
 */
#include "prx/manifest.h"

#include <cerrno>
#include <cstring>
#include <optional>
#include <sstream>

#include "util/files.h"
#include "util/numbers.h"

namespace prx {

namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

// High digit first, the order the parser reads back: 0x2f becomes "2f".
void AppendHex(std::string& text, uint8_t byte) {
    text += kHexDigits[byte >> 4];
    text += kHexDigits[byte & 15];
}

}  // namespace

// The file name is written as it stands; since the parser splits at white space, it must contain
// none.
std::string FormatManifestEntry(const ManifestEntry& entry) {
    const std::string type = FormatTypeCode(entry.type);
    std::string reserved;
    for (uint8_t b : entry.reserved) {
        AppendHex(reserved, b);
    }
    return entry.file + " " + type + " " + std::to_string(entry.id) + " " + std::to_string(entry.flags) + " " +
           reserved;
}

std::string FormatManifest(const std::vector<ManifestEntry>& entries) {
    std::string text = "# prx manifest: file type id flags reserved, in archive order\n";
    for (const ManifestEntry& entry : entries) {
        text += FormatManifestEntry(entry) + "\n";
    }
    return text;
}

// `entry` is assigned only once every field has passed, so a refused line leaves it as it was.
bool ParseManifestEntry(const std::string& line, ManifestEntry& entry, std::string& why) {
    std::istringstream in(line);
    std::string file, type, id, flags, reserved, extra;
    // A sixth field is refused just as a missing one is.
    if (!(in >> file >> type >> id >> flags >> reserved) || (in >> extra)) {
        why = "expected: FILE TYPE ID FLAGS RESERVED";
        return false;
    }
    if (file.find('/') != std::string::npos || file.find('\\') != std::string::npos || file == "." ||
        file == "..") {
        why = "the file must be a plain name in the folder";
        return false;
    }
    ManifestEntry parsed;
    parsed.file = file;
    if (!ParseTypeCode(type, parsed.type, why)) {
        return false;
    }
    // The ID in every notation -i takes, so that an ID copied from list goes in as it is.
    if (!ParseResourceID(id, parsed.id, why)) {
        return false;
    }
    if (!ParseInt32(flags, parsed.flags)) {
        why = "the flags are a whole number";
        return false;
    }
    // The length is checked first, so the loop never indexes past the text; it stops at the first
    // pair that is not hex. "a0" gives 10 * 16 + 0 = 160.
    bool reservedOK = reserved.size() == 24;
    for (size_t i = 0; reservedOK && i < 12; ++i) {
        const int high = HexDigitValue(reserved[2 * i]);
        const int low = HexDigitValue(reserved[2 * i + 1]);
        reservedOK = high >= 0 && low >= 0;
        parsed.reserved[i] = static_cast<uint8_t>(high * 16 + low);
    }
    if (!reservedOK) {
        why = "the reserved bytes are 24 hex digits";
        return false;
    }
    entry = parsed;
    return true;
}

Result<std::vector<ManifestEntry>> ReadManifest(const std::string& path) {
    FileHandle file = OpenFileForReading(path, false);
    if (!file) {
        return Error{path, "cannot open", std::strerror(errno), errno};
    }
    std::vector<ManifestEntry> entries;
    // Line by line as the file is read, so that a file that is no manifest stops at its first
    // line instead of being held whole.
    std::string line;
    int lineNumber = 0;
    // Handles one finished line. Comments and empty lines count too, so the number in an error is
    // the line's place in the file.
    const auto take = [&]() -> std::optional<Error> {
        ++lineNumber;
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        ManifestEntry entry;
        std::string why;
        if (!line.empty() && line[0] != '#') {
            if (!ParseManifestEntry(line, entry, why)) {
                return Error{path, "line " + std::to_string(lineNumber), why};
            }
            entries.push_back(entry);
        }
        // The buffer is shared with the loop below, which appends to it.
        line.clear();
        return std::nullopt;
    };
    char piece[4096];
    for (size_t got; (got = std::fread(piece, 1, sizeof piece, file.get())) > 0;) {
        for (size_t at = 0; at < got;) {
            const char* newline = static_cast<const char*>(std::memchr(piece + at, '\n', got - at));
            const size_t end = newline != nullptr ? static_cast<size_t>(newline - piece) : got;
            // A line may span pieces: one of 5000 bytes at the file's start arrives as 4096, then
            // 904.
            line.append(piece + at, end - at);
            at = end + (newline != nullptr ? 1 : 0);
            if (newline != nullptr) {
                if (const std::optional<Error> failed = take()) {
                    return *failed;
                }
            }
        }
    }
    // fread gives 0 at the end and on failure alike; without this check a partly read manifest
    // would pass as whole.
    if (std::ferror(file.get())) {
        return Error{path, "cannot read", std::strerror(errno), errno};
    }
    // The last line may lack its newline.
    if (!line.empty()) {
        if (const std::optional<Error> failed = take()) {
            return *failed;
        }
    }
    return entries;
}

}  // namespace prx
