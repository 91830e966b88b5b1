// Speed of the paths a player or modder waits on: rebuilding archives and matching names.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "prx/blocks/prx.h"
#include "samples/sample_archives.h"
#include "util/text.h"

namespace {

PRXResourceList MakeList(int resources, int32_t dataLength) {
    PRXResourceList list;
    for (int i = 0; i < resources; ++i) {
        list.push_back(MakeSampleResource({"XPK", i, dataLength}));
    }
    return list;
}

// Writing an archive of 2000 resources of 16 KiB (about 32 MiB), as the installer does.
void BM_WriteArchive(benchmark::State& state) {
    PRXResourceList list = MakeList(2000, 16384);
    for (auto _ : state) {
        FILE* file = std::tmpfile();
        benchmark::DoNotOptimize(PRXWriteFile(file, list));
        std::fclose(file);
    }
    state.SetBytesProcessed(state.iterations() * 2000 * (16384 + 28));
    PRXReleaseResourceList(list);
}
BENCHMARK(BM_WriteArchive)->Unit(benchmark::kMillisecond);

// Reading the same archive back into a list.
void BM_ReadArchive(benchmark::State& state) {
    PRXResourceList list = MakeList(2000, 16384);
    FILE* file = std::tmpfile();
    PRXWriteFile(file, list);
    PRXReleaseResourceList(list);
    for (auto _ : state) {
        PRXResourceList read;
        benchmark::DoNotOptimize(PRXReadFile(file, read));
        PRXReleaseResourceList(read);
    }
    state.SetBytesProcessed(state.iterations() * 2000 * (16384 + 28));
    std::fclose(file);
}
BENCHMARK(BM_ReadArchive)->Unit(benchmark::kMillisecond);

// A pattern with many stars that never matches: the worst case of a name filter.
void BM_WildcardManyStars(benchmark::State& state) {
    const std::string text(static_cast<size_t>(state.range(0)), 'a');
    const std::string pattern = std::string(16, '*') + "b";
    for (auto _ : state) {
        benchmark::DoNotOptimize(MatchWithWildcards(text, pattern));
    }
}
BENCHMARK(BM_WildcardManyStars)->Arg(64)->Arg(256)->Arg(1024);

}  // namespace

int main(int argc, char** argv) {
    PRXDetectNativeByteOrder();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
