// Taking resources out of an archive into files of their own, and listing a table of contents.
#include <cstring>
#include <iomanip>
#include <iostream>
#include <sstream>

#include "util/host.h"
#include "util/output_file.h"
#include "prx/archive_file.h"
#include "prx/diagnostics.h"
#include "prx/prx.h"
#include "prx/record_cursor.h"
#include "util/text.h"

bool PRXExtractResource(FILE* archive, FILE* output, const PRXTOC* toc, int32_t index) {
    // The data is copied in pieces, never held: a resource of any size takes bounded memory.
    const PRXArchiveFile file(archive);
    PRXRecord record;
    if (!PRXRecordCursor(file, *toc).Read(index, record)) {
        return false;
    }
    int error = 0;
    int64_t copied = 0;
    switch (file.CopyTo(record.dataPosition, record.dataLength, output, error, copied)) {
        case PRXCopyFailure::None:
            return true;
        case PRXCopyFailure::Read:
        case PRXCopyFailure::ShortRead:
            PRXDiagnostic() << PRXUnreadableRecordLine(index);
            return false;
        case PRXCopyFailure::Write:
            break;
    }
    PRXDiagnostic() << "Error writing resource " << PRXPrintableTypeText(record.header.type) << " $" << std::hex
                    << static_cast<uint32_t>(record.header.id) << std::dec;
    return false;
}

// The type code comes from the archive, so only letters and digits reach a file name: a type
// holding '/', '\\', '.' or control bytes can never lead a name out of the chosen folder.
static std::string SafeTypeForFileName(const char type[4]) {
    std::string safe = strtolower(PRXTypeText(type));
    for (char& c : safe) {
        const bool letterOrDigit = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!letterOrDigit) {
            c = '_';
        }
    }
    return safe;
}

// "<prefix><index>-<id in hex>.<type>", the ID in at least `idDigits` digits.
static std::string ResourceFileName(const PRXTOC_Entry& entry, int index, const std::string& prefix,
                                    const std::string& directory, uint32_t id, int idDigits) {
    std::ostringstream name;
    if (!directory.empty()) {
        name << directory << "/";
    }
    name << prefix << std::setw(3) << std::setfill('0') << index << "-" << std::hex
         << std::setw(idDigits) << id << "." << SafeTypeForFileName(entry.type);
    return name.str();
}

std::string MakePathnameForResourceFile(const PRXTOC_Entry& entry, int index, std::string prefix,
                                        std::string directory) {
    return ResourceFileName(entry, index, prefix, directory, static_cast<uint32_t>(entry.id) & 0xFFFFu, 4);
}

std::string PRXMakeUnpackedFileName(const PRXTOC_Entry& entry, int index) {
    const auto id = static_cast<uint32_t>(entry.id);
    return ResourceFileName(entry, index, "", "", id, id > 0xFFFFu ? 8 : 4);
}

bool PRXExtractResourceEntry(FILE* archive, const PRXTOC* toc, int32_t index,
                             const std::string& prefix, const std::string& directory,
                             bool overwrite, bool verbose) {
    // The name is made from the entry, so an index that names no resource is refused first.
    if (index < 1 || index >= toc->numEntries) {
        return false;
    }
    const std::string name = MakePathnameForResourceFile(toc->entries[index], index, prefix, directory);
    FILE* existing = PRXOpenFileForReading(name);
    const bool existed = existing != nullptr;
    if (existing != nullptr) {
        std::fclose(existing);
    }
    if (existed && !overwrite) {
        PRXDiagnostic() << "Output file " << name << " already exists!";
        return false;
    }
    // The new file takes the old one's place only once whole: a failure or an interruption
    // leaves what was there.
    OutputFile output;
    std::string why;
    if (!output.Open(name, OutputFile::Durability::Unsynced, why)) {
        PRXDiagnostic() << "Could not open output file " << name;
        return false;
    }
    if (verbose) {
        std::cout << "Writing resource file " << name << std::endl;
    }
    if (!PRXExtractResource(archive, output.stream(), toc, index)) {
        return false;
    }
    if (!output.Commit(why)) {
        PRXDiagnostic() << "Could not write output file " << name;
        return false;
    }
    return true;
}

bool PRXExtractMatchingResource(FILE* archive, const PRXTOC* toc, const std::string& prefix,
                                const std::string& directory, const char* type, int32_t id,
                                bool overwrite, bool verbose) {
    const int32_t index = PRXFindMatchingResource(toc, type, id);
    if (index == 0) {
        return false;
    }
    return PRXExtractResourceEntry(archive, toc, index, prefix, directory, overwrite, verbose);
}

