// Verification as the block interface gives it: every finding a line on standard error.
#include "prx/blocks/block_lines.h"
#include "prx/blocks/prx.h"
#include "prx/core/archive_file.h"
#include "prx/core/consistency.h"
#include "prx/core/record_cursor.h"

// Wraps the stream only for this call, which measures the file afresh; the caller keeps both the
// stream and the table.
std::string PRXWhyNotAnArchive(FILE* file, const PRXTOC* toc) { return PRXWhyNotAnArchive(PRXArchiveFile(file), *toc); }

bool PRXVerifyArchive(FILE* file) {
    PRXTOC toc;
    if (!PRXReadTableOfContents(file, &toc)) {
        return false;
    }
    // The table must stay loaded until the search is done; it is released once the lines are out.
    const std::vector<prx::Finding> found = PRXFindInconsistencies(PRXArchiveFile(file), toc);
    for (const prx::Finding& finding : found) {
        PRXTellLine(finding.text);
    }
    PRXReleaseTOC(&toc);
    return found.empty();
}

int PRXNoteLayoutDepartures(FILE* file) {
    const PRXArchiveFile archive(file);
    PRXTOC toc;
    if (!PRXLoadTableOfContents(archive, &toc)) {
        return 0;  // reading problems are verify's to report
    }
    // Departures are counted, not treated as failure, so a result of 0 means either none found or
    // a table that would not load.
    const std::vector<prx::Finding> notes = PRXFindLayoutDepartures(archive, toc);
    for (const prx::Finding& note : notes) {
        PRXTellLine(note.text);
    }
    PRXReleaseTOC(&toc);
    return static_cast<int>(notes.size());
}
