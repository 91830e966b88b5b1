/*
 * Opens PRX archives and gives out their entries, records and data by index, into memory, piece by
 * piece or as files; it also verifies, compares and identifies them. Opening loads the table of
 * contents into one State, which the Archive and its walks then share. Calls that give data first
 * locate the record through that State, then read at the position found, and report trouble as an
 * Error inside a Result or Status. A record that disagrees with its table entry is still delivered
 * by whole-resource reads and extraction, which return the error afterwards, while ReadPart
 * refuses it before reading.
 */
#include "prx/archive.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "prx/archive_state.h"
#include "prx/core/consistency.h"
#include "prx/core/listing.h"
#include "prx/output_file.h"
#include "prx/core/basics.h"
#include "prx/selection.h"
#include "util/files.h"
#include "util/host.h"
#include "util/sizes.h"
#include "util/text.h"

namespace prx {

namespace {

// ReadPieces gives the data in pieces of this size, the last one shorter.
constexpr int64_t kPieceSize = PRXSized(int64_t{1} << 20);

// A read into a block this large is worth a word to the host about the block (large pages).
constexpr int64_t kLargeRead = PRXSized(int64_t{4} << 20);

// The type is copied as four raw bytes, with no end mark: a shorter type keeps whatever bytes
// follow it in the table.
Entry EntryOf(const PRXTOC_Entry& listed, int32_t index) {
    Entry entry;
    entry.index = index;
    std::memcpy(entry.type.data(), listed.type, 4);
    entry.id = listed.id;
    entry.offset = listed.offset;
    entry.length = listed.length;
    return entry;
}

// Joins what the table lists with what the record's own header says. Disagreement is no failure
// here: it is told in the record's fields.
Record RecordOf(const PRXRecord& found, const PRXTOC_Entry& entry) {
    Record record;
    static_cast<Entry&>(record) = EntryOf(entry, found.index);
    std::memcpy(record.recordType.data(), found.header.type, 4);
    record.recordID = found.header.id;
    record.flags = found.header.flags;
    std::memcpy(record.reserved.data(), found.header.reserved, record.reserved.size());
    // Two degrees of agreement: the header may name the listed type and id and still not be as
    // stored. Then headerListed is true, agrees is false, and the mismatches are gathered below.
    record.headerListed = found.typeAgrees && found.idAgrees;
    record.agrees = record.headerListed && found.headerAsStored;
    if (!record.agrees) {
        for (const PRXMismatch& mismatch : PRXRecordMismatches(found, entry)) {
            record.disagreements.push_back({mismatch.field, found.index, mismatch.line});
        }
    }
    return record;
}

// How comparing two ranges of bytes in pieces ended.
struct Comparison {
    // Means something only while failedSide is -1; a failed read sets it to false without the
    // bytes having been found different.
    bool same = true;
    int failedSide = -1;  // 0 for the first range, 1 for the second, when a read failed
    int error = 0;        // then the system's error number, or 0 when the file had ended
};

// Both ranges must have this length; callers compare the lengths first. A length of 0 reads
// nothing and counts as the same. The first range is read first in each piece, so when both would
// fail, side 0 is the one reported.
Comparison CompareRanges(const PRXArchiveFile& a, int64_t atA, const PRXArchiveFile& b, int64_t atB, int64_t length) {
    // Most resources are small: compared in buffers of the stack, without a block of the heap each.
    constexpr int64_t kSmall = PRXSized(4096);
    char smallA[kSmall], smallB[kSmall];
    // The first piece is the largest, so a buffer of its size holds the later ones too. With
    // pieces of 1048576 bytes, a length of 2500000 goes as 1048576, 1048576 and 402848. A length
    // equal to kSmall still uses the stack.
    const auto bufferSize = static_cast<size_t>(std::min(length, kPieceSize));
    const std::unique_ptr<char[]> largeA(length > kSmall ? new char[bufferSize] : nullptr);
    const std::unique_ptr<char[]> largeB(length > kSmall ? new char[bufferSize] : nullptr);
    char* const bufferA = largeA ? largeA.get() : smallA;
    char* const bufferB = largeB ? largeB.get() : smallB;
    Comparison comparison;
    for (int64_t done = 0; done < length;) {
        const auto piece = static_cast<size_t>(std::min<int64_t>(length - done, kPieceSize));
        if (const PRXReadOutcome read = a.ReadAt(atA + done, bufferA, piece); !read) {
            return {false, 0, read.error};
        }
        if (const PRXReadOutcome read = b.ReadAt(atB + done, bufferB, piece); !read) {
            return {false, 1, read.error};
        }
        // The first differing piece ends the comparison, so a read failure further on goes
        // unnoticed once a difference is known.
        if (std::memcmp(bufferA, bufferB, piece) != 0) {
            comparison.same = false;
            return comparison;
        }
        done += static_cast<int64_t>(piece);
    }
    return comparison;
}

}  // namespace

std::string TypeText(const TypeBytes& type) { return PRXTypeText(type.data()); }

// Takes each byte of the type as the Unicode character of the same number and writes it as UTF-8.
// Byte 0xE9 becomes 0xC3 0xA9: 0xC0 with its top two bits, then 0x80 with its low six.
std::string TypeUnicodeText(const TypeBytes& type) {
    std::string text;
    for (const char c : TypeText(type)) {
        // Where char is signed, a byte from 0x80 up is negative and would pass for ASCII in the
        // test below; hence the cast.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            text += c;
        } else {
            text += static_cast<char>(0xC0 | (byte >> 6));
            text += static_cast<char>(0x80 | (byte & 0x3F));
        }
    }
    return text;
}

