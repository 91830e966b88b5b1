/*
 * Works out from an archive's raw bytes what an edit should do, and compares the ways of making
 * it. ReadEntries and ChosenByTheRule find the resource meant, and ReadEditWrite makes the edit on
 * the whole list, as the reference. CompareEditWays sets Streamed and the tool's own command
 * against it, while CompareStepByStep sets several edits made in one prx::Edit against the same
 * edits made singly. The comparisons and checks return an empty string where they find nothing to
 * report, else a text saying what differs. The file helpers work on the table in memory or on the
 * real disk, whichever is in use.
 */
#include "tests/edit_oracle.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <iostream>
#include <sstream>

#include "prx/archive_writing.h"
#include "prx/core/archive_writer.h"
#include "prx/blocks/prx.h"
#include "prx/core/record_cursor.h"
#include "tests/memory_file.h"
#include "tests/standard_error_lines.h"
#include "tests/wildcard_oracle.h"
#include "tools/commands.h"
#include "util/host.h"
#include "util/memory_files.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

constexpr size_t kCountAt = 138;
constexpr size_t kTableAt = 144;
constexpr size_t kEntrySize = 24;
constexpr size_t kRecordHeaderSize = 28;
constexpr size_t kPRSHeaderSize = 48;

// The bytes are widened to unsigned before the shifts, so a high byte of 0x80 or more does not
// shift into an int's sign. FE FF FF FF gives -2. The caller must have checked that four bytes are
// there.
int32_t LittleEndian32(const Bytes& bytes, size_t at) {
    return static_cast<int32_t>(uint32_t{bytes[at]} | uint32_t{bytes[at + 1]} << 8 | uint32_t{bytes[at + 2]} << 16 |
                                uint32_t{bytes[at + 3]} << 24);
}

// The number of table entries, the leading one included: the 16-bit count plus one, as a signed
// 16-bit number (so 0xFFFF gives none, and 0x7FFF or more a negative number: no table at all).
int EntryCount(const Bytes& archive) {
    if (archive.size() < kTableAt) {
        return 0;
    }
    const auto count = static_cast<uint16_t>(archive[kCountAt] | archive[kCountAt + 1] << 8);
    // The sum is cut to 16 bits before it is read as signed: 3 gives 4 entries, and 0x7FFF gives
    // -32768.
    return static_cast<int16_t>(static_cast<uint16_t>(count + 1));
}

// What one way of making an edit gave. CompareOutcomes looks at the bytes only where the edit
// succeeded, but at the lines after a failure too.
struct Outcome {
    bool ok = false;
    Bytes bytes;
    std::vector<std::string> lines;
};

// The caller closes the file. Its position is left after the last byte written, not at the start.
FILE* FileOf(const Bytes& bytes) {
    FILE* file = MemoryFile();
    if (file != nullptr && !bytes.empty()) {
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fflush(file);
    }
    return file;
}

Bytes BytesOf(FILE* file) {
    Bytes bytes;
    if (std::fflush(file) != 0 || std::fseek(file, 0, SEEK_END) != 0) {
        return bytes;
    }
    const long length = std::ftell(file);
    std::rewind(file);
    if (length > 0) {
        bytes.resize(static_cast<size_t>(length));
        // The second resize trims the result to what was really read. A failure gives no bytes,
        // just as an empty file does.
        bytes.resize(std::fread(bytes.data(), 1, bytes.size(), file));
    }
    return bytes;
}

// The header a new record gets. Add: the typed type (zero-filled) and ID, no flags, zero
// reserved bytes. Replace: what list shows of the resource it replaces, which is the record's own
// type, ID, flags and reserved bytes when its type and ID (its id plus its flags) are its entry's,
// and otherwise the entry's type and ID with no flags and zero reserved bytes. Only the size is
// the new data's.
PRXResource NewHeader(const OracleEdit& edit, const PRXResource* replaced, const OracleEntry* entry) {
    PRXResource header{};
    if (edit.command == OracleCommand::Add) {
        // The typed type must be no longer than the header's field. A shorter one keeps the zeros
        // set above: "AB" becomes A, B, 0, 0.
        std::memcpy(header.type, edit.selection.type.data(), edit.selection.type.size());
        header.id = TypedID(edit.selection.idText);
    } else {
        // The sums are unsigned so that they wrap instead of overflowing. An id of 100 with flags
        // of 28 agrees with an entry's ID of 128. Both pointers must be set here; only an add may
        // pass null.
        const bool agrees = PRXTypeText(replaced->type) == entry->TypeText() &&
                            static_cast<uint32_t>(replaced->id) + static_cast<uint32_t>(replaced->flags) ==
                                static_cast<uint32_t>(entry->id);
        if (agrees) {
            header = *replaced;
        } else {
            std::memcpy(header.type, entry->type, 4);
            header.id = entry->id;
        }
    }
    // The size counts the header too: 10 bytes of data give 38.
    header.size = static_cast<int32_t>(kRecordHeaderSize + edit.data.size());
    return header;
}

