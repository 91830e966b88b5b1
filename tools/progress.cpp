#include "tools/progress.h"

#include <iostream>
#include <string>

#include "util/host.h"

namespace {
constexpr int64_t kWorthABar = 256;  // resources; fewer go by too fast to need one
}

Progress::Progress(const char* what, int64_t total)
    : what_(what), total_(total), enabled_(total >= kWorthABar && StandardErrorIsConsole()) {}

Progress::~Progress() {
    if (enabled_ && shown_ >= 0) {
        std::cerr << "\r" << std::string(60, ' ') << "\r" << std::flush;
        EndLineIfInterrupted(false);
    }
}

void Progress::Advance(int64_t amount) {
    done_ += amount;
    if (enabled_) {
        Draw();
    }
}

void Progress::Draw() {
    const int percent = total_ > 0 ? static_cast<int>(done_ * 100 / total_) : 100;
    if (percent == shown_) {
        return;
    }
    shown_ = percent;
    const int filled = percent * 30 / 100;
    std::cerr << "\r" << what_ << " [" << std::string(static_cast<size_t>(filled), '#')
              << std::string(static_cast<size_t>(30 - filled), ' ') << "] " << percent << "%" << std::flush;
    // Cut short, the bar's line is ended, so that what comes next starts on a line of its own.
    EndLineIfInterrupted(true);
}
