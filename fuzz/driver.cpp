// Stand-in for libFuzzer's main when the compiler has no libFuzzer: runs the target's own seeds
// (made by the fixture writers), every file named on the command line (folders are walked), and a
// fixed number of deterministic mutations of the seeds. Under the sanitizers a fault aborts.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size);
// Optional: the target hands its seeds to emit().
extern "C" __attribute__((weak)) void zr_fuzz_make_seeds(void (*emit)(const std::uint8_t *, std::size_t));

namespace {
std::vector<std::vector<std::uint8_t>> g_seeds;

void keep_seed(const std::uint8_t *data, std::size_t size) {
    g_seeds.emplace_back(data, data + size);
}

void run_file(const std::filesystem::path &p) {
    std::ifstream in(p, std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    g_seeds.push_back(bytes);
}

std::uint32_t g_state = 12345;
std::uint32_t next_rand() {
    g_state = g_state * 1103515245u + 12345u;
    return g_state >> 8;
}

std::vector<std::uint8_t> mutate(std::vector<std::uint8_t> v) {
    int edits = 1 + static_cast<int>(next_rand() % 8);
    for (int i = 0; i < edits; ++i) {
        std::uint32_t kind = next_rand() % 5;
        if (v.empty() || kind == 0) {
            v.insert(v.begin() + (v.empty() ? 0 : next_rand() % v.size()),
                     static_cast<std::uint8_t>(next_rand()));
        } else if (kind == 1) {
            v[next_rand() % v.size()] = static_cast<std::uint8_t>(next_rand());
        } else if (kind == 2) {
            v[next_rand() % v.size()] ^= static_cast<std::uint8_t>(1u << (next_rand() % 8));
        } else if (kind == 3) {
            v.resize(next_rand() % (v.size() + 1));
        } else {
            static const std::uint8_t extremes[] = {0x00, 0xFF, 0x7F, 0x80};
            v[next_rand() % v.size()] = extremes[next_rand() % 4];
        }
    }
    return v;
}
}  // namespace

int main(int argc, char **argv) {
    if (zr_fuzz_make_seeds) zr_fuzz_make_seeds(keep_seed);
    for (int i = 1; i < argc; ++i) {
        std::filesystem::path p(argv[i]);
        if (std::filesystem::is_directory(p)) {
            for (const auto &e : std::filesystem::recursive_directory_iterator(p))
                if (e.is_regular_file()) run_file(e.path());
        } else if (std::filesystem::exists(p)) {
            run_file(p);
        }
    }
    const char *n_env = std::getenv("ZR_FUZZ_RUNS");
    int runs = n_env ? std::atoi(n_env) : 2000;
    for (const auto &s : g_seeds) LLVMFuzzerTestOneInput(s.data(), s.size());
    if (!g_seeds.empty()) {
        for (int i = 0; i < runs; ++i) {
            auto m = mutate(g_seeds[next_rand() % g_seeds.size()]);
            LLVMFuzzerTestOneInput(m.data(), m.size());
        }
    }
    std::printf("%zu seeds and %d mutations ran\n", g_seeds.size(), g_seeds.empty() ? 0 : runs);
    return 0;
}
