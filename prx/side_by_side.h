// Two archives read once each, side by side, for their comparison: every record's header in both,
// and the data of the pairs their tables foresee compared as it is read, in large positioned
// reads, each side through one buffer of its own. Not part of the public face: prx::Compare's way
// of reading, which tells the same as reading record by record, in a fraction of the reads.
#ifndef PRX_SIDE_BY_SIDE_H
#define PRX_SIDE_BY_SIDE_H

#include <cstdint>
#include <memory>
#include <vector>

#include "prx/archive.h"

namespace prx {

// A stretch of a file: the bytes from `start` up to `end`.
struct Stretch {
    int64_t start = 0;
    int64_t end = 0;
};

class Window;

class SideBySide {
public:
    // Reads the records of `a` and `b`. `foreseen[i]`: the position in b's records of the record
    // that a's (i + 1)-th is expected to pair with, or -1; their data is compared as it is read
    // when their entries give it the same length. Null when a record lies outside its file or a
    // read fails (or no buffer can be had): reading record by record then names what failed.
    static std::unique_ptr<SideBySide> Read(const Archive& a, const Archive& b, const std::vector<int>& foreseen);
    ~SideBySide();

    std::vector<Record> a, b;  // every record of each, in order, as Archive::Walk gives them

    // As prx::SameData: from the reading for a pair it foresaw, else compared now.
    Result<bool> SameData(int32_t indexA, int32_t indexB);
    // As prx::SameBytes: only the stretches the reading did not find alike at the same place in
    // both files are read.
    Result<bool> SameBytes();

private:
    SideBySide(const Archive& archiveA, const Archive& archiveB);

    const Archive& archiveA_;
    const Archive& archiveB_;
    std::unique_ptr<Window> windowA_, windowB_;
    std::vector<int32_t> comparedWith_;  // for each of a's records: the index in b its data was compared with, or 0
    std::vector<bool> sameData_;         // and whether it was the same
    std::vector<Stretch> alike_;         // stretches found the same, header and data, at one place in both
};

}  // namespace prx

#endif
