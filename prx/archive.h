// The library's public face for reading archives: open one, walk its records, choose them by the
// tools' one rule, read a record's data into memory or copy it to a file, verify an archive and
// identify a plain resource file. Writing and editing are in prx/archive_writing.h.
//
// Every failure comes back as a value (prx/result.h) naming the file, what failed and why; nothing
// is printed through this face. Records are read where they lie and never held: an archive of
// any size takes little memory, and a walk through it reads ahead by itself.
//
//   prx::Result<prx::Archive> opened = prx::Archive::Open("Levels.PRX");
//   if (!opened) { std::cerr << opened.error().Text() << "\n"; return 1; }
//   prx::Archive& archive = *opened;
//   prx::RecordWalk walk = archive.Walk();
//   for (prx::Record record; walk.Next(record);) { ... record.index, record.id, record.length ... }
//   if (walk.error()) { ... }
//
// An Archive may be used from several threads at once: reads are positioned, and it holds no
// position of its own.
#ifndef PRX_ARCHIVE_H
#define PRX_ARCHIVE_H

#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "prx/finding.h"
#include "prx/result.h"
#include "prx/selection.h"
#include "prx/type_code.h"

namespace prx {

// The code's text, up to its first zero byte and never past the fourth.
std::string TypeText(const TypeBytes& type);
// The same as Unicode text in UTF-8, each byte the character of its value (U+0000 to U+00FF):
// the one text JSON and the Python module give a type, from which its bytes come back whole.
std::string TypeUnicodeText(const TypeBytes& type);
// The same as the listings show it: control bytes and '\' as \xNN, never sent to a terminal.
std::string PrintableTypeText(const TypeBytes& type);
// Whether bytes follow the code's first zero byte: no reader sees them, so no resource is found
// or written with them.
bool TypeHasBytesAfterItsEnd(const TypeBytes& type);
// A listed ID as the listings show it: "$" and eight upper-case hexadecimal digits.
std::string ListedIDText(int32_t id);
// The bytes of `code` filled up with zeros; none for a code of more than four bytes.
std::optional<TypeBytes> MakeType(const std::string& code);


// A record as the archive's table lists it: known from the table alone, without reading it.
struct Entry {
    int32_t index = 0;     // 1 for the first resource, as `prx list --json` counts
    TypeBytes type{};      // the type as the table lists it
    int32_t id = 0;        // the ID as the table lists it: the record's ID plus its flags
    int32_t offset = 0;    // where the table says its data lies, as `prx list` shows it
    int64_t length = 0;    // bytes of data, as the table gives them
};

// One record, as its table entry lists it and as its own header gives it.
struct Record : Entry {
    TypeBytes recordType{};              // the type the record's header gives
    int32_t recordID = 0;                // the ID the record's header gives
    int32_t flags = 0;                   // the flags the record's header gives
    std::array<uint8_t, 12> reserved{};  // the header's reserved bytes, never interpreted
    bool agrees = false;                 // the header's type, ID and size are those the table lists
    bool headerListed = false;           // the header's type and ID are those the table lists
    std::vector<Finding> disagreements;  // else where not: "type", "id" or "size", in that order
};

// What verify finds in an archive.
struct Verification {
    std::vector<Finding> problems;  // inconsistencies: none for an archive that reads back whole
    std::vector<Finding> notes;     // departures from the writer's layout, which readers ignore
};

// How Extract writes a record's data as a file.
struct Extracting {
    // A file already there is replaced, once the new one is whole; else it is a failure, and
    // nothing is read or written.
    bool replaceExisting = true;
    // The folders the path names are made when missing; else a missing one is a failure.
    bool makeFolders = false;
    // The path lies in a folder being written whole (util/whole_folder.h), new and known to no
    // one else: the file is created there directly, and nothing there is looked for first.
    bool inHiddenFolder = false;
    // Called once the path is found free to be written, before the record is read.
    std::function<void()> starting;
    // Hears each way the record disagrees with its entry, once its header is read, before its
    // data goes out.
    std::function<void(const Finding&)> heard;
    // Called once the file is whole and in place: a failure after it is the record's
    // disagreement with its entry, and the file stays.
    std::function<void()> written;
    // The program's work ends with this file: an interruption once it is in place is ignored.
    bool programEndsWithIt = false;
};

// The name `prx extract` gives a resource's file: the folder (when given) and "/", the prefix,
// the index in three digits or more, "-", the listed ID's low 16 bits in four lower-case
// hexadecimal digits, "." and the type in lower case, each byte of it other than a letter or a
// digit as "_", so that no name leads out of the folder.
std::string ExtractedFileName(const Entry& entry, const std::string& prefix = "", const std::string& folder = "");

// The type and ID a file's name gives when it is named as extraction and unpack name resources:
// "004-4700.lvl" gives LVL and 0x4700 ("007-12345678.lvs": eight digits for an ID that four cannot
// hold); the number before "-" is not taken. The type is the extension in upper case. None for any
// other name, and for an extension holding "_", which extraction writes for a byte it cannot name.
struct NamedResource {
    TypeBytes type{};
    int32_t id = 0;
};
std::optional<NamedResource> ResourceNamed(const std::string& fileName);

class RecordWalk;

// An archive open for reading, with its table of contents. Closed when the last copy goes.
class Archive {
public:
    // The archive at `path`, with its table of contents read; a pipe or a terminal is refused.
    static Result<Archive> Open(const std::string& path);
    // The archive in a file the caller opened for reading in binary mode, which it gives up: the
    // file is closed with the archive, and `name` names it in failures.
    static Result<Archive> Adopt(FILE* file, const std::string& name);
    // The same as the block functions' whole reads take an archive, for a copy that must be what
    // they gave (prx/archive_streaming.h): only the table is read, and a failure keeps their
    // line as its sentence; the PRS header's text is not asked for.
    static Result<Archive> AdoptAsBlocksRead(FILE* file, const std::string& name);

