#include "tools/json_output.h"

#include <iostream>

#include "prx/diagnostics.h"

void PrintJson(const Json& document) {
    std::cout << document.dump(2, ' ', false, Json::error_handler_t::replace) << std::endl;
}

std::vector<std::string> CaptureLibraryLines(const std::function<void()>& work) {
    const PRXDiagnosticSink sink;
    work();
    return sink.lines();
}
