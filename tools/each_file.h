// The loop of the commands that take several files (list, info, verify, identify): each file in
// turn; one the library cannot open is reported and counted a failure while the others go on;
// with --json, one array of the files' documents, printed once all are seen.
#ifndef TOOLS_EACH_FILE_H
#define TOOLS_EACH_FILE_H

#include <string>
#include <vector>

#include "tools/error_report.h"
#include "tools/json_output.h"

// `open(path)` gives the prx::Result the command works on. `show(path, opened, documents)` shows
// it: as text, or with --json by appending its document to *documents (null without --json); it
// returns false for a failure, which it has reported. The status: 1 when any file failed, else 0.
template <typename Open, typename Show>
int ForEachFile(const std::vector<std::string>& paths, bool json, Open open, Show show) {
    int status = 0;
    Json documents = Json::array();
    for (const std::string& path : paths) {
        const auto opened = open(path);
        if (!opened) {
            ReportError(opened.error());
            status = 1;
        } else if (!show(path, *opened, json ? &documents : nullptr)) {
            status = 1;
        }
    }
    if (json) {
        PrintJson(documents);
    }
    return status;
}

#endif