    const std::string& path() const;
    // Resources in the archive: indexes run from 1 to size().
    int32_t size() const;
    // What the table lists at that index (1 to size()), read with the table.
    Result<Entry> EntryAt(int32_t index) const;
    // The record at that index, its header read and checked against its entry.
    Result<Record> At(int32_t index) const;
    // Every record in order, each header read as the walk comes to it.
    RecordWalk Walk() const;

    // Writes to `out` the table of contents as `prx list` shows it: a heading, then one row per
    // entry, the leading entry's first; with `indexes`, the rows of those entries alone, in that
    // order. With `name`, each row begins with it in a column of its own, as when several
    // archives are listed. Written row by row, never held whole.
    void List(std::ostream& out, const std::vector<int32_t>* indexes = nullptr, const char* name = nullptr) const;

    // Indexes chosen by the rule, in archive order (every resource for an empty selection).
    std::vector<int32_t> Select(const Selection& selection) const;
    // The first index chosen, if any.
    std::optional<int32_t> Find(const Selection& selection) const;

    // Data is read where the table points. From a record that does not agree with its entry it
    // was read from the wrong place: ReadInto, CopyTo and Extract deliver it all the same, then
    // fail, and Read gives only the failure.

    // The record's data into `into`, which holds exactly `length` bytes: the record's length.
    Status ReadInto(int32_t index, void* into, int64_t length) const;
    // The record's data as a new block.
    Result<std::vector<uint8_t>> Read(int32_t index) const;
    // Up to `length` bytes of the record's data from `position` in it, into `into`: fewer only at
    // the data's end, none there or past it. For a reader that streams a record in pieces of its
    // own choosing; as with Read, a record that disagrees with its entry gives only the failure.
    Result<int64_t> ReadPart(int32_t index, int64_t position, void* into, int64_t length) const;
    // The record's data given to `take` in pieces of up to a megabyte, in order, never held
    // whole. Data read where the table points from a record that disagrees with its entry is
    // given all the same, and the failure then says so.
    Status ReadPieces(int32_t index, const std::function<void(const char* bytes, size_t length)>& take) const;
    // The record's data as the file `path`, through the programs' safe output file: the file is
    // replaced only once it is whole. A file that cannot be made fails with "cannot create".
    Status Extract(int32_t index, const std::string& path, const Extracting& how = {}) const;

