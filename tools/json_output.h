// What every --json document shares: one document on standard output, keys in a fixed order,
// and bytes that are not UTF-8 (type codes, paths) shown as U+FFFD rather than failing.
#ifndef TOOLS_JSON_OUTPUT_H
#define TOOLS_JSON_OUTPUT_H

#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

using Json = nlohmann::ordered_json;

void PrintJson(const Json& document);
// Runs `work` with the library's lines kept instead of printed: they then become part of the
// document.
std::vector<std::string> CaptureLibraryLines(const std::function<void()>& work);

#endif
