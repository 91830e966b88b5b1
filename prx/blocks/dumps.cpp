// The platform line and the diagnostic dumps: what the block interface prints on request.
#include <iomanip>
#include <iostream>

#include "prx/blocks/prx.h"

// Reports the detected byte order on standard error and writes both dumps to standard output.
void TestPlatformAssumptions() {
    PRXDetectNativeByteOrder();
    if (gNativeByteOrderIsLittleEndian) {
        std::cerr << "Platform is little-endian." << std::endl;
    } else {
        std::cerr << "Platform is big-endian." << std::endl;
    }
}

void PrintHexBytes(const uint8_t* bytes, int32_t count) {
    std::cout << std::hex << std::setfill('0');
    for (int32_t i = 0; i < count; ++i) {
        // The width lasts for one value, so it is set again for each byte; the cast prints a
        // number, not a character: 10 gives "0a".
        std::cout << std::setw(2) << static_cast<unsigned>(bytes[i]) << " ";
    }
    std::cout << std::endl;
    std::cout << std::dec << std::setfill(' ');
}

void PrintChars(const char* chars, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        std::cout << chars[i];
    }
    std::cout << std::endl;
}