    // Every inconsistency and departure from the writer's layout; an error when the system
    // fails a read, which would leave the findings telling what was read, not the archive.
    Result<Verification> Verify() const;

    // The library's own view of the archive (prx/archive_state.h), for its writers and
    // comparisons: declared here, defined only inside the library, so no caller sees into it.
    struct State;
    const State& state() const { return *state_; }

private:
    explicit Archive(std::shared_ptr<const State> state) : state_(std::move(state)) {}
    static Result<Archive> ReadTable(std::shared_ptr<State> state);
    std::shared_ptr<const State> state_;
};

// A walk through the records of an archive, in order; it keeps the archive open while it lasts.
class RecordWalk {
public:
    // The next record; false at the end, or when a record cannot be read (then error() says so).
    bool Next(Record& record);
    const std::optional<Error>& error() const { return error_; }

    // Made by Archive::Walk, from the archive's own view of itself.
    explicit RecordWalk(std::shared_ptr<const Archive::State> state);

private:
    std::shared_ptr<const Archive::State> state_;
    int32_t next_ = 1;
    std::optional<Error> error_;
};

// The verification of the file at `path`, which need not be an archive at all: a table of contents
// that cannot be read is then its one problem, and a table not followed by the PRS header's fixed
// text one of them. An error only when the file cannot be opened, or read at any position, or
// the system fails a read.
Result<Verification> Verify(const std::string& path);

// Whether record `indexA` of `a` holds the same data as record `indexB` of `b`, compared in
// pieces, never held whole.
Result<bool> SameData(const Archive& a, int32_t indexA, const Archive& b, int32_t indexB);
// Whether the files of the two archives hold the same bytes, compared in pieces.
Result<bool> SameBytes(const Archive& a, const Archive& b);

// What a difference between two archives is, for a caller that chooses by it: a resource removed,
// added or moved, or changed in its data, flags or reserved bytes; or the layout, bytes outside
// the resources, when the resources are the same.
enum class DifferenceKind { Removed, Added, Moved, Data, Flags, Reserved, Layout };

// One difference between two archives, as `prx diff` names it.
struct Difference {
    // The difference of that kind, with its words.
    static Difference Of(DifferenceKind kind, int32_t before, int32_t after);

    DifferenceKind kind = DifferenceKind::Layout;
    std::string change;  // its words: "removed", "added", "changed" or "moved"
    // For "changed": "data", "flags", "reserved", or "layout" (no record); else empty.
    std::string what;
    int32_t before = 0;  // the resource's index in the first archive; 0 for "added" and "layout"
    int32_t after = 0;   // its index in the second; 0 for "removed" and "layout"
};

// Two archives compared.
struct ArchiveComparison {
    std::vector<Record> a, b;              // every record of each, in order (a[i] has index i + 1)
    std::vector<Difference> differences;  // in the order `prx diff` tells them; none: the same
};

// Whether the record's own header gives the type and ID its entry lists. Where it does not, the
// header was read from where no such record lies, and the resource has, as the table lists it,
// no flags and no reserved bytes: as unpack, an edit and diff take it.
bool HeaderIsListed(const Record& record);
int32_t ListedFlags(const Record& record);
std::array<uint8_t, 12> ListedReserved(const Record& record);

// What changed from `a` to `b`, resource by resource, as `prx diff` tells it. Resources pair by
// the type and ID their records give (a record whose header disagrees in type or ID, by those its
// entry lists), the n-th of a type and ID in one with the n-th in the other; data is compared in pieces, never held. `heard` hears each way a record disagrees with
// its entry as the records are read, those of `a` first. A record that cannot be read, or data
// that cannot be compared, is a failure, not a difference.
Result<ArchiveComparison> Compare(const Archive& a, const Archive& b, const std::function<void(const Finding&)>& heard = {});

// What identification made of a plain resource file.
struct Identification {
    bool known = false;      // a type was found, from the contents or else the extension
    TypeBytes type{};        // when known
    std::vector<std::string> warnings;  // where the contents and the extension disagree, or the
                                        // contents could be one of several types
};
// The type of the plain resource file `path`, from its first four bytes and its extension; an
// error when the file cannot be opened.
Result<Identification> Identify(const std::string& path);

}  // namespace prx

#endif
