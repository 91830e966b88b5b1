// Numbers as people type them on a command line or in a manifest.
#ifndef UTIL_NUMBERS_H
#define UTIL_NUMBERS_H

#include <cstdint>
#include <string>

// 0 to 15 for a hexadecimal digit of either case, -1 for any other byte.
int HexDigitValue(char c);
// A whole decimal number with an optional sign, nothing else around it, that fits 32 bits.
bool ParseInt32(const std::string& text, int32_t& value);
// An ID as the listings show it: decimal (-2147483648 to 2147483647), or hexadecimal after 0x or
// $ up to FFFFFFFF, read as the 32-bit pattern (0xFFFFFFFE is -2). False, with a reason, for
// anything else.
bool ParseResourceID(const std::string& text, int32_t& id, std::string& why);

#endif
