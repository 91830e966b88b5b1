#include "installer/prompts.h"

#include <cstdlib>
#include <iostream>

#include "util/host.h"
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
            // The line the question stands on is ended, so that it is asked again on a new one.
            out << std::endl;
            if (!inputIsConsole) {
                // Nothing more will ever arrive: asking again would never end.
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

void MyExit(int status) {
    std::cout << std::endl << std::endl << "Press 'Enter' to exit." << std::endl;
    std::cin.get();
    std::exit(status);
}
