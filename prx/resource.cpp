// Resource blocks, type fields, copies, resources made from plain files, and list release.
#include <cerrno>
#include <cstring>
#include <new>

#include "prx/archive_headers.h"
#include "prx/block_lines.h"
#include "prx/prx.h"

const uint8_t PRX_HEADER_CONSTANTS[138] = {0x01};
// The 26 characters of the text and its closing zero byte fill the 27 places exactly, so a longer
// text needs a larger array.
const char PRS_HEADER_STRING[27] = "PRS Format Resource File\r\n";
const uint8_t PRS_HEADER_CONSTANTS[18] = {0, 0, 0, 0, 0, 0x1A, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

// `size` counts the header too, so 100 data bytes need a block of 128. The whole block starts
// zeroed, and fields a caller leaves unset stay zero. Null means either a size too small for a
// header or no memory. The caller owns the block and gives it back through PRXReleaseResource.
PRXResource* PRXAllocateResource(int32_t size) {
    if (size < PRX_RESOURCE_HEADER_SIZE) {
        return nullptr;
    }
    auto* block = reinterpret_cast<PRXResource*>(new (std::nothrow) uint8_t[static_cast<size_t>(size)]());
    if (block != nullptr) {
        block->size = size;
    }
    return block;
}

int32_t PRXRecordID(const PRXResource* resource) {
    // Adding as unsigned lets the sum wrap, where a signed overflow would be undefined: an ID of
    // -1 with flags of 1 gives 0.
    return static_cast<int32_t>(static_cast<uint32_t>(resource->id) + static_cast<uint32_t>(resource->flags));
}

// The block was obtained as an array of bytes, so it must be deleted as one. Null is accepted.
void PRXReleaseResource(PRXResource* resource) { delete[] reinterpret_cast<uint8_t*>(resource); }

uint8_t* PRXResourceData(PRXResource* resource) {
    return reinterpret_cast<uint8_t*>(resource) + PRX_RESOURCE_HEADER_SIZE;
}

const uint8_t* PRXResourceData(const PRXResource* resource) {
    return reinterpret_cast<const uint8_t*>(resource) + PRX_RESOURCE_HEADER_SIZE;
}

bool PRXTypeEquals(const char field[4], const char* code) {
    // A four-byte code fills the field and leaves no zero byte to stop at, hence the bounded
    // length. A `code` of five characters can never match.
    const size_t length = strnlen(field, 4);
    return std::strlen(code) == length && std::memcmp(field, code, length) == 0;
}

// Bytes after the first zero byte don't count: 'A', 0, 'B', 0 equals 'A', 0, 0, 0.
bool PRXTypeFieldsEqual(const char a[4], const char b[4]) {
    const size_t length = strnlen(a, 4);
    return strnlen(b, 4) == length && std::memcmp(a, b, length) == 0;
}

std::string PRXTypeText(const char field[4]) { return std::string(field, strnlen(field, 4)); }

std::string PRXPrintableTypeText(const char field[4]) {
    static const char digits[] = "0123456789abcdef";
    std::string shown;
    for (const char c : PRXTypeText(field)) {
        const auto byte = static_cast<unsigned char>(c);
        // The backslash is escaped as well (`\x5c`), so a byte written as `\x0a` can't be confused
        // with those four characters standing in the type itself.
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

// For 'A', 0, 'B', 0 the scan starts at the zero byte and finds 'B', so the answer is true. A type
// that uses all four bytes has nothing to scan.
bool PRXTypeHasBytesAfterItsEnd(const char field[4]) {
    for (size_t i = strnlen(field, 4); i < 4; ++i) {
        if (field[i] != '\0') {
            return true;
        }
    }
    return false;
}

// A longer `code` is cut to four bytes, and a shorter one is followed by zeros so that no old
// bytes remain in the field.
void PRXSetType(char field[4], const char* code) {
    size_t i = 0;
    for (; i < 4 && code[i] != '\0'; ++i) {
        field[i] = code[i];
    }
    for (; i < 4; ++i) {
        field[i] = '\0';
    }
}

// `source->size` must be the true size of the source block, since that many bytes are read from
// it. `copy` is set only on success and then belongs to the caller.
bool PRXCopyResource(const PRXResource* source, PRXResource*& copy, int32_t newID) {
    PRXResource* block = PRXAllocateResource(source->size);
    if (block == nullptr) {
        return PRXTellLine("Memory allocation error while copying resource.", errno);
    }
    std::memcpy(block, source, static_cast<size_t>(source->size));
    // Here -1 means keeping the source's ID, so it can't be given as a new one. The flags are
    // copied either way, and PRXRecordID adds them to the new ID.
    if (newID != -1) {
        block->id = newID;
    }
    copy = block;
    return true;
}

// Bytes between the file's position and its end, or -1 when the stream cannot tell.
static int64_t BytesRemaining(FILE* file) {
    const long here = std::ftell(file);
    const int64_t end = PRXFileLength(file);
    // An end that lies before the position also counts as unknown, so no other negative number
    // reaches the caller.
    return here < 0 || end < here ? -1 : end - here;
}

static bool ReportTooLarge() { return PRXTellLine(PRXTooLargeForAResourceLine(), errno); }

bool PRXNewResourceHeader(PRXResource* header, const char* type, int32_t id, int64_t dataLength) {
    return PRXMakeResourceHeader(header, type, id, dataLength) || ReportTooLarge();
}

// A `length` of 0 takes the whole file from its start; any other takes that many bytes from the
// current position. `resource` is set only on success, and the caller then owns the block.
bool PRXNewResourceFromFile(FILE* file, const char* type, int32_t id, uint32_t length,
                            PRXResource*& resource) {
    if (length == 0) {
        if (std::fseek(file, 0, SEEK_END) != 0) {
            return PRXTellLine("Error seeking to the end of input file.", errno);
        }
        const long end = std::ftell(file);
        // This catches both an empty file (0) and a failed ftell (-1), so the unsigned comparison
        // below sees only positive values.
        if (end <= 0) {
            return PRXTellLine("Error finding file length (input file may be empty).", errno);
        }
        if (static_cast<unsigned long>(end) > static_cast<unsigned long>(PRX_MAX_DATA_LENGTH)) {
            return ReportTooLarge();
        }
        length = static_cast<uint32_t>(end);
        // Measuring left the position at the end, where the read would find nothing.
        std::fseek(file, 0, SEEK_SET);
    } else if (length > static_cast<uint32_t>(PRX_MAX_DATA_LENGTH)) {
        return ReportTooLarge();
    }

    // A length the file cannot supply is refused before its block is obtained.
    const int64_t remaining = BytesRemaining(file);
    // When the remaining length is unknown (-1) this check is passed over, and a short fread
    // further down reports the failure instead.
    if (remaining >= 0 && remaining < int64_t{length}) {
        return PRXTellLine("Error reading resource data from file.", errno);
    }

    const int32_t size = static_cast<int32_t>(length) + PRX_RESOURCE_HEADER_SIZE;
    PRXResource* block = PRXAllocateResource(size);
    if (block == nullptr) {
        return PRXTellLine("Memory allocation error while creating new resource from file.", errno);
    }
    if (std::fread(PRXResourceData(block), 1, length, file) != length) {
        // Releasing the block could change errno, so the read's own error is kept first.
        const int error = errno;
        PRXReleaseResource(block);
        return PRXTellLine("Error reading resource data from file.", error);
    }
    PRXSetType(block->type, type);
    block->id = id;
    resource = block;
    return true;
}

void PRXReleaseResourceList(PRXResourceList& list) {
    // The loop takes each pointer by reference, so the list's own entry becomes null rather than a
    // copy of it.
    for (PRXResource*& resource : list) {
        PRXReleaseResource(resource);
        resource = nullptr;
    }
    list.clear();
}
