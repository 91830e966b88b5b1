// Host byte order and the in-place conversions every archive number goes through.
#include "prx/core/basics.h"

namespace {

bool HostKeepsLeastSignificantByteFirst() {
    // The two bytes differ, so their order in memory tells the host's: 70 07 when the least
    // significant byte comes first, 07 70 when it comes last.
    const uint16_t probe = 0x0770;
    const auto* bytes = reinterpret_cast<const unsigned char*>(&probe);
    return bytes[0] == 0x70 && bytes[1] == 0x07;
}

}  // namespace

// Known before anything can read or write: a front end that never asks still converts right.
bool gNativeByteOrderIsLittleEndian = HostKeepsLeastSignificantByteFirst();

void PRXDetectNativeByteOrder() { gNativeByteOrderIsLittleEndian = HostKeepsLeastSignificantByteFirst(); }

void SwapNBytes(bool dataIsLittleEndian, void* bytes, uint32_t count) {
    // Besides having nothing to swap, a count of 0 must leave here: count - 1 would wrap to
    // 4294967295 and the loop would run far outside the buffer.
    if (dataIsLittleEndian == gNativeByteOrderIsLittleEndian || count < 2) {
        return;
    }
    auto* p = static_cast<unsigned char*>(bytes);
    // Bytes trade places from the ends inward: for four bytes the pairs are 0 with 3, then 1 with
    // 2. An odd count leaves its middle byte where it is.
    for (uint32_t low = 0, high = count - 1; low < high; ++low, --high) {
        const unsigned char keep = p[low];
        p[low] = p[high];
        p[high] = keep;
    }
}

void Swap2Bytes(bool dataIsLittleEndian, void* bytes) { SwapNBytes(dataIsLittleEndian, bytes, 2); }

void Swap4Bytes(bool dataIsLittleEndian, void* bytes) { SwapNBytes(dataIsLittleEndian, bytes, 4); }

void PRXSwapEntryNumbers(PRXTOC_Entry* entries, int count) {
    for (int i = 0; i < count; ++i) {
        Swap4Bytes(true, &entries[i].next);
        Swap4Bytes(true, &entries[i].offset);
        Swap4Bytes(true, &entries[i].id);
        Swap4Bytes(true, &entries[i].length);
    }
}

void PRXSwapRecordNumbers(PRXResource* resource) {
    Swap4Bytes(true, &resource->id);
    Swap4Bytes(true, &resource->size);
    Swap4Bytes(true, &resource->flags);
}

int32_t PRXLittleEndian32(const uint8_t* bytes) {
    // Widening to unsigned first keeps a top byte of 0x80 or more from being shifted into an int's
    // sign bit. Bytes D7 7E 02 01 give 0x01027ED7.
    return static_cast<int32_t>(static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
                                static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24);
}