bool PRXExtractAllResourcesOfType(FILE* archive, const PRXTOC* toc, const std::string& prefix,
                                  const std::string& directory, const char* type, bool overwrite,
                                  bool verbose) {
    for (int32_t index = 1; index < toc->numEntries; ++index) {
        if (PRXTypeEquals(toc->entries[index].type, type) &&
            !PRXExtractResourceEntry(archive, toc, index, prefix, directory, overwrite, verbose)) {
            return false;
        }
    }
    return true;
}

bool PRXExtractAllResources(FILE* archive, const PRXTOC* toc, const std::string& prefix,
                            const std::string& directory, bool overwrite, bool verbose) {
    for (int32_t index = 1; index < toc->numEntries; ++index) {
        if (!PRXExtractResourceEntry(archive, toc, index, prefix, directory, overwrite, verbose)) {
            return false;
        }
    }
    return true;
}

static void ListHeading(const PRXTOC* toc, const char* filename) {
    std::ostream& out = std::cout;
    out << "Num of entries: " << toc->numEntries << std::endl;
    out << std::left << std::uppercase;
    if (filename != nullptr) {
        out << std::setw(20) << "Filename";
    }
    out << std::setw(12) << "Index" << std::setw(12) << "Offset" << std::setw(12) << "Type"
        << std::setw(12) << "ID" << std::setw(12) << "Length" << std::endl;
    out << std::endl;
}

// Built as text, column by column: a file name or an escaped type wider than its field shifts the
// rest of the row but stays apart from the next column, so that fields split on blanks.
static void ListRow(const PRXTOC_Entry& entry, const char* filename) {
    std::string row;
    if (filename != nullptr) {
        AppendColumn(row, PadToWidth(filename, 20));
    }
    AppendColumn(row, PadToWidth(std::to_string(entry.next), 12));
    AppendColumn(row, PadToWidth(std::to_string(entry.offset), 12));
    AppendColumn(row, PadToWidth(PRXPrintableTypeText(entry.type), 12));
    AppendColumn(row, PRXListedIDText(entry.id) + "   ");
    AppendColumn(row, std::to_string(entry.length));
    std::cout << row << std::endl;
}

std::string PRXListedIDText(int32_t id) {
    char text[10];
    std::snprintf(text, sizeof text, "$%08X", static_cast<unsigned>(static_cast<uint32_t>(id)));
    return text;
}

void PRXListTableOfContents(const PRXTOC* toc, const char* filename) {
    ListHeading(toc, filename);
    for (int32_t index = 0; index < toc->numEntries; ++index) {
        ListRow(toc->entries[index], filename);
    }
}

void PRXListTableOfContentsEntries(const PRXTOC* toc, const char* filename, const std::vector<int32_t>& indexes) {
    ListHeading(toc, filename);
    for (int32_t index : indexes) {
        if (index >= 0 && index < toc->numEntries) {
            ListRow(toc->entries[index], filename);
        }
    }
}

bool PRXParseResourceFileName(const std::string& name, const std::string& prefix, int& index,
                              int32_t& id) {
    if (name.compare(0, prefix.size(), prefix) != 0) {
        return false;
    }
    size_t at = prefix.size();
    int parsedIndex = 0;
    size_t digits = 0;
    while (at < name.size() && name[at] >= '0' && name[at] <= '9' && digits < 9) {
        parsedIndex = parsedIndex * 10 + (name[at++] - '0');
        ++digits;
    }
    if (digits < 3 || at >= name.size() || name[at++] != '-') {
        return false;
    }
    uint32_t parsedID = 0;
    size_t idDigits = 0;
    for (; at < name.size() && name[at] != '.'; ++at, ++idDigits) {
        const char c = name[at];
        const int value = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        if (value < 0 || idDigits == 8) {
            return false;
        }
        parsedID = parsedID * 16 + static_cast<uint32_t>(value);
    }
    if ((idDigits != 4 && idDigits != 8) || at >= name.size()) {
        return false;
    }
    // The extension is a type as extraction writes it: at most four lower-case letters, digits
    // or '_'.
    const std::string extension = name.substr(at + 1);
    if (extension.size() > 4) {
        return false;
    }
    for (char c : extension) {
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) {
            return false;
        }
    }
    index = parsedIndex;
    id = static_cast<int32_t>(parsedID);
    return true;
}
