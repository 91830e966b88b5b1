#include "installer/prompts.h"

#include <cstdlib>
#include <iostream>

#include "util/console.h"
#include "util/host_path.h"
#include "util/open_file.h"
#include "util/text.h"

bool AskYesOrNo(const std::string& question, bool defaultAnswer) {
    return AskYesOrNo(question, defaultAnswer, std::cin, std::cout, StandardInputIsConsole());
}

bool AskYesOrNo(const std::string& question, bool defaultAnswer, std::istream& in,
                std::ostream& out, bool inputIsConsole) {
    std::string answer;
    for (;;) {
        out << question << " (yes or no)? [" << (defaultAnswer ? "yes" : "no") << "] ";
        out.flush();
        if (!std::getline(in, answer)) {
            if (!inputIsConsole) {
                // Nothing more will ever arrive: asking again would never end.
                out << std::endl;
                return false;
            }
            // The C library keeps end of file on standard input until it is cleared too; without
            // that, Ctrl-D would make the question repeat at full speed and never read again.
            in.clear();
            if (&in == &std::cin) {
                std::clearerr(stdin);
            }
            continue;
        }
        answer = strtolower(answer);
        if (answer == "yes" || answer == "y") {
            return true;
        }
        if (answer == "no" || answer == "n") {
            return false;
        }
        if (answer.empty()) {
            return defaultAnswer;
        }
    }
}

FILE* OpenGameFile(const std::string& path, const char* mode) {
    const std::string hostPath = HostPath(path);
    // The game's files are never folders, so a folder counts as a file that cannot be opened.
    return std::string(mode) == "rb" ? OpenFileForReading(hostPath) : std::fopen(hostPath.c_str(), mode);
}

bool DoesFileExist(std::string path) {
    FILE* file = OpenGameFile(path, "rb");
    if (file == nullptr) {
        return false;
    }
    std::fclose(file);
    return true;
}

void MyExit(int status) {
    std::cout << std::endl << std::endl << "Press 'Enter' to exit." << std::endl;
    std::cin.get();
    std::exit(status);
}