// The block is as long as header.size says, so that must already count this data, as NewHeader
// makes it. The caller owns the block, or hands it to a list that is released whole.
PRXResource* NewResource(const PRXResource& header, const Bytes& data) {
    PRXResource* resource = PRXAllocateResource(header.size);
    std::memcpy(resource, &header, kRecordHeaderSize);
    if (!data.empty()) {
        std::memcpy(PRXResourceData(resource), data.data(), data.size());
    }
    return resource;
}

// The header every record an edit keeps is written with: the one it has when its type and its id
// plus its flags are its entry's; else the entry's type and ID with no flags and zero reserved
// bytes, as unpack and pack write it, whatever the header read from the entry's place says.
void KeepAsListed(PRXResource& header, const OracleEntry& entry) {
    const bool agrees = PRXTypeText(header.type) == entry.TypeText() &&
                        static_cast<uint32_t>(header.id) + static_cast<uint32_t>(header.flags) ==
                            static_cast<uint32_t>(entry.id);
    if (!agrees) {
        // Held aside because the reset clears it, while the data behind the header stays as long
        // as it was.
        const int32_t size = header.size;
        header = PRXResource{};
        std::memcpy(header.type, entry.type, 4);
        header.id = entry.id;
        header.size = size;
    }
}

// The position the edit works on (0: nothing chosen, or an add).
int32_t EditedPosition(const Bytes& archive, const OracleEdit& edit) {
    if (edit.command == OracleCommand::Add) {
        return 0;
    }
    // Positions count from 1. Where a selection fits several resources, only the first is edited.
    const std::vector<int32_t> chosen = ChosenByTheRule(archive, edit.selection);
    return chosen.empty() ? 0 : chosen.front();
}

// With no edit it reads and writes the archive as it is. With present false it starts from an
// empty list, so that an add makes a new archive.
Outcome ReadEditWrite(const Bytes& archive, bool present, const OracleEdit* edit) {
    Outcome outcome;
    // Collects what the library says on standard error for as long as this function runs.
    StandardErrorLines sink;
    PRXResourceList list;
    outcome.ok = true;
    if (present) {
        FILE* in = FileOf(archive);
        outcome.ok = PRXReadFile(in, list);
        std::fclose(in);
    }
    if (outcome.ok && edit != nullptr) {
        const std::vector<OracleEntry> entries = ReadEntries(archive);
        size_t index = 0;
        // Resources and table entries are paired by their order. A resource past the last entry
        // keeps the header it was read with.
        for (PRXResource* resource : list) {
            if (index < entries.size()) {
                KeepAsListed(*resource, entries[index++]);
            }
        }
        // If nothing is chosen, none of the branches below runs and the list is written with only
        // its headers put right.
        const int32_t position = EditedPosition(archive, *edit);
        auto at = list.begin();
        std::advance(at, position > 0 ? position - 1 : 0);
        if (edit->command == OracleCommand::Add) {
            list.push_back(NewResource(NewHeader(*edit, nullptr, nullptr), edit->data));
        } else if (position > 0 && edit->command == OracleCommand::Remove) {
            // The list holds bare pointers, so erasing one does not free its resource.
            PRXReleaseResource(*at);
            list.erase(at);
        } else if (position > 0) {
            // Built before the old resource is released, because NewHeader reads that resource's
            // header.
            PRXResource* replacement = NewResource(NewHeader(*edit, *at, &entries[position - 1]), edit->data);
            PRXReleaseResource(*at);
            *at = replacement;
        }
    }
    if (outcome.ok) {
        FILE* out = MemoryFile();
        outcome.ok = PRXWriteFile(out, list);
        outcome.bytes = BytesOf(out);
        std::fclose(out);
    }
    // Reached after a failed read or write too, so that whatever the list holds by then is freed.
    PRXReleaseResourceList(list);
    // Taken last, to include what was said while writing.
    outcome.lines = sink.lines();
    return outcome;
}

