// What every fuzz target shares: quiet streams, the host byte order, input as a file, a folder
// of its own, and how a finding is reported.
#ifndef FUZZ_FUZZ_SUPPORT_H
#define FUZZ_FUZZ_SUPPORT_H

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>

#include <sys/mman.h>
#include <unistd.h>

#include "prx/blocks/prx.h"
#include "tests/memory_file.h"
#include "util/host.h"
#include "util/memory_files.h"

// The library reports every damaged input on the console; that would drown the fuzzer.
inline void QuietStartup() {
    static std::streambuf* const none = nullptr;
    std::cerr.rdbuf(none);
    std::cout.rdbuf(none);
    PRXDetectNativeByteOrder();
}

inline FILE* FileWithData(const uint8_t* data, size_t size) {
    FILE* file = MemoryFile();
    if (file != nullptr && size > 0) {
        std::fwrite(data, 1, size, file);
    }
    if (file != nullptr) {
        std::rewind(file);
    }
    return file;
}

// Where a target keeps the files it works on: in the host layer's table in memory
// (util/memory_files.h), which costs no system call and leaves nothing on the machine, or on the
// host, whose kernel's paths the target then covers.
enum class FilesKept { InMemory, OnTheHost };

// A new empty folder for this process alone (fuzzers may run side by side), removed when it ends
// normally. On the host it is in memory where the host has /dev/shm, as archives are synced when
// written, and a disk would make that the cost of every run; TMPDIR chooses another place.
inline std::string FolderOfThisProcess(const char* target, FilesKept kept) {
    if (kept == FilesKept::InMemory) {
        KeepFilesInMemory();
        const std::string folder = "/prx-fuzz-" + std::string(target);
        (void)MakeFolders(folder);
        return folder;
    }
    static std::filesystem::path made;
    std::error_code ignored;
    const bool inMemory = std::getenv("TMPDIR") == nullptr && std::filesystem::is_directory("/dev/shm", ignored);
    const std::filesystem::path base = inMemory ? "/dev/shm" : std::filesystem::temp_directory_path();
    const std::filesystem::path folder = base / ("prx-fuzz-" + std::string(target) + "-" + std::to_string(getpid()));
    std::filesystem::remove_all(folder, ignored);
    std::filesystem::create_directories(folder);
    made = folder;
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(made, ignored);
    });
    return folder.string();
}

// Files kept in memory are forgotten as a run ends: memory a run leaves allocated makes the fuzzer
// run the input again, and then scan the heap, to tell whether it leaked.
class ForgetFilesAtTheEnd {
public:
    ForgetFilesAtTheEnd() = default;
    ~ForgetFilesAtTheEnd() {
        if (FilesAreInMemory()) {
            memory_files::RemoveTree("/");
        }
    }
    ForgetFilesAtTheEnd(const ForgetFilesAtTheEnd&) = delete;
    ForgetFilesAtTheEnd& operator=(const ForgetFilesAtTheEnd&) = delete;
};

// What a finding is, said on the real standard error (std::cerr is silenced), then the crash
// that makes libFuzzer keep the input.
[[noreturn]] inline void Finding(const std::string& what) {
    std::fprintf(stderr, "\nFINDING: %s\n", what.c_str());
    std::fflush(stderr);
    std::abort();
}

// The tool's edits stop listening to interruptions once their file is in place, as a finished
// program should; the fuzzer must go on hearing them (Ctrl-C, its own time limit).
class KeepSignalHandlers {
public:
    KeepSignalHandlers() {
        for (int i = 0; i < 3; ++i) {
            sigaction(kSignals[i], nullptr, &saved_[i]);
        }
    }
    ~KeepSignalHandlers() {
        for (int i = 0; i < 3; ++i) {
            sigaction(kSignals[i], &saved_[i], nullptr);
        }
    }
    KeepSignalHandlers(const KeepSignalHandlers&) = delete;
    KeepSignalHandlers& operator=(const KeepSignalHandlers&) = delete;

private:
    static constexpr int kSignals[3] = {SIGINT, SIGTERM, SIGHUP};
    struct sigaction saved_[3];
};

#endif
