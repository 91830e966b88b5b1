/*
 * Copies the displayed form of a path byte by byte, writing control characters as visible \xNN
 * text.
 */
#include "tools/printable_path.h"

#include "util/host.h"

std::string PrintablePath(const std::string& path) {
    static const char digits[] = "0123456789abcdef";
    const std::string shown = DisplayPath(path);
    std::string printable;
    printable.reserve(shown.size());
    const auto escape = [&](unsigned char byte) {
        printable += "\\x";
        printable += digits[byte >> 4];
        printable += digits[byte & 15];
    };
    for (size_t i = 0; i < shown.size(); ++i) {
        const auto byte = static_cast<unsigned char>(shown[i]);
        const auto next = i + 1 < shown.size() ? static_cast<unsigned char>(shown[i + 1]) : 0u;
        if (byte < 0x20 || byte == 0x7F) {
            escape(byte);
        } else if (byte == 0xC2 && next >= 0x80 && next <= 0x9F) {
            // U+009B, the bytes C2 9B, comes out as \xc2\x9b; stepping i past the second byte
            // keeps it from being copied raw afterwards.
            escape(byte);
            escape(static_cast<unsigned char>(next));
            ++i;
        } else {
            printable += shown[i];
        }
    }
    return printable;
}