// The library's writer streaming the archive's records as they are stored, the edit made on the
// list of records alone. Its lines are those the core's values give: each record's disagreements,
// then the sentence of a failure.
Outcome Streamed(const Bytes& archive, const OracleEdit* edit) {
    Outcome outcome;
    FILE* in = FileOf(archive);
    PRXTOC toc;
    // Notes the sentence of a failure, if it has one, and hands on whether the step succeeded.
    const auto tell = [&](const prx::Status& status) {
        if (!status && !status.error().sentence.empty()) {
            outcome.lines.push_back(status.error().sentence);
        }
        return status.ok();
    };
    if (tell(PRXLoadTableOfContents(PRXArchiveFile(in), &toc))) {
        const PRXArchiveFile file(in);
        PRXRecordCursor cursor(file, toc);
        const std::vector<OracleEntry> entries = ReadEntries(archive);
        std::vector<PRXRecordSource> records;
        for (PRXRecord found; cursor.Next(found);) {
            // The library's table keeps its leading entry, so found.index is used as it is here.
            // ReadEntries drops that entry, hence the minus one below.
            for (const PRXMismatch& mismatch : PRXRecordMismatches(found, toc.entries[found.index])) {
                outcome.lines.push_back(mismatch.line);
            }
            PRXRecordSource record;
            record.header = found.header;
            record.stored = found.headerAsStored;
            // A record copied with its stored header starts at that header. One whose header is
            // written anew starts at its data.
            record.position = found.headerAsStored ? found.position : found.dataPosition;
            if (edit != nullptr) {
                const PRXResource read = record.header;
                if (static_cast<size_t>(found.index) <= entries.size()) {
                    KeepAsListed(record.header, entries[static_cast<size_t>(found.index - 1)]);
                }
                // If KeepAsListed changed the header, the stored one can no longer be copied along
                // with the data, so the record turns to a new header and the position of the data
                // alone.
                if (std::memcmp(&read, &record.header, sizeof read) != 0) {
                    record.stored = false;
                    record.position = found.dataPosition;
                }
            }
            records.push_back(record);
        }
        // Next returns false both at the end and on a failure, and only Failed tells which.
        outcome.ok = cursor.Failed() ? tell(*cursor.failure()) : true;
        PRXResource* added = nullptr;
        if (outcome.ok && edit != nullptr) {
            const int32_t position = EditedPosition(archive, *edit);
            if (position > 0 && edit->command == OracleCommand::Remove) {
                records.erase(records.begin() + (position - 1));
            } else if (edit->command == OracleCommand::Add || position > 0) {
                // Points into records, so it must be used before that list changes. NewHeader
                // copies what it needs from it.
                const PRXResource* replaced = position > 0 ? &records[position - 1].header : nullptr;
                added = NewResource(NewHeader(*edit, replaced, position > 0 ? &entries[position - 1] : nullptr),
                                    edit->data);
                PRXRecordSource record;
                record.header = *added;
                // This record's data comes from memory, not from the archive, so the block is
                // released only after the records are written.
                record.block = added;
                if (position > 0) {
                    records[position - 1] = record;
                } else {
                    records.push_back(record);
                }
            }
        }
        if (outcome.ok) {
            FILE* out = MemoryFile();
            // The kept records hold positions and no data, so the archive they came from must stay
            // open until this is done.
            outcome.ok = tell(PRXWriteRecords(out, records, &file));
            outcome.bytes = BytesOf(out);
            std::fclose(out);
        }
        PRXReleaseResource(added);
        PRXReleaseTOC(&toc);
    }
    std::fclose(in);
    return outcome;
}

std::string Lines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        text += line + "\n";
    }
    return text;
}

