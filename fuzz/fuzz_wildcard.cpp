// MatchWithWildcards against the recursive procedure it replaces.
// Input: text, a zero byte, pattern. Kept short so that the procedure itself stays quick.
#include <algorithm>
#include <string>

#include "tests/wildcard_oracle.h"
#include "util/text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t split = input.find('\0');
    if (split == std::string::npos) {
        return 0;
    }
    const std::string text = input.substr(0, split);
    const std::string pattern = input.substr(split + 1);
    if (text.size() > 24 || pattern.size() > 24 || std::count(pattern.begin(), pattern.end(), '*') > 6) {
        return 0;
    }
    if (MatchWithWildcards(text, pattern) != OracleMatch(text, pattern)) {
        __builtin_trap();
    }
    return 0;
}
