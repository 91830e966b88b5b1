/*
 * Turns types, IDs and manifest lines between text and values, wraps file and folder access with
 * messages on standard error, and draws a progress bar. The parsers print nothing, and fill their
 * output only once the whole text has passed. Manifest reading and writing mirror each other
 * through the same escapes and field order, so a change to one must be matched in the other.
 */
#include "tools/tool_support.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <sstream>

#include "prx/prx.h"
#include "util/console.h"
#include "util/open_file.h"
#include "util/safe_write.h"

FILE* OpenForReading(const std::string& path) {
    FILE* file = OpenFileForReading(path);
    if (file == nullptr) {
        std::cerr << "prx: cannot open " << path << ": " << std::strerror(errno) << std::endl;
    }
    return file;
}

bool ReadArchiveFile(const std::string& path, PRXResourceList& list) {
    FILE* file = OpenForReading(path);
    if (file == nullptr) {
        return false;
    }
    const bool ok = PRXReadFile(file, list);
    std::fclose(file);
    return ok;
}

bool WriteArchiveFile(const std::string& path, const PRXResourceList& list) {
    std::string why;
    if (WriteFileSafely(path, [&](FILE* file) { return PRXWriteFile(file, list); }, &why)) {
        return true;
    }
    std::cerr << "prx: cannot write " << path << ": " << why << std::endl;
    return false;
}

bool MakeFolder(const std::string& path) {
    std::error_code error;
    std::filesystem::create_directories(path, error);
    // create_directories reports no error for a folder already there, so error is tested, not its
    // result. is_directory runs only when error is clear, which leaves the fixed text for a path
    // that is something else.
    if (error || !std::filesystem::is_directory(path, error)) {
        std::cerr << "prx: cannot make folder " << path << ": "
                  << (error ? error.message() : std::string("a file is in the way")) << std::endl;
        return false;
    }
    return true;
}