// Gives the first difference found: success first, then the lines, then the bytes. Two ways that
// both fail must still say the same.
std::string CompareOutcomes(const char* a, const Outcome& first, const char* b, const Outcome& second) {
    if (first.ok != second.ok) {
        return std::string(a) + (first.ok ? " succeeded" : " failed") + ", " + b +
               (second.ok ? " succeeded" : " failed");
    }
    if (first.lines != second.lines) {
        return "the library's lines differ:\n" + Lines(first.lines) + "against\n" + Lines(second.lines);
    }
    if (first.ok && first.bytes != second.bytes) {
        return std::string(a) + " and " + b + " wrote different archives (" + std::to_string(first.bytes.size()) +
               " and " + std::to_string(second.bytes.size()) + " bytes)";
    }
    return "";
}

// The tool's own command on a file, as a user runs it; its lines are kept from the console.
std::string ToolEdit(const Bytes& archive, bool present, const OracleEdit& edit, const Outcome& expected,
                     const std::string& folderName) {
    StartEmptyFolder(folderName);
    const fs::path folder = fs::u8path(folderName);
    const fs::path path = folder / "a.prx";
    const fs::path data = folder / "new.bin";
    if (present) {
        WriteFileBytes(path.string(), archive);
    }
    WriteFileBytes(data.string(), edit.data);
    // Listed once the input files are in place, so that after a failed edit anything the tool left
    // behind shows as an extra name.
    const std::vector<std::string> before = FolderNames(folder.u8string());

    Selection selection = TypedSelection(edit.selection);
    std::string why;
    if (!CompleteSelection(selection, true, why)) {
        return "the tool refuses a selection the rule takes (" + why + ")";
    }
    // Indexed by the value of the OracleCommand, so the order here must follow that enum's.
    static const Edit kEdits[] = {Edit::Add, Edit::Replace, Edit::Remove};
    std::ostringstream lines;
    std::streambuf* const console = std::cerr.rdbuf(lines.rdbuf());
    EditRequest request;
    request.edit = kEdits[static_cast<int>(edit.command)];
    request.archive = path.u8string();
    request.selection = selection;
    request.files = {data.u8string()};
    request.duplicate = true;  // the oracle's add appends whatever is there, as the library's does
    const int status = EditArchive(request);
    // Put back before the first return below: the stream's buffer ends with this function, and
    // std::cerr must not go on pointing at it.
    std::cerr.rdbuf(console);

    // The tool refuses what is not an archive, and an edit that names nothing.
    const bool accepted = !present || IsAnArchive(archive);
    // ReadEditWrite succeeds with an edit that names nothing, while the tool fails, so expected.ok
    // alone does not say what the tool should do.
    const bool named = edit.command == OracleCommand::Add || EditedPosition(archive, edit) > 0;
    const bool shouldSucceed = expected.ok && accepted && named;
    if ((status == 0) != shouldSucceed) {
        return std::string("the tool ") + (status == 0 ? "succeeded" : "failed") + " where the rule says it " +
               (shouldSucceed ? "succeeds" : "fails") + "; it said:\n" + lines.str();
    }
    const Bytes after = FileBytes(path.string());
    if (status == 0 && after != expected.bytes) {
        return "the tool's edit differs from read-edit-write (" + std::to_string(after.size()) + " and " +
               std::to_string(expected.bytes.size()) + " bytes)";
    }
    // A failed edit may leave no new file, remove none and change no byte of the archive.
    if (status != 0 && (FolderNames(folder.u8string()) != before || (present && after != archive))) {
        return "the tool failed but did not leave its folder as it was; it said:\n" + lines.str();
    }
    return "";
}

}  // namespace

Bytes FileBytes(const std::string& path) {
#ifdef PRX_FAILURE_SEAM
    Bytes held;
    if (FilesAreInMemory()) {
        // A file that cannot be read gives no bytes, the same as an empty one. NameIsTaken tells
        // the two apart.
        return memory_files::ReadWhole(path, held) ? held : Bytes();
    }
#endif
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        return {};
    }
    Bytes bytes = BytesOf(file);
    std::fclose(file);
    return bytes;
}

void WriteFileBytes(const std::string& path, const Bytes& bytes) {
#ifdef PRX_FAILURE_SEAM
    if (FilesAreInMemory()) {
        memory_files::WriteWhole(path, bytes);
        return;
    }
#endif
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file != nullptr) {
        if (!bytes.empty()) {
            std::fwrite(bytes.data(), 1, bytes.size(), file);
        }
        std::fclose(file);
    }
}

