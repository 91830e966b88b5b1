// What prx's command line and the selection box of prx browse's pages share, so that a selection
// typed in either is read by one grammar: the options that select (their names, their values and
// their help), the parser's settings, and its complaints as plain sentences.
#ifndef TOOLS_COMMAND_LINE_H
#define TOOLS_COMMAND_LINE_H

#include <string>
#include <vector>

#include "tools/selection.h"

namespace CLI {
class App;
class ParseError;
}  // namespace CLI

// The parser's settings every command line of prx keeps.
void UseToolsGrammar(CLI::App& app);

// The options that select, as the selection rule states them (tools/selection.h). `byName`: with
// --name; else the command works on the first resource chosen, as its help's footer then says.
void AddSelection(CLI::App& command, Selection& selection, bool byName);
// Notes in `selection` which of those options the command line gave.
void NoteSelectionGiven(const CLI::App& command, Selection& selection);

// The parser's words as a plain sentence.
std::string Plainly(const CLI::ParseError& error);

// Reads `words`, typed as after a command that lists (each word as a shell splits them), into
// `selection` by the options above, and checks that they go together and what each says by the
// rule (CompleteSelection). False with the reason.
bool ReadSelectionWords(const std::vector<std::string>& words, Selection& selection, std::string& why);

#endif
