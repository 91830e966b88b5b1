#include "prx/side_by_side.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "prx/archive_state.h"
#include "util/host.h"
#include "util/sizes.h"

namespace prx {

namespace {

// Each side's one buffer: the size of each read where records lie close together.
constexpr int64_t kBufferSize = PRXSized(int64_t{1} << 20);
// Bytes between two stretches that one read takes in rather than making a read of each: a
// system call costs about what copying this many bytes does.
constexpr int64_t kGapReadOver = PRXSized(16 * 1024);

}  // namespace

// A side's one buffer over its file, filled by positioned reads as the stretches of its plan are
// visited: each read reaches over the stretches that follow close behind, up to the buffer's size,
// so that records lying together cost a read per buffer, and one record's bytes are read once.
class Window {
public:
    explicit Window(const PRXArchiveFile& file)
        : file_(file), buffer_(new (std::nothrow) char[static_cast<size_t>(kBufferSize)]) {}
    bool Made() const { return buffer_ != nullptr; }

    // The stretches to be visited, in order.
    void Plan(std::vector<Stretch> plan) {
        plan_ = std::move(plan);
        length_ = 0;
    }
    // Up to `wanted` (at least 1) bytes at `position`, inside stretch `k` of the plan: at least
    // one byte, and `available` says how many; null when the read failed or the file ended first.
    const char* Bytes(size_t k, int64_t position, int64_t wanted, int64_t& available) {
        if (position < start_ || position - start_ >= length_) {
            const int64_t count = ReadEnd(k, position) - position;
            if (!file_.ReadAt(position, buffer_.get(), static_cast<size_t>(count))) {
                length_ = 0;
                return nullptr;
            }
            start_ = position;
            length_ = count;
        }
        available = std::min(wanted, length_ - (position - start_));
        return buffer_.get() + (position - start_);
    }
    // `count` bytes at `position`, inside stretch `k`, copied into `into`.
    bool Copy(size_t k, int64_t position, void* into, int64_t count) {
        char* to = static_cast<char*>(into);
        while (count > 0) {
            int64_t available = 0;
            const char* from = Bytes(k, position, count, available);
            if (from == nullptr) {
                return false;
            }
            std::memcpy(to, from, static_cast<size_t>(available));
            to += available;
            position += available;
            count -= available;
        }
        return true;
    }

private:
    // Where a read at `position` in stretch `k` ends: at the stretch's end, or further, over the
    // stretches that follow it closely, up to the buffer's size.
    int64_t ReadEnd(size_t k, int64_t position) const {
        int64_t end = plan_[k].end;
        for (size_t m = k + 1; m < plan_.size() && end - position < kBufferSize; ++m) {
            if (plan_[m].start < position || plan_[m].start - end > kGapReadOver) {
                break;
            }
            end = std::max(end, plan_[m].end);
        }
        return std::min(end, position + kBufferSize);
    }

