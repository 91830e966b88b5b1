// make-bench-game: a synthetic game large enough to time the installer and the tool against
// plain copies: BuildWA.PRX with 4,000 resources, BuildWG.PRX with 16,000 (about 100 MB), an
// archive of 32,766 small ones, and with --gib an archive of at least 1 GiB. Every archive is
// written one resource at a time, so making even the largest takes little memory.
#include <cstring>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "frontend/handles.h"
#include "frontend/safe_write.h"
#include "prx/blocks/prx.h"
#include "samples/sample_archives.h"

namespace {

// Resource i of an archive.
using Generator = std::function<SampleResource(int i)>;

bool WriteGenerated(const std::string& path, int count, const Generator& generate) {
    std::vector<PRXResource> headers(static_cast<size_t>(count));
    PRXResourceList headerList;
    for (int i = 0; i < count; ++i) {
        const SampleResource sample = generate(i);
        PRXNewResourceHeader(&headers[static_cast<size_t>(i)], sample.type.c_str(), sample.id, sample.dataLength);
        headerList.push_back(&headers[static_cast<size_t>(i)]);
    }
    const bool ok = WriteFileSafely(path, [&](FILE* file) {
        if (!PRXWriteArchiveHeaders(file, headerList)) {
            return false;
        }
        for (int i = 0; i < count; ++i) {
            const ResourceHandle resource(MakeSampleResource(generate(i)));
            if (!PRXWriteResource(file, resource.get(), true)) {
                return false;
            }
        }
        return true;
    });
    if (!ok) {
        std::cerr << "Cannot write " << path << std::endl;
    }
    return ok;
}

// Sizes that vary around a mean, the same on every run.
int32_t Around(int32_t mean, int i) { return mean / 2 + static_cast<int32_t>((i * 2654435761u) % static_cast<uint32_t>(mean)); }

}  // namespace

int main(int argc, char** argv) {
    const bool gib = argc == 4 && std::string(argv[3]) == "--gib";
    if (argc != 3 && !gib) {
        std::cerr << "usage: make-bench-game GAME_FOLDER ADD_ON_FOLDER [--gib]" << std::endl;
        return 2;
    }
    PRXDetectNativeByteOrder();
    const std::string game = argv[1];
    const std::string addOn = argv[2];
    if (!MakeSampleGame(game, addOn)) {
        return 1;
    }
    const char* graphics[] = {"XPK", "MSK", "XMV", "MLT"};
    const std::string resource = game + "/Resource/";
    bool ok = WriteGenerated(resource + "BuildWA.PRX", 4000, [](int i) {
        return SampleResource{i % 2 ? "SID" : "AIF", 100 + i, Around(12500, i)};
    });
    ok = ok && WriteGenerated(resource + "BuildWG.PRX", 16000, [&](int i) {
        return i == 1 ? SampleResource{"RDT", 1000, 120} : SampleResource{graphics[i % 4], 2000 + i, Around(6250, i)};
    });
    ok = ok && WriteGenerated(resource + "Many.PRX", PRX_MAX_RESOURCES,
                              [](int i) { return SampleResource{"LVL", i, Around(1500, i)}; });
    if (ok && gib) {
        // 1,100 resources of 1 MiB on average: a little over 1 GiB.
        ok = WriteGenerated(game + "/Huge.PRX", 1100, [](int i) { return SampleResource{"XMV", i, Around(1 << 20, i)}; });
    }
    return ok ? 0 : 1;
}
