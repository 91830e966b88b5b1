#include "tools/error_report.h"

#include <iostream>

#include "frontend/failure.h"

void ReportError(const prx::Error& error) {
    if (error.sentence.empty()) {
        ReportFailure(error.file, error.what, error.reason);
        return;
    }
    // The sentence already says what the library made of it: the file's line adds only the
    // system's reason.
    std::cerr << error.sentence << std::endl;
    ReportFailure(error.file, error.what, error.systemError != 0 ? SystemReason(error.systemError) : "");
}