std::string PrintableTypeText(const TypeBytes& type) { return PRXPrintableTypeText(type.data()); }

bool TypeHasBytesAfterItsEnd(const TypeBytes& type) { return PRXTypeHasBytesAfterItsEnd(type.data()); }

std::string ListedIDText(int32_t id) { return PRXListedIDText(id); }

// A code shorter than four bytes is filled up with zeros: "2da" gives 32 64 61 00 in hexadecimal.
// An empty code gives four zeros, a longer one gives nothing, and letter case is kept.
std::optional<TypeBytes> MakeType(const std::string& code) {
    if (code.size() > 4) {
        return std::nullopt;
    }
    TypeBytes type{};
    std::memcpy(type.data(), code.data(), code.size());
    return type;
}

// Runs when the last holder of the state lets go, also after a failed opening, so the table
// released here may never have been loaded.
Archive::State::~State() { PRXReleaseTOC(&toc); }

// Checking the index is left to the cursor. Callers here use the index on toc.entries only after
// this has succeeded.
Result<PRXRecord> Archive::State::Locate(int32_t index) const { return PRXRecordCursor(*bytes, toc).Read(index); }

// Data read where the table points, from a record whose header says it is another, was read
// from the wrong place: written all the same, but never a success.
Status Archive::State::Agreement(const PRXRecord& found) const {
    if (found.agreesWithEntry) {
        return {};
    }
    return Error{ErrorKind::DamagedRecord, path,
                 "resource " + std::to_string(found.index) + " does not agree with its table entry", ""};
}

// The index of `found` goes into the table unchecked: `found` must come from Locate on this same
// state.
Record Archive::State::RecordFrom(const PRXRecord& found) const { return RecordOf(found, toc.entries[found.index]); }

// An empty `heard` is allowed and means nobody listens; calling it would throw, hence the test
// before anything is gathered.
void Archive::State::TellDisagreements(const PRXRecord& found,
                                       const std::function<void(const Finding&)>& heard) const {
    if (!heard || found.agreesWithEntry) {
        return;
    }
    for (const Finding& disagreement : RecordOf(found, toc.entries[found.index]).disagreements) {
        heard(disagreement);
    }
}

// Turns the outcome of a copy into an error that names the right file: read failures blame the
// archive, write failures `outName`. A short read passes 0 as its error number, since the system
// reported none.
Status Archive::State::CopyOutcome(const PRXRecord& found, const PRXCopyOutcome& copy, const std::string& outName) const {
    switch (copy.failure) {
        case PRXCopyFailure::None:
            return {};
        case PRXCopyFailure::Read:
            return PRXUnreadableData(*bytes, found.index, copy.error);
        case PRXCopyFailure::ShortRead:
            return PRXUnreadableData(*bytes, found.index, 0);
        case PRXCopyFailure::Write:
            break;
    }
    return Error{outName, "cannot write", SystemWords(copy.error), copy.error};
}

