// prx verify: every inconsistency of each archive, one line each.
#include <iostream>

#include "frontend/failure.h"
#include "prx/archive.h"
#include "tools/commands.h"
#include "tools/each_file.h"
#include "util/host.h"

namespace {

// Keeps the findings' order; no findings give an empty list, so both members are present in every
// JSON document.
std::vector<std::string> Lines(const std::vector<prx::Finding>& findings) {
    std::vector<std::string> lines;
    for (const prx::Finding& finding : findings) {
        lines.push_back(finding.text);
    }
    return lines;
}

// Inconsistencies are failures; departures from the writer's layout are notes, failures with
// `strict`.
bool ShowFindings(const std::string& path, const prx::Verification& found, bool strict, Json* documents) {
    const bool consistent = found.problems.empty();
    const bool asWritten = found.notes.empty();
    const bool passes = consistent && (!strict || asWritten);
    if (documents != nullptr) {
        documents->push_back({{"archive", path}, {"consistent", consistent}, {"problems", Lines(found.problems)},
                              {"as_written", asWritten}, {"notes", Lines(found.notes)}});
        return passes;
    }
    // Each finding names its archive, so that the lines of several stay apart in a log; a verdict
    // and its findings go to one stream: a failure's to standard error, a pass's to standard output.
    std::ostream& out = passes ? std::cout : std::cerr;
    for (const std::vector<prx::Finding>* findings : {&found.problems, &found.notes}) {
        for (const prx::Finding& finding : *findings) {
            out << DisplayPath(path) << ": " << finding.text << "\n";
        }
    }
    out << std::flush;
    if (!consistent) {
        ReportFailure(path, "not consistent");
    } else if (!asWritten && strict) {
        ReportFailure(path, "not laid out as the writer lays it out");
    } else if (!asWritten) {
        std::cout << DisplayPath(path) << ": ok, but not laid out as the writer lays it out (--strict makes that a failure)"
                  << std::endl;
    } else {
        std::cout << DisplayPath(path) << ": ok" << std::endl;
    }
    return passes;
}

}  // namespace

int VerifyArchives(const std::vector<std::string>& archives, bool json, bool strict) {
    // Findings arrive as a value, not an error, so an inconsistent archive still reaches
    // ShowFindings.
    return ForEachFile(archives, json, prx::Verify,
                       [strict](const std::string& path, const prx::Verification& found, Json* documents) {
                           return ShowFindings(path, found, strict, documents);
                       });
}
