// Running a built program as a user would: in a folder, with input piped in, under an optional
// launcher (an emulator for programs built for another platform).
#ifndef TESTS_RUN_PROGRAM_H
#define TESTS_RUN_PROGRAM_H

#include <string>
#include <vector>

struct RunResult {
    int status = -1;  // exit status, or 128 + signal number
    std::string out;
    std::string err;
};

struct RunOptions {
    std::string folder;           // working folder; empty for the current one
    std::string input;            // standard input, then end of input
    long fileSizeLimit = -1;      // bytes a file may grow to; -1 for no limit
    std::string outputFile;       // standard output goes here (such as /dev/full) when given
    bool binaryOutput = false;    // standard output is data: its CR LF are kept
};

// The launcher comes from PRX_TEST_LAUNCHER (words separated by blanks). Line ends of the
// program's output are given as "\n" whatever the platform wrote.
RunResult RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                     const RunOptions& options);

// The program under test: the environment variable when it is set, else the built default.
std::string ProgramUnderTest(const char* environmentVariable, const char* builtDefault);
// Whether that program is built for Windows (and so runs under wine).
bool IsWindowsProgram(const std::string& program);
// A path as that program prints it: with backslashes alone on Windows.
std::string ShownPath(const std::string& program, std::string path);
// The status of a program ended by Ctrl-C: 128 + SIGINT, or on Windows the low byte of
// STATUS_CONTROL_C_EXIT, as wine passes it on.
int InterruptedStatus(const std::string& program);

// A program run on a pseudo-terminal, as a person at a console runs it: its output is read as
// it comes, keys are sent as typed. Output is collected with "\r\n" kept as the terminal gives it.
class TerminalRun {
public:
    TerminalRun(const std::string& program, const std::vector<std::string>& arguments,
                const std::string& folder);
    ~TerminalRun();
    TerminalRun(const TerminalRun&) = delete;
    TerminalRun& operator=(const TerminalRun&) = delete;

    // Reads until the output holds `text` `times` times, or until the program's output ends or
    // `seconds` pass; true when it was seen.
    bool WaitFor(const std::string& text, int times = 1, int seconds = 20);
    // Reads whatever arrives within `milliseconds`.
    void Drain(int milliseconds);
    void Type(const std::string& keys);
    // Waits for the program to end (killing it after `seconds`) and gives its status.
    int Finish(int seconds = 20);
    const std::string& output() const { return output_; }

private:
    bool ReadSome(int milliseconds);
    int master_ = -1;
    int child_ = -1;
    std::string output_;
};

#endif
