// The palette patch that gives each copied XPK resource its own colours.
#ifndef INSTALLER_PALETTE_H
#define INSTALLER_PALETTE_H

#include <cstdint>


// Eight groups of 4 bytes, group i for the copy with ID 1000 + i: two 16-bit big-endian colours,
// the second a brighter shade of the first.
extern const uint8_t NewPaletteData[32];

// Copies `count` bytes to the start of the XPK palette (data offset 16) of a resource's data, of
// `dataLength` bytes. Data without the XPK magic is reported and still patched; data too short
// is reported and left unchanged.
void CopyBytesToPalette(uint8_t* data, int64_t dataLength, const uint8_t* bytes, int32_t count);

#endif
