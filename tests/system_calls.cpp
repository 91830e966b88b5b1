/*
 * Runs a program under strace and checks from the log that a file was replaced durably. RunTraced
 * gives back the run's result and its system calls, one line each in the order they returned, or
 * the reason why no trace could be made. ExpectDurableReplace then walks such a list, following
 * the new file by its descriptor and the rename by its paths. The small helpers between them read
 * descriptors and arguments out of strace's text, so they depend on how strace writes a call.
 */
#include "tests/system_calls.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>

#include "tests/test_support.h"

TracedRun RunTraced(const std::string& program, const std::vector<std::string>& arguments,
                    const RunOptions& options) {
    TracedRun traced;
    if (const char* launcher = std::getenv("PRX_TEST_LAUNCHER"); launcher != nullptr && *launcher != '\0') {
        traced.whyNot = "under a launcher the trace would be the emulator's";
        return traced;
    }
    // A trial run tells more than looking for the program would: strace may be installed and still
    // not be allowed to trace.
    if (std::system("strace -o /dev/null true >/dev/null 2>&1") != 0) {
        traced.whyNot = "strace cannot run here";
        return traced;
    }
    TempDir logFolder;
    const std::string log = logFolder / "calls";
    // The leak checker of a sanitizer build cannot run under a tracer; the rest of it can.
    std::vector<std::string> words = {"-f", "-qq", "-o", log, "-E", "ASAN_OPTIONS=detect_leaks=0",
                                      "-e", "trace=openat,write,copy_file_range,fsync,fdatasync,rename,renameat,"
                                            "renameat2,close",
                                      program};
    words.insert(words.end(), arguments.begin(), arguments.end());
    // strace passes on the exit status of the program it ran, so this result can be judged like
    // that of a plain run.
    traced.run = RunProgram("strace", words, options);
    // A call cut short in the log by another thread's is joined with its end, so that each call is
    // one line, placed where it returned (the installer sums its archives on threads of their own).
    std::map<std::string, std::string> unfinished;  // by thread number
    std::ifstream in(log);
    for (std::string line; std::getline(in, line);) {
        // With -f and -o, strace starts each line with the number of the thread that made the
        // call.
        const std::string thread = line.substr(0, line.find(' '));
        const std::string cut = " <unfinished ...>";
        if (line.size() > cut.size() && line.compare(line.size() - cut.size(), cut.size(), cut) == 0) {
            // One entry per thread is enough, as a thread waits in one call at a time. A call that
            // is not resumed before the log ends adds no line.
            unfinished[thread] = line.substr(0, line.size() - cut.size());
            continue;
        }
        const size_t resumed = line.find(" resumed>");
        if (resumed != std::string::npos && unfinished.count(thread) != 0) {
            // " resumed>" is 9 characters long. "17 write(5, "hi", 2 <unfinished ...>" and a later
            // "17 <... write resumed>) = 2" become "17 write(5, "hi", 2) = 2".
            line = unfinished[thread] + line.substr(resumed + 9);
            unfinished.erase(thread);
        }
        traced.calls.push_back(line);
    }
    return traced;
}

namespace {

// The descriptor a call returned, or -1.
int Result(const std::string& call) {
    // The last "= " is taken, since a path or written text may hold one as well. atoi stops after
    // the number, so "= -1 ENOENT (...)" gives -1.
    const size_t equals = call.rfind("= ");
    return equals == std::string::npos ? -1 : std::atoi(call.c_str() + equals + 2);
}

// The call's arguments as strace shows them, split at ", " (enough for the numbers looked at).
std::vector<std::string> Arguments(const std::string& call, const std::string& name) {
    std::vector<std::string> arguments;
    size_t at = call.find(name + "(");
    // The name must stand alone: "fsync(" is no "fdatasync(".
    while (at != std::string::npos && at > 0 && call[at - 1] != ' ') {
        at = call.find(name + "(", at + 1);
    }
    if (at == std::string::npos) {
        return arguments;
    }
    const size_t open = at + name.size() + 1;
    // The first closing parenthesis ends the list, even one within a quoted text. Numbers that
    // stand before such a text are still read correctly.
    const size_t close = call.find(')', open);
    const std::string inside = call.substr(open, close == std::string::npos ? std::string::npos : close - open);
    for (size_t start = 0;;) {
        const size_t comma = inside.find(", ", start);
        arguments.push_back(inside.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) {
            return arguments;
        }
        start = comma + 2;
    }
}

// Whether the call is `name` with `fd` as its argument number `position`.
bool IsCallOn(const std::string& call, const std::string& name, int fd, size_t position = 0) {
    // A line of another call gives an empty list and so false. Numbers are compared as text.
    const std::vector<std::string> arguments = Arguments(call, name);
    return arguments.size() > position && arguments[position] == std::to_string(fd);
}

}  // namespace

