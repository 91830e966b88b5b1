#include "util/block_memory.h"

#include <atomic>
#include <limits>
#include <mutex>
#include <new>
#include <vector>

#include "util/host.h"

namespace {

// Blocks are aligned as the heap aligns them, so that a header read from one is as it was.
constexpr size_t kAlignment = 16;

struct Piece {
    uint8_t* base;
    size_t length;
    size_t used;  // blocks are taken from the front, one after another
    size_t live;  // blocks not given back yet: at none, the piece is taken from its front again
};

std::atomic<bool> gInUse{false};
std::mutex gGuard;
std::vector<Piece> gPieces;
std::vector<size_t> gFilling;  // the pieces the read under way takes its blocks from, in turn
size_t gTurn = 0;              // the one of them it takes from now
int gReads = 0;

// The bytes a whole read of that many blocks may take, or 0 when it cannot be told in a size.
size_t RoomFor(int64_t bytes, int64_t blocks) {
    constexpr auto kMost = static_cast<uint64_t>(std::numeric_limits<size_t>::max() / 2);
    if (bytes < 0 || blocks < 0 || static_cast<uint64_t>(bytes) > kMost ||
        static_cast<uint64_t>(blocks) > kMost / kAlignment) {
        return 0;
    }
    return static_cast<size_t>(bytes) + static_cast<size_t>(blocks) * kAlignment;
}

}  // namespace

void UseLargePiecesForWholeReads() { gInUse = true; }

WholeRead::WholeRead(int64_t bytes, int64_t blocks) {
    if (!gInUse) {
        return;
    }
    const std::lock_guard<std::mutex> guard(gGuard);
    ++gReads;
    const size_t room = RoomFor(bytes, blocks);
    if (gReads > 1 || room == 0) {
        return;  // a read within a read, or one too large to tell: its blocks come from the heap
    }
    // The empty pieces are taken again, the last read's memory first, and a new piece only for
    // the rest: the memory held at once is the largest read's, not the sum of them all, and
    // none of it is asked for twice.
    gFilling.clear();
    gTurn = 0;
    size_t held = 0;
    for (size_t i = 0; i < gPieces.size() && held < room; ++i) {
        if (gPieces[i].live == 0) {
            gFilling.push_back(i);
            held += gPieces[i].length;
        }
    }
    if (held < room) {
        size_t length = room - held;
        void* base = MapLargePiece(length);
        if (base != nullptr) {
            gPieces.push_back({static_cast<uint8_t*>(base), length, 0, 0});
            gFilling.push_back(gPieces.size() - 1);
        }
    }
}

WholeRead::~WholeRead() {
    if (!gInUse) {
        return;
    }
    const std::lock_guard<std::mutex> guard(gGuard);
    if (--gReads == 0) {
        gFilling.clear();
    }
}

uint8_t* TakeBlock(size_t size) {
    if (gInUse) {
        const std::lock_guard<std::mutex> guard(gGuard);
        if (size <= std::numeric_limits<size_t>::max() - kAlignment) {
            const size_t taken = (size + kAlignment - 1) / kAlignment * kAlignment;
            // A block that does not fit what is left of a piece starts the next; the rest of that
            // piece is left empty until all of it is given back.
            for (; gTurn < gFilling.size(); ++gTurn) {
                Piece& piece = gPieces[gFilling[gTurn]];
                if (taken <= piece.length - piece.used) {
                    uint8_t* block = piece.base + piece.used;
                    piece.used += taken;
                    ++piece.live;
                    return block;
                }
            }
        }
    }
    return new (std::nothrow) uint8_t[size];
}

void GiveBackBlock(uint8_t* block) {
    if (block == nullptr) {
        return;
    }
    if (gInUse) {
        const std::lock_guard<std::mutex> guard(gGuard);
        // As addresses: blocks of the heap are not of the piece, and C++ orders pointers only within one.
        const auto address = reinterpret_cast<uintptr_t>(block);
        for (Piece& piece : gPieces) {
            const auto base = reinterpret_cast<uintptr_t>(piece.base);
            if (address >= base && address - base < piece.length) {
                if (--piece.live == 0) {
                    piece.used = 0;
                }
                return;
            }
        }
    }
    delete[] block;
}
