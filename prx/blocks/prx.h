// Operations on PRX archives, block by block: the library's oldest interface, a thin façade over
// its core (prx/core/), which it shares with the public face (prx/archive.h).
//
// A failing operation writes exactly one line to standard error and returns false; callers add
// nothing. A failed read or write also leaves errno set to the system's error number behind it
// (0 when the bytes, not the system, were the trouble). A record that disagrees with its entry
// is read all the same, with its warnings as lines too. Files are opened and closed by the caller
// ("rb" for reading, "wb" for writing). Ownership is stated with each operation.
//
// The whole set is the library's interface, kept as one: some operations (the pieces of writing,
// extraction by type or of everything, the diagnostic dumps) serve callers other than this
// project's two programs, and their tests keep them honest.
#ifndef PRX_BLOCKS_PRX_H
#define PRX_BLOCKS_PRX_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "prx/core/basics.h"
#include "prx/core/format.h"

namespace prx {
struct Selection;
}

// ---- Byte order and diagnostic dumps ----

// Sets gNativeByteOrderIsLittleEndian and writes the platform line to standard error.
void TestPlatformAssumptions();


void PrintHexBytes(const uint8_t* bytes, int32_t count);
void PrintChars(const char* chars, int32_t count);

// ---- Reading ----


// Fills *toc only on success; the caller then owns toc->entries (PRXReleaseTOC).
bool PRXReadTableOfContents(FILE* file, PRXTOC* toc);
// Sets `resource` only on success; the caller then owns the new block.
bool PRXReadResource(FILE* file, const PRXTOC* toc, int32_t index, PRXResource*& resource);
// Appends the archive's resources to the list, which owns them; on failure the ones read stay.
bool PRXReadFile(FILE* file, PRXResourceList& list);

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

// Index of the first entry of that type and ID, or 0 when there is none.
int32_t PRXFindMatchingResource(const PRXTOC* toc, const char* type, int32_t id);

// ---- Type identification ----

// The type of a plain resource file from its first four bytes and its extension; its warnings
// are lines on standard error (PRXIdentifyResourceFile keeps them instead).
bool PRXDetermineResourceFileType(const char* path, char* type);

// ---- Extraction and listing ----

bool PRXExtractResource(FILE* archive, FILE* output, const PRXTOC* toc, int32_t index);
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
// The same listing with only the rows of these entries, in the order given.
void PRXListTableOfContentsEntries(const PRXTOC* toc, const char* filename, const std::vector<int32_t>& indexes);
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
