/*
 * Runs the program under test as a child process, either with its output on pipes (RunProgram) or
 * on a pseudo-terminal (TerminalRun). Both put the words of PRX_TEST_LAUNCHER in front of the
 * command, so a program can be started through an emulator. RunProgram returns once the child has
 * ended and its waiting output is read. TerminalRun gathers output only while one of its waiting
 * methods runs, and its destructor kills a child that Finish has not collected.
 */
#include "tests/run_program.h"

#include <algorithm>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sstream>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Splits the variable at whitespace and knows no quoting. Without the variable the list is empty
// and the program is started directly.
std::vector<std::string> LauncherWords() {
    std::vector<std::string> words;
    if (const char* launcher = std::getenv("PRX_TEST_LAUNCHER")) {
        std::istringstream in(launcher);
        for (std::string word; in >> word;) {
            words.push_back(word);
        }
    }
    return words;
}

std::string WithoutCarriageReturns(const std::string& text) {
    std::string result;
    for (size_t i = 0; i < text.size(); ++i) {
        // Drops a carriage return only in front of a line feed, so that Windows and native output
        // compare equal. A lone one stays, since it is then part of the output itself.
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) {
            result += text[i];
        }
    }
    return result;
}

// In a child: becomes the program the words name, launcher first.
[[noreturn]] void Exec(std::vector<std::string>& words) {
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    // execvp needs a null pointer after the last argument. The others point into the caller's
    // strings, which must stay unchanged until the call.
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    // Reached only if execvp fails; 127 is what a shell returns for a command it can't find. _exit
    // skips the exit handlers and the buffered output that the child inherited from the test
    // process.
    _exit(127);
}

}  // namespace

std::string ProgramUnderTest(const char* environmentVariable, const char* builtDefault) {
    const char* chosen = std::getenv(environmentVariable);
    // A variable that is set but empty counts as not set.
    return chosen != nullptr && *chosen != '\0' ? chosen : builtDefault;
}

bool IsWindowsProgram(const std::string& program) {
    // The test is case-sensitive and wants at least one character before the ending.
    return program.size() > 4 && program.compare(program.size() - 4, 4, ".exe") == 0;
}

int InterruptedStatus(const std::string& program) {
    // An exit status keeps only its low 8 bits here, so the Windows code arrives as 0x3A, or 58.
    // The native value is 128 + 2 = 130, the form RunProgram and Finish give to a death by signal.
    return IsWindowsProgram(program) ? 0xC000013A & 0xFF : 128 + SIGINT;
}

