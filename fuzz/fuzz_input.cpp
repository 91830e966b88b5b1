/*
 * Builds what the fuzz targets work on from a few input bytes: an archive image and a selection
 * typed against it. DecodeArchive decodes records through one InputReader, has LayOut write a
 * well-formed image of them, and spends the input that remains on Damage. Each step takes its
 * bytes from the front of that reader, so the order of the reads is the input format: moving or
 * adding one changes what stored inputs mean. ReadSelection only sets its bytes aside;
 * DecodeSelection gives them a meaning later, once the archive's entries are known.
 */
#include "fuzz/fuzz_input.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

// A budget for the data of all records of one archive together; headers and the table are not
// counted.
constexpr int64_t kMostRecordBytes = PRXSized(8 << 20);
// Each damage may move every byte; a few are enough to make any layout.
constexpr int kMostDamages = 8;
constexpr size_t kTableAt = 144;
constexpr size_t kEntrySize = 24;
constexpr size_t kRecordHeaderSize = 28;
constexpr size_t kPRSHeaderSize = 48;

// No code may be longer than 4 characters: DecodeRecord copies each by its strlen into a 4-byte
// field.
const char* const kCommonTypes[] = {"XPK", "LVS", "RDT", "LVL", "SDT", "XUI", "DAT", "A", "Ab", "ABCD", "%x y", "\x9b"};

// Writes little-endian on every host. The index is not checked, so all 4 bytes must already exist;
// Damage asks Fits or RecordAt first.
void Put32(Bytes& bytes, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
    }
}

uint32_t Get32(const Bytes& bytes, size_t at) {
    // Each byte is widened to unsigned before the shift, as a top byte of 0x80 or more would not
    // fit a signed int.
    return uint32_t{bytes[at]} | uint32_t{bytes[at + 1]} << 8 | uint32_t{bytes[at + 2]} << 16 |
           uint32_t{bytes[at + 3]} << 24;
}

struct Record {
    uint8_t type[4] = {0, 0, 0, 0};
    uint32_t id = 0;
    uint32_t flags = 0;
    uint8_t reserved[12] = {};
    Bytes data;
};

// Takes one record off the input and its data length off `roomLeft`, which the caller passes on to
// the next record.
Record DecodeRecord(InputReader& in, int64_t& roomLeft) {
    Record record;
    const uint8_t typeChoice = in.Byte();
    // 0xC0 is 192, or 16 times the 12 codes, so each common code is equally likely.
    if (typeChoice < 0xC0) {
        const char* code = kCommonTypes[typeChoice % (sizeof kCommonTypes / sizeof *kCommonTypes)];
        // The terminator is not copied; shorter codes keep the zeros the field started with, and a
        // 4-character code fills it.
        std::memcpy(record.type, code, std::strlen(code));
    } else {
        for (uint8_t& byte : record.type) {
            byte = in.Byte();
        }
    }
    record.id = in.U32();
    record.flags = in.Byte() < 0x80 ? 0 : in.U32();
    const uint8_t reserved = in.Byte();
    for (int i = 0; i < 12; ++i) {
        // Multiples of the seed, cut to a byte: 0x50 gives 0x50, 0xA0, 0xF0, 0x40 and so on.
        record.reserved[i] = static_cast<uint8_t>(reserved * (i + 1));
    }
    // Once the budget is spent, later records still exist but have no data, and roomLeft never
    // falls below 0.
    const int64_t length = std::min(DecodeLength(in), roomLeft);
    roomLeft -= length;
    record.data = FillPattern(in.Byte(), length);
    return record;
}

