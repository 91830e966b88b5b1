/*
 * Hands each finished line to the newest sink on its thread, or to standard error when there is
 * none.
 */
#include "prx/diagnostics.h"

#include <iostream>

namespace {
thread_local PRXDiagnosticSink* gSink = nullptr;  // each thread holds its own
}  // namespace

PRXDiagnosticSink::PRXDiagnosticSink() : previous_(gSink) { gSink = this; }

// Sinks must therefore go in the reverse order of their making.
PRXDiagnosticSink::~PRXDiagnosticSink() { gSink = previous_; }

PRXDiagnostic::~PRXDiagnostic() {
    if (gSink != nullptr) {
        gSink->Add(text_.str());
    } else {
        std::cerr << text_.str() << std::endl;
    }
}

std::string PRXOutputFileExistsLine(const std::string& name) { return "Output file " + name + " already exists!"; }
