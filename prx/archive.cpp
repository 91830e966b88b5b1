#include "prx/archive.h"

#include <cerrno>
#include <algorithm>
#include <cstring>

#include "prx/diagnostics.h"
#include "prx/listing.h"
#include "prx/output_file.h"
#include "prx/prx.h"
#include "util/files.h"
#include "util/host.h"

namespace prx {

namespace {

// ReadPieces gives the data in pieces of this size, the last one shorter.
constexpr int64_t kPieceSize = int64_t{1} << 20;

// A read into a block this large is worth a word to the host about the block (large pages).
constexpr int64_t kLargeRead = int64_t{4} << 20;

struct FileCloser {
    void operator()(FILE* file) const { std::fclose(file); }
};

std::string Reason(int error) { return error != 0 ? std::strerror(error) : ""; }

Entry EntryOf(const PRXTOC_Entry& listed, int32_t index) {
    Entry entry;
    entry.index = index;
    std::memcpy(entry.type.data(), listed.type, 4);
    entry.id = listed.id;
    entry.offset = listed.offset;
    entry.length = listed.length;
    return entry;
}

Record RecordOf(const PRXRecord& found, const PRXTOC_Entry& entry) {
    Record record;
    static_cast<Entry&>(record) = EntryOf(entry, found.index);
    std::memcpy(record.recordType.data(), found.header.type, 4);
    record.recordID = found.header.id;
    record.flags = found.header.flags;
    std::memcpy(record.reserved.data(), found.header.reserved, record.reserved.size());
    record.agrees = found.typeAgrees && found.idAgrees && found.headerAsStored;
    if (!record.agrees) {
        for (const PRXMismatch& mismatch : PRXRecordMismatches(found, entry)) {
            record.disagreements.push_back({mismatch.field, found.index, mismatch.line});
        }
    }
    return record;
}

// How comparing two ranges of bytes in pieces ended.
struct Comparison {
    bool same = true;
    int failedSide = -1;  // 0 for the first range, 1 for the second, when a read failed
    int error = 0;        // then the system's error number, or 0 when the file had ended
};

Comparison CompareRanges(const PRXArchiveFile& a, int64_t atA, const PRXArchiveFile& b, int64_t atB, int64_t length) {
    // Most resources are small: compared in buffers of the stack, without a block of the heap each.
    constexpr int64_t kSmall = 4096;
    char smallA[kSmall], smallB[kSmall];
    const auto bufferSize = static_cast<size_t>(std::min(length, kPieceSize));
    const std::unique_ptr<char[]> largeA(length > kSmall ? new char[bufferSize] : nullptr);
    const std::unique_ptr<char[]> largeB(length > kSmall ? new char[bufferSize] : nullptr);
    char* const bufferA = largeA ? largeA.get() : smallA;
    char* const bufferB = largeB ? largeB.get() : smallB;
    Comparison comparison;
    for (int64_t done = 0; done < length;) {
        const auto piece = static_cast<size_t>(std::min<int64_t>(length - done, kPieceSize));
        errno = 0;
        if (!a.ReadAt(atA + done, bufferA, piece)) {
            return {false, 0, errno};
        }
        if (!b.ReadAt(atB + done, bufferB, piece)) {
            return {false, 1, errno};
        }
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

std::string PrintableTypeText(const TypeBytes& type) { return PRXPrintableTypeText(type.data()); }

bool TypeHasBytesAfterItsEnd(const TypeBytes& type) { return PRXTypeHasBytesAfterItsEnd(type.data()); }

std::string ListedIDText(int32_t id) { return PRXListedIDText(id); }

std::optional<TypeBytes> MakeType(const std::string& code) {
    if (code.size() > 4) {
        return std::nullopt;
    }
    TypeBytes type{};
    std::memcpy(type.data(), code.data(), code.size());
    return type;
}

struct Archive::State {
    std::string path;
    std::unique_ptr<FILE, FileCloser> file;
    std::unique_ptr<PRXArchiveFile> bytes;
    PRXTOC toc;

    ~State() { PRXReleaseTOC(&toc); }

    // A record whose header cannot be read: the system's reason, else the table's fault.
    Error Unreadable(int32_t index, int error) const {
        return {path, "cannot read resource " + std::to_string(index),
                error != 0 ? Reason(error) : "the table places it outside the file", error,
                PRXUnreadableRecordLine(index)};
    }

    // Data that could not be read where the record's header was: the system's reason, else the
    // file has become shorter.
    Error UnreadableData(int32_t index, int error) const {
        return {path, "cannot read resource " + std::to_string(index),
                error != 0 ? Reason(error) : "the archive ends sooner than its table says", error};
    }

    // The record at `index`, checked against its entry.
    Result<PRXRecord> Locate(int32_t index) const {
        if (index < 1 || index >= toc.numEntries) {
            return Error{path, "no resource " + std::to_string(index),
                         "it holds " + std::to_string(toc.numEntries - 1) + " resources"};
        }
        PRXRecord found;
        errno = 0;
        if (!PRXRecordCursor(*bytes, toc, PRXCursorLines::Silent).Read(index, found)) {
            return Unreadable(index, errno);
        }
        return found;
    }

    // Data read where the table points, from a record whose header says it is another, was
    // read from the wrong place: written all the same, but never a success.
    Status Agreement(const PRXRecord& found) const {
        if (found.agreesWithEntry) {
            return {};
        }
        return Error{path, "resource " + std::to_string(found.index) + " does not agree with its table entry", ""};
    }

    // Appends the record's data to `out`. False on failure: `sourceFailure` says why when the
    // archive failed, `writeError` when the output did.
    bool CopyData(int32_t index, FILE* out, std::optional<Error>& sourceFailure, int& writeError) const {
        const Result<PRXRecord> found = Locate(index);
        if (!found) {
            sourceFailure = found.error();
            return false;
        }
        return CopyData(*found, out, sourceFailure, writeError);
    }

    bool CopyData(const PRXRecord& found, FILE* out, std::optional<Error>& sourceFailure, int& writeError) const {
        const int32_t index = found.index;
        int error = 0;
        int64_t copied = 0;
        switch (bytes->CopyTo(found.dataPosition, found.dataLength, out, error, copied)) {
            case PRXCopyFailure::None:
                return true;
            case PRXCopyFailure::Read:
                sourceFailure = UnreadableData(index, error);
                return false;
            case PRXCopyFailure::ShortRead:
                sourceFailure = UnreadableData(index, 0);
                return false;
            case PRXCopyFailure::Write:
                break;
        }
        writeError = error;
        return false;
    }
};

// The file at `path` open for reading at any position, with nothing of it read yet.
Result<std::shared_ptr<Archive::State>> Archive::OpenFile(const std::string& path) {
    auto state = std::make_shared<State>();
    state->path = path;
    errno = 0;
    state->file.reset(PRXOpenFileForReading(path));
    if (state->file == nullptr) {
        return Error{path, "cannot open", Reason(errno), errno};
    }
    // An archive is read at the positions its table gives: a pipe or a terminal would give zeros.
    if (!CanBeReadAtAnyPosition(state->file.get())) {
        return Error{path, "cannot read it", "not a file that can be read at any position"};
    }
    state->bytes = std::make_unique<PRXArchiveFile>(state->file.get());
    return state;
}

// Reads the table of contents into `state`; the failure, if it cannot be read.
Status Archive::LoadTable(State& state) {
    std::string problem;
    errno = 0;
    if (!PRXLoadTableOfContents(*state.bytes, &state.toc, problem)) {
        const int error = errno;
        return Error{state.path, "cannot read its table of contents", error != 0 ? Reason(error) : problem, error,
                     problem};
    }
    return {};
}

Result<Archive> Archive::Open(const std::string& path) {
    Result<std::shared_ptr<State>> state = OpenFile(path);
    if (!state) {
        return state.error();
    }
    const Status table = LoadTable(**state);
    if (!table) {
        return table.error();
    }
    // Any file of 144 bytes or more has a table of some sort; the PRS header's fixed text after it
    // tells whether it is an archive's, before a row of garbage is shown or written.
    errno = 0;
    const std::string notAnArchive = PRXWhyNotAnArchive((*state)->file.get(), &(*state)->toc);
    if (!notAnArchive.empty() && errno != 0) {
        return Error{path, "cannot read it", Reason(errno), errno};  // reading failed, not the archive
    }
    if (!notAnArchive.empty()) {
        return Error{path, "not a PRX archive", notAnArchive};
    }
    return Archive(std::move(*state));
}

const std::string& Archive::path() const { return state_->path; }

int32_t Archive::size() const { return state_->toc.numEntries > 0 ? state_->toc.numEntries - 1 : 0; }

const PRXArchiveFile& Archive::bytes() const { return *state_->bytes; }

const PRXTOC& Archive::table() const { return state_->toc; }

Result<PRXRecord> Archive::Locate(int32_t index) const { return state_->Locate(index); }

Status Archive::Agreement(const PRXRecord& found) const { return state_->Agreement(found); }

Entry Archive::EntryAt(int32_t index) const { return EntryOf(state_->toc.entries[index], index); }

Result<Record> Archive::At(int32_t index) const {
    const Result<PRXRecord> found = state_->Locate(index);
    if (!found) {
        return found.error();
    }
    return RecordOf(*found, state_->toc.entries[index]);
}

RecordWalk Archive::Walk() const { return RecordWalk(state_); }

void Archive::List(std::ostream& out, const std::vector<int32_t>* indexes, const char* name) const {
    PRXWriteListing(out, state_->toc, name, indexes);
}

std::vector<int32_t> Archive::Select(const Selection& selection) const {
    return PRXSelectEntries(state_->toc, selection);
}

std::optional<int32_t> Archive::Find(const Selection& selection) const {
    const std::vector<int32_t> chosen = Select(selection);
    if (chosen.empty()) {
        return std::nullopt;
    }
    return chosen.front();
}

Status Archive::ReadInto(int32_t index, void* into, int64_t length) const {
    const Result<PRXRecord> found = state_->Locate(index);
    if (!found) {
        return found.error();
    }
    if (length != found->dataLength) {
        return Error{state_->path, "cannot read resource " + std::to_string(index),
                     "it holds " + std::to_string(found->dataLength) + " bytes, not " + std::to_string(length)};
    }
    if (length >= kLargeRead) {
        PrepareForFilling(into, static_cast<size_t>(length));
    }
    errno = 0;
    if (!state_->bytes->ReadAt(found->dataPosition, into, static_cast<size_t>(length))) {
        return state_->UnreadableData(index, errno);
    }
    return state_->Agreement(*found);
}

Status Archive::ReadPieces(int32_t index, const std::function<void(const char* bytes, size_t length)>& take) const {
    const Result<PRXRecord> found = state_->Locate(index);
    if (!found) {
        return found.error();
    }
    const std::unique_ptr<char[]> buffer(new char[kPieceSize]);
    for (int64_t done = 0; done < found->dataLength;) {
        const auto piece = static_cast<size_t>(std::min<int64_t>(found->dataLength - done, kPieceSize));
        errno = 0;
        if (!state_->bytes->ReadAt(found->dataPosition + done, buffer.get(), piece)) {
            return state_->UnreadableData(index, errno);
        }
        take(buffer.get(), piece);
        done += static_cast<int64_t>(piece);
    }
    return state_->Agreement(*found);
}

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

Status Archive::CopyTo(int32_t index, FILE* out, const std::string& outName) const {
    std::optional<Error> sourceFailure;
    int writeError = 0;
    if (state_->CopyData(index, out, sourceFailure, writeError)) {
        return state_->Agreement(*state_->Locate(index));
    }
    return sourceFailure ? *sourceFailure : Error{outName, "cannot write", Reason(writeError), writeError};
}

Status Archive::Extract(int32_t index, const std::string& path, const Extracting& how) const {
    if (!how.replaceExisting && OpenFileForReading(path, false)) {
        const std::string line = PRXOutputFileExistsLine(path);
        return Error{state_->path, "cannot extract resource " + std::to_string(index), line, 0, line};
    }
    if (how.starting) {
        how.starting();
    }
    const Result<PRXRecord> found = state_->Locate(index);
    if (!found) {
        return found.error();
    }
    TellDisagreements(*found, how.heard);
    const Status written = WriteDataFile(*found, path, how.makeFolders);
    if (!written) {
        return written;
    }
    if (how.written) {
        how.written();
    }
    return state_->Agreement(*found);
}

void Archive::TellDisagreements(const PRXRecord& found, const std::function<void(const Finding&)>& heard) const {
    if (!heard || found.agreesWithEntry) {
        return;
    }
    for (const Finding& disagreement : RecordOf(found, state_->toc.entries[found.index]).disagreements) {
        heard(disagreement);
    }
}

Status Archive::WriteDataFile(const PRXRecord& found, const std::string& path, bool makeFolders) const {
    if (makeFolders) {
        MakeFoldersFor(path);
    }
    // An extracted file is not synced, as tar does not sync what it extracts.
    OutputFile output;
    std::string why;
    if (!output.Open(path, OutputFile::Durability::Unsynced, why)) {
        return Error{path, "cannot create", why};
    }
    // The data goes out in pieces of up to a megabyte, each in one write: a stream buffer would
    // only split them.
    std::setvbuf(output.stream(), nullptr, _IONBF, 0);
    std::optional<Error> sourceFailure;
    int writeError = 0;
    if (!state_->CopyData(found, output.stream(), sourceFailure, writeError)) {
        if (sourceFailure) {
            return *sourceFailure;
        }
        return Error{path, "cannot write", Reason(output.WriteError(writeError)), output.WriteError(writeError)};
    }
    if (!output.Commit(why)) {
        return Error{path, "cannot write", why};
    }
    return {};
}

std::string ExtractedFileName(const Entry& entry, const std::string& prefix, const std::string& folder) {
    PRXTOC_Entry listed{};
    std::memcpy(listed.type, entry.type.data(), 4);
    listed.id = entry.id;
    return MakePathnameForResourceFile(listed, entry.index, prefix, folder);
}

Result<Verification> Archive::Verify() const {
    int readError = 0;
    Verification found{PRXFindInconsistencies(*state_->bytes, state_->toc, &readError),
                       PRXFindLayoutDepartures(*state_->bytes, state_->toc, &readError)};
    if (readError != 0) {
        return Error{state_->path, "cannot read it", Reason(readError), readError};
    }
    return found;
}

Result<Verification> Verify(const std::string& path) {
    Result<std::shared_ptr<Archive::State>> state = Archive::OpenFile(path);
    if (!state) {
        return state.error();
    }
    const Status table = Archive::LoadTable(**state);
    if (!table) {
        return Verification{{{"table", 0, table.error().account}}, {}};
    }
    return Archive(std::move(*state)).Verify();
}

RecordWalk::RecordWalk(std::shared_ptr<const Archive::State> state)
    : state_(std::move(state)), cursor_(*state_->bytes, state_->toc, PRXCursorLines::Silent) {}

bool RecordWalk::Next(Record& record) {
    PRXRecord found;
    errno = 0;
    if (cursor_.Next(found)) {
        record = RecordOf(found, state_->toc.entries[found.index]);
        next_ = found.index + 1;
        return true;
    }
    if (cursor_.Failed() && !error_) {
        error_ = state_->Unreadable(next_, errno);
    }
    return false;
}

Result<bool> SameData(const Archive& a, int32_t indexA, const Archive& b, int32_t indexB) {
    const Result<PRXRecord> foundA = a.Locate(indexA);
    if (!foundA) {
        return foundA.error();
    }
    const Result<PRXRecord> foundB = b.Locate(indexB);
    if (!foundB) {
        return foundB.error();
    }
    if (foundA->dataLength != foundB->dataLength) {
        return false;
    }
    const Comparison compared =
        CompareRanges(a.bytes(), foundA->dataPosition, b.bytes(), foundB->dataPosition, foundA->dataLength);
    if (compared.failedSide == 0) {
        return a.state_->UnreadableData(indexA, compared.error);
    }
    if (compared.failedSide == 1) {
        return b.state_->UnreadableData(indexB, compared.error);
    }
    return compared.same;
}

Result<bool> SameBytes(const Archive& a, const Archive& b) {
    const int64_t length = a.bytes().Length();
    if (length != b.bytes().Length()) {
        return false;
    }
    const Comparison compared = CompareRanges(a.bytes(), 0, b.bytes(), 0, length);
    if (compared.failedSide >= 0) {
        const Archive& failed = compared.failedSide == 0 ? a : b;
        return Error{failed.path(), "cannot read it",
                     compared.error != 0 ? Reason(compared.error) : "it ends sooner than it did", compared.error};
    }
    return compared.same;
}

Result<Identification> Identify(const std::string& path) {
    // A file that cannot be read is an error, not a file of unknown type.
    errno = 0;
    const std::unique_ptr<FILE, FileCloser> file(PRXOpenFileForReading(path));
    if (file == nullptr) {
        return Error{path, "cannot open", Reason(errno), errno};
    }
    Identification identification;
    identification.known = PRXIdentifyResourceFile(path.c_str(), identification.type.data(), identification.warnings);
    return identification;
}

}  // namespace prx
