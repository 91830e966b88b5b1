/*
 * Checks the byte-swapping calls under each pairing of host and data order, then the text printed
 * by the platform line and the dump calls. The swaps depend on one global flag, so a test can
 * pretend to run on the other kind of host by writing to it. Such a test holds a guard that puts
 * the flag back, which keeps the tests independent of their order.
 */
#include <gtest/gtest.h>

#include <array>
#include <iostream>

#include "prx/blocks/prx.h"

namespace {

using Four = std::array<uint8_t, 4>;

// Restores the detected host order after a test that pretends otherwise.
struct HostOrderGuard {
    // Read when the guard is constructed, so the guard must be declared before the first write to
    // the flag.
    bool saved = gNativeByteOrderIsLittleEndian;
    ~HostOrderGuard() { gNativeByteOrderIsLittleEndian = saved; }
};

TEST(ByteOrder, DetectionMatchesTheHost) {
    const uint32_t one = 1;
    EXPECT_EQ(gNativeByteOrderIsLittleEndian, *reinterpret_cast<const uint8_t*>(&one) == 1);
}

TEST(ByteOrder, ConversionsReverseOnlyWhenOrdersDiffer) {
    HostOrderGuard guard;
    for (bool hostIsLittle : {true, false}) {
        gNativeByteOrderIsLittleEndian = hostIsLittle;
        for (bool dataIsLittle : {true, false}) {
            const bool differ = hostIsLittle != dataIsLittle;
            Four four = {1, 2, 3, 4};
            Swap4Bytes(dataIsLittle, four.data());
            EXPECT_EQ(four, (differ ? Four{4, 3, 2, 1} : Four{1, 2, 3, 4}));
            Swap4Bytes(dataIsLittle, four.data());  // the same call converts back
            EXPECT_EQ(four, (Four{1, 2, 3, 4}));

            uint8_t two[2] = {1, 2};
            Swap2Bytes(dataIsLittle, two);
            EXPECT_EQ(two[0], differ ? 2 : 1);

            uint8_t three[3] = {1, 2, 3};
            // The middle byte of three stays put in either case, so only the two ends are checked.
            SwapNBytes(dataIsLittle, three, 3);
            EXPECT_EQ(three[0], differ ? 3 : 1);
            EXPECT_EQ(three[2], differ ? 1 : 3);
        }
    }
}

// Every test that changes the flag puts it back, so this sees it as the program starts.
TEST(ByteOrder, IsKnownBeforeAnyDetection) {
    EXPECT_EQ(gNativeByteOrderIsLittleEndian, __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__);
    Four four = {1, 2, 3, 4};
    Swap4Bytes(true, four.data());
    EXPECT_EQ(four, gNativeByteOrderIsLittleEndian ? (Four{1, 2, 3, 4}) : (Four{4, 3, 2, 1}));
}

TEST(ByteOrder, PlatformLineGoesToStandardErrorOnly) {
    HostOrderGuard guard;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    TestPlatformAssumptions();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(err, gNativeByteOrderIsLittleEndian ? "Platform is little-endian.\n"
                                                  : "Platform is big-endian.\n");
}

TEST(ByteOrder, DumpsWriteHexPairsAndCharactersAndRestoreTheStream) {
    const uint8_t bytes[] = {0x00, 0x0A, 0xFF, 0x05};
    std::cout.copyfmt(std::ios(nullptr));  // a fresh stream's format, whatever ran before
    testing::internal::CaptureStdout();
    std::cout << std::hex;
    // A count of zero or below prints just the newline. The dump leaves the stream decimal and
    // padded with spaces, although std::hex was set: otherwise 10 would print as a, and a leftover
    // zero fill would turn 7 into 007.
    PrintHexBytes(bytes, 4);
    PrintHexBytes(bytes, 0);
    PrintHexBytes(bytes, -3);
    std::cout << 10 << "|";
    std::cout.width(3);
    std::cout << 7 << "\n";
    PrintChars("abc", 3);
    PrintChars("abc", 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "00 0a ff 05 \n\n\n10|  7\nabc\n\n");
}

}  // namespace
