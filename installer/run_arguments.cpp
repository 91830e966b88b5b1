/*
 * Turns the command line into one request, and finds the nearest known option for a mistyped one.
 * The arguments are read twice: first for help and version, which end the reading at once, then
 * for everything else. Refusal is decided only after the second pass, so an unknown option or a
 * surplus folder outweighs a valid --check or --uninstall beside it.
 */
#include "installer/run_arguments.h"

#include <algorithm>
#include <filesystem>

#include "util/text.h"

namespace {

// A path that cannot be looked at counts as no folder, since the error code form does not throw
// for it.
bool IsFolder(const std::string& path) {
    std::error_code error;
    return std::filesystem::is_directory(std::filesystem::u8path(path), error);
}

bool IsOption(const std::string& argument) {
    if (argument.empty()) {
        return false;
    }
    if (argument[0] == '-') {
        return true;
    }
    // "/un" is an option, "/home/me" is not because of its second separator, and "/" alone is a
    // folder.
    return argument[0] == '/' && !IsFolder(argument) && argument.find_first_of("/\\", 1) == std::string::npos;
}

}  // namespace

RunArguments ReadRunArguments(const std::vector<std::string>& arguments) {
    RunArguments run;
    bool uninstall = false;
    bool check = false;
    bool onlyFolders = false;
    for (size_t i = 1; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument == "--help" || argument == "-h" || argument == "/?") {
            run.ask = RunArguments::Ask::Usage;
            return run;
        }
        if (argument == "--version") {
            run.ask = RunArguments::Ask::Version;
            return run;
        }
    }
    for (size_t i = 1; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (!onlyFolders && argument == "--") {
            onlyFolders = true;
        } else if (!onlyFolders && (argument == "--uninstall" || strtolower(argument) == "/uninstall")) {
            uninstall = true;
        } else if (!onlyFolders && (argument == "--check" || strtolower(argument) == "/check")) {
            check = true;
        } else if (!onlyFolders && IsOption(argument)) {
            // Only the first unknown option is kept, as the refusal names just one.
            if (run.unknownOption.empty()) {
                run.unknownOption = argument;
            }
        } else {
            run.folders.push_back(argument);
        }
    }
    if (!run.unknownOption.empty() || run.folders.size() > 1 || (run.folders.size() == 1 && run.folders[0].empty())) {
        run.ask = RunArguments::Ask::Refused;
        return run;
    }
    // Both asked makes no sense; checking changes nothing, so it is what is done.
    run.ask = check ? RunArguments::Ask::Check : uninstall ? RunArguments::Ask::Uninstall : RunArguments::Ask::Install;
    if (!run.folders.empty()) {
        run.gameFolderGiven = true;
        run.gameFolder = run.folders[0];
    }
    return run;
}

std::string NearestOption(const std::string& typed) {
    // "/U" becomes "u". For "--" nothing is found, and std::min turns npos into the length, so the
    // word is empty instead of substr throwing.
    const std::string word = strtolower(typed.substr(std::min(typed.find_first_not_of("-/"), typed.size())));
    if (word.empty()) {
        return std::string();
    }
    for (const char* option : {"uninstall", "check", "help", "version"}) {
        const std::string name = option;
        // "-u", "/un": the start of one; "--uninstal", "--unistall": one a letter or two away.
        if (name.compare(0, word.size(), word) == 0 || (word.size() >= 4 && EditDistance(word, name) <= 2)) {
            return "--" + name;
        }
    }
    return std::string();
}