// Commit is reached only once all the data has been copied; each earlier failure returns without
// it. Whether the record agrees with its table entry is not looked at here: Extract reports that
// after the file is written.
Status Archive::State::WriteDataFile(const PRXRecord& found, const std::string& outPath, bool makeFolders,
                                     bool inHiddenFolder, bool programEndsWithIt) const {
    if (makeFolders) {
        MakeFoldersFor(outPath);
    }
    // An extracted file is not synced, as tar does not sync what it extracts.
    OutputFile output;
    std::string why;
    const bool opened = inHiddenFolder ? output.OpenInHiddenFolder(outPath, why)
                                       : output.Open(outPath, OutputFile::Durability::Unsynced, why);
    if (!opened) {
        return Error{outPath, "cannot create", why};
    }
    output.WillHold(found.dataLength);
    // The data goes out in pieces of up to a megabyte, each in one write: a stream buffer would
    // only split them.
    std::setvbuf(output.stream(), nullptr, _IONBF, 0);
    const PRXCopyOutcome copy = bytes->CopyTo(found.dataPosition, found.dataLength, output.stream());
    if (copy.failure == PRXCopyFailure::Write) {
        // The stream's own error, where it has one, says why better than the copy could.
        const int error = output.WriteError(copy.error);
        return Error{outPath, "cannot write", SystemWords(error), error};
    }
    // Write failures have returned above, so only success or a failed read of the archive arrives
    // here.
    if (const Status copied = CopyOutcome(found, copy, outPath); !copied) {
        return copied;
    }
    if (!output.Commit(why, programEndsWithIt ? OutputFile::Interrupts::Ignored : OutputFile::Interrupts::EndTheProgram)) {
        return Error{outPath, "cannot write", why};
    }
    return {};
}

namespace {

// The file at `path` open for reading at any position, with nothing of it read yet.
Result<std::shared_ptr<Archive::State>> OpenFile(const std::string& path) {
    using State = Archive::State;
    auto state = std::make_shared<State>();
    state->path = path;
    // The state owns the handle from here on, so the returns below need not close it themselves.
    state->file.reset(PRXOpenFileForReading(path));
    if (state->file == nullptr) {
        const int error = errno;  // the host's convention, read at once
        return Error{path, "cannot open", SystemWords(error), error};
    }
    // An archive is read at the positions its table gives: a pipe or a terminal would give zeros.
    if (!CanBeReadAtAnyPosition(state->file.get())) {
        return Error{path, "cannot read it", "not a file that can be read at any position"};
    }
    state->bytes = std::make_unique<PRXArchiveFile>(state->file.get(), path);
    return state;
}

// Every inconsistency and departure of the archive whose table `state` holds.
Result<Verification> VerifyState(const Archive::State& state) {
    int readError = 0;
    // The braces evaluate in order, inconsistencies before departures, and both searches run with
    // the same readError. If it ends up set, the findings are dropped: a search cut short by a
    // failed read proves nothing about the archive.
    Verification found{PRXFindInconsistencies(*state.bytes, state.toc, &readError),
                       PRXFindLayoutDepartures(*state.bytes, state.toc, &readError)};
    if (readError != 0) {
        return Error{state.path, "cannot read it", SystemWords(readError), readError};
    }
    return found;
}

}  // namespace

Result<Archive> Archive::Open(const std::string& path) {
    Result<std::shared_ptr<State>> state = OpenFile(path);
    if (!state) {
        return state.error();
    }
    return ReadTable(std::move(*state));
}

// Takes ownership of `file` before the first check, so the caller must not close it, even when an
// error comes back. `file` must be open already; `name` stands in for the path in messages.
Result<Archive> Archive::Adopt(FILE* file, const std::string& name) {
    auto state = std::make_shared<State>();
    state->path = name;
    state->file.reset(file);
    if (!CanBeReadAtAnyPosition(file)) {
        return Error{name, "cannot read it", "not a file that can be read at any position"};
    }
    state->bytes = std::make_unique<PRXArchiveFile>(file, name);
    return ReadTable(std::move(state));
}

