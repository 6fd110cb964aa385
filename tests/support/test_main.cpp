// The main() of the test binaries: a child run of the binary goes to its
// entry before GoogleTest sees the command line.
#include <gtest/gtest.h>

#include "tests/support/test_child.h"

int main(int argc, char** argv) {
    if (const std::optional<int> status = run_test_child_if_asked()) return *status;
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
