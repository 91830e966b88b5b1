// Operations on PRX archives.
//
// A failing operation writes exactly one line (to the caller's PRXDiagnosticSink, else standard
// error: prx/diagnostics.h) and returns false; callers add nothing. Files are opened and closed by
// the caller ("rb" for reading, "wb" for writing). Ownership is stated with each operation.
//
// The whole set is the library's interface, kept as one: some operations (the pieces of writing,
// extraction by type or of everything, the diagnostic dumps) serve callers other than this
// project's two programs, and their tests keep them honest.
#ifndef PRX_PRX_H
#define PRX_PRX_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "prx/prx_format.h"

namespace prx {
struct Selection;
}

// ---- Byte order and diagnostic dumps ----

// True when the host keeps the least significant byte first; known from the start.
extern bool gNativeByteOrderIsLittleEndian;

// Sets gNativeByteOrderIsLittleEndian silently, for front ends that print no platform line.
void PRXDetectNativeByteOrder();
// Sets gNativeByteOrderIsLittleEndian and writes the platform line to standard error.
void TestPlatformAssumptions();

// Convert in place between host order and the stated data order; one call serves both directions.
void Swap2Bytes(bool dataIsLittleEndian, void* bytes);
void Swap4Bytes(bool dataIsLittleEndian, void* bytes);
void SwapNBytes(bool dataIsLittleEndian, void* bytes, uint32_t count);

// The number fields of table entries (next, offset, id, length) and of a record's header
// (id, size, flags), converted in place between host and file order.
void PRXSwapEntryNumbers(PRXTOC_Entry* entries, int count);
void PRXSwapRecordNumbers(PRXResource* resource);
// A signed 32-bit number stored least significant byte first, on any host.
int32_t PRXLittleEndian32(const uint8_t* bytes);

void PrintHexBytes(const uint8_t* bytes, int32_t count);
void PrintChars(const char* chars, int32_t count);

// ---- Resource blocks ----

// A new zeroed block of `size` bytes (at least 28) whose `size` field says so; the caller owns
// it. Null when it cannot be had.
PRXResource* PRXAllocateResource(int32_t size);
// Releases a block from PRXAllocateResource or any operation below; null is ignored.
void PRXReleaseResource(PRXResource* resource);
// The data bytes that follow the 28-byte header.
uint8_t* PRXResourceData(PRXResource* resource);
const uint8_t* PRXResourceData(const PRXResource* resource);

// The id a record's table entry carries: its id plus its flags, wrapping as 32-bit numbers do.
int32_t PRXRecordID(const PRXResource* resource);

// Type fields compared and shown as text up to their first zero byte, never past four bytes.
bool PRXTypeEquals(const char field[4], const char* code);
bool PRXTypeFieldsEqual(const char a[4], const char b[4]);
std::string PRXTypeText(const char field[4]);
// The same text fit for a terminal: every byte outside printable ASCII, and '\\', written as
// \xNN (ESC as \x1b, the 8-bit CSI as \x9b), so that an archive can never send a control
// sequence to the user's screen.
std::string PRXPrintableTypeText(const char field[4]);
// True when a nonzero byte follows the field's first zero byte: bytes that readers never see.
bool PRXTypeHasBytesAfterItsEnd(const char field[4]);
// Copies at most four bytes of `code` into `field` and fills the rest with zero bytes.
void PRXSetType(char field[4], const char* code);

// ---- Reading ----

// Where the records' offsets count from in an archive whose table has this many entries.
int32_t PRXBaseOffset(int16_t numEntries);
// The file's length in bytes, or -1 when it has none (a pipe); its position is kept.
int64_t PRXFileLength(FILE* file);
// Records one at a time, without holding them: prx/record_cursor.h over prx/archive_file.h.

// Fills *toc only on success; the caller then owns toc->entries (PRXReleaseTOC).
bool PRXReadTableOfContents(FILE* file, PRXTOC* toc);
// Sets `resource` only on success; the caller then owns the new block.
bool PRXReadResource(FILE* file, const PRXTOC* toc, int32_t index, PRXResource*& resource);
// Appends the archive's resources to the list, which owns them; on failure the ones read stay.
bool PRXReadFile(FILE* file, PRXResourceList& list);
void PRXReleaseTOC(PRXTOC* toc);

// ---- Writing ----

// The list and its resources stay the caller's and are unchanged afterwards.
bool PRXWriteFile(FILE* file, const PRXResourceList& list);
// What PRXWriteFile writes before the records: the PRX header, the table and the PRS header,
// made from the resources' headers alone (their data is never read), so that the records can
// follow one by one. Refuses a list too long for the format, as PRXWriteFile does.
bool PRXWriteArchiveHeaders(FILE* file, const PRXResourceList& headers);
// The line of that refusal, for a list of `count` resources.
std::string PRXTooManyResourcesLine(size_t count);
// A record's 28-byte header in file order; its data is the caller's to write after it.
bool PRXWriteResourceHeader(FILE* file, const PRXResource* resource);
bool PRXWriteHeader(FILE* file, int16_t count);
// Fills *toc only on success; the caller then owns toc->entries (PRXReleaseTOC).
bool PRXNewTableOfContentsFromResourceList(PRXTOC* toc, const PRXResourceList& list);
bool PRXWriteTableOfContents(FILE* file, PRXTOC* toc);
bool PRXWritePRSHeader(FILE* file, int16_t count);
// The resource's block is left exactly as it was.
bool PRXWriteResource(FILE* file, PRXResource* resource, bool withHeader);
bool PRXWriteResourceList(FILE* file, const PRXResourceList& list);

// ---- Construction and lists ----

