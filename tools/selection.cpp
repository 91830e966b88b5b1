/*
 * Turns the selecting options, as typed, into a checked selection, and words both the refusals and
 * the note that go with it. CompleteSelection must run before the type, index and ID are used,
 * since it fills them from their texts; it asks the library's rule for faults twice, once about
 * which options are present and once about their values. DescribeSelection and NoteOthersChosen
 * build messages for the user and change nothing in the selection.
 */
#include "tools/selection.h"

#include "frontend/failure.h"
#include "prx/archive.h"
#include "util/numbers.h"
#include "util/text.h"

// Each begins with its option's sentence of the rule as the manual states it, word for word.
const char kTypeOptionHelp[] = "Selects the resources of that type. A type is one to four bytes, any of them may be written %XX.";
const char kIDOptionHelp[] =
    "Then keeps those whose ID, as prx list shows it, has the same low 16 bits as one from 0 to 65535 (-i 600 finds "
    "$00010258), or is exactly any other (-i 0x10258 finds $00010258 alone). Needs -t; an ID may be written 600, -2, "
    "0x258 or $258.";
const char kIndexOptionHelp[] =
    "Selects the resource at position N, counted as in list --json's index and the extracted file names; enough on "
    "its own. Not with -t, -i or --name.";
const char kNameOptionHelp[] = "Keeps those whose extracted name matches the pattern (? and *).";
const char kFirstChosenRule[] =
    "cat, replace and remove work on the first resource chosen, and a note says how many more there are (--index "
    "picks one).";

namespace {

// The rule's faults in the words of the options.
std::string Refusal(prx::SelectionFault fault, const Selection& selection) {
    switch (fault) {
        case prx::SelectionFault::IndexWithOthers:
            return "--index selects alone, without -t, -i or --name";
        case prx::SelectionFault::IDWithoutType:
            return "-i needs -t";
        case prx::SelectionFault::TypeBytesAfterItsEnd:
            return "a type ends at its first zero byte (%00), so nothing may follow it: " + selection.typeText;
        case prx::SelectionFault::IndexBelowOne:
            break;
    }
    // Reached for IndexBelowOne, which also covers text that is no number, so the typed text is
    // quoted and not the value read.
    return "an index is a whole number from 1 up: " + selection.indexText;
}

}  // namespace

bool CompleteSelection(Selection& selection, bool oneResource, std::string& why) {
    // What goes together is checked before any value is read, so that a person hears first
    // about the options, then about what each says.
    if (const std::optional<prx::SelectionFault> fault = prx::FaultIn(prx::SelectionParts{
            selection.haveType, selection.haveID, selection.haveIndex, !selection.namePattern.empty()})) {
        why = Refusal(*fault, selection);
        return false;
    }
    // With --type alone the ID is what is lacking; with neither --type nor --index, as when only a
    // name pattern is given, the message offers both ways.
    if (oneResource && !selection.haveIndex && !(selection.haveType && selection.haveID)) {
        why = selection.haveType ? "--id is missing" : "the resource is named by -t and -i, or by --index";
        return false;
    }
    if (selection.haveType && !prx::ParseTypeCode(selection.typeText, selection.type, why)) {
        why += ": " + selection.typeText;
        return false;
    }
    // An index that is no number is refused as one below 1 is.
    if (selection.haveIndex && !ParseInt32(selection.indexText, selection.index)) {
        // The zero makes the check below report IndexBelowOne: "abc" becomes 0 and is refused with
        // "abc" quoted.
        selection.index = 0;
    }
    // Has to follow the parsing above, because this check judges the type and index values
    // themselves.
    if (const std::optional<prx::SelectionFault> fault = prx::FaultIn(selection)) {
        why = Refusal(*fault, selection);
        return false;
    }
    // Without -i this succeeds and leaves both the ID and `why` untouched.
    return !selection.haveID || ParseResourceID(selection.idText, selection.id, why);
}

// The order is fixed, whatever order the options were typed in; with no option given the result is
// empty.
std::string DescribeSelection(const Selection& selection) {
    std::string text;
    const auto add = [&](const char* option, const std::string& value) {
        text += (text.empty() ? "" : " ") + std::string(option) + " " + value;
    };
    if (selection.haveType) add("-t", selection.typeText);
    if (selection.haveID) add("-i", selection.idText);
    if (selection.haveIndex) add("--index", selection.indexText);
    if (!selection.namePattern.empty()) add("--name", selection.namePattern);
    return text;
}

void NoteOthersChosen(const std::string& archive, const Selection& selection, const std::vector<int32_t>& chosen) {
    // Also keeps front() below from being called on an empty list.
    if (chosen.size() < 2) {
        return;
    }
    const size_t more = chosen.size() - 1;
    // For chosen positions 3, 7 and 9 it says resource 3 was taken, the first of 3, and "2 more
    // match"; with two chosen it ends "1 more matches".
    ReportFailure(archive, "note",
                  DescribeSelection(selection) + " took resource " + std::to_string(chosen.front()) + ", the first of " +
                      std::to_string(chosen.size()) + "; " + std::to_string(more) + " more match" +
                      (more == 1 ? "es" : "") + " (--index picks one)");
}
