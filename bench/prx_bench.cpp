// Speed of the paths a player or modder waits on: writing and reading archives through the
// library's public face, and matching names.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "prx/archive.h"
#include "prx/archive_writing.h"
#include "samples/sample_archives.h"
#include "util/text.h"

namespace {

constexpr int kRecords = 2000;
constexpr int32_t kDataLength = 16384;

// A folder in memory where the host has one, so that the figures are the writer's and reader's
// own and not the disk's: the face syncs every archive it writes, which there costs nothing.
std::string Scratch() {
    const char* chosen = std::getenv("TMPDIR");
    std::error_code error;
    if (chosen == nullptr && std::filesystem::is_directory("/dev/shm", error)) {
        chosen = "/dev/shm";
    }
    const std::filesystem::path base = chosen != nullptr ? chosen : std::filesystem::temp_directory_path(error);
    return (base / ("prx-bench-" + std::to_string(std::random_device()()))).string();
}

const std::string& Folder() {
    static const std::string folder = [] {
        const std::string made = Scratch();
        std::filesystem::create_directories(made);
        return made;
    }();
    return folder;
}

// A sample archive of 2000 resources of 16 KiB (about 32 MiB), as the installer writes them.
const std::string& SampleArchive() {
    static const std::string path = [] {
        std::vector<SampleResource> resources;
        for (int i = 0; i < kRecords; ++i) {
            resources.push_back({"XPK", i, kDataLength});
        }
        const std::string made = Folder() + "/sample.prx";
        if (!WriteSampleArchive(made, resources)) {
            std::exit(1);
        }
        return made;
    }();
    return path;
}

[[noreturn]] void Fail(const prx::Error& error) {
    std::cerr << error.Text() << std::endl;
    std::exit(1);
}

// The sample archive's records, their data held in memory, ready to be written anew.
std::vector<prx::NewRecord> SampleRecords() {
    prx::Result<prx::Archive> opened = prx::Archive::Open(SampleArchive());
    if (!opened) {
        Fail(opened.error());
    }
    std::vector<prx::NewRecord> records;
    prx::RecordWalk walk = opened->Walk();
    for (prx::Record record; walk.Next(record);) {
        prx::Result<std::vector<uint8_t>> data = opened->Read(record.index);
        if (!data) {
            Fail(data.error());
        }
        prx::NewRecord made;
        made.type = record.recordType, made.id = record.recordID, made.flags = record.flags;
        made.reserved = record.reserved;
        made.data = prx::Data::Bytes(data->data(), data->size());
        records.push_back(std::move(made));
    }
    if (walk.error()) {
        Fail(*walk.error());
    }
    return records;
}

// Writing that archive from records in memory, whole, synced and put in place.
void BM_WriteArchive(benchmark::State& state) {
    const std::vector<prx::NewRecord> records = SampleRecords();
    const std::string path = Folder() + "/written.prx";
    for (auto _ : state) {
        const prx::Status written = prx::WriteArchive(path, records);
        if (!written) {
            Fail(written.error());
        }
    }
    state.SetBytesProcessed(state.iterations() * kRecords * (kDataLength + 28));
}
BENCHMARK(BM_WriteArchive)->Unit(benchmark::kMillisecond);

// Reading the same archive back: its table opened, then every record's data into memory.
void BM_ReadArchive(benchmark::State& state) {
    const std::string& path = SampleArchive();
    for (auto _ : state) {
        prx::Result<prx::Archive> opened = prx::Archive::Open(path);
        if (!opened) {
            Fail(opened.error());
        }
        std::vector<std::vector<uint8_t>> read;
        read.reserve(static_cast<size_t>(opened->size()));
        for (int32_t index = 1; index <= opened->size(); ++index) {
            prx::Result<std::vector<uint8_t>> data = opened->Read(index);
            if (!data) {
                Fail(data.error());
            }
            read.push_back(std::move(*data));
        }
        benchmark::DoNotOptimize(read.data());
    }
    state.SetBytesProcessed(state.iterations() * kRecords * (kDataLength + 28));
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
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    std::error_code error;
    std::filesystem::remove_all(Folder(), error);
    return 0;
}
