/*
 * Computes SHA-256 over data that arrives in pieces. Add gathers bytes into blocks of 64 and hands
 * whole ones to AddBlocks, which runs either the processor's SHA instructions or the portable
 * rounds. Both ways start from and leave the eight words of state_ in the same order, so the
 * choice affects speed and not the sum. Finish pads through Add itself, which changes the state it
 * then prints.
 */
#include "installer/checksum.h"

#include <cstring>

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#include <cpuid.h>
#include <immintrin.h>
#define CHECKSUM_HAS_SHA_INSTRUCTIONS 1
#endif

namespace {

constexpr uint32_t kRoundConstants[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

constexpr uint32_t kInitialState[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                       0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

// `count` must be from 1 to 31, as 0 would shift by the full 32 bits, which is undefined. The
// callers use 2 to 25.
inline uint32_t RotateRight(uint32_t value, int count) { return (value >> count) | (value << (32 - count)); }

// Read as big-endian whatever the host's order, as the sum is defined on bytes.
inline uint32_t BigEndianWord(const uint8_t* bytes) {
    // The casts come before the shifts because a plain byte is promoted to signed int, where 0x80
    // shifted by 24 does not fit.
    return (uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) | (uint32_t{bytes[2]} << 8) | bytes[3];
}

#ifdef CHECKSUM_HAS_SHA_INSTRUCTIONS
// Most processors of the last years sum with instructions of their own, ten times as fast as the
// portable rounds: the installer sums every archive it writes, a hundred megabytes and more.
bool ProcessorHasShaInstructions() {
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    // The SSE checks matter as much as the SHA one: the block function also uses byte shuffles,
    // alignment and blends from SSSE3 and SSE4.1.
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0 || (ecx & bit_SSE4_1) == 0 || (ecx & bit_SSSE3) == 0) {
        return false;
    }
    if (__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) == 0) {
        return false;
    }
    return (ebx & (1u << 29)) != 0;
}

// The target attribute lets this one function use these instructions whatever the build's flags,
// so it may be called only once ProcessorHasShaInstructions has said yes.
__attribute__((target("sha,sse4.1,ssse3"))) void AddBlocksWithShaInstructions(uint32_t* state, const uint8_t* blocks,
                                                                              size_t count) {
    // Reverses the bytes within each 32-bit lane: bytes 01 02 03 04 become the word 0x01020304, as
    // BigEndianWord gives.
    const __m128i byteOrder = _mm_set_epi64x(0x0c0d0e0f08090a0bLL, 0x0405060700010203LL);
    // The instructions hold the state as ABEF and CDGH.
    __m128i cdab = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state)), 0xB1);
    __m128i efgh = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state + 4)), 0x1B);
    __m128i abef = _mm_alignr_epi8(cdab, efgh, 8);
    __m128i cdgh = _mm_blend_epi16(efgh, cdab, 0xF0);
    for (; count > 0; --count, blocks += 64) {
        const __m128i abefBefore = abef;
        const __m128i cdghBefore = cdgh;
        __m128i words[4];
        for (int group = 0; group < 16; ++group) {
            // `words` is a ring of the last 16 schedule words, overwritten in place. In group 5,
            // words[1] holds words 4 to 7 and becomes 20 to 23, computed with words 16 to 19 in
            // words[0].
            __m128i& w = words[group % 4];
            if (group < 4) {
                w = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(blocks + 16 * group)), byteOrder);
            } else {
                const __m128i& last = words[(group + 3) % 4];
                __m128i next = _mm_sha256msg1_epu32(w, words[(group + 1) % 4]);
                // Picks the four words seven places back, which straddle two vectors: 13 to 16 in
                // group 5.
                next = _mm_add_epi32(next, _mm_alignr_epi8(last, words[(group + 2) % 4], 4));
                w = _mm_sha256msg2_epu32(next, last);
            }
            __m128i message = _mm_add_epi32(w, _mm_loadu_si128(reinterpret_cast<const __m128i*>(kRoundConstants + 4 * group)));
            // Each instruction does two rounds with the low two lanes of `message`, hence the
            // shuffle that brings the upper two down. After two rounds the old ABEF is the new
            // CDGH, so the two variables swap roles instead of being copied.
            cdgh = _mm_sha256rnds2_epu32(cdgh, abef, message);
            message = _mm_shuffle_epi32(message, 0x0E);
            abef = _mm_sha256rnds2_epu32(abef, cdgh, message);
        }
        abef = _mm_add_epi32(abef, abefBefore);
        cdgh = _mm_add_epi32(cdgh, cdghBefore);
    }
    // Undoes the regrouping done at the start, so that state holds a to h in order again, as
    // AddBlock and Finish expect.
    const __m128i feba = _mm_shuffle_epi32(abef, 0x1B);
    const __m128i dchg = _mm_shuffle_epi32(cdgh, 0xB1);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state), _mm_blend_epi16(feba, dchg, 0xF0));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state + 4), _mm_alignr_epi8(dchg, feba, 8));
}

