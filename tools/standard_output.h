// Standard output for the tool, written so that a failed write is never lost: the reason the
// system gave is kept, and the tool reports it before it exits.
#ifndef TOOLS_STANDARD_OUTPUT_H
#define TOOLS_STANDARD_OUTPUT_H

#include <streambuf>

// While it lives, std::cout writes through it to file descriptor 1. On a console every flush
// (std::endl, std::flush) writes what is buffered; elsewhere the buffer is written when full.
class StandardOutput : public std::streambuf {
public:
    StandardOutput();
    ~StandardOutput() override;
    StandardOutput(const StandardOutput&) = delete;
    StandardOutput& operator=(const StandardOutput&) = delete;

    // Writes what is left; 0 when everything reached its file, else the first error number.
    int Finish();
    // Bytes go out as they are: on Windows, line ends are no longer turned into CR LF.
    static void UseBinaryMode();
    // Writes what std::cout holds now, to a pipe or a file too: for a line another program waits
    // on while the command goes on (the address prx browse serves at).
    static void SendNow();

protected:
    int_type overflow(int_type c) override;
    int sync() override;

private:
    bool WriteBuffered();
    char buffer_[1 << 16];
    int error_ = 0;
    bool interactive_;
    std::streambuf* saved_;
};

#endif
