/*
 * Decides whether a selection keeps the rule, and puts its fault or its content into words. The
 * test of which parts were given together needs no values, so it can run on its own; the full test
 * starts with it and looks at the type's bytes and the index only when it finds nothing. Describe
 * tests nothing and names whatever is set.
 */
#include "prx/core/selection.h"

#include "prx/core/basics.h"

namespace prx {

std::optional<SelectionFault> FaultIn(const SelectionParts& given) {
    if (given.index && (given.type || given.id || given.name)) {
        return SelectionFault::IndexWithOthers;
    }
    // An index and an ID without a type break both rules; the test above has then already answered
    // IndexWithOthers.
    if (given.id && !given.type) {
        return SelectionFault::IDWithoutType;
    }
    return std::nullopt;
}

std::optional<SelectionFault> FaultIn(const Selection& selection) {
    if (const std::optional<SelectionFault> fault = FaultIn(SelectionParts{
            selection.haveType, selection.haveID, selection.haveIndex, !selection.namePattern.empty()})) {
        return fault;
    }
    // What follows a zero byte no reader sees: a resource could never be found by it.
    if (selection.haveType && PRXTypeHasBytesAfterItsEnd(selection.type.data())) {
        return SelectionFault::TypeBytesAfterItsEnd;
    }
    // The index stays at its default of 0 when none was given, so without haveIndex a selection by
    // type alone would be refused here.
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
    return std::nullopt;
}

std::string Describe(const Selection& selection) {
    std::string text;
    // The comma depends on the text so far, so whichever part comes first has none before it.
    const auto add = [&](const std::string& part) { text += (text.empty() ? "" : ", ") + part; };
    if (selection.haveType) add("type " + PRXPrintableTypeText(selection.type.data()));
    if (selection.haveID) add("ID " + std::to_string(selection.id));
    if (!selection.namePattern.empty()) add("name " + selection.namePattern);
    if (selection.haveIndex) add("index " + std::to_string(selection.index));
    return text.empty() ? "every resource" : text;
}

}  // namespace prx
