// Identification and listing as the block interface gives them: warnings and rows printed.
#include <iostream>

#include "prx/blocks/block_lines.h"
#include "prx/blocks/prx.h"
#include "prx/core/listing.h"

// Hands identification and listing to the core and prints what comes of them: warnings on standard
// error, rows on standard output.
bool PRXDetermineResourceFileType(const char* path, char* type) {
    std::vector<std::string> warnings;
    const bool known = PRXIdentifyResourceFile(path, type, warnings);
    // Warnings are told whatever the result, so a true return can still come with lines.
    for (const std::string& warning : warnings) {
        PRXTellLine(warning);
    }
    return known;
}

void PRXListTableOfContents(const PRXTOC* toc, const char* filename) {
    PRXWriteListing(std::cout, *toc, filename, nullptr);
}

void PRXListTableOfContentsEntries(const PRXTOC* toc, const char* filename, const std::vector<int32_t>& indexes) {
    PRXWriteListing(std::cout, *toc, filename, &indexes);
}
