// prx verify: every inconsistency of each archive, one line each.
#include <iostream>

#include "frontend/failure.h"
#include "prx/archive.h"
#include "tools/commands.h"
#include "tools/error_report.h"
#include "tools/json_output.h"

namespace {

std::vector<std::string> Lines(const std::vector<prx::Finding>& findings) {
    std::vector<std::string> lines;
    for (const prx::Finding& finding : findings) {
        lines.push_back(finding.text);
    }
    return lines;
}

}  // namespace

int VerifyArchives(const std::vector<std::string>& archives, bool json, bool strict) {
    int status = 0;
    Json document = Json::array();
    for (const std::string& path : archives) {
        const prx::Result<prx::Verification> found = prx::Verify(path);
        if (!found) {
            ReportError(found.error());
            status = 1;
            continue;
        }
        const bool consistent = found->problems.empty();
        const bool asWritten = found->notes.empty();
        status = consistent && (!strict || asWritten) ? status : 1;
        if (json) {
            document.push_back({{"archive", path}, {"consistent", consistent}, {"problems", Lines(found->problems)},
                                {"as_written", asWritten}, {"notes", Lines(found->notes)}});
            continue;
        }
        // The findings are the library's lines, on standard error before the verdict.
        for (const std::vector<prx::Finding>* findings : {&found->problems, &found->notes}) {
            for (const prx::Finding& finding : *findings) {
                std::cerr << finding.text << std::endl;
            }
        }
        if (!consistent) {
            ReportFailure(path, "not consistent");
        } else if (!asWritten && strict) {
            ReportFailure(path, "not laid out as the writer lays it out");
        } else if (!asWritten) {
            std::cout << path << ": ok, but not laid out as the writer lays it out (--strict makes that a failure)"
                      << std::endl;
        } else {
            std::cout << path << ": ok" << std::endl;
        }
    }
    if (json) {
        PrintJson(document);
    }
    return status;
}
