/*
 * Puts together one line on standard error, starting with a shared program name that is empty
 * until SetProgramName runs.
 */
#include "frontend/failure.h"

#include "util/host.h"

#include <cstring>
#include <iostream>

namespace {
const char* gProgramName = "";
}

// Keeps the pointer, not a copy: the text must outlive every later report.
void SetProgramName(const char* name) { gProgramName = name; }

const char* ProgramName() { return gProgramName; }

void ReportFailure(const std::string& file, const std::string& what, const std::string& reason) {
    std::cerr << gProgramName << ": " << DisplayPath(file) << ": " << what;
    if (!reason.empty()) {
        std::cerr << ": " << reason;
    }
    std::cerr << std::endl;
}

std::string SystemReason(int error) { return std::strerror(error); }
