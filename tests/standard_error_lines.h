// The lines written to standard error while one of these lives, for tests and fuzz targets that
// check what the block functions print: standard error goes to a file of its own meanwhile.
#ifndef TESTS_STANDARD_ERROR_LINES_H
#define TESTS_STANDARD_ERROR_LINES_H

#include <cstdio>
#include <iostream>
#include <string>
#include <vector>
#ifdef _WIN32
#include <io.h>
#define PRX_TEST_DUP _dup
#define PRX_TEST_DUP2 _dup2
#define PRX_TEST_CLOSE _close
#define PRX_TEST_FILENO _fileno
#else
#include <unistd.h>
#define PRX_TEST_DUP dup
#define PRX_TEST_DUP2 dup2
#define PRX_TEST_CLOSE close
#define PRX_TEST_FILENO fileno
#endif

class StandardErrorLines {
public:
    StandardErrorLines() : file_(std::tmpfile()) {
        std::cerr.flush();
        std::fflush(stderr);
        saved_ = PRX_TEST_DUP(2);
        if (file_ != nullptr && saved_ >= 0) {
            PRX_TEST_DUP2(PRX_TEST_FILENO(file_), 2);
        }
    }
    ~StandardErrorLines() {
        Restore();
        if (file_ != nullptr) {
            std::fclose(file_);
        }
    }
    StandardErrorLines(const StandardErrorLines&) = delete;
    StandardErrorLines& operator=(const StandardErrorLines&) = delete;

    // Every line written so far, without its newline; standard error is the program's again.
    std::vector<std::string> lines() {
        Restore();
        std::vector<std::string> lines;
        if (file_ == nullptr) {
            return lines;
        }
        std::rewind(file_);
        std::string line;
        for (int c; (c = std::fgetc(file_)) != EOF;) {
            if (c == '\n') {
                lines.push_back(line);
                line.clear();
            } else {
                line += static_cast<char>(c);
            }
        }
        if (!line.empty()) {
            lines.push_back(line);
        }
        return lines;
    }

private:
    void Restore() {
        if (saved_ >= 0) {
            std::cerr.flush();
            std::fflush(stderr);
            PRX_TEST_DUP2(saved_, 2);
            PRX_TEST_CLOSE(saved_);
            saved_ = -1;
        }
    }

    std::FILE* file_;
    int saved_ = -1;
};

#endif
