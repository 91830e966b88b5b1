// How the tool shows a failure the library gives back as a value.
#ifndef TOOLS_ERROR_REPORT_H
#define TOOLS_ERROR_REPORT_H

#include "prx/result.h"

// The library's own sentence about it, where it has one, on a line of its own; then one line
// naming the program, the file, what failed and the reason (frontend/failure.h).
void ReportError(const prx::Error& error);

#endif
