// Case conversion of single bytes and whole byte strings, independent of any locale.
#include "util/text.h"

char makeuppercase(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

char makelowercase(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string strtoupper(const std::string& text) {
    std::string result(text.size(), '\0');
    for (size_t i = 0; i < text.size(); ++i) {
        result[i] = makeuppercase(text[i]);
    }
    return result;
}

std::string strtolower(const std::string& text) {
    std::string result(text.size(), '\0');
    for (size_t i = 0; i < text.size(); ++i) {
        result[i] = makelowercase(text[i]);
    }
    return result;
}
