// The fault tests' entry: GoogleTest, or one scenario run as a child
// process of a test.
#include "fault/scenarios.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    if (is_scenario(argc, argv))
        return run_scenario(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
