// prx extract: chosen resources out of an archive, each into a file of its own.
#include <iostream>

#include "frontend/failure.h"
#include "prx/diagnostics.h"
#include "prx/prx.h"
#include "prx/record_cursor.h"
#include "tools/archive_files.h"
#include "tools/commands.h"
#include "tools/progress.h"
#include "tools/record_file.h"
#include "util/host.h"

int ExtractResources(const ExtractOptions& options) {
    OpenArchive archive;
    if (!archive.Open(options.archive)) {
        return 1;
    }
    const std::vector<int32_t> chosen = SelectEntries(*archive.toc, options.selection);
    // A selection that finds nothing is a failure that writes nothing, not even the folder.
    if (chosen.empty() && options.selection.SelectsSome()) {
        ReportFailure(options.archive, "nothing matches " + DescribeSelection(options.selection));
        return 1;
    }
    if (!options.directory.empty() && !MakeFolder(options.directory)) {
        return 1;
    }
    Progress progress("Extracting", static_cast<int64_t>(chosen.size()));
    const PRXRecordCursor cursor(*archive.bytes, *archive.toc);
    int status = 0;
    for (int32_t index : chosen) {
        const std::string name = MakePathnameForResourceFile(archive.toc->entries[index], index,
                                                             options.selection.prefix, options.directory);
        // The library names the file with '/', as it was made; the line shows the host's own
        // separator, as every other path the tool prints does.
        if (!options.overwrite && OpenFileForReading(name, false)) {
            PRXDiagnostic() << "Output file " << DisplayPath(name) << " already exists!";
            ReportFailure(options.archive, "cannot extract resource " + std::to_string(index));
            return 1;
        }
        if (options.verbose) {
            std::cout << "Writing resource file " << DisplayPath(name) << std::endl;
        }
        PRXRecord record;
        if (!cursor.Read(index, record)) {
            ReportFailure(options.archive, "cannot read resource " + std::to_string(index),
                          ReasonReadingFailed());
            return 1;
        }
        if (!WriteRecordFile(name, archive, options.archive, record)) {
            return 1;
        }
        // Its file stays, and the others follow, as tar goes on after an error.
        if (!RecordAgreesWithItsEntry(options.archive, record)) {
            status = 1;
        }
        progress.Advance(1);
    }
    return status;
}
