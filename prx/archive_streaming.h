// Writing an archive in one pass into a file the caller holds open, such as one a staged write
// fills (prx/staged_write.h): records of open archives are copied as the output reaches them, in
// pieces of a fixed size reused throughout, beside records the caller holds in memory. Whatever
// the archives' size, only the records held take memory. Records are read and written as the
// block functions (prx/blocks/prx.h) read and write them, so that what a program built on those
// wrote comes out byte for byte; failures carry those functions' lines as their sentences.
//
//   prx::Result<prx::Archive> game = prx::Archive::AdoptAsBlocksRead(file, "BuildWG.PRX");
//   std::vector<prx::RecordToWrite> records;
//   prx::RecordWalk walk = game->Walk();
//   for (prx::Record record; walk.Next(record);) records.push_back(prx::RecordToWrite::CopyOf(*game, record));
//   prx::Status done = staged.Stage(target, [&](FILE* out) { return prx::WriteArchiveTo(out, records); });
#ifndef PRX_ARCHIVE_STREAMING_H
#define PRX_ARCHIVE_STREAMING_H

#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "prx/archive.h"
#include "prx/result.h"

namespace prx {

// One record of an archive WriteArchiveTo writes.
class RecordToWrite {
public:
    // Record `record` of `from` (as a walk or At gives it), read only as it is written: the type,
    // ID, flags and reserved bytes its own header gives, the length its entry lists, and the data
    // where the table points. The archive stays open while this lasts.
    static RecordToWrite CopyOf(const Archive& from, const Record& record);
    // The same record with its data read now into memory, to be changed before it is written.
    static Result<RecordToWrite> Read(const Archive& from, const Record& record);
    // A new record of these bytes, with no flags and zero reserved bytes; refused, with the
    // block functions' line, when no record can hold that many.
    static Result<RecordToWrite> Made(const TypeBytes& type, int32_t id, const std::vector<uint8_t>& data);
    // The whole of an open file, read from its start, as a new record of this type and ID, as
    // the block functions make one of a file: a failure's sentence is their line for it, and its
    // number the system's (0 when the file is empty or could not be read whole). It names no file.
    static Result<RecordToWrite> OfWholeFile(FILE* file, const TypeBytes& type, int32_t id);

    // Whether the record's header gives this type (up to its first zero byte) and this ID.
    bool Is(const TypeBytes& type, int32_t id) const;
    void SetID(int32_t id);
    // The data of a record held in memory; none for one copied as it is written.
    uint8_t* data();
    int64_t length() const;

    // What the record is made of: the library's own view, for the writer that copies it out.
    struct Parts {
        std::optional<Archive> from;          // the archive it is copied from; none for a record held
        int32_t index = 0;                    // the record's index there
        int64_t position = 0;                 // where it lies there: its header, or (not stored) its data
        bool stored = false;                  // its header and data are copied as they lie
        TypeBytes type{};                     // its header as it will be written
        int32_t id = 0;
        int32_t flags = 0;
        std::array<uint8_t, 12> reserved{};
        int64_t length = 0;                   // bytes of data
        std::vector<uint8_t> held;            // a record held: room for its header, then its data
    };
    const Parts& parts() const { return parts_; }

private:
    RecordToWrite() = default;
    Parts parts_;
};

// Whether a record can hold `length` bytes of data; else the block functions' line.
Status FitsInARecord(int64_t length);

// The index of the first entry the table lists with this type and the low 16 bits of this ID,
// as the block functions find a single resource; none when none is listed so.
std::optional<int32_t> FirstListed(const Archive& archive, const TypeBytes& type, int32_t id);

// How WriteArchiveTo goes, beyond its records.
struct StreamWriting {
    // Hears how many bytes have reached `out` so far (some may still be in its stream's buffer),
    // after each piece of about a megabyte and after each record: a reader of the file as it
    // is written learns when to read on.
    std::function<void(int64_t written)> written;
    // Every few megabytes the bytes before are put on their way to the disk, so that the sync that
    // completes the file finds little left to write.
    bool startWriteback = true;
};

// Writes the records, in their order, as a whole archive to `out`, in one pass from its start to
// its end. A failure of the output names no file (the caller knows what it writes to) and
// carries the system's error number, with the line of the record it met as its sentence; a
// failed read names the archive read, and the record with the line "Error reading resource N".
Status WriteArchiveTo(FILE* out, const std::vector<RecordToWrite>& records, const StreamWriting& how = {});

}  // namespace prx

#endif