RunResult RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                     const RunOptions& options) {
    std::vector<std::string> words = LauncherWords();
    words.push_back(program);
    words.insert(words.end(), arguments.begin(), arguments.end());

    // Input comes from a file, so that its end is a real end of input.
    char inputPath[] = "/tmp/prx-input-XXXXXX";
    const int inputFd = mkstemp(inputPath);
    EXPECT_GE(inputFd, 0);
    EXPECT_EQ(write(inputFd, options.input.data(), options.input.size()),
              static_cast<ssize_t>(options.input.size()));
    // The child shares this file offset, so without the rewind it would start at the end and read
    // nothing. The file can lose its name at once, because the open descriptor keeps its contents
    // alive.
    lseek(inputFd, 0, SEEK_SET);
    unlink(inputPath);

    int outPipe[2], errPipe[2];
    EXPECT_EQ(pipe(outPipe), 0);
    EXPECT_EQ(pipe(errPipe), 0);
    const pid_t child = fork();
    if (child == 0) {
        dup2(inputFd, 0);
        dup2(outPipe[1], 1);
        if (!options.outputFile.empty()) {
            // Opened before the change of folder, so a relative name counts from the test's own
            // folder. The file must already exist, and result.out stays empty because standard
            // output no longer leads to the pipe.
            const int outputFd = open(options.outputFile.c_str(), O_WRONLY);
            if (outputFd < 0) {
                _exit(126);
            }
            dup2(outputFd, 1);
        }
        dup2(errPipe[1], 2);
        close(outPipe[0]);
        close(errPipe[0]);
        if (!options.folder.empty() && chdir(options.folder.c_str()) != 0) {
            _exit(126);
        }
        if (options.fileSizeLimit >= 0) {
            // A full disk. A native program must itself turn the limit's signal into a failed
            // write; an emulated one cannot, so its launcher is spared the signal.
            if (words.size() > arguments.size() + 1) {
                // An ignored signal stays ignored across exec, so the setting reaches the
                // launcher. The word count exceeds arguments plus program only when there is a
                // launcher.
                std::signal(SIGXFSZ, SIG_IGN);
            }
            rlimit limit{};
            getrlimit(RLIMIT_FSIZE, &limit);
            // Lowers the soft limit alone. It applies to regular files and not to pipes, so error
            // messages still get through.
            limit.rlim_cur = static_cast<rlim_t>(options.fileSizeLimit);
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        Exec(words);
    }
    close(inputFd);
    // The parent must give up its copies of the write ends, or the pipes would never report their
    // end.
    close(outPipe[1]);
    close(errPipe[1]);

    // The pipes are read until the program has ended, not until they close: an emulator may leave
    // helpers running that hold them open.
    RunResult result;
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    int status = 0;
    bool ended = false;
    for (;;) {
        // Taken before the check for the child's end, so at least one more poll follows that end.
        // It doesn't wait, and the loop stops when it finds nothing, which saves output written
        // just before the exit.
        const bool drainOnly = ended;
        if (poll(fds, 2, drainOnly ? 0 : 20) <= 0) {
            if (drainOnly) {
                break;
            }
        } else {
            for (int i = 0; i < 2; ++i) {
                // A closed pipe with no data left reports POLLHUP alone; read then returns 0 and
                // the descriptor becomes -1, which poll skips.
                if (fds[i].fd >= 0 && (fds[i].revents & (POLLIN | POLLHUP)) != 0) {
                    char buffer[4096];
                    const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
                    if (n > 0) {
                        sinks[i]->append(buffer, static_cast<size_t>(n));
                    } else {
                        fds[i].fd = -1;
                    }
                }
            }
            if (fds[0].fd < 0 && fds[1].fd < 0) {
                waitpid(child, &status, 0);
                break;
            }
        }
        if (!ended && waitpid(child, &status, WNOHANG) == child) {
            ended = true;
        }
    }
    close(outPipe[0]);
    close(errPipe[0]);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (!options.binaryOutput) {
        result.out = WithoutCarriageReturns(result.out);
    }
    result.err = WithoutCarriageReturns(result.err);
    return result;
}

TerminalRun::TerminalRun(const std::string& program, const std::vector<std::string>& arguments,
                         const std::string& folder) {
    std::vector<std::string> words = LauncherWords();
    words.push_back(program);
    words.insert(words.end(), arguments.begin(), arguments.end());
    // The child gets the terminal as its standard input, output and error, so both kinds of output
    // arrive mixed in one stream.
    child_ = forkpty(&master_, nullptr, nullptr, nullptr);
    if (child_ == 0) {
        if (!folder.empty() && chdir(folder.c_str()) != 0) {
            _exit(126);
        }
        Exec(words);
    }
    EXPECT_GT(child_, 0);
}

TerminalRun::~TerminalRun() {
    // Finish sets child_ to -1 once it has collected the child, so a process number that may since
    // belong to another process is not killed.
    if (child_ > 0) {
        kill(child_, SIGKILL);
        waitpid(child_, nullptr, 0);
    }
    if (master_ >= 0) {
        close(master_);
    }
}

bool TerminalRun::ReadSome(int milliseconds) {
    pollfd fd = {master_, POLLIN, 0};
    if (poll(&fd, 1, milliseconds) <= 0) {
        return true;  // nothing yet, but the terminal is still open
    }
    char buffer[4096];
    const ssize_t n = read(master_, buffer, sizeof buffer);
    if (n <= 0) {
        return false;  // the program has closed its side
    }
    output_.append(buffer, static_cast<size_t>(n));
    return true;
}

// The text a terminal shows: wine's console draws each letter between escape sequences.
static std::string WithoutEscapeSequences(const std::string& output) {
    std::string text;
    for (size_t i = 0; i < output.size(); ++i) {
        if (output[i] == '\x1b' && i + 1 < output.size() && output[i + 1] == '[') {
            // Skips to the final byte, which lies between @ and ~, and the loop's own step passes
            // it: ESC[31mA leaves just A. A sequence cut off at the end is dropped whole.
            i += 2;
            while (i < output.size() && !(output[i] >= '@' && output[i] <= '~')) {
                ++i;
            }
            continue;
        }
        text += output[i];
    }
    return text;
}

bool TerminalRun::WaitFor(const std::string& text, int times, int seconds) {
    const auto count = [&] {
        // Strips all the output so far on each count, so a sequence or a text split between two
        // reads is still recognised. Text that appeared before the call counts too.
        const std::string shown = WithoutEscapeSequences(output_);
        int found = 0;
        for (size_t at = shown.find(text); at != std::string::npos; at = shown.find(text, at + 1)) {
            ++found;
        }
        return found;
    };
    // A turn waits at most 20 ms, so 50 turns make up a second at most; turns that find output end
    // sooner.
    for (int waited = 0; waited < seconds * 50; ++waited) {
        if (count() >= times) {
            return true;
        }
        if (!ReadSome(20)) {
            break;
        }
    }
    return count() >= times;
}

void TerminalRun::Drain(int milliseconds) {
    for (int waited = 0; waited < milliseconds; waited += 20) {
        if (!ReadSome(20)) {
            return;
        }
    }
}

void TerminalRun::Type(const std::string& keys) {
    // Sends the keys as they are, so the caller includes the Enter key where one is needed.
    EXPECT_EQ(write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
}

int TerminalRun::Finish(int seconds) {
    int status = 0;
    for (int waited = 0; waited < seconds * 50; ++waited) {
        // Keeps reading while it waits, since a program that fills the terminal's buffer would
        // block and never end.
        if (!ReadSome(20)) {
            usleep(20000);  // the terminal is closed; the program may still be ending
        }
        if (waitpid(child_, &status, WNOHANG) == child_) {
            child_ = -1;
            // Gathers what the program wrote just before it ended, so that output() holds it as
            // well.
            Drain(100);
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
    }
    // Time ran out: the child still runs, and the destructor will kill it.
    return -1;
}

std::string ShownPath(const std::string& program, std::string path) {
    // The program's name decides, not the host, because a Windows program may run here through a
    // launcher.
    if (IsWindowsProgram(program)) {
        std::replace(path.begin(), path.end(), '/', '\\');
    }
    return path;
}
