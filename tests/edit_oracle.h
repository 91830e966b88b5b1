// What the prx tool should do with an archive, stated here in our own words from the rules the
// manual gives, never by calling the tool's own choosing or editing code: which resources a
// selection chooses, what an edit makes of the archive (read whole, edited, written whole), and
// the name and bytes extraction gives each resource. Shared by the differential tests and the
// fuzz targets, so that every archive either finds is judged the same way.
#ifndef TESTS_EDIT_ORACLE_H
#define TESTS_EDIT_ORACLE_H

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "prx/archive_writing.h"
#include "tools/selection.h"

// A selection as a user types it.
struct OracleSelection {
    bool byIndex = false;
    int32_t index = 0;        // --index N
    bool haveType = false;
    std::string type;         // -t: one to four bytes, none of them zero
    bool haveID = false;
    std::string idText;       // -i as typed: 600, -2, 0x258 or $258
    std::string namePattern;  // --name, empty for none
};

// The -t text that names these type bytes: each byte outside '!'..'~', and '%', written %XX.
std::string TypedType(const std::string& type);
// The ID an -i text stands for: decimal as a signed 32-bit number, hexadecimal after 0x or $ as
// the 32-bit pattern.
int32_t TypedID(const std::string& idText);

// A whole file's bytes (none when it cannot be read), and a file made of bytes.
std::vector<uint8_t> FileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes);
// The names in a folder, sorted.
std::vector<std::string> FolderNames(const std::string& folder);
// A new empty folder of that name, whatever was there; and whether anything has the name.
// These four work on the files the fuzz targets keep in memory too, never through the count of
// the failure seam.
void StartEmptyFolder(const std::string& folder);
bool NameIsTaken(const std::string& path);
// Every file and folder below `folder` by its path in it, a file with its bytes and a folder as
// the one byte '/'.
std::map<std::string, std::vector<uint8_t>> FolderContents(const std::string& folder);

// The same selection as the tool is given it, its texts not yet read (CompleteSelection).
Selection TypedSelection(const OracleSelection& selection);

// The tool lists, extracts and edits only an archive: its table must be whole, and the PRS
// header (48 bytes) must follow it, beginning with its fixed text (26 bytes of text, then five
// zeros, 0x1A and twelve zeros).
bool IsAnArchive(const std::vector<uint8_t>& archive);

// One entry of an archive's table, read from its bytes.
struct OracleEntry {
    int32_t offset = 0;
    uint8_t type[4] = {0, 0, 0, 0};
    int32_t id = 0;
    int32_t length = 0;
    std::string TypeText() const;  // the bytes before the first zero
};
// The entries 1 to N - 1 of an archive (index 0 of the result is entry 1); empty when the file
// is too short for its table.
std::vector<OracleEntry> ReadEntries(const std::vector<uint8_t>& archive);

// What reading entry `index`'s record gives: whether it lies in the file whole (28 bytes of
// header, then the entry's length of data, starting 28 bytes before the PRS header's first byte
// plus the entry's offset), whether its header says what the entry says (the type, the id plus the
// flags, the size: the length plus 28), and its data.
struct OracleRecord {
    bool readable = false;
    bool agrees = false;
    std::vector<uint8_t> data;
};
OracleRecord ReadRecord(const std::vector<uint8_t>& archive, int32_t index);

// The positions (from 1, in archive order) a selection chooses, by the rule: --index N chooses
// the N-th resource when there is one; -t chooses the resources whose type (its bytes before the
// first zero) is the one typed; -i then keeps those whose ID as list shows it (the table's id) has
// the same low 16 bits as a typed ID from 0 to 65535, or is any other typed ID; --name keeps those whose extracted name matches. With
// nothing given, every resource. Commands that work on one resource take the first chosen.
std::vector<int32_t> ChosenByTheRule(const std::vector<uint8_t>& archive, const OracleSelection& selection);

// The name extraction gives entry `index`: its index in decimal, at least three digits; '-'; the
// low 16 bits of its ID in four lower-case hexadecimal digits; '.'; its type in lower case, each
// byte that is not a letter or a digit written '_', so that no type can lead a name elsewhere.
std::string ExtractedName(const OracleEntry& entry, int32_t index);

enum class OracleCommand { Add, Replace, Remove };
struct OracleEdit {
    OracleCommand command = OracleCommand::Add;
    OracleSelection selection;  // add: -t and -i name the new resource
    std::vector<uint8_t> data;  // the file added or put in
};

// Empty when every way of making the edit agrees with the rule: the library's streamed writer
// over the archive's records, the tool's own command run on a copy of the archive in `folder` (a
// folder of the caller's, emptied and used here), and reading the archive whole, editing the list
// and writing it (with `present` false the archive does not exist: only add makes one). They
// must agree on success and on every byte; a failed command leaves the archive as it was and no
// file of its own behind. Otherwise what differs.
std::string CompareEditWays(const std::vector<uint8_t>& archive, bool present, const OracleEdit& edit,
                            const std::string& folder);

// One change made on an edit of the library's, as a script makes it: add names the new resource
// by the selection's type and ID.
prx::Status MakeEdit(prx::Edit& edit, OracleCommand command, const Selection& selection, const prx::Data& data);

// Several edits made in one edit of the library's (prx::Edit, as a script's edit makes them) and
// written once agree with the same edits made one after another by the rule, each on what the one
// before wrote; a failure leaves the archive as it was. An edit that names nothing changes
// nothing. `folder` as above. Empty when they agree; otherwise what differs.
std::string CompareStepByStep(const std::vector<uint8_t>& archive, bool present, const std::vector<OracleEdit>& edits,
                              const std::string& folder);

// An archive that verify passes without a note comes back byte for byte when read and written
// again, and when its records are streamed as stored. Empty when it holds (or does not apply).
std::string CheckRebuildInvariant(const std::vector<uint8_t>& archive);
// Read and written again, an archive laid out as the writer lays it out comes back byte for
// byte, whole and streamed; verify passes it without a note.
std::string CheckCanonicalArchive(const std::vector<uint8_t>& archive);

#endif
