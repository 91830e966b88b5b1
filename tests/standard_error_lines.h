// The lines the library writes to standard error (std::cerr) while one of these lives, for tests
// and fuzz targets that check what the block functions print. The stream's buffer is swapped, not
// the file descriptor, so that it works where a caller has silenced or redirected std::cerr.
#ifndef TESTS_STANDARD_ERROR_LINES_H
#define TESTS_STANDARD_ERROR_LINES_H

#include <iostream>
#include <sstream>
#include <string>
#include <vector>

class StandardErrorLines {
public:
    StandardErrorLines() : previous_(std::cerr.rdbuf(text_.rdbuf())) {}
    ~StandardErrorLines() { Restore(); }
    StandardErrorLines(const StandardErrorLines&) = delete;
    StandardErrorLines& operator=(const StandardErrorLines&) = delete;

    // Everything written so far; std::cerr is the program's again.
    std::string text() {
        Restore();
        return text_.str();
    }

    // Every line written so far, without its newline; std::cerr is the program's again.
    std::vector<std::string> lines() {
        Restore();
        std::vector<std::string> lines;
        std::istringstream text(text_.str());
        for (std::string line; std::getline(text, line);) {
            lines.push_back(line);
        }
        return lines;
    }

private:
    // The buffer before may be none at all (a silenced stream), so a flag says whether it is back.
    void Restore() {
        if (!restored_) {
            std::cerr.rdbuf(previous_);
            restored_ = true;
        }
    }

    std::ostringstream text_;
    std::streambuf* previous_;
    bool restored_ = false;
};

#endif
