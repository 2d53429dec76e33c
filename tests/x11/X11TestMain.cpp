// The X tests: the tool's smoke test runs the real program on an Xvfb of its own; the controls'
// tests run in this program, on an Xvfb it starts on first use (see XInput.h).

#include "XInput.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    xinput::Stop();
    return result;
}
