// The data tree's deterministic generator (xorshift), seeded by the caller: the one source of
// noise and random choices in pictures, sounds and songs, so that a build gives the same bytes.
#pragma once

#include <cstdint>

namespace dt {

struct Rng {
    uint32_t state;
    explicit Rng(uint32_t seed) : state(seed ? seed : 0x9E3779B9u) {}
    uint32_t next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
    int below(int n) { return n > 0 ? static_cast<int>(next() % static_cast<uint32_t>(n)) : 0; }  // 0..n-1
    double unit() { return (next() >> 8) / 16777216.0; }                                          // 0..1
    float uniform() { return static_cast<float>(next() >> 8) / 8388608.0f - 1.0f; }               // -1..1
};

}  // namespace dt