// A new ID of -1 keeps the source's ID. Sets `copy` only on success; the caller owns the copy.
bool PRXCopyResource(const PRXResource* source, PRXResource*& copy, int32_t newID);
// The header of a resource whose data will be copied from elsewhere: type and ID as given, the
// rest zero, `size` that of the whole record. Refuses a data length the size field cannot hold,
// with the message of PRXNewResourceFromFile.
bool PRXNewResourceHeader(PRXResource* header, const char* type, int32_t id, int64_t dataLength);
// Length 0 takes the whole file. Sets `resource` only on success; the caller owns it.
bool PRXNewResourceFromFile(FILE* file, const char* type, int32_t id, uint32_t length,
                            PRXResource*& resource);
// Releases every resource in the list and empties it.
void PRXReleaseResourceList(PRXResourceList& list);

// ---- Matching ----

// A copyable predicate over resources: every criterion whose flag is set must hold.
class PRXResourceMatcher {
public:
    PRXResourceMatcher();
    explicit PRXResourceMatcher(int32_t id);
    explicit PRXResourceMatcher(const char* type);
    PRXResourceMatcher(const char* type, int32_t id);
    PRXResourceMatcher(const char* type, int32_t id, int32_t flags);

    PRXResourceMatcher& SetType(const char* type);
    PRXResourceMatcher& SetID(int32_t id);
    PRXResourceMatcher& SetFlags(int32_t flags);
    PRXResourceMatcher& SetSize(int32_t size);
    PRXResourceMatcher& ClearType();
    PRXResourceMatcher& ClearID();
    PRXResourceMatcher& ClearFlags();
    PRXResourceMatcher& ClearSize();

    bool operator()(const PRXResource* resource) const;

private:
    char type[4] = {0, 0, 0, 0};
    int32_t id = 0;
    int32_t flags = 0;
    int32_t size = 0;
    bool matchType = false;
    bool matchID = false;
    bool matchFlags = false;
    bool matchSize = false;
};

// True when the entry has this type and the low 16 bits of its id equal those of `id`.
bool PRXEntryMatches(const PRXTOC_Entry& entry, const char* type, int32_t id);
// Index of the first entry of that type and ID, or 0 when there is none.
int32_t PRXFindMatchingResource(const PRXTOC* toc, const char* type, int32_t id);
// Indexes of the entries the selection rule chooses (prx/selection.h), in archive order; every
// entry but the leading one when the selection selects nothing.
std::vector<int32_t> PRXSelectEntries(const PRXTOC& toc, const prx::Selection& selection);

// ---- Type identification ----

// Writes the 4-byte code for a known leading value into `type`; false leaves it untouched.
bool PRXDetermineResourceType(int32_t leadingValue, char* type);
// The type of a plain resource file from its first four bytes and its extension.
bool PRXDetermineResourceFileType(const char* path, char* type);
// The same, with the warning lines it writes kept in `warnings` instead.
bool PRXIdentifyResourceFile(const char* path, char* type, std::vector<std::string>& warnings);

// ---- Extraction and listing ----

bool PRXExtractResource(FILE* archive, FILE* output, const PRXTOC* toc, int32_t index);
std::string MakePathnameForResourceFile(const PRXTOC_Entry& entry, int index, std::string prefix,
                                        std::string directory);
bool PRXExtractResourceEntry(FILE* archive, const PRXTOC* toc, int32_t index,
                             const std::string& prefix, const std::string& directory,
                             bool overwrite, bool verbose);
bool PRXExtractMatchingResource(FILE* archive, const PRXTOC* toc, const std::string& prefix,
                                const std::string& directory, const char* type, int32_t id,
                                bool overwrite, bool verbose);
bool PRXExtractAllResourcesOfType(FILE* archive, const PRXTOC* toc, const std::string& prefix,
                                  const std::string& directory, const char* type, bool overwrite,
                                  bool verbose);
bool PRXExtractAllResources(FILE* archive, const PRXTOC* toc, const std::string& prefix,
                            const std::string& directory, bool overwrite, bool verbose);
void PRXListTableOfContents(const PRXTOC* toc, const char* filename);
// An entry's id as the listing shows it: "$" and eight upper-case hexadecimal digits.
std::string PRXListedIDText(int32_t id);
// The same listing with only the rows of these entries, in the order given.
void PRXListTableOfContentsEntries(const PRXTOC* toc, const char* filename, const std::vector<int32_t>& indexes);
// The name unpack gives a resource: that of extraction, with all eight hexadecimal digits of the
// ID when they do not fit four, so that the name alone gives back the whole ID.
std::string PRXMakeUnpackedFileName(const PRXTOC_Entry& entry, int index);
// Reads an extracted or unpacked file's name back: with this prefix,
// "<index>-<4 or 8 hex digits>.<type as extraction writes it>".
bool PRXParseResourceFileName(const std::string& name, const std::string& prefix, int& index,
                              int32_t& id);

// ---- Verification ----

// Reads every resource and writes one line to standard error for each inconsistency: the
// warnings of reading, counts that disagree, records outside the file or overlapping, bytes
// after the last record, a leading entry that is not the fixed one. True when there is none.
bool PRXVerifyArchive(FILE* file);
// Writes one line "Note: ..." for each place where the archive departs from the layout the writer
// gives the same resources (its fixed header bytes, the entries' chain, their reserved and type
// bytes, gaps and records out of order) and returns how many. Readers ignore all of these; an
// archive that has none and that PRXVerifyArchive passes comes back byte for byte when it is read
// and written again.
int PRXNoteLayoutDepartures(FILE* file);
// Why the file is not an archive, as a clause ("the PRS header does not begin with its fixed
// text"), or empty when the PRS header's fixed text follows the table, as in every archive:
// what tells an archive from any other file before anything of it is shown. Writes nothing.
std::string PRXWhyNotAnArchive(FILE* file, const PRXTOC* toc);

#endif
