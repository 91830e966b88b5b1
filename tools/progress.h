// A bar on standard error while long work runs, only when standard error is a console.
#ifndef TOOLS_PROGRESS_H
#define TOOLS_PROGRESS_H

#include <cstdint>

class Progress {
public:
    Progress(const char* what, int64_t total);
    ~Progress();
    void Advance(int64_t amount);

private:
    void Draw();
    const char* what_;
    int64_t total_;
    int64_t done_ = 0;
    int shown_ = -1;
    bool enabled_;
};

#endif
