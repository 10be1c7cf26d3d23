// Costs of the platform layer against peers measured in the same run: text-mode line reading
// against binary reading of the same file, and the stable sort against the standard library's.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/pl.h"

namespace {

// Two paired comparisons, each giving both sides the same data so that their results can be set
// against each other. The first read benchmark to run makes text_file() write 20000 CRLF lines to
// a temporary file, or abort if none can be created; later calls return the same path. read_lines
// then differs between its two callers only in the mode string. Both sorts start from keys(),
// which reseeds on each call.
const std::string &text_file() {
    static std::string path = [] {
        char templ[] = "/tmp/zr_bench_text_XXXXXX";
        int fd = ::mkstemp(templ);
        if (fd < 0) std::abort();
        ::close(fd);
        std::FILE *f = std::fopen(templ, "wb");
        for (int i = 0; i < 20000; ++i) std::fprintf(f, "key%d=value of line %d, some text\r\n", i, i);
        std::fclose(f);
        std::atexit([] { ::unlink(text_file().c_str()); });
        return std::string(templ);
    }();
    return path;
}

void read_lines(benchmark::State &state, const char *mode) {
    const std::string &path = text_file();
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::FILE *f = pl::fopen(path.c_str(), mode);
        // The longest line, number 19999, has 41 characters, so one fgets call takes a whole line.
        // The total counts characters delivered, not bytes on disk.
        char line[256];
        while (std::fgets(line, sizeof line, f)) bytes += std::char_traits<char>::length(line);
        std::fclose(f);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}

void BM_lines_text_mode(benchmark::State &state) {
    read_lines(state, "r");
}
void BM_lines_binary_mode(benchmark::State &state) {
    read_lines(state, "rb");
}
BENCHMARK(BM_lines_text_mode);
BENCHMARK(BM_lines_binary_mode);

std::vector<int> keys(std::size_t n) {
    std::vector<int> v(n);
    pl::crt_srand(7);
    // Taking the remainder by 1000 forces many equal keys at 100000 elements.
    for (int &k : v) k = pl::crt_rand() % 1000;
    return v;
}

int compare_ints(const void *a, const void *b) {
    // The keys lie within 1000 of zero, so this subtraction cannot overflow; it would not suit
    // arbitrary ints.
    return *static_cast<const int *>(a) - *static_cast<const int *>(b);
}

void BM_crt_qsort(benchmark::State &state) {
    const std::vector<int> src = keys(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        // A fresh copy keeps later passes from sorting sorted data; both sorts pay for it.
        std::vector<int> v = src;
        pl::crt_qsort(v.data(), v.size(), sizeof(int), compare_ints);
        benchmark::DoNotOptimize(v.data());
    }
}

void BM_std_stable_sort(benchmark::State &state) {
    const std::vector<int> src = keys(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        std::vector<int> v = src;
        std::stable_sort(v.begin(), v.end());
        benchmark::DoNotOptimize(v.data());
    }
}
BENCHMARK(BM_crt_qsort)->Arg(1000)->Arg(100000);
BENCHMARK(BM_std_stable_sort)->Arg(1000)->Arg(100000);

}  // namespace

BENCHMARK_MAIN();
