// Resources of an archive made files of their own, under the names extraction gives them, one or
// the ones an old-style call chooses: the old functions' way, with their lines.
#include <iostream>

#include "prx/blocks/block_lines.h"
#include "prx/blocks/prx.h"
#include "util/files.h"
#include "util/host.h"
#include "util/output_file.h"

bool PRXExtractResourceEntry(FILE* archive, const PRXTOC* toc, int32_t index,
                             const std::string& prefix, const std::string& directory,
                             bool overwrite, bool verbose) {
    // The name is made from the entry, so an index that names no resource is refused first.
    if (index < 1 || index >= toc->numEntries) {
        return false;
    }
    const std::string name = MakePathnameForResourceFile(toc->entries[index], index, prefix, directory);
    if (!overwrite && OpenFileForReading(name, false)) {
        return PRXTellLine(PRXOutputFileExistsLine(name));
    }
    // The new file takes the old one's place only once whole: a failure or an interruption
    // leaves what was there.
    OutputFile output;
    std::string why;
    if (!output.Open(name, OutputFile::Durability::Unsynced, why)) {
        return PRXTellLine("Could not open output file " + name);
    }
    if (verbose) {
        std::cout << "Writing resource file " << name << std::endl;
    }
    if (!PRXExtractResource(archive, output.stream(), toc, index)) {
        return false;
    }
    if (!output.Commit(why)) {
        return PRXTellLine("Could not write output file " + name);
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
