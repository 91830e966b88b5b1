/*
 * Builds random names from lowercase letters and digits.
 */
#include <random>

#include "util/host.h"

std::string RandomLetters(size_t count) {
    static const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device source;
    std::string drawn;
    for (size_t i = 0; i < count; ++i) {
        // The array's 37 bytes include the terminating NUL; indexes stay 0 to 35.
        drawn += letters[source() % (sizeof letters - 1)];
    }
    return drawn;
}