    const PRXArchiveFile& file_;
    std::unique_ptr<char[]> buffer_;
    std::vector<Stretch> plan_;
    int64_t start_ = 0;
    int64_t length_ = 0;
};

SideBySide::SideBySide(const Archive& archiveA, const Archive& archiveB)
    : archiveA_(archiveA), archiveB_(archiveB) {}

SideBySide::~SideBySide() = default;

namespace {

// Where each record of an archive lies (position i for index i + 1); false when one lies
// outside the file.
bool PlaceRecords(const Archive::State& state, int32_t count, std::vector<int64_t>& positions) {
    positions.resize(static_cast<size_t>(count));
    for (int32_t index = 1; index <= count; ++index) {
        const int64_t position = PRXPlacedRecordPosition(state.toc, index, state.bytes->Length());
        if (position < 0) {
            return false;
        }
        positions[static_cast<size_t>(index - 1)] = position;
    }
    return true;
}

int64_t DataLength(const Archive::State& state, int32_t index) { return state.toc.entries[index].length; }

// The stretch of a record's header, and of its data too when it is to be compared.
Stretch RecordStretch(int64_t position, int64_t dataLength, bool withData) {
    return {position, position + PRX_RESOURCE_HEADER_SIZE + (withData ? dataLength : 0)};
}

// How comparing two stretches of data ended.
enum class Compared { Same, Different, Unreadable };

Compared CompareData(Window& windowA, size_t kA, int64_t atA, Window& windowB, size_t kB, int64_t atB,
                     int64_t length) {
    for (int64_t done = 0; done < length;) {
        int64_t availableA = 0, availableB = 0;
        const char* bytesA = windowA.Bytes(kA, atA + done, length - done, availableA);
        if (bytesA == nullptr) {
            return Compared::Unreadable;
        }
        const char* bytesB = windowB.Bytes(kB, atB + done, availableA, availableB);
        if (bytesB == nullptr) {
            return Compared::Unreadable;
        }
        if (std::memcmp(bytesA, bytesB, static_cast<size_t>(availableB)) != 0) {
            return Compared::Different;
        }
        done += availableB;
    }
    return Compared::Same;
}

}  // namespace

std::unique_ptr<SideBySide> SideBySide::Read(const Archive& archiveA, const Archive& archiveB,
                                             const std::vector<int>& foreseen) {
    const Archive::State& stateA = ArchiveState(archiveA);
    const Archive::State& stateB = ArchiveState(archiveB);
    const int32_t countA = archiveA.size();
    const int32_t countB = archiveB.size();
    std::vector<int64_t> positionsA, positionsB;
    if (!PlaceRecords(stateA, countA, positionsA) || !PlaceRecords(stateB, countB, positionsB)) {
        return nullptr;
    }
    std::unique_ptr<SideBySide> read(new SideBySide(archiveA, archiveB));
    read->windowA_ = std::make_unique<Window>(*stateA.bytes);
    read->windowB_ = std::make_unique<Window>(*stateB.bytes);
    if (!read->windowA_->Made() || !read->windowB_->Made()) {
        return nullptr;
    }

    // The visits: each record of a in order, then the one of b foreseen as its pair, both with
    // their data where the entries give the same length; then the rest of b, headers alone.
    std::vector<Stretch> planA, planB;
    std::vector<bool> withData(static_cast<size_t>(countA), false);
    std::vector<bool> visitedB(static_cast<size_t>(countB), false);
    planA.reserve(static_cast<size_t>(countA));
    planB.reserve(static_cast<size_t>(countB));
    for (int32_t i = 0; i < countA; ++i) {
        const int j = foreseen[static_cast<size_t>(i)];
        const int64_t lengthA = DataLength(stateA, i + 1);
        if (j >= 0) {
            withData[static_cast<size_t>(i)] = lengthA == DataLength(stateB, j + 1);
            planB.push_back(RecordStretch(positionsB[static_cast<size_t>(j)], lengthA, withData[static_cast<size_t>(i)]));
            visitedB[static_cast<size_t>(j)] = true;
        }
        planA.push_back(RecordStretch(positionsA[static_cast<size_t>(i)], lengthA, withData[static_cast<size_t>(i)]));
    }
    for (int32_t j = 0; j < countB; ++j) {
        if (!visitedB[static_cast<size_t>(j)]) {
            planB.push_back(RecordStretch(positionsB[static_cast<size_t>(j)], 0, false));
        }
    }
    Window& windowA = *read->windowA_;
    Window& windowB = *read->windowB_;
    windowA.Plan(std::move(planA));
    windowB.Plan(std::move(planB));

    read->a.resize(static_cast<size_t>(countA));
    read->b.resize(static_cast<size_t>(countB));
    read->comparedWith_.assign(static_cast<size_t>(countA), 0);
    read->sameData_.assign(static_cast<size_t>(countA), false);
    size_t kB = 0;
    for (int32_t i = 0; i < countA; ++i) {
        const auto kA = static_cast<size_t>(i);
        const int64_t positionA = positionsA[kA];
        PRXResource storedA{};
        if (!windowA.Copy(kA, positionA, &storedA, PRX_RESOURCE_HEADER_SIZE)) {
            return nullptr;
        }
        read->a[kA] = stateA.RecordFrom(PRXRecordFromStoredHeader(stateA.toc, i + 1, positionA, &storedA));
        const int j = foreseen[kA];
        if (j < 0) {
            continue;
        }
        const int64_t positionB = positionsB[static_cast<size_t>(j)];
        PRXResource storedB{};
        if (!windowB.Copy(kB, positionB, &storedB, PRX_RESOURCE_HEADER_SIZE)) {
            return nullptr;
        }
        read->b[static_cast<size_t>(j)] = stateB.RecordFrom(PRXRecordFromStoredHeader(stateB.toc, j + 1, positionB, &storedB));
        read->comparedWith_[kA] = j + 1;
        if (withData[kA]) {
            const int64_t length = DataLength(stateA, i + 1);
            const Compared data = CompareData(windowA, kA, positionA + PRX_RESOURCE_HEADER_SIZE, windowB, kB,
                                              positionB + PRX_RESOURCE_HEADER_SIZE, length);
            if (data == Compared::Unreadable) {
                return nullptr;
            }
            read->sameData_[kA] = data == Compared::Same;
            if (data == Compared::Same && positionA == positionB &&
                std::memcmp(&storedA, &storedB, PRX_RESOURCE_HEADER_SIZE) == 0) {
                read->alike_.push_back(RecordStretch(positionA, length, true));
            }
        }
        ++kB;
    }
    for (int32_t j = 0; j < countB; ++j) {
        if (visitedB[static_cast<size_t>(j)]) {
            continue;
        }
        const int64_t positionB = positionsB[static_cast<size_t>(j)];
        PRXResource storedB{};
        if (!windowB.Copy(kB++, positionB, &storedB, PRX_RESOURCE_HEADER_SIZE)) {
            return nullptr;
        }
        read->b[static_cast<size_t>(j)] = stateB.RecordFrom(PRXRecordFromStoredHeader(stateB.toc, j + 1, positionB, &storedB));
    }
    return read;
}

Result<bool> SideBySide::SameData(int32_t indexA, int32_t indexB) {
    if (indexA >= 1 && static_cast<size_t>(indexA) <= comparedWith_.size() &&
        comparedWith_[static_cast<size_t>(indexA - 1)] == indexB) {
        return static_cast<bool>(sameData_[static_cast<size_t>(indexA - 1)]);
    }
    return prx::SameData(archiveA_, indexA, archiveB_, indexB);
}

Result<bool> SideBySide::SameBytes() {
    const int64_t length = ArchiveState(archiveA_).bytes->Length();
    if (length != ArchiveState(archiveB_).bytes->Length()) {
        return false;
    }
    // The stretches between those already found alike.
    std::sort(alike_.begin(), alike_.end(), [](const Stretch& x, const Stretch& y) { return x.start < y.start; });
    std::vector<Stretch> rest;
    int64_t covered = 0;
    for (const Stretch& alike : alike_) {
        if (alike.start > covered) {
            rest.push_back({covered, alike.start});
        }
        covered = std::max(covered, alike.end);
    }
    if (covered < length) {
        rest.push_back({covered, length});
    }
    windowA_->Plan(rest);
    windowB_->Plan(rest);
    for (size_t k = 0; k < rest.size(); ++k) {
        switch (CompareData(*windowA_, k, rest[k].start, *windowB_, k, rest[k].start, rest[k].end - rest[k].start)) {
            case Compared::Same:
                break;
            case Compared::Different:
                return false;
            case Compared::Unreadable:
                return Error{archiveA_.path() + " and " + archiveB_.path(), "cannot read them"};
        }
    }
    return true;
}

}  // namespace prx
