#include "tools/json_output.h"

#include <iostream>

#include "prx/type_code.h"

namespace {

// The writer escapes U+0000 to U+001F but gives U+0080 to U+009F as they are, and some terminals
// take those as control characters: a type's byte 0x9B would start an escape sequence. In UTF-8
// they are 0xC2 followed by 0x80 to 0x9F, which appear nowhere else, so they become \u0080 and on.
std::string EscapeC1Controls(const std::string& text) {
    std::string escaped;
    escaped.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const auto next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0u;
        if (static_cast<unsigned char>(text[i]) == 0xC2 && next >= 0x80 && next <= 0x9F) {
            static const char digits[] = "0123456789abcdef";
            escaped += "\\u00";
            escaped += digits[next >> 4];
            escaped += digits[next & 15];
            ++i;
        } else {
            escaped += text[i];
        }
    }
    return escaped;
}

}  // namespace

void PrintJson(const Json& document) {
    std::cout << EscapeC1Controls(document.dump(2, ' ', false, Json::error_handler_t::replace)) << std::endl;
}

void JsonArrayStream::Add(const Json& item) {
    // Each line of the element indented one step further, as inside the whole array.
    const std::string text = EscapeC1Controls(item.dump(2, ' ', false, Json::error_handler_t::replace));
    std::string indented = "  ";
    for (const char c : text) {
        indented += c;
        if (c == '\n') indented += "  ";
    }
    std::cout << (any_ ? ",\n" : "[\n") << indented;
    any_ = true;
}

void JsonArrayStream::Finish() { std::cout << (any_ ? "\n]" : "[]") << std::endl; }

Json TypeMembers(const prx::TypeBytes& type) {
    prx::TypeBytes seen{};
    for (size_t i = 0; i < type.size() && type[i] != '\0'; ++i) {
        seen[i] = type[i];
    }
    return {{"type", prx::TypeUnicodeText(type)}, {"type_bytes", prx::FormatTypeCode(seen)}};
}
