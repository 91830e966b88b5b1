#include "tools/json_output.h"

#include <iostream>

#include "prx/diagnostics.h"
#include "prx/prx.h"
#include "tools/manifest.h"

void PrintJson(const Json& document) {
    std::cout << document.dump(2, ' ', false, Json::error_handler_t::replace) << std::endl;
}

Json TypeMembers(const char type[4]) {
    return {{"type", PRXTypeText(type)}, {"type_bytes", FormatTypeCode(type)}};
}

std::vector<std::string> CaptureLibraryLines(const std::function<void()>& work) {
    const PRXDiagnosticSink sink;
    work();
    return sink.lines();
}
