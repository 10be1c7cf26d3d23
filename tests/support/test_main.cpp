// The main of every test program: the headless back end answers every platform call, and each test
// starts from fresh headless state in a new empty current directory.
#include <gtest/gtest.h>

#include "platform/headless/hl.h"

namespace {

class FreshPlatform : public testing::EmptyTestEventListener {
    void OnTestStart(const testing::TestInfo &) override { hl::reset(); }
};

}  // namespace

int main(int argc, char **argv) {
    testing::InitGoogleTest(&argc, argv);
    hl::install();
    testing::UnitTest::GetInstance()->listeners().Append(new FreshPlatform);
    return RUN_ALL_TESTS();
}
