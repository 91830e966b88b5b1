// The one way a front end reports a failure: one line on standard error that names the
// program, the file concerned, what failed and, where the system gave one, its reason.
#ifndef FRONTEND_FAILURE_H
#define FRONTEND_FAILURE_H

#include <string>

// The name every line starts with, set once at start-up.
void SetProgramName(const char* name);
const char* ProgramName();

// "PROGRAM: FILE: WHAT: REASON", or without ": REASON" when the reason is empty.
void ReportFailure(const std::string& file, const std::string& what, const std::string& reason = "");
// The system's words for an error number.
std::string SystemReason(int error);

#endif