// The table is loaded first because the test for an archive needs it. Neither step changes the
// file, and on failure the state goes with its last pointer.
Result<Archive> Archive::ReadTable(std::shared_ptr<State> state) {
    // Both references point into the state, so they hold only until it is moved into the Archive
    // on the last line.
    const std::string& path = state->path;
    State& opened = *state;
    if (Status table = PRXLoadTableOfContents(*opened.bytes, &opened.toc); !table) {
        // The old functions' line says again what the reason says: a front end tells it once.
        Error failed = table.error();
        failed.sentence.clear();
        return failed;
    }
    // Any file of 144 bytes or more has a table of some sort; the PRS header's fixed text after it
    // tells whether it is an archive's, before a row of garbage is shown or written.
    int readError = 0;
    const std::string notAnArchive = PRXWhyNotAnArchive(*opened.bytes, opened.toc, &readError);
    if (readError != 0) {
        return Error{path, "cannot read it", SystemWords(readError), readError};  // reading failed, not the archive
    }
    if (!notAnArchive.empty()) {
        return Error{ErrorKind::NotAnArchive, path, "not a PRX archive", notAnArchive};
    }
    return Archive(std::move(state));
}

const std::string& Archive::path() const { return state_->path; }

// Entry 0 of the table is not counted as a resource: with numEntries 5 there are 4 resources,
// numbered 1 to 4. An empty table gives 0, not -1.
int32_t Archive::size() const { return state_->toc.numEntries > 0 ? state_->toc.numEntries - 1 : 0; }

// Answers from the loaded table alone, without reading the file, so the record's header is not
// checked against it; At does that.
Result<Entry> Archive::EntryAt(int32_t index) const {
    if (index < 1 || index > size()) {
        return Error{ErrorKind::NoSuchResource, state_->path, "no resource " + std::to_string(index),
                     "it holds " + std::to_string(size()) + " resources"};
    }
    return EntryOf(state_->toc.entries[index], index);
}

// Reads the record's header from the file. A header that disagrees still succeeds, with the
// disagreements listed in the record.
Result<Record> Archive::At(int32_t index) const {
    const Result<PRXRecord> found = state_->Locate(index);
    if (!found) {
        return found.error();
    }
    return RecordOf(*found, state_->toc.entries[index]);
}

// The walk holds the state too, so it stays usable after this Archive is gone.
RecordWalk Archive::Walk() const { return RecordWalk(state_); }

void Archive::List(std::ostream& out, const std::vector<int32_t>* indexes, const char* name) const {
    PRXWriteListing(out, state_->toc, name, indexes);
}

std::vector<int32_t> Archive::Select(const Selection& selection) const {
    return PRXSelectEntries(state_->toc, selection);
}

// Makes the whole selection and takes its first entry; nothing chosen is an empty answer, not an
// error.
std::optional<int32_t> Archive::Find(const Selection& selection) const {
    const std::vector<int32_t> chosen = Select(selection);
    if (chosen.empty()) {
        return std::nullopt;
    }
    return chosen.front();
}

// `length` must be exactly the resource's length, neither more nor less. When the record disagrees
// with the table, `into` has been filled all the same and only the returned status tells.
Status Archive::ReadInto(int32_t index, void* into, int64_t length) const {
    const Result<PRXRecord> found = state_->Locate(index);
    if (!found) {
        return found.error();
    }
    if (length != found->dataLength) {
        return Error{state_->path, "cannot read resource " + std::to_string(index),
                     "it holds " + std::to_string(found->dataLength) + " bytes, not " + std::to_string(length)};
    }
    // The host is told before the read, while the block is still to be filled.
    if (length >= kLargeRead) {
        PrepareForFilling(into, static_cast<size_t>(length));
    }
    const PRXReadOutcome read = state_->bytes->ReadAt(found->dataPosition, into, static_cast<size_t>(length));
    if (!read) {
        return PRXUnreadableData(*state_->bytes, index, read.error);
    }
    return state_->Agreement(*found);
}

// `take` receives the pieces before the outcome is known, so what it got counts only once success
// is returned. Its pointer is good for that call alone, as the next piece overwrites the buffer.
// An empty resource never calls it.
Status Archive::ReadPieces(int32_t index, const std::function<void(const char* bytes, size_t length)>& take) const {
    const Result<PRXRecord> found = state_->Locate(index);
    if (!found) {
        return found.error();
    }
    const std::unique_ptr<char[]> buffer(new char[kPieceSize]);
    for (int64_t done = 0; done < found->dataLength;) {
        const auto piece = static_cast<size_t>(std::min<int64_t>(found->dataLength - done, kPieceSize));
        const PRXReadOutcome read = state_->bytes->ReadAt(found->dataPosition + done, buffer.get(), piece);
        if (!read) {
            return PRXUnreadableData(*state_->bytes, index, read.error);
        }
        take(buffer.get(), piece);
        done += static_cast<int64_t>(piece);
    }
    return state_->Agreement(*found);
}

