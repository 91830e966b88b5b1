// make-sample-game: writes a made-up game folder and add-on folder to try the installer on.
#include <iostream>

#include "samples/sample_archives.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: make-sample-game GAME_FOLDER ADD_ON_FOLDER" << std::endl;
        return 2;
    }
    return MakeSampleGame(argv[1], argv[2]) ? 0 : 1;
}
