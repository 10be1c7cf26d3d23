// Park-Miller minimal standard generator: seed x 16807 mod (2^31 - 1), in 32-bit arithmetic.
#include "sound/module/zr_snd.h"

namespace {

uint32_t g_seed = 1;

}  // namespace

uint32_t rand_next() {
    uint32_t lo = 16807u * (g_seed & 0xFFFFu);
    uint32_t hi = 16807u * (g_seed >> 16);
    lo += (hi & 0x7FFFu) << 16;
    if (lo > 0x7FFFFFFFu) lo = (lo & 0x7FFFFFFFu) + 1;
    lo += hi >> 15;
    if (lo > 0x7FFFFFFFu) lo = (lo & 0x7FFFFFFFu) + 1;
    g_seed = lo;
    return lo;
}

uint32_t rand_below(uint32_t n) {
    return n == 0 ? 0 : rand_next() % n;
}

void rand_seed(uint32_t seed) {
    // 0 and 2^31 - 1 are fixed points of the generator, and values from 2^31 on are outside the
    // range its fold handles: every seed is taken modulo 2^31 - 1, and 0 becomes 1.
    uint32_t s = seed % 0x7FFFFFFFu;
    g_seed = s ? s : 1;
}

uint32_t rand_get_seed() {
    return g_seed;
}
