// Resource blocks, type fields, copies, resources made from plain files, and list release.
#include <cerrno>
#include <cstring>
#include <new>

#include "prx/core/basics.h"
#include "util/block_memory.h"

const uint8_t PRX_HEADER_CONSTANTS[138] = {0x01};
const char PRS_HEADER_STRING[27] = "PRS Format Resource File\r\n";
const uint8_t PRS_HEADER_CONSTANTS[18] = {0, 0, 0, 0, 0, 0x1A, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

// `size` counts the header, so 28 gives a record without data and anything less gives null. The
// block comes back zeroed except for its size field; null also means no memory was obtained.
PRXResource* PRXAllocateResource(int32_t size) {
    if (size < PRX_RESOURCE_HEADER_SIZE) {
        return nullptr;
    }
    auto* block = reinterpret_cast<PRXResource*>(TakeBlock(static_cast<size_t>(size)));
    if (block != nullptr) {
        std::memset(block, 0, static_cast<size_t>(size));
        block->size = size;
    }
    return block;
}

// Added as unsigned so that a sum past the 32-bit range wraps instead of being undefined signed
// overflow.
int32_t PRXRecordID(const PRXResource* resource) {
    return static_cast<int32_t>(static_cast<uint32_t>(resource->id) + static_cast<uint32_t>(resource->flags));
}

void PRXReleaseResource(PRXResource* resource) { GiveBackBlock(reinterpret_cast<uint8_t*>(resource)); }

// For a 28-byte record this points just past the block, so check the size before reading.
uint8_t* PRXResourceData(PRXResource* resource) {
    return reinterpret_cast<uint8_t*>(resource) + PRX_RESOURCE_HEADER_SIZE;
}

const uint8_t* PRXResourceData(const PRXResource* resource) {
    return reinterpret_cast<const uint8_t*>(resource) + PRX_RESOURCE_HEADER_SIZE;
}

// A four-character type has no closing zero, hence the bounded length.
bool PRXTypeEquals(const char field[4], const char* code) {
    const size_t length = strnlen(field, 4);
    return std::strlen(code) == length && std::memcmp(field, code, length) == 0;
}

// Bytes after the first zero don't count: 'A', 0, 'B', 0 equals 'A', 0, 0, 0.
bool PRXTypeFieldsEqual(const char a[4], const char b[4]) {
    const size_t length = strnlen(a, 4);
    return strnlen(b, 4) == length && std::memcmp(a, b, length) == 0;
}

std::string PRXTypeText(const char field[4]) { return std::string(field, strnlen(field, 4)); }

std::string PRXPrintableTypeText(const char field[4]) {
    static const char digits[] = "0123456789abcdef";
    std::string shown;
    for (const char c : PRXTypeText(field)) {
        // Unsigned, so the shift below gives an index from 0 to 15: byte 0xE9 becomes \xe9. The
        // backslash is escaped too, which keeps it distinct from an escape.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte >= 0x7F || byte == '\\') {
            shown += "\\x";
            shown += digits[byte >> 4];
            shown += digits[byte & 15];
        } else {
            shown += c;
        }
    }
    return shown;
}

bool PRXTypeHasBytesAfterItsEnd(const char field[4]) {
    for (size_t i = strnlen(field, 4); i < 4; ++i) {
        if (field[i] != '\0') {
            return true;
        }
    }
    return false;
}

// A code longer than four characters is cut, leaving no closing zero; a shorter one has the rest
// cleared, so nothing of an earlier type remains.
void PRXSetType(char field[4], const char* code) {
    size_t i = 0;
    for (; i < 4 && code[i] != '\0'; ++i) {
        field[i] = code[i];
    }
    for (; i < 4; ++i) {
        field[i] = '\0';
    }
}
