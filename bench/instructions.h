// Instruction counting for the benchmark programs. A program started as
// `PROGRAM --instructions CASE` prepares CASE, runs its measured work once inside
// zr_measured_work (the only code that scripts/instructions.sh lets callgrind count) and prints
// the units of work it did; `PROGRAM --instructions` lists its cases. Otherwise the program runs
// its Google Benchmark cases as usual.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

struct ZrInstrCase {
    const char *name;
    const char *unit;  // "audio second", "frame", "pixel" ...
    double units;      // units of work in one measured run
    // Prepares the case and returns its measured work; what it captures lives until the run ends.
    std::function<std::function<void()>()> prepare;
};

extern "C" __attribute__((noinline)) inline void zr_measured_work(const std::function<void()> &work) {
    work();
    benchmark::ClobberMemory();
}

inline int zr_benchmark_main(int argc, char **argv, const std::vector<ZrInstrCase> &cases) {
    if (argc >= 2 && std::strcmp(argv[1], "--instructions") == 0) {
        for (const ZrInstrCase &c : cases) {
            if (argc < 3) {
                std::printf("%s\n", c.name);
                continue;
            }
            if (std::strcmp(argv[2], c.name) != 0) continue;
            std::function<void()> work = c.prepare();
            zr_measured_work(work);
            std::printf("units %.0f %s\n", c.units, c.unit);
            return 0;
        }
        if (argc < 3) return 0;
        std::fprintf(stderr, "no case %s\n", argv[2]);
        return 2;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
