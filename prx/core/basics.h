// What every floor of the library uses: byte order, resource blocks and their type fields, the
// names extraction gives, finding and identifying resources. Nothing here prints.
#ifndef PRX_CORE_BASICS_H
#define PRX_CORE_BASICS_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "prx/core/format.h"

namespace prx {
struct Selection;
}

// True when the host keeps the least significant byte first; known from the start.
extern bool gNativeByteOrderIsLittleEndian;

// Sets gNativeByteOrderIsLittleEndian silently, for front ends that print no platform line.
void PRXDetectNativeByteOrder();

// Convert in place between host order and the stated data order; one call serves both directions.
void Swap2Bytes(bool dataIsLittleEndian, void* bytes);
void Swap4Bytes(bool dataIsLittleEndian, void* bytes);
void SwapNBytes(bool dataIsLittleEndian, void* bytes, uint32_t count);

// The number fields of table entries (next, offset, id, length) and of a record's header
// (id, size, flags), converted in place between host and file order.
void PRXSwapEntryNumbers(PRXTOC_Entry* entries, int count);
void PRXSwapRecordNumbers(PRXResource* resource);
// A signed 32-bit number stored least significant byte first, on any host.
int32_t PRXLittleEndian32(const uint8_t* bytes);

// A new zeroed block of `size` bytes (at least 28) whose `size` field says so; the caller owns
// it. Null when it cannot be had.
PRXResource* PRXAllocateResource(int32_t size);
// Releases a block from PRXAllocateResource or any operation below; null is ignored.
void PRXReleaseResource(PRXResource* resource);
// The data bytes that follow the 28-byte header.
uint8_t* PRXResourceData(PRXResource* resource);
const uint8_t* PRXResourceData(const PRXResource* resource);

// The id a record's table entry carries: its id plus its flags, wrapping as 32-bit numbers do.
int32_t PRXRecordID(const PRXResource* resource);

// Type fields compared and shown as text up to their first zero byte, never past four bytes.
bool PRXTypeEquals(const char field[4], const char* code);
bool PRXTypeFieldsEqual(const char a[4], const char b[4]);
std::string PRXTypeText(const char field[4]);
// The same text fit for a terminal: every byte outside printable ASCII, and '\\', written as
// \xNN (ESC as \x1b, the 8-bit CSI as \x9b), so that an archive can never send a control
// sequence to the user's screen.
std::string PRXPrintableTypeText(const char field[4]);
// True when a nonzero byte follows the field's first zero byte: bytes that readers never see.
bool PRXTypeHasBytesAfterItsEnd(const char field[4]);
// Copies at most four bytes of `code` into `field` and fills the rest with zero bytes.
void PRXSetType(char field[4], const char* code);

// Where the records' offsets count from in an archive whose table has this many entries.
int32_t PRXBaseOffset(int16_t numEntries);
// The file's length in bytes, or -1 when it has none (a pipe); its position is kept.
int64_t PRXFileLength(FILE* file);
// Releases the table's entries and empties it.
void PRXReleaseTOC(PRXTOC* toc);

// True when the entry has this type and the low 16 bits of its id equal those of `id`.
bool PRXEntryMatches(const PRXTOC_Entry& entry, const char* type, int32_t id);
// Indexes of the entries the selection rule chooses (prx/selection.h), in archive order; every
// entry but the leading one when the selection selects nothing.
std::vector<int32_t> PRXSelectEntries(const PRXTOC& toc, const prx::Selection& selection);

// Writes the 4-byte code for a known leading value into `type`; false leaves it untouched.
bool PRXDetermineResourceType(int32_t leadingValue, char* type);

// The type of a plain resource file from its first four bytes and its extension; the warnings
// (the two disagree, or the contents could be one of several types) are kept in `warnings`.
bool PRXIdentifyResourceFile(const char* path, char* type, std::vector<std::string>& warnings);

// The name extraction gives a resource's file: the folder (when given) and "/", the prefix, the
// index in three digits or more, "-", the ID's low 16 bits in four hexadecimal digits, "." and
// the type in lower case, a byte other than a letter or a digit as "_".
std::string MakePathnameForResourceFile(const PRXTOC_Entry& entry, int index, std::string prefix,
                                        std::string directory);

// The line of an extraction that will not replace a file: "Output file NAME already exists!".
std::string PRXOutputFileExistsLine(const std::string& name);

// An entry's id as the listing shows it: "$" and eight upper-case hexadecimal digits.
std::string PRXListedIDText(int32_t id);

// The name unpack gives a resource: that of extraction, with all eight hexadecimal digits of the
// ID when they do not fit four, so that the name alone gives back the whole ID.
std::string PRXMakeUnpackedFileName(const PRXTOC_Entry& entry, int index);
// Reads an extracted or unpacked file's name back: with this prefix,
// "<index>-<4 or 8 hex digits>.<type as extraction writes it>".
bool PRXParseResourceFileName(const std::string& name, const std::string& prefix, int& index,
                              int32_t& id);

#endif