// The archive as the writer lays it out: the PRX header, the table, the PRS header, the records.
Bytes LayOut(const std::vector<Record>& records) {
    // One more than the records: entry 0 heads the table, and record i (from 0) has entry i + 1.
    const size_t entries = records.size() + 1;
    const size_t prs = kTableAt + kEntrySize * entries;
    size_t size = prs + kPRSHeaderSize;
    for (const Record& record : records) {
        size += kRecordHeaderSize + record.data.size();
    }
    Bytes bytes(size, 0);
    bytes[0] = 1;
    // The count is stored three times: 16 bits here, 32 bits at 140, and again in the PRS header
    // at 44. Damage can change each by itself, so that they disagree.
    bytes[138] = static_cast<uint8_t>(records.size());
    bytes[139] = static_cast<uint8_t>(records.size() >> 8);
    Put32(bytes, 140, static_cast<uint32_t>(records.size()));
    Put32(bytes, kTableAt, 1);
    Put32(bytes, kTableAt + 8, 0xFFFFFFFF);
    std::memcpy(bytes.data() + prs, "PRS Format Resource File\r\n", 26);
    bytes[prs + 31] = 0x1A;
    Put32(bytes, prs + 44, static_cast<uint32_t>(records.size()));
    size_t at = prs + kPRSHeaderSize;
    for (size_t i = 0; i < records.size(); ++i) {
        const Record& record = records[i];
        const size_t entry = kTableAt + kEntrySize * (i + 1);
        // Each entry names the next and the last holds 0: three records give 2, 3, 0.
        Put32(bytes, entry, i + 1 < records.size() ? static_cast<uint32_t>(i + 2) : 0);
        // The first record starts 48 bytes after the PRS header's start, so its data is at 48 + 28
        // = 76. RecordAt undoes this sum.
        Put32(bytes, entry + 8, static_cast<uint32_t>(at + kRecordHeaderSize - prs));  // of its data
        std::memcpy(bytes.data() + entry + 12, record.type, 4);
        // The entry holds the sum of ID and flags, while the record's own header keeps them apart;
        // the two IDs differ whenever flags are not 0.
        Put32(bytes, entry + 16, record.id + record.flags);
        Put32(bytes, entry + 20, static_cast<uint32_t>(record.data.size()));
        std::memcpy(bytes.data() + at, record.type, 4);
        Put32(bytes, at + 4, record.id);
        std::memcpy(bytes.data() + at + 8, record.reserved, 12);
        Put32(bytes, at + 20, record.flags);
        // This length includes the header, the entry's does not: 10 bytes of data are 10 there and
        // 38 here.
        Put32(bytes, at + 24, static_cast<uint32_t>(kRecordHeaderSize + record.data.size()));
        std::copy(record.data.begin(), record.data.end(),
                  bytes.begin() + static_cast<std::ptrdiff_t>(at + kRecordHeaderSize));
        at += kRecordHeaderSize + record.data.size();
    }
    return bytes;
}

// A type the writer keeps as it is: nothing after its first zero byte.
bool EndsAtItsFirstZero(const uint8_t type[4]) {
    // With no zero byte the length is 4, the range below is empty and the type passes; "A", 0,
    // "B", 0 fails.
    const size_t length = strnlen(reinterpret_cast<const char*>(type), 4);
    return std::all_of(type + length, type + 4, [](uint8_t byte) { return byte == 0; });
}

// Subtracts rather than adds, so that a huge `at` such as SIZE_MAX cannot overflow into a position
// that seems to fit.
bool Fits(const Bytes& bytes, size_t at, size_t count) { return at <= bytes.size() && bytes.size() - at >= count; }

// Where the record of the entry at `entry` starts (its offset counts from the PRS header to its
// data), or past the end when the entry cannot be read or points before the file.
size_t RecordAt(const Bytes& bytes, size_t prs, size_t entry) {
    if (!Fits(bytes, entry, kEntrySize)) {
        return SIZE_MAX;
    }
    // The offset is read as signed and summed in 64 bits, so that a damaged one comes out negative
    // instead of wrapping around.
    const int64_t at = int64_t{static_cast<int32_t>(Get32(bytes, entry + 8))} + static_cast<int64_t>(prs) -
                       static_cast<int64_t>(kRecordHeaderSize);
    return at < 0 ? SIZE_MAX : static_cast<size_t>(at);
}

