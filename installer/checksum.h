// The strong checksum the installer records of each file it writes and keeps, so that going back
// can tell a file it wrote from one changed since, and a kept file from a damaged one.
#ifndef INSTALLER_CHECKSUM_H
#define INSTALLER_CHECKSUM_H

#include <cstddef>
#include <cstdint>
#include <string>

// SHA-256, fed in pieces of any length.
class Checksum {
public:
    Checksum();
    void Add(const void* bytes, size_t count);
    // The 64 lower-case hexadecimal digits of the sum of everything added; once only.
    std::string Finish();

private:
    void AddBlocks(const uint8_t* blocks, size_t count);  // of 64 bytes each
    void AddBlock(const uint8_t* block);

    uint32_t state_[8];
    uint8_t pending_[64];
    size_t pendingCount_ = 0;
    uint64_t totalCount_ = 0;
};

#endif
