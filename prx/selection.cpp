/*
 * Checks a request for resources, puts it into words, and turns it into the table indexes it
 * chooses, in ascending order. Checking has two layers: which criteria may appear together, then
 * whether their values can be used; the refusal text is drawn from the result of both.
 * PRXSelectEntries runs none of these checks itself, so a contradictory selection gets an answer
 * there rather than an error: an index overrides type and ID, while a name pattern still narrows
 * the result.
 */
#include "prx/selection.h"

#include "prx/prx.h"
#include "util/text.h"

namespace prx {

std::optional<SelectionFault> FaultIn(const SelectionParts& given) {
    if (given.index && (given.type || given.id || given.name)) {
        return SelectionFault::IndexWithOthers;
    }
    if (given.id && !given.type) {
        return SelectionFault::IDWithoutType;
    }
    return std::nullopt;
}

// Combinations are judged before values, so index 0 given with a type yields IndexWithOthers, not
// IndexBelowOne. An empty pattern counts as no name.
std::optional<SelectionFault> FaultIn(const Selection& selection) {
    if (const std::optional<SelectionFault> fault = FaultIn(SelectionParts{
            selection.haveType, selection.haveID, selection.haveIndex, !selection.namePattern.empty()})) {
        return fault;
    }
    // What follows a zero byte no reader sees: a resource could never be found by it.
    if (selection.haveType && PRXTypeHasBytesAfterItsEnd(selection.type.data())) {
        return SelectionFault::TypeBytesAfterItsEnd;
    }
    if (selection.haveIndex && selection.index < 1) {
        return SelectionFault::IndexBelowOne;
    }
    return std::nullopt;
}

std::optional<std::string> WhyNotASelection(const Selection& selection) {
    const std::optional<SelectionFault> fault = FaultIn(selection);
    if (!fault) {
        return std::nullopt;
    }
    switch (*fault) {
        case SelectionFault::IndexWithOthers:
            return "an index selects alone, without a type, an ID or a name";
        case SelectionFault::IDWithoutType:
            return "an ID is looked for among the resources of a type";
        case SelectionFault::TypeBytesAfterItsEnd:
            return "a type ends at its first zero byte, so nothing may follow it";
        case SelectionFault::IndexBelowOne:
            return "an index counts from 1";
    }
    // Reached only by a fault without a case above; a new enumerator needs one, or callers would
    // take the selection as valid.
    return std::nullopt;
}

std::string Describe(const Selection& selection) {
    std::string text;
    const auto add = [&](const std::string& part) { text += (text.empty() ? "" : ", ") + part; };
    if (selection.haveType) add("type " + PRXPrintableTypeText(selection.type.data()));
    if (selection.haveID) add("ID " + std::to_string(selection.id));
    if (!selection.namePattern.empty()) add("name " + selection.namePattern);
    if (selection.haveIndex) add("index " + std::to_string(selection.index));
    return text.empty() ? "every resource" : text;
}

}  // namespace prx

std::vector<int32_t> PRXSelectEntries(const PRXTOC& toc, const prx::Selection& selection) {
    std::vector<int32_t> chosen;
    if (selection.haveIndex) {
        // Slot 0 is counted in numEntries but is never chosen: with numEntries 4, indexes 1 to 3
        // are accepted, and 4 gives an empty result.
        if (selection.index >= 1 && selection.index < toc.numEntries) {
            chosen.push_back(selection.index);
        }
    } else {
        // An ID keeps every resource of the type that the library's lookup would take for that
        // ID; the first of them is the one the lookup finds.
        const std::string type = PRXTypeText(selection.type.data());
        for (int32_t index = 1; index < toc.numEntries; ++index) {
            const PRXTOC_Entry& entry = toc.entries[index];
            // With an ID, haveType is not consulted and the type text is compared regardless; with
            // neither, every entry is kept.
            if (selection.haveID ? PRXEntryMatches(entry, type.c_str(), selection.id)
                                 : !selection.haveType || PRXTypeEquals(entry.type, type.c_str())) {
                chosen.push_back(index);
            }
        }
    }
    if (!selection.namePattern.empty()) {
        std::vector<int32_t> named;
        for (int32_t index : chosen) {
            // The pattern is tried against the generated file name, so the prefix and index can
            // affect what matches.
            const std::string name = MakePathnameForResourceFile(toc.entries[index], index, selection.prefix, "");
            if (MatchWithWildcards(name, selection.namePattern)) {
                named.push_back(index);
            }
        }
        chosen.swap(named);
    }
    return chosen;
}