// One damage, as the fuzzer chooses it; positions wrap around what there is.
void Damage(InputReader& in, Bytes& bytes, size_t records) {
    // Table and PRS header positions follow from the number of records laid out, not from the
    // counts in the bytes, which an earlier damage may have changed.
    const size_t entries = records + 1;
    const size_t prs = kTableAt + kEntrySize * entries;
    const uint8_t what = in.Byte();
    const auto entryAt = [&](uint8_t choice) { return kTableAt + kEntrySize * (choice % entries); };
    switch (what % 8) {
        case 0: {  // a gap of n bytes before record k: later records move, their offsets with them
            // Entry 0 has no record, so k counts from 1; k = 0 means there are no records, and
            // leads to the break below.
            const size_t k = records == 0 ? 0 : 1 + in.Byte() % records;
            const size_t n = 1 + in.Byte();
            const size_t start = k == 0 ? SIZE_MAX : RecordAt(bytes, prs, kTableAt + kEntrySize * k);
            if (start > bytes.size()) {
                break;
            }
            // Offsets are corrected before the insertion, which could itself move the table if a
            // damaged offset points into it. Records are compared by position, not by entry
            // number, as entries may have been swapped; record k moves too.
            for (size_t later = 1; later < entries; ++later) {
                const size_t entry = kTableAt + kEntrySize * later;
                const size_t at = RecordAt(bytes, prs, entry);
                if (at >= start && at != SIZE_MAX) {
                    Put32(bytes, entry + 8, Get32(bytes, entry + 8) + static_cast<uint32_t>(n));
                }
            }
            bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(start), n, 0xEE);
            break;
        }
        case 1: {  // a field of an entry
            const size_t at = entryAt(in.Byte()) + 4 * (in.Byte() % 6);
            // Read before the check, so that the damage takes the same input whether or not it can
            // be applied.
            const uint32_t value = in.U32();
            if (Fits(bytes, at, 4)) {
                Put32(bytes, at, value);
            }
            break;
        }
        case 2: {  // a field of a record's header
            const size_t record = RecordAt(bytes, prs, entryAt(in.Byte()));
            const size_t field = 4 * (in.Byte() % 7);
            const uint32_t value = in.U32();
            // RecordAt's SIZE_MAX must be ruled out by itself: adding a field offset of 4 would
            // wrap it to 3, which Fits could accept.
            if (record != SIZE_MAX && Fits(bytes, record + field, 4)) {
                Put32(bytes, record + field, value);
            }
            break;
        }
        case 3:  // trailing bytes
            bytes.insert(bytes.end(), 1 + in.Byte(), 0x5A);
            break;
        case 4: {  // two entries swapped
            const size_t a = entryAt(in.Byte());
            const size_t b = entryAt(in.Byte());
            // If the later entry fits, so does the earlier. The links to the next entry are
            // swapped along with the rest.
            if (Fits(bytes, std::max(a, b), kEntrySize)) {
                std::swap_ranges(bytes.begin() + static_cast<std::ptrdiff_t>(a),
                                 bytes.begin() + static_cast<std::ptrdiff_t>(a + kEntrySize),
                                 bytes.begin() + static_cast<std::ptrdiff_t>(b));
            }
            break;
        }
        case 5:  // cut short
            // Cuts 1 to 65536 bytes, but no more than there are; the archive may end up empty,
            // which is why the other damages check their positions.
            bytes.resize(bytes.size() - std::min<size_t>(bytes.size(), 1 + in.U16()));
            break;
        case 6: {  // one byte anywhere
            const uint32_t at = in.U32();
            const uint8_t value = in.Byte();
            if (!bytes.empty()) {
                bytes[at % bytes.size()] = value;
            }
            break;
        }
        default: {  // a count: the 16-bit one, the 32-bit one, or the PRS header's
            static const size_t kCounts[] = {138, 140, 0};
            const uint8_t which = in.Byte() % 3;
            // The PRS header moves with the number of records, so its count's position is worked
            // out here and the table's third place only fills the row.
            const size_t at = which == 2 ? prs + 44 : kCounts[which];
            const uint16_t value = in.U16();
            // Only the low 16 bits are replaced, in the 32-bit counts too; their upper halves
            // stay.
            if (Fits(bytes, at, 2)) {
                bytes[at] = static_cast<uint8_t>(value);
                bytes[at + 1] = static_cast<uint8_t>(value >> 8);
            }
            break;
        }
    }
}