// Asked once, at program start. A sum made before this is initialised would read false and take
// the portable rounds, with the same result.
const bool kUseShaInstructions = ProcessorHasShaInstructions();
#endif

}  // namespace

Checksum::Checksum() { std::memcpy(state_, kInitialState, sizeof state_); }

void Checksum::AddBlocks(const uint8_t* blocks, size_t count) {
#ifdef CHECKSUM_HAS_SHA_INSTRUCTIONS
    if (kUseShaInstructions) {
        AddBlocksWithShaInstructions(state_, blocks, count);
        return;
    }
#endif
    for (; count > 0; --count, blocks += 64) {
        AddBlock(blocks);
    }
}

void Checksum::AddBlock(const uint8_t* block) {
    uint32_t w[64];
    for (int i = 0; i < 16; ++i) {
        w[i] = BigEndianWord(block + 4 * i);
    }
    for (int i = 16; i < 64; ++i) {
        const uint32_t s0 = RotateRight(w[i - 15], 7) ^ RotateRight(w[i - 15], 18) ^ (w[i - 15] >> 3);
        const uint32_t s1 = RotateRight(w[i - 2], 17) ^ RotateRight(w[i - 2], 19) ^ (w[i - 2] >> 10);
        // For i = 16 this is w[0] + s0 of w[1] + w[9] + s1 of w[14]. The sums are meant to wrap at
        // 32 bits, which unsigned arithmetic guarantees.
        w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3];
    uint32_t e = state_[4], f = state_[5], g = state_[6], h = state_[7];
    for (int i = 0; i < 64; ++i) {
        const uint32_t t1 = h + (RotateRight(e, 6) ^ RotateRight(e, 11) ^ RotateRight(e, 25)) + ((e & f) ^ (~e & g)) +
                            kRoundConstants[i] + w[i];
        const uint32_t t2 = (RotateRight(a, 2) ^ RotateRight(a, 13) ^ RotateRight(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
        h = g;
        g = f;
        f = e;
        e = d + t1;
        d = c;
        c = b;
        b = a;
        a = t1 + t2;
    }
    state_[0] += a;
    state_[1] += b;
    state_[2] += c;
    state_[3] += d;
    state_[4] += e;
    state_[5] += f;
    state_[6] += g;
    state_[7] += h;
}

void Checksum::Add(const void* bytes, size_t count) {
    const auto* in = static_cast<const uint8_t*>(bytes);
    totalCount_ += count;
    if (pendingCount_ > 0) {
        // Between calls pendingCount_ stays below 64. With 60 pending and 100 bytes added, 4
        // complete the block, 64 are summed straight from the input and 32 are left pending.
        const size_t taken = count < 64 - pendingCount_ ? count : 64 - pendingCount_;
        std::memcpy(pending_ + pendingCount_, in, taken);
        pendingCount_ += taken;
        in += taken;
        count -= taken;
        // The piece was used up without filling the block. Going on would set pendingCount_ to the
        // remaining count, 0, and lose the bytes held.
        if (pendingCount_ < 64) {
            return;
        }
        AddBlocks(pending_, 1);
        pendingCount_ = 0;
    }
    AddBlocks(in, count / 64);
    in += count / 64 * 64;
    count %= 64;
    std::memcpy(pending_, in, count);
    pendingCount_ = count;
}

std::string Checksum::Finish() {
    // Taken before the padding, as Add counts padding bytes into totalCount_ too.
    const uint64_t bitCount = totalCount_ * 8;
    const uint8_t one = 0x80;
    Add(&one, 1);
    const uint8_t zero = 0;
    // Stops 8 bytes short of a block, leaving room for the length. If more than 56 bytes are
    // pending, the zeros run into another block: from 61, three finish this one and 56 go into the
    // next.
    while (pendingCount_ != 56) {
        Add(&zero, 1);
    }
    uint8_t length[8];
    for (int i = 0; i < 8; ++i) {
        length[i] = static_cast<uint8_t>(bitCount >> (56 - 8 * i));
    }
    // 56 and 8 make exactly 64, so this Add sums the last block and state_ is final.
    Add(length, 8);
    static const char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (uint32_t word : state_) {
        // Highest four bits first, so leading zeros are kept and each word gives eight digits.
        for (int shift = 28; shift >= 0; shift -= 4) {
            hex += kDigits[(word >> shift) & 0xF];
        }
    }
    return hex;
}
