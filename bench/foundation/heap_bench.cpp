// The heap against the C library's malloc and free on the same pattern: a working set of live
// blocks of mixed sizes, one replaced per step. For information only; the tracked heap walks its
// record list on every call, so its cost grows with the number of live blocks.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "foundation/zr_error.h"
#include "foundation/zr_list.h"
#include "foundation/zr_mem.h"

namespace {

struct Pattern {
    std::vector<int> sizes;
    std::vector<std::size_t> victims;
    explicit Pattern(std::size_t live) {
        std::uint32_t state = 12345;
        auto next = [&state] {
            state = state * 1103515245u + 12345u;
            return state >> 8;
        };
        for (int i = 0; i < 4096; ++i) {
            sizes.push_back(static_cast<int>(8 + next() % 500));
            victims.push_back(next() % live);
        }
    }
};

template <typename Alloc, typename Free>
void run(benchmark::State &state, Alloc alloc, Free release) {
    const auto live = static_cast<std::size_t>(state.range(0));
    Pattern pattern(live);
    std::vector<void *> blocks(live);
    for (std::size_t i = 0; i < live; ++i) blocks[i] = alloc(pattern.sizes[i % pattern.sizes.size()]);
    std::size_t step = 0;
    for (auto _ : state) {
        const std::size_t k = step % pattern.sizes.size();
        void *&slot = blocks[pattern.victims[k]];
        release(slot);
        slot = alloc(pattern.sizes[k]);
        benchmark::DoNotOptimize(slot);
        ++step;
    }
    for (void *p : blocks) release(p);
}

void BM_CLibrary(benchmark::State &state) {
    run(
        state, [](int n) { return std::malloc(static_cast<std::size_t>(n)); }, [](void *p) { std::free(p); });
}

void BM_TrackedHeap(benchmark::State &state) {
    static ZR_MODULE_CONFIG quiet{0};
    static ZR_MEM_CONFIG mem{0, 0xC00000};
    zr_error_init(&quiet);
    zr_list_init(&quiet);
    zr_mem_init(&mem);
    run(
        state, [](int n) { return zr_mem_malloc(static_cast<std::size_t>(n)); },
        [](void *p) { zr_mem_free(p); });
    zr_mem_exit();
}

BENCHMARK(BM_CLibrary)->Arg(64)->Arg(1024);
BENCHMARK(BM_TrackedHeap)->Arg(64)->Arg(1024);

}  // namespace

BENCHMARK_MAIN();
