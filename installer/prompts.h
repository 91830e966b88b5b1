// The installer's console conventions: a yes/no question and the closing prompt.
#ifndef INSTALLER_PROMPTS_H
#define INSTALLER_PROMPTS_H

#include <iosfwd>
#include <string>

// Asks until the answer is yes, y, no, n (any case) or empty (the default). When input has ended
// and cannot be typed into (a file or a closed pipe), the answer is no.
bool AskYesOrNo(const std::string& question, bool defaultAnswer);
bool AskYesOrNo(const std::string& question, bool defaultAnswer, std::istream& in,
                std::ostream& out, bool inputIsConsole);

// Shows the exit prompt, waits for Enter and ends the process with `status`.
[[noreturn]] void MyExit(int status);

#endif
