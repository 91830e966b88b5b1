/*
 * Detects the native byte order before any GoogleTest case runs.
 */
#include <gtest/gtest.h>

#include "prx/prx.h"

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    PRXDetectNativeByteOrder();
    return RUN_ALL_TESTS();
}
