#include "tools/selection.h"

#include "prx/archive.h"
#include "prx/manifest.h"
#include "util/numbers.h"
#include "util/text.h"

// Each begins with its option's sentence of the rule as the manual states it, word for word.
const char kTypeOptionHelp[] = "Selects the resources of that type. A type is one to four bytes, any of them may be written %XX.";
const char kIDOptionHelp[] =
    "Then keeps those whose ID, as prx list shows it, has the same low 16 bits as the one given (-i 600 finds "
    "$00010258). Needs -t; an ID may be written 600, -2, 0x258 or $258.";
const char kIndexOptionHelp[] =
    "Selects the resource at position N, counted as in list --json's index and the extracted file names; enough on "
    "its own. Not with -t, -i or --name.";
const char kNameOptionHelp[] = "Keeps those whose extracted name matches the pattern (? and *).";
const char kFirstChosenRule[] = "cat, replace and remove work on the first resource chosen.";

bool CompleteSelection(Selection& selection, bool oneResource, std::string& why) {
    if (selection.haveIndex && (selection.haveType || selection.haveID || !selection.namePattern.empty())) {
        why = "--index selects alone, without -t, -i or --name";
        return false;
    }
    if (selection.haveID && !selection.haveType) {
        why = "-i needs -t";
        return false;
    }
    if (oneResource && !selection.haveIndex && !(selection.haveType && selection.haveID)) {
        why = selection.haveType ? "--id is missing" : "the resource is named by -t and -i, or by --index";
        return false;
    }
    if (selection.haveType) {
        prx::TypeBytes type;
        if (!prx::ParseTypeCode(selection.typeText, type.data(), why)) {
            why += ": " + selection.typeText;
            return false;
        }
        // What follows a zero byte no reader sees: a resource could never be found by it, nor
        // written with it.
        if (prx::TypeHasBytesAfterItsEnd(type)) {
            why = "a type ends at its first zero byte (%00), so nothing may follow it: " + selection.typeText;
            return false;
        }
        selection.type = prx::TypeText(type);  // compared up to its first zero, as the library does
    }
    if (selection.haveID && !ParseResourceID(selection.idText, selection.id, why)) {
        return false;
    }
    if (selection.haveIndex && (!ParseInt32(selection.indexText, selection.index) || selection.index < 1)) {
        why = "an index is a whole number from 1 up: " + selection.indexText;
        return false;
    }
    return true;
}

prx::Selection LibraryRule(const Selection& selection) {
    prx::Selection rule;
    rule.haveType = selection.haveType;
    rule.type = selection.type;
    rule.haveID = selection.haveID;
    rule.id = selection.id;
    rule.haveIndex = selection.haveIndex;
    rule.index = selection.index;
    rule.namePattern = selection.namePattern;
    rule.prefix = selection.prefix;
    return rule;
}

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
