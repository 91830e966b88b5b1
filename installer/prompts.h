// The installer's console conventions: a yes/no question, a file probe and the closing prompt.
#ifndef INSTALLER_PROMPTS_H
#define INSTALLER_PROMPTS_H

#include <cstdio>
#include <iosfwd>
#include <string>

// Asks until the answer is yes, y, no, n (any case) or empty (the default). When input has ended
// and cannot be typed into (a file or a closed pipe), the answer is no.
bool AskYesOrNo(const std::string& question, bool defaultAnswer);
bool AskYesOrNo(const std::string& question, bool defaultAnswer, std::istream& in,
                std::ostream& out, bool inputIsConsole);

// True only for a file that can be opened for reading; a folder gives false.
bool DoesFileExist(std::string path);

// Opens a path built the game's way (with backslashes) on this host.
FILE* OpenGameFile(const std::string& path, const char* mode);

// Shows the exit prompt, waits for Enter and ends the process with `status`.
[[noreturn]] void MyExit(int status);

#endif
