#include <gtest/gtest.h>

#include <csignal>

int main(int argc, char** argv) {
    // The programs under test leave a signal ignored when they start with it ignored, as a
    // program started in the background by a shell does; the tests of interruption need it
    // delivered, whoever started the tests (a runner that resets them, or a background job).
    for (const int signalNumber : {SIGINT, SIGTERM}) {
        std::signal(signalNumber, SIG_DFL);
    }
#ifdef SIGHUP
    std::signal(SIGHUP, SIG_DFL);
#endif
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