// The same ID in one of four notations: 0x10258 becomes 66136, 0x10258, $10258 or, with its high
// half dropped, 600.
std::string IDText(int32_t id, uint8_t notation) {
    char text[32];
    switch (notation % 4) {
        case 0:
            std::snprintf(text, sizeof text, "%d", id);
            break;
        case 1:
            std::snprintf(text, sizeof text, "0x%X", static_cast<unsigned>(id));
            break;
        case 2:
            std::snprintf(text, sizeof text, "$%x", static_cast<unsigned>(id));
            break;
        default:  // the low 16 bits alone, as a modder types what list's name part shows
            std::snprintf(text, sizeof text, "%u", static_cast<unsigned>(id) & 0xFFFFu);
            break;
    }
    return text;
}

}  // namespace

uint16_t InputReader::U16() { return static_cast<uint16_t>(Byte() | Byte() << 8); }

uint32_t InputReader::U32() { return uint32_t{U16()} | uint32_t{U16()} << 16; }

Bytes InputReader::Rest() {
    Bytes rest(data_ + std::min(at_, size_), data_ + size_);
    at_ = size_;
    return rest;
}

int64_t DecodeLength(InputReader& in) {
    const uint8_t first = in.Byte();
    if (first < 0xE0) {
        return first;
    }
    if (first < 0xF0) {
        // The added byte takes lengths off the exact multiples: 0xE1 then 5 gives 2 x
        // PRXSized(4096) + 5.
        return int64_t{first - 0xE0 + 1} * PRXSized(4096) + in.Byte();
    }
    return int64_t{first - 0xF0 + 1} * PRXSized(256 * 1024) + in.Byte();
}

// `length` must not be negative, as it is cast to an unsigned size; DecodeLength and the budget
// keep to that.
Bytes FillPattern(uint8_t seed, int64_t length) {
    Bytes bytes(static_cast<size_t>(length), 0);
    if (seed == 0) {
        return bytes;
    }
    // A period of 251 bytes, each 4 KiB page of it told apart by its first byte.
    uint8_t period[251];
    for (size_t i = 0; i < sizeof period; ++i) {
        // Wraps at 256: seed 3 gives 0, 3, 6 up to 255, then 2. As 4096 is 16 x 251 + 80, the next
        // page starts at another point of the period.
        period[i] = static_cast<uint8_t>(seed * i);
    }
    for (size_t at = 0; at < bytes.size(); at += sizeof period) {
        std::memcpy(bytes.data() + at, period, std::min(sizeof period, bytes.size() - at));
    }
    for (size_t page = 0; page < bytes.size(); page += 4096) {
        bytes[page] = static_cast<uint8_t>(page >> 12);
    }
    return bytes;
}

