// prx cat: one resource's data to standard output, as tar -O does.
#include <iostream>

#include "frontend/failure.h"
#include "prx/archive.h"
#include "tools/commands.h"
#include "tools/error_report.h"
#include "tools/standard_output.h"

int CatResource(const std::string& path, const Selection& selection) {
    const prx::Result<prx::Archive> archive = prx::Archive::Open(path);
    if (!archive) {
        ReportError(archive.error());
        return 1;
    }
    const std::vector<int32_t> all = archive->Select(selection);
    if (all.empty()) {
        ReportFailure(path, "nothing matches " + DescribeSelection(selection));
        return 1;
    }
    NoteOthersChosen(path, selection, all);
    const std::optional<int32_t> chosen = all.front();
    const prx::Result<prx::Record> record = archive->At(*chosen);
    if (!record) {
        ReportError(record.error());
        return 1;
    }
    // Where the record is not what its entry lists, the library's lines say so before the data.
    for (const prx::Finding& disagreement : record->disagreements) {
        std::cerr << disagreement.text << std::endl;
    }
    StandardOutput::UseBinaryMode();
    // What was read goes out, as tar goes on after an error; the status tells it is not trusted.
    const prx::Status copied = archive->ReadPieces(
        *chosen, [](const char* bytes, size_t length) { std::cout.write(bytes, static_cast<std::streamsize>(length)); });
    if (!copied) {
        ReportError(copied.error());
        return 1;
    }
    return 0;
}
