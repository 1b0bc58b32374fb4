// Test main that starts libvips before the tests.
#include <gtest/gtest.h>
#include "tessaro/processor.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (!tessaro::start_image_library(argv[0])) return 1;
    return RUN_ALL_TESTS();
}
