/*
 * Turns written type codes into their four stored bytes and back. The parser works on a zeroed
 * copy, so a refused text leaves the caller's type as it was. The writer escapes % too, since the
 * parser would take a plain one for the start of an escape.
 */
#include "prx/core/type_code.h"

#include "util/numbers.h"

namespace prx {

namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

bool PlainTypeByte(unsigned char c) { return c >= '!' && c <= '~' && c != '%'; }

}  // namespace

bool ParseTypeCode(const std::string& text, TypeBytes& type, std::string& why) {
    TypeBytes parsed{};
    size_t length = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (length == parsed.size()) {
            why = "a type has at most four bytes";
            return false;
        }
        if (text[i] == '%') {
            const int high = i + 2 < text.size() ? HexDigitValue(text[i + 1]) : -1;
            const int low = i + 2 < text.size() ? HexDigitValue(text[i + 2]) : -1;
            if (high < 0 || low < 0) {
                why = "a % in a type is followed by two hex digits";
                return false;
            }
            // For %4c this is 4 * 16 + 12 = 76, the letter L; the loop's own step then passes the
            // % and i += 2 the two digits.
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
    type = parsed;
    return true;
}

std::string FormatTypeCode(const TypeBytes& type) {
    // Only zeros at the end are dropped: the bytes A, 0, B, 0 are written A%00B.
    size_t used = type.size();
    while (used > 0 && type[used - 1] == '\0') {
        --used;
    }
    std::string code;
    for (size_t i = 0; i < used; ++i) {
        // As a signed char, a byte such as 0xE9 would be negative and index outside kHexDigits;
        // unsigned, it gives e and 9.
        const auto c = static_cast<unsigned char>(type[i]);
        if (PlainTypeByte(c)) {
            code += static_cast<char>(c);
        } else {
            code += '%';
            code += kHexDigits[c >> 4];
            code += kHexDigits[c & 15];
        }
    }
    return code.empty() ? "%00" : code;  // an empty type still takes its place on a line
}

}  // namespace prx
