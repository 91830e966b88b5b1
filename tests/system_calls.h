// A program's system calls, traced, for tests of the order in which a file reaches the disk.
#ifndef TESTS_SYSTEM_CALLS_H
#define TESTS_SYSTEM_CALLS_H

#include <string>
#include <vector>

#include "tests/run_program.h"

struct TracedRun {
    RunResult run;
    std::vector<std::string> calls;  // one line a call, in the order they were made
    std::string whyNot;              // why no trace could be taken; the test then skips
};

// Runs the program natively under strace. No trace is taken under a launcher (the trace would
// be the emulator's) or where strace cannot run.
TracedRun RunTraced(const std::string& program, const std::vector<std::string>& arguments,
                    const RunOptions& options);

// Expects `target` to have been replaced durably: a new file beside it was written, synced and
// renamed onto it, and then its folder was synced. Gives the position of the folder's sync in
// `calls`, or 0 when the order was not kept.
size_t ExpectDurableReplace(const std::vector<std::string>& calls, const std::string& target);

#endif