std::vector<std::string> FolderNames(const std::string& folder) {
    std::vector<std::string> names;
#ifdef PRX_FAILURE_SEAM
    std::vector<FolderEntry> entries;
    if (FilesAreInMemory()) {
        memory_files::List(folder, entries);
        for (const FolderEntry& entry : entries) {
            names.push_back(entry.name);
        }
        // Sorted, so that two listings of one folder compare equal whatever order the folder gives
        // its names in.
        std::sort(names.begin(), names.end());
        return names;
    }
#endif
    std::error_code error;
    for (const auto& item : fs::directory_iterator(fs::u8path(folder), error)) {
        names.push_back(item.path().filename().u8string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

void StartEmptyFolder(const std::string& folder) {
#ifdef PRX_FAILURE_SEAM
    if (FilesAreInMemory()) {
        memory_files::RemoveTree(folder);
        (void)MakeFolders(folder);
        return;
    }
#endif
    std::error_code error;
    fs::remove_all(fs::u8path(folder), error);
    fs::create_directories(fs::u8path(folder), error);
}

bool NameIsTaken(const std::string& path) {
#ifdef PRX_FAILURE_SEAM
    if (FilesAreInMemory()) {
        return memory_files::Examine(path) != OutputKind::Absent;
    }
#endif
    std::error_code error;
    // Looks at the name itself and does not follow a link, so a link to nothing counts as taken.
    // So does a name whose state cannot be found out.
    return fs::symlink_status(fs::u8path(path), error).type() != fs::file_type::not_found;
}

namespace {

void AddFolderContents(std::map<std::string, Bytes>& files, const std::string& folder, const std::string& prefix) {
    std::vector<FolderEntry> entries;
    (void)ListFolder(folder, entries);
    for (const FolderEntry& entry : entries) {
        const std::string path = folder + "/" + entry.name;
        // A folder gets an entry of its own, the single byte '/', so that an empty one still
        // shows. A file b in a folder a comes under "a/b".
        files[prefix + entry.name] = entry.regularFile ? FileBytes(path) : Bytes{'/'};
        if (!entry.regularFile) {
            AddFolderContents(files, path, prefix + entry.name + "/");
        }
    }
}

}  // namespace

std::map<std::string, Bytes> FolderContents(const std::string& folder) {
    std::map<std::string, Bytes> files;
    AddFolderContents(files, folder, "");
    return files;
}

bool IsAnArchive(const Bytes& archive) {
    const int entries = EntryCount(archive);
    // A short archive gives a count of 0, as 0xFFFF does, so the size is tested as well.
    if (archive.size() < kTableAt || entries < 0) {  // a count of 0xFFFF gives a table of no entries
        return false;
    }
    // A count of 3 gives four entries with the leading one, which puts the PRS header at 144 + 4 *
    // 24 = 240, and the archive needs at least 288 bytes.
    const size_t prs = kTableAt + kEntrySize * static_cast<size_t>(entries);
    static const char kText[] = "PRS Format Resource File\r\n";
    // Filled with zeros, so the bytes not set below must be zero in the archive too. The header's
    // last four bytes, 44 to 47, are not compared and may hold anything.
    uint8_t fixed[44] = {};
    std::memcpy(fixed, kText, 26);
    fixed[31] = 0x1A;
    // The whole PRS header must be there, its count too.
    return archive.size() >= prs + kPRSHeaderSize && std::memcmp(archive.data() + prs, fixed, sizeof fixed) == 0;
}

OracleRecord ReadRecord(const Bytes& archive, int32_t index) {
    OracleRecord record;
    const std::vector<OracleEntry> entries = ReadEntries(archive);
    // Indexes count from 1, since the table's leading entry stands for no resource.
    if (index < 1 || index > static_cast<int32_t>(entries.size())) {
        return record;
    }
    const OracleEntry& entry = entries[index - 1];
    const int64_t prs = static_cast<int64_t>(kTableAt + kEntrySize * (entries.size() + 1));
    // An entry's offset leads from the PRS header to the record's data, and the record's own
    // header stands 28 bytes before that. With the PRS header at 240, an offset of 76 gives a
    // record at 288 and its data at 316.
    const int64_t start = prs - static_cast<int64_t>(kRecordHeaderSize) + entry.offset;
    const int64_t end = start + static_cast<int64_t>(kRecordHeaderSize) + entry.length;
    // The sums are made in 64 bits, so a wild offset or length cannot wrap into range. The limit
    // on the length keeps the 32-bit sum with the header's size, further down, from overflowing.
    if (entry.length < 0 || entry.length > INT32_MAX - static_cast<int32_t>(kRecordHeaderSize) || start < 0 ||
        end > static_cast<int64_t>(archive.size())) {
        return record;
    }
    record.readable = true;
    const auto at = static_cast<size_t>(start);
    const std::string type(reinterpret_cast<const char*>(archive.data() + at),
                           strnlen(reinterpret_cast<const char*>(archive.data() + at), 4));
    const uint32_t id = static_cast<uint32_t>(LittleEndian32(archive, at + 4));
    const uint32_t flags = static_cast<uint32_t>(LittleEndian32(archive, at + 20));
    // A record whose header disagrees with its entry is still readable: its data is taken by the
    // entry's length, not the header's.
    record.agrees = type == entry.TypeText() && id + flags == static_cast<uint32_t>(entry.id) &&
                    LittleEndian32(archive, at + 24) == entry.length + static_cast<int32_t>(kRecordHeaderSize);
    record.data.assign(archive.begin() + static_cast<std::ptrdiff_t>(at + kRecordHeaderSize),
                       archive.begin() + static_cast<std::ptrdiff_t>(end));
    return record;
}

// Sets only the text a user would type. CompleteSelection must run on the result before anything
// uses its type or ID as values.
Selection TypedSelection(const OracleSelection& typed) {
    Selection selection;
    selection.haveIndex = typed.byIndex;
    selection.indexText = std::to_string(typed.index);
    selection.haveType = typed.haveType;
    selection.typeText = TypedType(typed.type);
    selection.haveID = typed.haveID;
    selection.idText = typed.idText;
    selection.namePattern = typed.namePattern;
    return selection;
}

std::string TypedType(const std::string& type) {
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    for (const char c : type) {
        // Made unsigned first: a byte of 0x80 or more could be negative as a char and would index
        // outside the digits. A space becomes "%20", and '%' itself "%25".
        const auto byte = static_cast<unsigned char>(c);
        if (byte < '!' || byte > '~' || byte == '%') {
            text += '%';
            text += digits[byte >> 4];
            text += digits[byte & 15];
        } else {
            text += c;
        }
    }
    return text;
}

int32_t TypedID(const std::string& idText) {
    if (idText.rfind("0x", 0) == 0 || idText.rfind("$", 0) == 0) {
        // Read as unsigned, so that all 32 bits can be typed: "$FFFFFFFF" gives -1. Text that does
        // not begin with a number throws, here and below.
        return static_cast<int32_t>(std::stoul(idText.substr(idText[0] == '$' ? 1 : 2), nullptr, 16));
    }
    return static_cast<int32_t>(std::stol(idText));
}

std::string OracleEntry::TypeText() const {
    // A type of four characters has no zero after it, so the length is bounded at 4.
    return std::string(reinterpret_cast<const char*>(type), strnlen(reinterpret_cast<const char*>(type), 4));
}

std::vector<OracleEntry> ReadEntries(const Bytes& archive) {
    std::vector<OracleEntry> entries;
    const int count = EntryCount(archive);
    // Testing the count first keeps a negative one from turning into a huge size. A table cut
    // short gives no entries at all, not those that are whole.
    if (count < 1 || archive.size() < kTableAt + kEntrySize * static_cast<size_t>(count)) {
        return entries;
    }
    // Starts at 1 to pass over the leading entry, so the result's element 0 is the resource with
    // index 1.
    for (int index = 1; index < count; ++index) {
        const size_t at = kTableAt + kEntrySize * static_cast<size_t>(index);
        OracleEntry entry;
        entry.offset = LittleEndian32(archive, at + 8);
        std::memcpy(entry.type, archive.data() + at + 12, 4);
        entry.id = LittleEndian32(archive, at + 16);
        entry.length = LittleEndian32(archive, at + 20);
        entries.push_back(entry);
    }
    return entries;
}

std::string ExtractedName(const OracleEntry& entry, int32_t index) {
    char number[32];
    // Index 7 with ID 0x12345 and type "PNG " gives "007-2345.png_": the low 16 bits of the ID,
    // the type in lower case, and '_' for what is neither letter nor digit.
    std::snprintf(number, sizeof number, "%03d-%04x.", index, static_cast<unsigned>(entry.id) & 0xFFFFu);
    std::string name = number;
    for (char c : entry.TypeText()) {
        const bool digit = c >= '0' && c <= '9';
        const bool lower = c >= 'a' && c <= 'z';
        const bool upper = c >= 'A' && c <= 'Z';
        name += upper ? static_cast<char>(c - 'A' + 'a') : digit || lower ? c : '_';
    }
    return name;
}

// An ID from 0 to 65535 chooses by the low 16 bits, as the game looks up; any other, exactly.
static bool IDChosen(int32_t listed, int32_t typed) {
    if (typed >= 0 && typed <= 0xFFFF) {
        // A typed 0x0080 chooses a listed 0x10080 as well, while a typed 0x10080 chooses only
        // itself.
        return (static_cast<uint32_t>(listed) & 0xFFFFu) == static_cast<uint32_t>(typed);
    }
    return listed == typed;
}

std::vector<int32_t> ChosenByTheRule(const Bytes& archive, const OracleSelection& selection) {
    const std::vector<OracleEntry> entries = ReadEntries(archive);
    std::vector<int32_t> chosen;
    for (int32_t index = 1; index <= static_cast<int32_t>(entries.size()); ++index) {
        const OracleEntry& entry = entries[index - 1];
        bool taken;
        if (selection.byIndex) {
            // An index overrides the other criteria, which are not looked at.
            taken = index == selection.index;
        } else {
            // A criterion not given passes, so a selection with none chooses every entry. The ID's
            // text is parsed only when one was given, since TypedID throws on empty text.
            taken = (!selection.haveType || entry.TypeText() == selection.type) &&
                    (!selection.haveID || IDChosen(entry.id, TypedID(selection.idText))) &&
                    (selection.namePattern.empty() || OracleMatch(ExtractedName(entry, index), selection.namePattern));
        }
        if (taken) {
            chosen.push_back(index);
        }
    }
    return chosen;
}

std::string CompareEditWays(const Bytes& archive, bool present, const OracleEdit& edit, const std::string& folder) {
    const Outcome whole = ReadEditWrite(archive, present, &edit);
    // Streaming needs an archive to read from, so without one only the tool is compared.
    if (present) {
        const std::string streamed = CompareOutcomes("read-edit-write", whole, "streamed", Streamed(archive, &edit));
        if (!streamed.empty()) {
            return streamed;
        }
    }
    return ToolEdit(archive, present, edit, whole, folder);
}

// The selection must have been through CompleteSelection, because an add takes its type and ID
// values straight from it.
prx::Status MakeEdit(prx::Edit& edit, OracleCommand command, const Selection& selection, const prx::Data& data) {
    if (command == OracleCommand::Add) {
        prx::NewRecord record;
        record.type = selection.type;
        record.id = selection.id;
        record.data = data;
        return edit.Add(std::move(record));
    }
    return command == OracleCommand::Remove ? edit.Remove(selection) : edit.Replace(selection, data);
}

std::string CompareStepByStep(const Bytes& archive, bool present, const std::vector<OracleEdit>& edits,
                              const std::string& folderName) {
    // One after another by the rule, each on what the one before wrote; one that names nothing
    // changes nothing, as the tool's command that names nothing fails.
    Bytes expected = archive;
    bool exists = present;
    bool expectedOk = !present || IsAnArchive(archive);
    bool changed = false;
    for (const OracleEdit& edit : edits) {
        if (!expectedOk) {
            break;
        }
        // Looked up in what the steps so far have written, so positions move: removing index 1
        // twice removes the first two resources.
        if (edit.command != OracleCommand::Add && EditedPosition(expected, edit) == 0) {
            continue;
        }
        const Outcome step = ReadEditWrite(expected, exists, &edit);
        expectedOk = step.ok;
        expected = step.bytes;
        // Once one step has written, there is an archive for the next, even if there was none at
        // the start.
        exists = changed = true;
    }

    StartEmptyFolder(folderName);
    const fs::path folder = fs::u8path(folderName);
    const fs::path path = folder / "a.prx";
    if (present) {
        WriteFileBytes(path.string(), archive);
    }
    // All of them in one edit, written once, as a script's edit makes them.
    bool ok;
    std::string failure;  // what the library said when it failed
    {
        StandardErrorLines quiet;
        prx::Result<prx::Edit> opened = prx::Edit::Open(path.u8string());
        ok = opened.ok();
        if (!ok) {
            failure = opened.error().what + ": " + opened.error().reason;
        }
        for (const OracleEdit& edit : edits) {
            if (!ok) {
                // After a failed Open there is no edit to work on, so the loop must stop before it
                // uses opened.
                break;
            }
            Selection selection = TypedSelection(edit.selection);
            std::string why;
            if (!CompleteSelection(selection, true, why)) {
                return "the tool refuses a selection the rule takes (" + why + ")";
            }
            const prx::Status done =
                MakeEdit(*opened, edit.command, selection, prx::Data::Bytes(edit.data.data(), edit.data.size()));
            // An edit that names nothing is passed over and the rest go on, matching the loop by
            // the rule above.
            ok = done.ok() || done.error().kind == prx::ErrorKind::NoSuchResource;
            if (!ok) {
                failure = done.error().what + ": " + done.error().reason;
            }
        }
        // Commit is called only if the rule says that something changes. The check below then
        // expects the archive untouched, or still absent.
        if (ok && changed) {
            const prx::Status written = opened->Commit();
            ok = written.ok();
            if (!ok) {
                failure = written.error().what + ": " + written.error().reason;
            }
        }
    }
    const Bytes after = FileBytes(path.string());
    if (!changed) {  // nothing named: whether the archive could be read is not the rule's to say here
        return (present ? after == archive : !NameIsTaken(path.u8string()))
                   ? ""
                   : "edits that named nothing changed the archive";
    }
    if (ok != expectedOk) {
        return std::string("edits made in one edit ") + (ok ? "succeeded" : "failed") +
               " where made one after another they " + (expectedOk ? "succeed" : "fail") +
               (failure.empty() ? "" : " (" + failure + ")");
    }
    if (ok && after != expected) {
        return "edits made in one edit differ from the same edits one after another (" +
               std::to_string(after.size()) + " and " + std::to_string(expected.size()) + " bytes)";
    }
    // After a failure the old bytes must still be there, or no file at all if there was none
    // before.
    if (!ok && (present ? after != archive : NameIsTaken(path.u8string()))) {
        return "edits made in one edit failed but did not leave the archive as it was";
    }
    return "";
}

std::string CheckRebuildInvariant(const Bytes& archive) {
    bool asWritten;
    {
        StandardErrorLines quiet;
        FILE* in = FileOf(archive);
        asWritten = PRXVerifyArchive(in) && PRXNoteLayoutDepartures(in) == 0;
        std::fclose(in);
    }
    // An archive that verify does not pass, or that departs from the writer's layout, need not
    // come back the same, so it is left unjudged.
    if (!asWritten) {
        return "";
    }
    // No edit is given, so the headers are not put right from the table and any changed byte comes
    // from reading or writing.
    const Outcome whole = ReadEditWrite(archive, true, nullptr);
    if (!whole.ok || whole.bytes != archive) {
        return "read and written again, a verified archive does not come back byte for byte";
    }
    const Outcome streamed = Streamed(archive, nullptr);
    if (!streamed.ok || streamed.bytes != archive) {
        return "streamed as stored, a verified archive does not come back byte for byte";
    }
    return "";
}

std::string CheckCanonicalArchive(const Bytes& archive) {
    {
        // Keeps what verify says for the message below, and is gone before CheckRebuildInvariant
        // starts a collector of its own.
        StandardErrorLines said;
        FILE* in = FileOf(archive);
        const bool verified = PRXVerifyArchive(in) && PRXNoteLayoutDepartures(in) == 0;
        std::fclose(in);
        // Here a failed verify is itself the finding, while CheckRebuildInvariant would pass over
        // such an archive without a word.
        if (!verified) {
            return "verify does not pass an archive laid out as the writer lays it out:\n" + Lines(said.lines());
        }
    }
    return CheckRebuildInvariant(archive);
}
