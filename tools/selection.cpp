#include "tools/selection.h"

#include "prx/prx.h"
#include "util/text.h"

std::vector<int32_t> SelectEntries(const PRXTOC& toc, const Selection& selection) {
    std::vector<int32_t> chosen;
    if (selection.haveID) {
        if (const int32_t index = PRXFindMatchingResource(&toc, selection.type.c_str(), selection.id)) {
            chosen.push_back(index);
        }
    } else {
        for (int32_t index = 1; index < toc.numEntries; ++index) {
            if (!selection.haveType || PRXTypeEquals(toc.entries[index].type, selection.type.c_str())) {
                chosen.push_back(index);
            }
        }
    }
    if (!selection.namePattern.empty()) {
        std::vector<int32_t> named;
        for (int32_t index : chosen) {
            const std::string name = MakePathnameForResourceFile(toc.entries[index], index, selection.prefix, "");
            if (MatchWithWildcards(name, selection.namePattern)) {
                named.push_back(index);
            }
        }
        chosen.swap(named);
    }
    return chosen;
}

std::string DescribeSelection(const Selection& selection) {
    std::string text;
    const auto add = [&](const char* option, const std::string& value) {
        text += (text.empty() ? "" : " ") + std::string(option) + " " + value;
    };
    if (selection.haveType) add("-t", selection.typeText);
    if (selection.haveID) add("-i", selection.idText);
    if (!selection.namePattern.empty()) add("--name", selection.namePattern);
    return text;
}
