/*
 * Ties the selection options to a Selection's fields, and turns the parser's exceptions into short
 * sentences. ReadSelectionWords runs the whole path on a parser of its own: grammar, options,
 * parse, leftover words, the note of which options were given, then CompleteSelection. A caller
 * with its own CLI::App takes the same steps in the same order, since the options have to exist
 * before the parse and be counted after it.
 */
#include "tools/command_line.h"

#include <CLI/CLI.hpp>

void UseToolsGrammar(CLI::App& app) {
    // An absolute path such as /games/a.prx is an argument, never a Windows-style option.
    app.allow_windows_style_options(false);
}

// The parser keeps references to the fields of `selection` and fills them during the parse, so
// `selection` has to outlive it.
void AddSelection(CLI::App& command, Selection& selection, bool byName) {
    command.add_option("-t,--type", selection.typeText, kTypeOptionHelp);
    command.add_option("-i,--id", selection.idText, kIDOptionHelp);
    command.add_option("--index", selection.indexText, kIndexOptionHelp)->type_name("N");
    if (byName) {
        command.add_option("--name", selection.namePattern, kNameOptionHelp);
    } else {
        command.footer(kFirstChosenRule);  // cat, replace and remove, which work on one resource
    }
}

void NoteSelectionGiven(const CLI::App& command, Selection& selection) {
    selection.haveType = command.count("--type") > 0;
    selection.haveID = command.count("--id") > 0;
    // Looked up without throwing first, because count throws for an option the command never
    // declared; --type and --id have no such guard.
    selection.haveIndex = command.get_option_no_throw("--index") != nullptr && command.count("--index") > 0;
}

std::string Plainly(const CLI::ParseError& error) {
    std::string text = error.what();
    const auto startsWith = [&](const std::string& start) { return text.compare(0, start.size(), start) == 0; };
    // "--id: At Most 1 required but received 2" becomes "--id was given more than once".
    const size_t atMost = text.find(": At Most 1 required but received ");
    if (atMost != std::string::npos) {
        return text.substr(0, atMost) + " was given more than once";
    }
    for (const char* extras : {"The following arguments were not expected: ", "The following argument was not expected: "}) {
        if (startsWith(extras)) {
            return "unexpected argument: " + text.substr(std::string(extras).size());
        }
    }
    const std::string required = " is required";
    // The size test comes first so that the unsigned subtraction cannot wrap.
    if (text.size() > required.size() && text.compare(text.size() - required.size(), required.size(), required) == 0) {
        return text.substr(0, text.size() - required.size()) + " is missing";
    }
    // Two leading capitals stay as they are, so an abbreviation is not half lowered.
    if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z' && !(text.size() > 1 && text[1] >= 'A' && text[1] <= 'Z')) {
        text[0] = static_cast<char>(text[0] - 'A' + 'a');
    }
    return text;
}

// On false, `selection` may already hold some of the values.
bool ReadSelectionWords(const std::vector<std::string>& words, Selection& selection, std::string& why) {
    CLI::App box;
    UseToolsGrammar(box);
    box.set_help_flag();  // a selection asks for no help
    box.allow_extras();   // told below in the selection's own words
    AddSelection(box, selection, true);
    std::vector<std::string> backwards(words.rbegin(), words.rend());  // as the parser takes them
    try {
        box.parse(backwards);
    } catch (const CLI::ArgumentMismatch& error) {
        // An option with no value after it: the parser names it first, before a colon.
        const std::string text = error.what();
        const size_t colon = text.find(':');
        why = colon != std::string::npos && text.find(" missing") != std::string::npos
                  ? text.substr(0, colon) + " needs a value"
                  : Plainly(error);
        return false;
    } catch (const CLI::ParseError& error) {
        why = Plainly(error);
        return false;
    }
    const std::vector<std::string> unplaced = box.remaining();
    if (!unplaced.empty()) {
        why = "the selection takes -t, -i, --name and --index: " + unplaced.front();
        return false;
    }
    NoteSelectionGiven(box, selection);
    return CompleteSelection(selection, false, why);
}