// Returns how many bytes were read, fewer than asked where the resource ends. The Result carries
// either a count or an error, so a record that disagrees is refused here before any of its data is
// read.
Result<int64_t> Archive::ReadPart(int32_t index, int64_t position, void* into, int64_t length) const {
    const Result<PRXRecord> found = state_->Locate(index);
    if (!found) {
        return found.error();
    }
    if (const Status agreement = state_->Agreement(*found); !agreement) {
        return agreement.error();
    }
    if (position < 0 || length < 0) {
        return Error{state_->path, "cannot read resource " + std::to_string(index), "a part starts or ends before it"};
    }
    // Of 100 bytes, position 90 and length 50 give 10; position 120 leaves -20, raised to 0.
    // Subtracting from the length, not adding position and length, keeps huge arguments from
    // overflowing.
    const int64_t count = std::min(length, std::max<int64_t>(found->dataLength - position, 0));
    // Nothing to read is a success, and `into` is not touched.
    if (count == 0) {
        return int64_t{0};
    }
    if (count >= kLargeRead) {
        PrepareForFilling(into, static_cast<size_t>(count));
    }
    const PRXReadOutcome read = state_->bytes->ReadAt(found->dataPosition + position, into, static_cast<size_t>(count));
    if (!read) {
        return PRXUnreadableData(*state_->bytes, index, read.error);
    }
    return count;
}

// Locates the record twice, here for the length and again in ReadInto. Unlike ReadInto, it gives
// back no bytes when the record disagrees with the table.
Result<std::vector<uint8_t>> Archive::Read(int32_t index) const {
    const Result<PRXRecord> found = state_->Locate(index);
    if (!found) {
        return found.error();
    }
    std::vector<uint8_t> data(static_cast<size_t>(found->dataLength));  // ReadInto is the faster way: no zeros first
    const Status read = ReadInto(index, data.data(), found->dataLength);
    if (!read) {
        return read.error();
    }
    return data;
}

// Calls back in a fixed order: `starting`, then `heard` for each disagreement, then `written` once
// the file is committed. `starting` may be followed by an error, since the record is located only
// after it.
Status Archive::Extract(int32_t index, const std::string& path, const Extracting& how) const {
    if (!how.replaceExisting && !how.inHiddenFolder && OpenFileForReading(path, false)) {
        return Error{state_->path, "cannot extract resource " + std::to_string(index), PRXOutputFileExistsLine(path), 0,
                     PRXOutputFileExistsLine(path)};
    }
    if (how.starting) {
        how.starting();
    }
    // Located before the output is opened, so a record that cannot be found creates no file.
    const Result<PRXRecord> found = state_->Locate(index);
    if (!found) {
        return found.error();
    }
    state_->TellDisagreements(*found, how.heard);
    const Status written = state_->WriteDataFile(*found, path, how.makeFolders, how.inHiddenFolder, how.programEndsWithIt);
    if (!written) {
        return written;
    }
    // Called even for a record that disagrees with its table entry: the file is written, though
    // the status returned below is an error.
    if (how.written) {
        how.written();
    }
    return state_->Agreement(*found);
}

// Gets a type and id back from a file name. The parser may also find an index, which is dropped.
std::optional<NamedResource> ResourceNamed(const std::string& fileName) {
    int index = 0;
    NamedResource named;
    if (!PRXParseResourceFileName(fileName, "", index, named.id)) {
        return std::nullopt;
    }
    const std::string extension = fileName.substr(fileName.rfind('.') + 1);
    // A name the parser accepted is still refused when its extension holds an underscore.
    if (extension.find('_') != std::string::npos) {
        return std::nullopt;
    }
    // Types are given in capitals whatever the name's case: "2da" becomes "2DA".
    const std::string type = strtoupper(extension);
    std::memcpy(named.type.data(), type.data(), type.size());  // at most four, as the name was parsed
    return named;
}

