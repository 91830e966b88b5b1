// What the player asked of the installer on its command line:
//   quillmere-installer [--uninstall | --check] [GAME_FOLDER]
// Nothing is printed here; the run turns a refusal into its own words.
#ifndef INSTALLER_RUN_ARGUMENTS_H
#define INSTALLER_RUN_ARGUMENTS_H

#include <string>
#include <vector>

struct RunArguments {
    enum class Ask { Install, Uninstall, Check, Usage, Version, Refused };
    Ask ask = Ask::Install;
    bool gameFolderGiven = false;
    std::string gameFolder;  // as typed
    // When refused: the option not known (empty when too many folders were given), or the
    // folders given, in order.
    std::string unknownOption;
    std::vector<std::string> folders;
};

// `arguments` as ProgramArguments gives them, the program's name first. --help (-h, /?) and
// --version win over everything else. An argument beginning with '-' is an option, as is one
// beginning with '/' that names no folder and holds no other separator ("/u", not
// "/home/me/Tarrowind"); after "--" every argument is a folder.
RunArguments ReadRunArguments(const std::vector<std::string>& arguments);

// The known option the player most likely meant by `typed` ("--uninstal", "-u", "/U"), or
// empty when none is near.
std::string NearestOption(const std::string& typed);

#endif
