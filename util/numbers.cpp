/*
 * Turns typed text into 32-bit integers. Both parsers strip a sign or base prefix and pick a
 * matching limit, ParseDigits gathers the rest as an unsigned 64-bit magnitude, and Signed
 * converts that to int32_t. The caller's number is written only on success.
 */
#include "util/numbers.h"

int HexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

namespace {

enum class Parsed { Number, NotANumber, OutOfRange };

// Digits after `start` in base 10 or 16; the value is kept from growing past `limit` + 1.
Parsed ParseDigits(const std::string& text, size_t start, bool hex, uint64_t limit, uint64_t& value) {
    // Empty text, or a sign or prefix alone such as "-", "$" or "0x", has no digits.
    if (start >= text.size()) {
        return Parsed::NotANumber;
    }
    value = 0;
    for (size_t i = start; i < text.size(); ++i) {
        const int digit = hex ? HexDigitValue(text[i]) : (text[i] >= '0' && text[i] <= '9' ? text[i] - '0' : -1);
        if (digit < 0) {
            return Parsed::NotANumber;
        }
        value = value * (hex ? 16 : 10) + static_cast<uint64_t>(digit);
        // Clamping stops long input from wrapping 64 bits, and limit + 1 times the base stays over
        // the limit. The loop still runs on, so a later bad character gives NotANumber, not
        // OutOfRange.
        if (value > limit) {
            value = limit + 1;
        }
    }
    return value > limit ? Parsed::OutOfRange : Parsed::Number;
}

int32_t Signed(bool negative, uint64_t magnitude) {
    // Negating in 64 bits lets 2147483648 become -2147483648 without overflow.
    return negative ? static_cast<int32_t>(-static_cast<int64_t>(magnitude))
                    : static_cast<int32_t>(static_cast<uint32_t>(magnitude));
}

}  // namespace

bool ParseInt32(const std::string& text, int32_t& value) {
    const bool negative = !text.empty() && text[0] == '-';
    const bool sign = negative || (!text.empty() && text[0] == '+');
    uint64_t magnitude = 0;
    if (ParseDigits(text, sign ? 1 : 0, false, negative ? uint64_t{1} << 31 : INT32_MAX, magnitude) !=
        Parsed::Number) {
        return false;
    }
    value = Signed(negative, magnitude);
    return true;
}

bool ParseResourceID(const std::string& text, int32_t& id, std::string& why) {
    const bool dollar = !text.empty() && text[0] == '$';
    const bool hex = dollar || (text.size() > 1 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'));
    // Hexadecimal takes no sign: "-0x10" is read as decimal and stops at the x. Unlike in
    // ParseInt32, a leading + is refused.
    const bool negative = !hex && !text.empty() && text[0] == '-';
    const size_t start = dollar ? 1 : hex ? 2 : negative ? 1 : 0;
    const uint64_t limit = hex ? 0xFFFFFFFFu : negative ? uint64_t{1} << 31 : INT32_MAX;
    uint64_t magnitude = 0;
    switch (ParseDigits(text, start, hex, limit, magnitude)) {
        case Parsed::NotANumber:
            why = "an ID is a whole number, such as 600, -2, 0x258 or $258: " + text;
            return false;
        case Parsed::OutOfRange:
            why = "an ID lies between -2147483648 and 2147483647, or 0x0 and 0xFFFFFFFF: " + text;
            return false;
        case Parsed::Number:
            break;
    }
    id = Signed(negative, magnitude);
    return true;
}
