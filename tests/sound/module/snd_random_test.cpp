// The play list's generator: its published first values, agreement with the 64-bit formula, and
// seeds that would otherwise stop it.
#include <gtest/gtest.h>

#include "sound/module/zr_snd.h"

namespace {

TEST(Random, FromSeedOneGivesTheMinimalStandardValues) {
    rand_seed(1);
    EXPECT_EQ(rand_next(), 16807u);
    EXPECT_EQ(rand_next(), 282475249u);
    EXPECT_EQ(rand_next(), 1622650073u);
    // The state is the last output itself, so saving the seed is enough to resume the sequence.
    EXPECT_EQ(rand_get_seed(), 1622650073u);
}

TEST(Random, AgreesWithTheSixtyFourBitFormulaOverAMillionSteps) {
    rand_seed(123456789);
    uint64_t model = 123456789;
    for (int i = 0; i < 1000000; ++i) {
        // The product reaches about 2^45, so the model needs 64 bits.
        model = model * 16807u % 0x7FFFFFFFu;
        ASSERT_EQ(rand_next(), uint32_t(model)) << i;
    }
}

TEST(Random, BelowZeroIsZeroAndKeepsTheSeed) {
    rand_seed(99);
    EXPECT_EQ(rand_below(0), 0u);
    EXPECT_EQ(rand_get_seed(), 99u);
    for (int i = 0; i < 1000; ++i) EXPECT_LT(rand_below(7), 7u);
}

TEST(Random, EverySeedLandsInTheCycle) {
    // 0 and 0x7FFFFFFF are both zero modulo 2^31 - 1, and zero times 16807 stays zero; such seeds
    // must be moved into 1 to 0x7FFFFFFE.
    for (uint32_t s : {0u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu, 1u, 0x7FFFFFFEu}) {
        SCOPED_TRACE(s);
        rand_seed(s);
        uint32_t seed = rand_get_seed();
        EXPECT_GE(seed, 1u);
        EXPECT_LE(seed, 0x7FFFFFFEu);
        uint32_t a = rand_next(), b = rand_next();
        EXPECT_NE(a, b);
    }
    // A seed already in range is kept as it is.
    rand_seed(5);
    EXPECT_EQ(rand_get_seed(), 5u);
}

}  // namespace
