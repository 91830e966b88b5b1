// Memory for the blocks of an archive read whole. A program that reads archives whole one after
// another (the installer) asks for it once: each such read then takes its blocks from one large
// piece, asked of the host at once, backed with large pages where the host offers them and filled
// in before the read, instead of a fault at the first touch of each small page (on a virtual
// machine a fault is dear: 25,000 of them were a third of an install). Once every block of a piece
// is given back, the next read takes the same piece, so that memory is not asked for again.
// Elsewhere, and where the host has no such memory, blocks come from the heap as they always did.
#ifndef UTIL_BLOCK_MEMORY_H
#define UTIL_BLOCK_MEMORY_H

#include <cstddef>
#include <cstdint>

// From now on, reads made whole (WholeRead) take their blocks from large pieces.
void UseLargePiecesForWholeReads();

// While one lives, TakeBlock serves the blocks of one archive from a piece of at least `bytes`
// plus room to align `blocks` blocks, when UseLargePiecesForWholeReads was called and the host
// can give one; blocks that do not fit come from the heap.
class WholeRead {
public:
    WholeRead(int64_t bytes, int64_t blocks);
    ~WholeRead();
    WholeRead(const WholeRead&) = delete;
    WholeRead& operator=(const WholeRead&) = delete;
};

// A block of `size` bytes, not zeroed, or null when no memory is left. Given back only with
// GiveBackBlock.
uint8_t* TakeBlock(size_t size);
// Null is ignored.
void GiveBackBlock(uint8_t* block);

#endif