ArchiveInput DecodeArchive(InputReader& in) {
    ArchiveInput archive;
    // An empty input reads as 0 here: no records, and an undamaged image of 144 + 24 + 48 = 216
    // bytes.
    const uint8_t mode = in.Byte();
    if (mode == 0xFF) {
        archive.bytes = in.Rest();
        return archive;
    }
    if (mode == 0xFE) {
        archive.present = false;
        return archive;
    }
    // The upper 4 bits are ignored: 0x03 and 0x13 both mean three records.
    std::vector<Record> records(mode & 15);
    int64_t roomLeft = kMostRecordBytes;
    archive.canonical = true;
    for (Record& record : records) {
        record = DecodeRecord(in, roomLeft);
        archive.canonical = archive.canonical && EndsAtItsFirstZero(record.type);
    }
    archive.bytes = LayOut(records);
    // Any byte left over starts a damage, so the archive stops being canonical even if that damage
    // turns out to change nothing.
    archive.canonical = archive.canonical && in.AtEnd();
    for (int damages = 0; damages < kMostDamages && !in.AtEnd(); ++damages) {
        Damage(in, archive.bytes, records.size());
    }
    return archive;
}

// These bytes must be taken before DecodeArchive, which can consume the whole rest of the input.
SelectionInput ReadSelection(InputReader& in) {
    SelectionInput input;
    for (uint8_t& byte : input.bytes) {
        byte = in.Byte();
    }
    return input;
}

OracleSelection DecodeSelection(const SelectionInput& input, const Bytes& archive, bool withTypeAlone) {
    const uint8_t* b = input.bytes;
    OracleSelection selection;
    const std::vector<OracleEntry> entries = ReadEntries(archive);
    // Kinds 1 and 2 both give type and ID; 3 to 5, the choices without an ID, arise only when the
    // caller allows them.
    const uint8_t kind = b[0] % (withTypeAlone ? 6 : 3);
    if (kind == 0) {
        selection.byIndex = true;
        // With three entries this gives 1 to 4; with none it gives 1, so the modulo never divides
        // by zero.
        selection.index = 1 + b[1] % (entries.size() + 1);  // now and then one past the last
        return selection;
    }
    if (kind == 5) {
        return selection;  // nothing: every resource
    }
    // The type and ID of one of the entries, mostly; else a common one.
    OracleEntry named;
    if (!entries.empty() && b[1] < 0xE0) {
        named = entries[b[1] % entries.size()];
    } else {
        std::memcpy(named.type, "XPK", 3);
        named.id = 600;
    }
    selection.haveType = true;
    selection.type = named.TypeText();
    // An entry whose type text is empty gets a common code instead. A high b[2] swaps the code too
    // but keeps the entry's ID, so that the pair may match nothing.
    if (selection.type.empty() || b[2] >= 0xF0) {
        const char* code = kCommonTypes[b[2] % (sizeof kCommonTypes / sizeof *kCommonTypes)];
        selection.type = code;
    }
    if (kind == 3) {
        return selection;  // -t alone
    }
    if (kind == 4) {  // -t with --name
        static const char* const kPatterns[] = {"*", "*.xpk", "00?-*", "*-0258.*", "0*1-*", "*?.?*"};
        selection.namePattern = kPatterns[b[3] % (sizeof kPatterns / sizeof *kPatterns)];
        return selection;
    }
    // The ID with other high bits, or another low half, or as the table lists it.
    uint32_t id = static_cast<uint32_t>(named.id);
    const uint32_t other = uint32_t{b[4]} | uint32_t{b[5]} << 8 | uint32_t{b[6]} << 16 | uint32_t{b[7]} << 24;
    // One byte makes two choices: the remainder picks the change to the ID, the quotient its
    // notation. 7 means case 2, written in 0x form.
    switch (b[3] % 5) {
        case 0:
            break;
        case 1:
            id = (id & 0xFFFFu) | (other & 0xFFFF0000u);
            break;
        case 2:
            // Sign-extends the low half: 0x18258 becomes 0xFFFF8258, while 0x10258 becomes 0x258.
            id = static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(id & 0xFFFFu)));
            break;
        case 3:
            id ^= 0x10000u;
            break;
        default:
            id = other;
            break;
    }
    selection.haveID = true;
    selection.idText = IDText(static_cast<int32_t>(id), b[3] / 5);
    return selection;
}
