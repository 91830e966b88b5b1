// How the fuzz targets read their input: an archive described in a few bytes, so that records of
// megabytes (and the kernel's copy of 256 KiB and more) are fuzzed without megabyte inputs, and a
// selection as a user would type it. Every input decodes to something: the fuzzer never wastes a
// run on one that does not parse.
#ifndef FUZZ_FUZZ_INPUT_H
#define FUZZ_FUZZ_INPUT_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/edit_oracle.h"
#include "util/sizes.h"

using Bytes = std::vector<uint8_t>;

// The input, taken from its front; past its end every value is 0.
class InputReader {
public:
    InputReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
    uint16_t U16();
    uint32_t U32();
    // What is left, taken whole.
    Bytes Rest();
    bool AtEnd() const { return at_ >= size_; }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

// A data length from one or two bytes: mostly short, sometimes tens of KiB, sometimes MiBs, each
// step as the library's sizes are (util/sizes.h: fuzz builds divide them by 64, so that the
// kernel's copy and the read-ahead window are reached by records of a few KiB).
//   0x00-0xDF  that many bytes
//   0xE0-0xEF  (k + 1) x PRXSized(4 KiB) plus the next byte
//   0xF0-0xFF  (k + 1) x PRXSized(256 KiB) plus the next byte: up to PRXSized(4 MiB)
int64_t DecodeLength(InputReader& in);
// `length` bytes made from a one-byte seed: 0 gives zeros, others a repeating pattern.
Bytes FillPattern(uint8_t seed, int64_t length);

// An archive from an input. The first byte chooses:
//   0xFF         the rest of the input is the archive's bytes as they stand;
//   0xFE         there is no archive (the file is absent);
//   otherwise    its low 4 bits give the number of records (0-15), each described as
//                  type     one byte: below 0xC0 one of a few common codes, else 4 raw bytes follow
//                  id       4 bytes, little-endian
//                  flags    one byte: below 0x80 none, else 4 bytes follow
//                  reserved one byte: 0 zeros, else bytes made from it
//                  length   DecodeLength, capped so that the records stay under PRXSized(8 MiB)
//                  data     one byte: FillPattern's seed
//                the archive is laid out as the writer lays it out, then each remaining group of
//                bytes (up to eight) damages it (a gap, a field of an entry or a record header, trailing bytes,
//                two entries swapped, a cut, one byte, the counts).
struct ArchiveInput {
    bool present = true;
    Bytes bytes;
    // Laid out exactly as the writer lays out these records (nothing damaged, every type ends
    // at its first zero byte): read and written again, it comes back byte for byte.
    bool canonical = false;
};
ArchiveInput DecodeArchive(InputReader& in);

// The resource an edit or a selection names, from 8 bytes of input and the archive it is typed
// against: --index N, or -t with -i where the type and the ID come from one of the archive's
// entries (or not) and the ID is typed with other high bits, in another notation, or as given.
// `withTypeAlone` lets it be -t alone or nothing at all, as list and extract take.
struct SelectionInput {
    uint8_t bytes[8];
};
SelectionInput ReadSelection(InputReader& in);
OracleSelection DecodeSelection(const SelectionInput& input, const Bytes& archive, bool withTypeAlone);

#endif
