#include "tools/standard_output.h"

#include <cerrno>
#include <iostream>

#include "util/host.h"

namespace {

StandardOutput* gLive = nullptr;  // the one that std::cout writes through, while it lives

}  // namespace

StandardOutput::StandardOutput() : interactive_(StandardOutputIsConsole()), saved_(std::cout.rdbuf(this)) {
    setp(buffer_, buffer_ + sizeof buffer_);
    gLive = this;
}

StandardOutput::~StandardOutput() {
    gLive = nullptr;
    WriteBuffered();
    std::cout.rdbuf(saved_);
}

void StandardOutput::UseBinaryMode() { UseBinaryStandardOutput(); }

void StandardOutput::SendNow() {
    if (gLive != nullptr) {
        gLive->WriteBuffered();
    }
}

int StandardOutput::Finish() {
    WriteBuffered();
    return error_;
}

StandardOutput::int_type StandardOutput::overflow(int_type c) {
    if (!WriteBuffered()) {
        return traits_type::eof();
    }
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
        *pptr() = traits_type::to_char_type(c);
        pbump(1);
    }
    return traits_type::not_eof(c);
}

// A person watching sees each line as it is printed; a file or a pipe gets the output in large
// pieces, not a system call a line.
int StandardOutput::sync() { return !interactive_ || WriteBuffered() ? 0 : -1; }

bool StandardOutput::WriteBuffered() {
    const char* next = pbase();
    const char* const end = pptr();
    setp(buffer_, buffer_ + sizeof buffer_);
    if (error_ != 0) {
        return false;  // after a failure nothing more is written: the output is already incomplete
    }
    while (next < end) {
        const long written = WriteToStandardOutput(next, static_cast<size_t>(end - next));
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            error_ = written < 0 ? errno : EIO;
            return false;
        }
        next += written;
    }
    return true;
}
