// Checks of a whole archive beyond what reading needs, as values: each finding names its rule,
// the resource concerned and the line verify writes for it. Nothing is written here.
#ifndef PRX_CORE_CONSISTENCY_H
#define PRX_CORE_CONSISTENCY_H

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "prx/core/archive_file.h"
#include "prx/core/finding.h"
#include "prx/core/format.h"

// Adds a finding whose line is these parts, as a stream writes them.
template <typename... Parts>
void PRXAddFinding(std::vector<prx::Finding>& found, const char* kind, int32_t index, const Parts&... parts) {
    std::ostringstream text;
    (text << ... << parts);
    found.push_back({kind, index, text.str()});
}

// A read the system failed says nothing of the archive: its error is kept in `readError` for the
// caller, when it is given and holds none yet. A read that found the file's end (error 0) keeps
// nothing: that is a finding.
inline void PRXKeepReadError(int* readError, int error) {
    if (readError != nullptr && *readError == 0) {
        *readError = error;
    }
}

// Why the file is not an archive, as a clause ("the PRS header does not begin with its fixed
// text"), or empty when the PRS header's fixed text follows the table, as in every archive:
// what every front end checks before it shows anything of an archive. A read the system failed
// leaves its error in `readError`, as above.
std::string PRXWhyNotAnArchive(const PRXArchiveFile& file, const PRXTOC& toc, int* readError = nullptr);

// Inconsistencies: counts that disagree, a PRS header or leading entry that is not the fixed
// one, records outside the file, overlapping, unreadable or disagreeing with their entries, bytes
// after the last record. None for an archive that reads back as it was written.
// A read the system failed leaves its error in `readError`, as above: the findings then tell
// what was read, not the archive.
std::vector<prx::Finding> PRXFindInconsistencies(const PRXArchiveFile& file, const PRXTOC& toc,
                                               int* readError = nullptr);

// Departures from the layout the writer gives the same resources, which readers ignore: its
// fixed header bytes, the entries' chain, reserved and type bytes, gaps and records out of order.
// `readError` as above.
std::vector<prx::Finding> PRXFindLayoutDepartures(const PRXArchiveFile& file, const PRXTOC& toc,
                                                int* readError = nullptr);

#endif