// Finds each step at or after the one before it: create, last write, sync, close, rename, folder
// sync. Returns the index of the folder's sync, or 0 if a step is missing or out of order. Since
// the creation comes before it, a real result is above 0. Calls at 4 to 8 for the first five
// steps, the folder opened at 9 and synced at 10 give 10.
size_t ExpectDurableReplace(const std::vector<std::string>& calls, const std::string& target) {
    // The opening quote ties the match to the start of the path, and the open end lets any number
    // follow ".tmp".
    const std::string temporary = "\"" + target + ".tmp";
    size_t created = 0;
    while (created < calls.size() && !(calls[created].find("openat(") != std::string::npos &&
                                       calls[created].find(temporary) != std::string::npos &&
                                       calls[created].find("O_CREAT") != std::string::npos)) {
        ++created;
    }
    if (created == calls.size()) {
        ADD_FAILURE() << "no temporary file was made for " << target;
        return 0;
    }
    const int fd = Result(calls[created]);
    size_t lastWrite = created, synced = 0, closed = 0;
    // The walk stops at the close because the system may give the same descriptor number to
    // another file afterwards.
    for (size_t i = created + 1; i < calls.size() && closed == 0; ++i) {
        const std::string& call = calls[i];
        // copy_file_range names its source first and the file it writes to third, hence position
        // 2.
        if (IsCallOn(call, "write", fd) || IsCallOn(call, "copy_file_range", fd, 2)) {
            lastWrite = i;
            EXPECT_EQ(synced, 0u) << "written after its sync: " << call;
        } else if (IsCallOn(call, "fdatasync", fd) || IsCallOn(call, "fsync", fd)) {
            synced = i;
        } else if (IsCallOn(call, "close", fd)) {
            closed = i;
        }
    }
    size_t renamed = 0;
    for (size_t i = closed; i < calls.size() && renamed == 0; ++i) {
        // The target must be the call's last argument, closed by a quote and a parenthesis, so the
        // temporary name, which begins with the same path, cannot pass for it.
        if (calls[i].find("rename") != std::string::npos && calls[i].find(temporary) != std::string::npos &&
            calls[i].find("\"" + target + "\")") != std::string::npos) {
            renamed = i;
        }
    }
    size_t folderSynced = 0;
    int folderFd = -1;
    // Without a rename there is nothing to look for. folderFd follows the directory opened last,
    // and a failed open leaves -1, which the test below rules out.
    for (size_t i = renamed + 1; renamed != 0 && i < calls.size() && folderSynced == 0; ++i) {
        if (calls[i].find("O_DIRECTORY") != std::string::npos) {
            folderFd = Result(calls[i]);
        } else if (folderFd >= 0 && IsCallOn(calls[i], "fsync", folderFd)) {
            folderSynced = i;
        }
    }
    // A step that was not found is 0 and so fails its comparison. As these are EXPECT, one run
    // reports each broken step.
    EXPECT_GT(lastWrite, created) << target << ": nothing was written";
    EXPECT_GT(synced, lastWrite) << target << ": the new file was not synced after its last write";
    EXPECT_GT(closed, synced) << target << ": the new file was not closed after its sync";
    EXPECT_GT(renamed, closed) << target << ": the new file did not take its place once closed";
    EXPECT_GT(folderSynced, renamed) << target << ": the folder was not synced after the rename";
    return lastWrite > created && synced > lastWrite && closed > synced && renamed > closed &&
                   folderSynced > renamed
               ? folderSynced
               : 0;
}
