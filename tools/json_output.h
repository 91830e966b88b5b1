// What every --json document shares: one document on standard output, keys in a fixed order,
// and bytes that are not UTF-8 (type codes, paths) shown as U+FFFD rather than failing.
#ifndef TOOLS_JSON_OUTPUT_H
#define TOOLS_JSON_OUTPUT_H

#include <nlohmann/json.hpp>

#include "prx/archive.h"

using Json = nlohmann::ordered_json;

void PrintJson(const Json& document);

// Writes a JSON array to standard output element by element, exactly as PrintJson writes the
// whole array: for output too large to hold, or that should be seen as it comes.
class JsonArrayStream {
public:
    void Add(const Json& item);
    // Writes the array's end; call it once, after the last Add.
    void Finish();

private:
    bool any_ = false;
};
// A type as two members: "type", its text (bytes that are not UTF-8 shown as U+FFFD), and
// "type_bytes", its bytes up to the first zero byte, written as the manifest writes them, so that
// -t takes it back and selects the resource. Bytes after a zero no reader sees, and -t refuses.
Json TypeMembers(const prx::TypeBytes& type);

#endif