namespace {

// A space is escaped too, because a manifest line is split at whitespace: it becomes %20, and %
// itself %25.
bool PlainTypeByte(unsigned char c) { return c >= '!' && c <= '~' && c != '%'; }

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// stoll stops at the first character that does not fit and throws when it finds no number;
// comparing used with the length refuses 12x.
bool ParseInt32(const std::string& text, int32_t& value) {
    try {
        size_t used = 0;
        const long long parsed = std::stoll(text, &used, 10);
        if (used != text.size() || parsed < INT32_MIN || parsed > INT32_MAX) {
            return false;
        }
        value = static_cast<int32_t>(parsed);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

// Each %XX counts as one byte and bytes not given stay zero: %41B gives 'A', 'B', 0, 0.
bool ParseTypeCode(const std::string& text, char type[4], std::string& why) {
    char parsed[4] = {0, 0, 0, 0};
    size_t length = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (length == 4) {
            why = "a type has at most four bytes";
            return false;
        }
        if (text[i] == '%') {
            // Both digits must lie within the text, so a % too near its end gives -1 and is
            // refused.
            const int high = i + 2 < text.size() ? HexValue(text[i + 1]) : -1;
            const int low = i + 2 < text.size() ? HexValue(text[i + 2]) : -1;
            if (high < 0 || low < 0) {
                why = "a % in a type is followed by two hex digits";
                return false;
            }
            parsed[length++] = static_cast<char>(high * 16 + low);
            i += 2;
        } else {
            parsed[length++] = text[i];
        }
    }
    if (length == 0) {
        why = "a type has one to four bytes";
        return false;
    }
    std::memcpy(type, parsed, 4);
    return true;
}

// The prefix picks base and limit: $258 is 2 * 256 + 5 * 16 + 8 = 600. A minus sign counts only in
// decimal, so -0x10 is refused at its x.
bool ParseResourceID(const std::string& text, int32_t& id, std::string& why) {
    const bool dollar = !text.empty() && text[0] == '$';
    const bool hex = dollar || (text.size() > 1 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'));
    const bool negative = !hex && !text.empty() && text[0] == '-';
    const size_t start = dollar ? 1 : hex ? 2 : negative ? 1 : 0;
    // A negative number may reach 2147483648, one more than a positive one; that does not fit in
    // int32_t, so the sign is applied in 64 bits below.
    const uint64_t limit = hex ? 0xFFFFFFFFu : negative ? uint64_t{1} << 31 : INT32_MAX;
    uint64_t value = 0;
    bool tooLarge = false;
    for (size_t i = start; i < text.size(); ++i) {
        const int digit = hex ? HexValue(text[i]) : (text[i] >= '0' && text[i] <= '9' ? text[i] - '0' : -1);
        if (digit < 0) {
            why = "an ID is a whole number, such as 600, -2, 0x258 or $258: " + text;
            return false;
        }
        value = value * (hex ? 16 : 10) + static_cast<uint64_t>(digit);
        if (value > limit) {
            tooLarge = true;
            value = limit + 1;  // keeps the sum from growing; the digits are still checked
        }
    }
    // No digit followed the prefix or sign, as in an empty text, -, $ or 0x.
    if (start == text.size()) {
        why = "an ID is a whole number, such as 600, -2, 0x258 or $258: " + text;
        return false;
    }
    if (tooLarge) {
        why = "an ID lies between -2147483648 and 2147483647, or 0x0 and 0xFFFFFFFF: " + text;
        return false;
    }
    // Hexadecimal gives the 32-bit pattern, as the listing shows it: 0xFFFFFFFE is -2.
    id = negative ? static_cast<int32_t>(-static_cast<int64_t>(value)) : static_cast<int32_t>(static_cast<uint32_t>(value));
    return true;
}

bool ResourceFromWholeFile(const std::string& path, const char* type, int32_t id, PRXResource*& resource) {
    FILE* file = OpenForReading(path);
    if (file == nullptr) {
        return false;
    }
    // An empty file is a resource without data, as unpack writes for one.
    const bool empty = std::fgetc(file) == EOF && !std::ferror(file);
    // The test for an empty file took a byte, which the resource would otherwise lack.
    std::rewind(file);
    bool ok;
    if (empty) {
        resource = PRXAllocateResource(PRX_RESOURCE_HEADER_SIZE);
        ok = resource != nullptr;
        if (ok) {
            PRXSetType(resource->type, type);
            resource->id = id;
            resource->size = PRX_RESOURCE_HEADER_SIZE;
        }
    } else {
        ok = PRXNewResourceFromFile(file, type, id, 0, resource);
    }
    std::fclose(file);
    return ok;
}

std::string FormatManifestEntry(const ManifestEntry& entry) {
    static const char digits[] = "0123456789abcdef";
    // Only zeros at the end are dropped, as ParseTypeCode fills them in again; one before another
    // byte stays, so 0, 'A', 0, 0 becomes %00A.
    int used = 4;
    while (used > 0 && entry.type[used - 1] == '\0') {
        --used;
    }
    std::string type;
    for (int i = 0; i < used; ++i) {
        const auto c = static_cast<unsigned char>(entry.type[i]);
        if (PlainTypeByte(c)) {
            type += static_cast<char>(c);
        } else {
            type += '%';
            type += digits[c >> 4];
            type += digits[c & 15];
        }
    }
    if (type.empty()) {
        type = "%00";  // an empty type still takes its place on the line
    }
    std::string reserved;
    for (uint8_t b : entry.reserved) {
        reserved += digits[b >> 4];
        reserved += digits[b & 15];
    }
    return entry.file + " " + type + " " + std::to_string(entry.id) + " " + std::to_string(entry.flags) +
           " " + reserved;
}

bool ParseManifestEntry(const std::string& line, ManifestEntry& entry, std::string& why) {
    std::istringstream in(line);
    std::string file, type, id, flags, reserved, extra;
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
    if (!ParseInt32(id, parsed.id) || !ParseInt32(flags, parsed.flags)) {
        why = "the ID and flags are whole numbers";
        return false;
    }
    // The length is settled first, so that the loop's highest index, 2 * 11 + 1 = 23, lies within
    // the text.
    if (reserved.size() != 24) {
        why = "the reserved bytes are 24 hex digits";
        return false;
    }
    for (size_t i = 0; i < 12; ++i) {
        const int high = HexValue(reserved[2 * i]);
        const int low = HexValue(reserved[2 * i + 1]);
        if (high < 0 || low < 0) {
            why = "the reserved bytes are 24 hex digits";
            return false;
        }
        parsed.reserved[i] = static_cast<uint8_t>(high * 16 + low);
    }
    entry = parsed;
    return true;
}

namespace {
constexpr int64_t kWorthABar = 256;  // resources; fewer go by too fast to need one
}

// what is kept as a pointer, so its text must outlive the object. Whether to draw is settled here
// once; with a total below 256 nothing is ever written.
Progress::Progress(const char* what, int64_t total)
    : what_(what), total_(total), enabled_(total >= kWorthABar && StandardErrorIsConsole()) {}

// Nothing is erased when no bar was drawn. The 60 blanks cover a label of up to 22 characters, as
// the rest of a full bar takes 38.
Progress::~Progress() {
    if (enabled_ && shown_ >= 0) {
        std::cerr << "\r" << std::string(60, ' ') << "\r" << std::flush;
    }
}

void Progress::Advance(int64_t amount) {
    done_ += amount;
    if (enabled_) {
        Draw();
    }
}

void Progress::Draw() {
    const int percent = total_ > 0 ? static_cast<int>(done_ * 100 / total_) : 100;
    // Many small steps within one percent cost no output; shown_ starts at -1, so that 0% is drawn
    // as well.
    if (percent == shown_) {
        return;
    }
    shown_ = percent;
    // Rounds down: 50% fills 15 of the 30 cells and 99% fills 29, so the bar is full only at 100%.
    const int filled = percent * 30 / 100;
    std::cerr << "\r" << what_ << " [" << std::string(static_cast<size_t>(filled), '#')
              << std::string(static_cast<size_t>(30 - filled), ' ') << "] " << percent << "%" << std::flush;
}
