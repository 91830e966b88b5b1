#include "tools/json_output.h"

#include <iostream>

#include "prx/type_code.h"

void PrintJson(const Json& document) {
    std::cout << document.dump(2, ' ', false, Json::error_handler_t::replace) << std::endl;
}

Json TypeMembers(const prx::TypeBytes& type) {
    return {{"type", prx::TypeUnicodeText(type)}, {"type_bytes", prx::FormatTypeCode(type)}};
}
