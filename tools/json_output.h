// What every --json document shares: one document on standard output, keys in a fixed order,
// and bytes that are not UTF-8 (type codes, paths) shown as U+FFFD rather than failing.
#ifndef TOOLS_JSON_OUTPUT_H
#define TOOLS_JSON_OUTPUT_H

#include <nlohmann/json.hpp>

#include "prx/archive.h"

using Json = nlohmann::ordered_json;

void PrintJson(const Json& document);
// A type as two members: "type", its text (bytes that are not UTF-8 shown as U+FFFD), and
// "type_bytes", its four bytes exactly, written as the manifest writes them and -t reads them.
Json TypeMembers(const prx::TypeBytes& type);

#endif