// Only type and id are filled in the temporary table entry; offset and length stay 0.
std::string ExtractedFileName(const Entry& entry, const std::string& prefix, const std::string& folder) {
    PRXTOC_Entry listed{};
    std::memcpy(listed.type, entry.type.data(), 4);
    listed.id = entry.id;
    return MakePathnameForResourceFile(listed, entry.index, prefix, folder);
}

Result<Verification> Archive::Verify() const { return VerifyState(*state_); }

// Loads the table directly, not through ReadTable, so a file that would not open as an archive can
// still be examined.
Result<Verification> Verify(const std::string& path) {
    Result<std::shared_ptr<Archive::State>> state = OpenFile(path);
    if (!state) {
        return state.error();
    }
    const Status table = PRXLoadTableOfContents(*(*state)->bytes, &(*state)->toc);
    if (!table) {
        // A table that cannot be loaded is itself a finding, told at index 0, and ends the
        // verification there. Only a file that cannot be opened or read is an error.
        return Verification{{{"table", 0, table.error().sentence}}, {}};
    }
    return VerifyState(**state);
}

RecordWalk::RecordWalk(std::shared_ptr<const Archive::State> state) : state_(std::move(state)) {}

// False means either the end or a failure; error_ tells them apart. The first failure is kept and
// ends the walk for good, and `record` is left as it was. A record that merely disagrees with the
// table does not stop it.
bool RecordWalk::Next(Record& record) {
    if (error_ || next_ >= state_->toc.numEntries) {
        return false;
    }
    const Result<PRXRecord> found = state_->Locate(next_);
    if (!found) {
        error_ = found.error();
        return false;
    }
    record = RecordOf(*found, state_->toc.entries[next_]);
    ++next_;
    return true;
}

// Compares data only: differing types, ids or disagreements with the table do not matter. False
// means the data differs; a failed read is an error naming the archive it happened in.
Result<bool> SameData(const Archive& a, int32_t indexA, const Archive& b, int32_t indexB) {
    const Archive::State& stateA = ArchiveState(a);
    const Archive::State& stateB = ArchiveState(b);
    const Result<PRXRecord> foundA = stateA.Locate(indexA);
    if (!foundA) {
        return foundA.error();
    }
    const Result<PRXRecord> foundB = stateB.Locate(indexB);
    if (!foundB) {
        return foundB.error();
    }
    // Different lengths settle it without reading any data.
    if (foundA->dataLength != foundB->dataLength) {
        return false;
    }
    const Comparison compared =
        CompareRanges(*stateA.bytes, foundA->dataPosition, *stateB.bytes, foundB->dataPosition, foundA->dataLength);
    if (compared.failedSide == 0) {
        return PRXUnreadableData(*stateA.bytes, indexA, compared.error);
    }
    if (compared.failedSide == 1) {
        return PRXUnreadableData(*stateB.bytes, indexB, compared.error);
    }
    return compared.same;
}

// Compares the two files whole, from their first byte, so archives with equal resources laid out
// differently are not the same.
Result<bool> SameBytes(const Archive& a, const Archive& b) {
    const PRXArchiveFile& bytesA = *ArchiveState(a).bytes;
    const PRXArchiveFile& bytesB = *ArchiveState(b).bytes;
    const int64_t length = bytesA.Length();
    if (length != bytesB.Length()) {
        return false;
    }
    const Comparison compared = CompareRanges(bytesA, 0, bytesB, 0, length);
    if (compared.failedSide >= 0) {
        const Archive& failed = compared.failedSide == 0 ? a : b;
        // An error number of 0 means a read met the end before the length taken above, so the file
        // shrank meanwhile.
        return Error{failed.path(), "cannot read it",
                     compared.error != 0 ? SystemWords(compared.error) : "it ends sooner than it did", compared.error};
    }
    return compared.same;
}

// The handle only proves that the file opens; the identification below is given the path, not this
// handle. An unknown type is a successful answer with `known` false.
Result<Identification> Identify(const std::string& path) {
    // A file that cannot be read is an error, not a file of unknown type.
    const FileHandle file(PRXOpenFileForReading(path));
    if (file == nullptr) {
        const int error = errno;
        return Error{path, "cannot open", SystemWords(error), error};
    }
    Identification identification;
    identification.known = PRXIdentifyResourceFile(path.c_str(), identification.type.data(), identification.warnings);
    return identification;
}

}  // namespace prx
