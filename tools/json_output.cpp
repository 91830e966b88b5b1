#include "tools/json_output.h"

#include <iostream>
#include <sstream>

void PrintJson(const Json& document) {
    std::cout << document.dump(2, ' ', false, Json::error_handler_t::replace) << std::endl;
}

std::vector<std::string> CaptureStandardError(const std::function<void()>& work) {
    std::ostringstream captured;
    std::streambuf* const saved = std::cerr.rdbuf(captured.rdbuf());
    work();
    std::cerr.rdbuf(saved);
    std::vector<std::string> lines;
    std::istringstream in(captured.str());
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}
