#include "tools/json_output.h"

#include <iostream>

#include "prx/type_code.h"

void PrintJson(const Json& document) {
    std::cout << document.dump(2, ' ', false, Json::error_handler_t::replace) << std::endl;
}

Json TypeMembers(const prx::TypeBytes& type) {
    prx::TypeBytes seen{};
    for (size_t i = 0; i < type.size() && type[i] != '\0'; ++i) {
        seen[i] = type[i];
    }
    return {{"type", prx::TypeUnicodeText(type)}, {"type_bytes", prx::FormatTypeCode(seen)}};
}
