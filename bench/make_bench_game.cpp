// make-bench-game: a synthetic game large enough to time the installer and the tool against
// plain copies: BuildWA.PRX with 4,000 resources, BuildWG.PRX with 16,000 and an archive of
// 32,766 small ones, their lengths scaled so that the three hold about MEGABYTES of data (200 by
// default: BuildWG.PRX then holds about 100 MB; their headers and tables add 2.7 MB at any size),
// and with --gib an archive of at least 1 GiB. The counts stay the same at every size, so that a
// larger game differs only in the bytes it moves.
//
// Each archive is written through the samples' writer, which makes it in memory first: the
// generator takes as much memory as the largest archive it writes (1.5 GB at most).
#include <cstdint>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "samples/sample_archives.h"

namespace {

// The three archives' sizes are scaled from those of the 200 MB game, and BuildWG.PRX (half of
// the game) must stay well below the 2 GiB an archive's offsets can reach.
constexpr int kDefaultMegabytes = 200;
constexpr int kMostMegabytes = 3000;

// Sizes that vary around a mean, the same on every run.
int32_t Around(int32_t mean, int i) { return mean / 2 + static_cast<int32_t>((i * 2654435761u) % static_cast<uint32_t>(mean)); }

// A mean length of the 200 MB game, scaled to a game of `megabytes`; at least one byte.
int32_t Scaled(int32_t mean, int megabytes) {
    const int64_t scaled = static_cast<int64_t>(mean) * megabytes / kDefaultMegabytes;
    return scaled > 0 ? static_cast<int32_t>(scaled) : 1;
}

std::vector<SampleResource> Generated(int count, const std::function<SampleResource(int i)>& generate) {
    std::vector<SampleResource> resources;
    resources.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        resources.push_back(generate(i));
    }
    return resources;
}

// The game's size in megabytes, from a command-line word of digits alone; 0 when it is none.
int MegabytesFrom(const std::string& word) {
    if (word.empty() || word.size() > 5 || word.find_first_not_of("0123456789") != std::string::npos) {
        return 0;
    }
    const int megabytes = std::stoi(word);
    return megabytes <= kMostMegabytes ? megabytes : 0;
}

}  // namespace

int main(int argc, char** argv) {
    bool gib = false;
    int megabytes = kDefaultMegabytes;
    bool understood = argc >= 3;
    for (int i = 3; i < argc && understood; ++i) {
        const std::string word = argv[i];
        if (word == "--gib") {
            gib = true;
        } else {
            megabytes = MegabytesFrom(word);
            understood = megabytes > 0;
        }
    }
    if (!understood) {
        std::cerr << "usage: make-bench-game GAME_FOLDER ADD_ON_FOLDER [MEGABYTES] [--gib]"
                  << "   (MEGABYTES: 1 to " << kMostMegabytes << ", " << kDefaultMegabytes << " by default)"
                  << std::endl;
        return 2;
    }
    const std::string game = argv[1];
    const std::string addOn = argv[2];
    if (!MakeSampleGame(game, addOn)) {
        return 1;
    }
    const char* graphics[] = {"XPK", "MSK", "XMV", "MLT"};
    const std::string resource = game + "/Resource/";
    const int32_t sounds = Scaled(12500, megabytes);
    const int32_t pictures = Scaled(6250, megabytes);
    const int32_t levels = Scaled(1500, megabytes);
    bool ok = WriteSampleArchive(resource + "BuildWA.PRX", Generated(4000, [&](int i) {
        return SampleResource{i % 2 ? "SID" : "AIF", 100 + i, Around(sounds, i)};
    }));
    ok = ok && WriteSampleArchive(resource + "BuildWG.PRX", Generated(16000, [&](int i) {
        return i == 1 ? SampleResource{"RDT", 1000, 120} : SampleResource{graphics[i % 4], 2000 + i, Around(pictures, i)};
    }));
    // As many resources as an archive can hold.
    ok = ok && WriteSampleArchive(resource + "Many.PRX", Generated(32766, [&](int i) {
        return SampleResource{"LVL", i, Around(levels, i)};
    }));
    if (ok && gib) {
        // 1,100 resources of 1 MiB on average: a little over 1 GiB.
        ok = WriteSampleArchive(game + "/Huge.PRX",
                                Generated(1100, [](int i) { return SampleResource{"XMV", i, Around(1 << 20, i)}; }));
    }
    return ok ? 0 : 1;
}
