// Records and constants of the PRX resource archive, as they lie on disk and in memory.
//
// Layout of an archive (positions from the start of the file; N = numEntries):
//   0            138 bytes  PRX_HEADER_CONSTANTS
//   138          2 bytes    resource count, signed 16-bit, little-endian
//   140          4 bytes    the same count, signed 32-bit, little-endian
//   144          24 * N     table of contents (entry 0 describes no resource)
//   144 + 24N    48 bytes   PRS header (string, constants, 32-bit count)
//   192 + 24N    ...        resource records for entries 1 .. N-1, back to back
//
// Every number in an archive is little-endian; text, reserved bytes and data are never converted.
#ifndef PRX_CORE_FORMAT_H
#define PRX_CORE_FORMAT_H

#include <cstddef>
#include <cstdint>
#include <list>

// One resource record: this 28-byte header, followed in the same block by size - 28 data bytes.
// The block is obtained as an array of `size` bytes (PRXAllocateResource) and released as such
// (PRXReleaseResource). id, flags and size are in host order except while being written.
struct PRXResource {
    char type[4];          // type code, up to three characters, zero-filled
    int32_t id;            // resource ID
    uint8_t reserved[12];  // carried unchanged, never interpreted
    int32_t flags;         // added to id to give the table entry's id
    int32_t size;          // size of the whole record, these 28 header bytes included
};

// One table-of-contents entry; the same 24 bytes on disk and in memory.
struct PRXTOC_Entry {
    int32_t next;         // index of the following entry; 0 ends the chain
    uint8_t reserved[4];  // written as zero, never interpreted
    int32_t offset;       // position of the resource's data, relative to the first byte of the PRS header
    char type[4];         // type code, zero-filled
    int32_t id;           // the resource's id plus its flags
    int32_t length;       // number of data bytes: the record's size minus 28
};

// An archive's table of contents. It owns `entries` until PRXReleaseTOC releases it.
struct PRXTOC {
    int16_t numEntries = 0;           // entries including the leading entry 0
    int32_t baseOffset = 0;           // 116 + 24 * numEntries: a record starts at baseOffset + offset
    PRXTOC_Entry* entries = nullptr;  // numEntries entries, numbers in host order
};

// Resources in archive order; the list owns every resource in it (PRXReleaseResourceList).
typedef std::list<PRXResource*> PRXResourceList;

constexpr int32_t PRX_RESOURCE_HEADER_SIZE = 28;
// Positions inside the PRS header, from its first byte.
constexpr int32_t PRS_HEADER_STRING_LENGTH = 26;
constexpr int32_t PRS_COUNT_AT = 44;
constexpr int32_t PRX_TOC_ENTRY_SIZE = 24;
constexpr long PRX_COUNT_POSITION = 138;  // the 16-bit count, then the 32-bit one
constexpr long PRX_TOC_POSITION = 144;
constexpr int32_t PRS_HEADER_SIZE = 48;
constexpr int32_t PRX_FIRST_RESOURCE_OFFSET = PRS_HEADER_SIZE + PRX_RESOURCE_HEADER_SIZE;  // 76
constexpr int32_t PRX_BASE_OFFSET_START = 116;  // baseOffset = 116 + 24 * numEntries
constexpr int32_t PRX_MAX_RESOURCES = 32766;    // numEntries must fit a signed 16-bit number
// The largest data length whose record size still fits the signed 32-bit `size` field.
constexpr int32_t PRX_MAX_DATA_LENGTH = INT32_MAX - PRX_RESOURCE_HEADER_SIZE;

static_assert(sizeof(PRXResource) == 28, "resource header must be 28 bytes");
static_assert(sizeof(PRXTOC_Entry) == 24, "table entry must be 24 bytes");
static_assert(offsetof(PRXResource, id) == 4 && offsetof(PRXResource, flags) == 20 && offsetof(PRXResource, size) == 24,
              "the record header in memory is the one on disk");

extern const uint8_t PRX_HEADER_CONSTANTS[138];
extern const char PRS_HEADER_STRING[27];  // 26 characters written, the zero is not
extern const uint8_t PRS_HEADER_CONSTANTS[18];

inline constexpr char PRX_AIF_TYPE[4] = "AIF";
inline constexpr char PRX_LVL_TYPE[4] = "LVL";
inline constexpr char PRX_LVS_TYPE[4] = "LVS";
inline constexpr char PRX_MLT_TYPE[4] = "MLT";
inline constexpr char PRX_MSK_TYPE[4] = "MSK";
inline constexpr char PRX_RDT_TYPE[4] = "RDT";
inline constexpr char PRX_SID_TYPE[4] = "SID";
inline constexpr char PRX_SSA_TYPE[4] = "SSA";
inline constexpr char PRX_TSD_TYPE[4] = "TSD";
inline constexpr char PRX_XMV_TYPE[4] = "XMV";
inline constexpr char PRX_XPK_TYPE[4] = "XPK";
inline constexpr char PRX_UNCERTAIN_TYPE[4] = "***";

// The first four bytes of a resource's data tell its type. Each value is those bytes read least
// significant first, as identification reads them.
struct PRXLeadingValue {
    uint32_t value;
    const char* type;
};
// An XPK resource's data begins with its magic 0xA57E7001 stored big-endian: bytes A5 7E 70 01.
inline constexpr uint32_t PRX_XPK_DATA_LEADING_VALUE = 0x01707EA5u;
// Every known leading value; a type's first row is the one its own data begins with. The value
// shared by RDT, SDT and XUI resources tells no one of them for sure.
inline constexpr PRXLeadingValue PRX_LEADING_VALUES[] = {
    {0x464F524Du, PRX_AIF_TYPE}, {0xD87E1B17u, PRX_LVL_TYPE}, {0x171B7ED8u, PRX_LVL_TYPE},
    {0x0B1C7EC3u, PRX_LVS_TYPE}, {0x161C7EDEu, PRX_MLT_TYPE}, {0x171C7EDFu, PRX_MLT_TYPE},
    {0xBF7E6B00u, PRX_MSK_TYPE}, {0xBB7E6E01u, PRX_SID_TYPE}, {0x01047ED1u, PRX_SSA_TYPE},
    {0x01027ED7u, PRX_TSD_TYPE}, {0xBA7E6D03u, PRX_XMV_TYPE},
    {PRX_XPK_DATA_LEADING_VALUE, PRX_XPK_TYPE}, {0xA57E7001u, PRX_XPK_TYPE},
    {0x01017ED4u, PRX_UNCERTAIN_TYPE},
};

#endif
