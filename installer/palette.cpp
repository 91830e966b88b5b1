#include "installer/palette.h"

#include <cstring>
#include <iostream>

#include "prx/core/format.h"

const uint8_t NewPaletteData[32] = {
    0x2C, 0x00, 0x7C, 0x00, 0x2C, 0xE0, 0x7E, 0x80, 0x2D, 0x60, 0x7F, 0xE0, 0x01, 0x60, 0x03, 0xE0,
    0x00, 0x0B, 0x00, 0x1F, 0x18, 0x06, 0x40, 0x10, 0x01, 0x6B, 0x03, 0xFF, 0x2C, 0x0B, 0x7C, 0x1F,
};

namespace {
constexpr int32_t kPaletteOffset = 16;  // in the data, after the magic and 12 other bytes
}  // namespace

void CopyBytesToPalette(uint8_t* data, int64_t dataLength, const uint8_t* bytes, int32_t count) {
    // Data too short to hold the magic cannot be an XPK; its bytes are not read.
    bool isXPK = false;
    if (dataLength >= 4) {
        const uint32_t leading = uint32_t{data[0]} | uint32_t{data[1]} << 8 | uint32_t{data[2]} << 16 |
                                 uint32_t{data[3]} << 24;
        isXPK = leading == PRX_XPK_DATA_LEADING_VALUE;  // stored least significant byte first
    }
    if (!isXPK) {
        std::cout << "CopyBytesToPalette(): rsrc is not an XPK!" << std::endl;
    }
    // The palette lies after the magic and 12 other bytes.
    if (dataLength < static_cast<int64_t>(count) + kPaletteOffset) {
        std::cout << "CopyBytesToPalette(): rsrc is not long enough!" << std::endl;
        return;
    }
    if (count > 0) {
        std::memcpy(data + kPaletteOffset, bytes, static_cast<size_t>(count));
    }
}
