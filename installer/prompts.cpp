#include "installer/prompts.h"

#include <cstdlib>
#include <iostream>

#include "util/console.h"
#include "util/host_path.h"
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
            in.clear();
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
    return std::fopen(HostPath(path).c_str(), mode);
}

bool DoesFileExist(std::string path) {
    FILE* file = OpenGameFile(path, "rb");
    if (file == nullptr) {
        return false;
    }
    // Some hosts open a folder for reading; reading from it is what fails.
    const bool isFile = std::fgetc(file) != EOF || !std::ferror(file);
    std::fclose(file);
    return isFile;
}

void MyExit(int status) {
    std::cout << std::endl << std::endl << "Press 'Enter' to exit." << std::endl;
    std::cin.get();
    std::exit(status);
}
