// The library's public face for writing archives: a new archive from records, an edit of one
// (add, replace, remove), and an archive unpacked into a folder and packed back. Everything is
// written through the programs' safe output file: an archive is replaced only once the new one is
// whole, and a failure leaves it as it was. Failures come back as values (prx/result.h); nothing
// is printed.
//
//   prx::Result<prx::Edit> edit = prx::Edit::Open("Levels.PRX");
//   prx::Selection level;
//   level.haveType = true, level.type = {'L', 'V', 'S'}, level.haveID = true, level.id = 18010;
//   prx::Status done = edit->Replace(level, prx::Data::File("my.lvs"));
//   if (done) done = edit->Commit();
#ifndef PRX_ARCHIVE_WRITING_H
#define PRX_ARCHIVE_WRITING_H

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "prx/archive.h"

namespace prx {

// A new record's data: bytes held in memory, or a file whose bytes are copied when the archive is
// written (its length is taken when the record is made, and it must not change before then).
class Data {
public:
    Data() = default;  // no bytes
    static Data Bytes(const void* bytes, size_t length);
    static Data File(const std::string& path);

    // What the writers copy the data from: the file (empty for bytes held), or else the length
    // of the bytes and their block (a record's header bytes, unused, then the data; null when
    // it could not be had).
    const std::string& file() const { return file_; }
    size_t length() const { return length_; }
    const uint8_t* block() const { return block_.get(); }

private:
    std::shared_ptr<const uint8_t> block_;  // a record's 28 header bytes, unused, then the data
    size_t length_ = 0;
    std::string file_;
};

// A record to be written: its type, ID and flags (the table lists its ID plus its flags).
struct NewRecord {
    TypeBytes type{};
    int32_t id = 0;
    int32_t flags = 0;
    std::array<uint8_t, 12> reserved{};  // carried as they are; zero in a resource made anew
    Data data;
};

// How an archive is written: by WriteArchive, Pack or an edit's Commit.
struct Committing {
    // Hears how many records the archive is to hold, before the first is written.
    std::function<void(int64_t records)> beginning;
    // Hears how many more records are written, as they are.
    std::function<void(int64_t records)> advance;
    // The program's work ends with this write: an interruption once the new archive is in place
    // is ignored, as it would only report a finished change as a failure.
    bool programEndsWithIt = false;
    // The folders the archive's path names are made when missing; else a missing one is a failure.
    bool makeFolders = false;
    // Called once the new archive is whole and on the disk, just before it takes the target's
    // place. A caller may abandon the write by throwing from `advance` or from this: the new file
    // is removed as the exception unwinds, and the target stays as it was (a program that lets
    // its user stop a long write, such as the Python module on Ctrl-C).
    std::function<void()> placing;
};

// Writes a new archive of these records at `path`, in their order.
Status WriteArchive(const std::string& path, const std::vector<NewRecord>& records, const Committing& how = {});

// How an edit opens its archive.
struct EditOpening {
    // An archive that is not there yet starts empty, and Commit makes it; else it cannot be opened.
    bool startEmptyWhenMissing = true;
    // Hears, as the records are read, each way a record disagrees with its table entry ("type",
    // "id", "size") and a record that cannot be read ("unreadable", the failure Open then gives).
    std::function<void(const Finding&)> heard;
};

// Changes to one archive, made in memory and written by Commit as one replacement of the archive.
// Resources are chosen by the tools' rule among the records as the edit has them so far. Every
// record the edit does not change is written as the table lists it: a record whose own header
// gives another type or ID gets the listed type and ID, no flags and zero reserved bytes, as
// unpack and pack would give it.
class Edit {
public:
    // The archive at `path` as it is.
    static Result<Edit> Open(const std::string& path, const EditOpening& how = {});
    Edit(Edit&&) noexcept;
    Edit& operator=(Edit&&) noexcept;
    ~Edit();

    const std::string& path() const;
    int32_t size() const;
    // The index (from 1) of the first record chosen among the records as the edit has them.
    std::optional<int32_t> Find(const Selection& which) const;
    // Every index chosen, in order.
    std::vector<int32_t> Select(const Selection& which) const;

    // A new record after the last one.
    Status Add(NewRecord record);
    // The first record chosen takes this data, keeping its type, ID, flags, reserved bytes and
    // place. Where the record's own header gives another type or ID than its entry, its flags and
    // reserved bytes cannot be known: the new record has the listed type and ID, no flags and
    // zero reserved bytes.
    Status Replace(const Selection& which, Data data);
    // The first record chosen goes.
    Status Remove(const Selection& which);
    // Writes the archive as edited in the place of the old one. Once only; a failure leaves the old
    // archive as it was.
    Status Commit(const Committing& how = {});

private:
    struct State;
    explicit Edit(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

// How Unpack writes the archive's files.
struct Unpacking {
    // A folder that holds anything is refused (with ENOTEMPTY) unless this is set: files of
    // another archive would mix with these, and the manifest would name only some.
    bool intoNonEmptyFolder = false;
    // Hears each way a record disagrees with its entry, once its header is read, before its file
    // is written.
    std::function<void(const Finding&)> heard;
    // Hears the failure a record that disagrees with its entry stands for, once its file is
    // written all the same; the unpack goes on.
    std::function<void(const Error&)> disagreed;
    // Hears how many more records are written as files, as they are.
    std::function<void(int64_t records)> advance;
    // The program's work ends with the unpack: an interruption once the folder, or the manifest
    // that ends it, is in place is ignored, as it would only report a finished unpack as stopped.
    bool programEndsWithIt = false;
};

// What an unpack that wrote every file and the manifest leaves to know.
struct Unpacked {
    // The first record that disagrees with its entry (its file holds what lay where the table
    // points, and the manifest the table's type and ID); else a success.
    Status agreement;
    // Whether `Pack` of the folder gives back the archive's bytes, and else why not.
    enum class Repacking { SameBytes, ArchiveInconsistent, LaidOutOtherwise };
    Repacking repacking = Repacking::SameBytes;
};

// Every resource of the archive as a file of its own in `folder` (made when missing), with a
// manifest that packs them back: the same files and manifest as `prx unpack`. Into a new or empty
// folder it is whole or nothing: a record that disagrees with its entry (told to `disagreed`) is
// then a failure, whose reason is this, and no folder is left; into a folder that holds files its
// file is written all the same, and `agreement` tells.
inline constexpr char kDisagreeingRecordLeavesNoFolder[] =
    "a record disagrees with its entry, so the folder was not made";
Result<Unpacked> Unpack(const Archive& archive, const std::string& folder, const Unpacking& how = {});
// Hears a file of the folder that its manifest does not name, added after the ones it names.
using UnlistedFile = std::function<void(const std::string& file, const TypeBytes& type, int32_t id)>;

// An archive made from a folder as unpack leaves it (or of files named as unpack names them), as
// `prx pack` makes it. No file of the folder is left out in silence: one the manifest does not
// name is added after those it names, in name order, when its name gives its type and ID as
// unpack names them (ResourceNamed), and `unlisted` hears it; any other is a failure, and nothing
// is written.
Status Pack(const std::string& folder, const std::string& archive, const Committing& how = {},
            const UnlistedFile& unlisted = {});

}  // namespace prx

#endif
