// Each benchmark times our routine and its peer in the same iterations and reports the ratio
// peer time / our time as "x_peer" (1.0 = as fast as the peer; higher is faster).
#include <benchmark/benchmark.h>
#include <png.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "display/picture/zr_bit.h"
#include "display/picture/zr_dsp_state.h"
#include "display/picture/zr_flic.h"
#include "foundation/zr_mem.h"
#include "tools/writers/flic.h"
#include "tools/writers/pcx.h"
#include "tools/writers/png.h"
#include "tools/writers/tga.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

// Gives elapsed time in seconds as a double, the unit SetIterationTime expects.
double seconds(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

// Clears the struct before zr_bit_alloc fills it in. The sides go through int16_t, so neither may
// exceed 32767. The caller releases the pixels with zr_bit_free.
ZR_BITMAP make(int w, int h, int bpp) {
    ZR_BITMAP b;
    std::memset(&b, 0, sizeof b);
    ZR_BIT_RECT r{0, 0, static_cast<int16_t>(w), static_cast<int16_t>(h)};
    zr_bit_alloc(&b, &r, static_cast<uint8_t>(bpp));
    return b;
}

// A picture-like 8-bit image: smooth bands with some noise and zero (transparent) areas.
void paint(uint8_t *p, size_t n, int w) {
    // The fixed seed gives the same picture in every run, so results can be compared between runs.
    std::mt19937 rng(7);
    for (size_t i = 0; i < n; ++i) {
        size_t x = i % static_cast<size_t>(w), y = i / static_cast<size_t>(w);
        uint8_t v = static_cast<uint8_t>((x / 7 + y / 5) & 0xFF);
        if (rng() % 8 == 0) v = static_cast<uint8_t>(rng());
        // Comes last so that noise cannot break up the zero areas: whole 16 x 16 blocks go to 0
        // wherever the block column plus block row divides by 3. At x = 100, y = 20 the band value
        // is 14 + 4 = 18 and the block sum is 6 + 1 = 7, so 18 stays unless noise replaced it; at
        // y = 50 the sum is 9 and the pixel becomes 0.
        if (((x / 16) + (y / 16)) % 3 == 0) v = 0;
        p[i] = v;
    }
}

// Both times are sums over all iterations, so the counter is a ratio of totals, not a mean of
// ratios: 2 ms of ours against 3 ms of the peer gives 1.5. If our time is zero, the counter is 0
// instead of a division by zero.
void report(benchmark::State &state, double ours, double peer, double items) {
    state.counters["x_peer"] = ours > 0 ? peer / ours : 0;
    state.SetItemsProcessed(static_cast<int64_t>(items));
}

void BM_Copy8Straight(benchmark::State &state) {
    ZR_BITMAP src = make(320, 200, 8), dst = make(320, 200, 8);
    paint(src.pixels, 64000, 320);
    // Both buffers are written when they are built, so the first touch of their memory falls
    // outside the timed part.
    Bytes a(64000), b(64000, 1);
    double ours = 0, peer = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        zr_bit_copy_soft_8(&dst, &src, nullptr, nullptr, 0);
        auto t1 = Clock::now();
        std::memcpy(a.data(), b.data(), 64000);
        // Without this the compiler could drop the memcpy, as nothing reads its result, and the
        // peer would seem to take no time.
        benchmark::DoNotOptimize(a.data());
        auto t2 = Clock::now();
        ours += seconds(t0, t1), peer += seconds(t1, t2);
        // Only our share of the iteration goes to the library; the peer's time shows up in the
        // ratio alone. UseManualTime at the registration makes the library use this value.
        state.SetIterationTime(seconds(t0, t1));
    }
    report(state, ours, peer, double(state.iterations()) * 64000);
    zr_bit_free(&src), zr_bit_free(&dst);
}
BENCHMARK(BM_Copy8Straight)->UseManualTime();

void BM_Copy8Scaled320x200To1280x800(benchmark::State &state) {
    ZR_BITMAP src = make(320, 200, 8), dst = make(1280, 800, 8);
    paint(src.pixels, 64000, 320);
    // The peer moves as many bytes as the destination holds, 1,024,000, and not the 64,000 of the
    // source: at four times the width and height, one source pixel becomes 16.
    const size_t n = 1280 * 800;
    Bytes a(n), b(n, 1);
    double ours = 0, peer = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        zr_bit_copy_soft_8(&dst, &src, nullptr, nullptr, ZR_BIT_STRETCH);
        auto t1 = Clock::now();
        std::memcpy(a.data(), b.data(), n);
        benchmark::DoNotOptimize(a.data());
        auto t2 = Clock::now();
        ours += seconds(t0, t1), peer += seconds(t1, t2);
        state.SetIterationTime(seconds(t0, t1));
    }
    report(state, ours, peer, double(state.iterations()) * n);
    zr_bit_free(&src), zr_bit_free(&dst);
}
BENCHMARK(BM_Copy8Scaled320x200To1280x800)->UseManualTime();

// No peer is timed here, so the library's own clock serves and the pixel count is set directly
// instead of through report.
void BM_Copy8TransparentStraight(benchmark::State &state) {
    ZR_BITMAP src = make(320, 200, 8), dst = make(320, 200, 8);
    paint(src.pixels, 64000, 320);
    for (auto _ : state) {
        zr_bit_copy_transp_soft_8(&dst, &src, nullptr, nullptr, 0);
        benchmark::DoNotOptimize(dst.pixels);
    }
    state.SetItemsProcessed(state.iterations() * 64000);  // pixels per second
    zr_bit_free(&src), zr_bit_free(&dst);
}
BENCHMARK(BM_Copy8TransparentStraight);

// Shared body of the conversion benchmarks. out_bytes is the size of one converted pixel and has
// to agree with the option, because it sets the length of the peer's memcpy: 3,145,728 bytes at 4
// and 1,572,864 at 2.
void convert_bench(benchmark::State &state, int from, uint8_t options, int out_bytes) {
    zr_dsp_state_reset();
    g_zr_dsp_state.format = {5, 6, 5, 8, 3, -3};
    // The product wraps at 256: entry 52 gives 260, stored as 4.
    for (int i = 0; i < 768; ++i) g_zr_dsp_state.palette.colors[i] = static_cast<uint8_t>(i * 5);
    const int w = 1024, h = 768;
    const size_t n = size_t{w} * h * static_cast<size_t>(out_bytes);
    Bytes a(n), b(n, 1);
    double ours = 0, peer = 0;
    for (auto _ : state) {
        // zr_bit_convert changes the bitmap in place, so each iteration needs a new one at the
        // starting depth. Making, painting and freeing it stay outside the timed section.
        ZR_BITMAP bm = make(w, h, from);
        // Fills the pixels as one run of bytes, three per pixel at 24 bits, and so relies on rows
        // that follow each other without padding.
        paint(bm.pixels, size_t{w} * h * static_cast<size_t>(from / 8), w);
        auto t0 = Clock::now();
        zr_bit_convert(&bm, options);
        auto t1 = Clock::now();
        std::memcpy(a.data(), b.data(), n);
        benchmark::DoNotOptimize(a.data());
        auto t2 = Clock::now();
        ours += seconds(t0, t1), peer += seconds(t1, t2);
        state.SetIterationTime(seconds(t0, t1));
        zr_bit_free(&bm);
    }
    report(state, ours, peer, double(state.iterations()) * w * h);
}
void BM_Convert8To32(benchmark::State &s) {
    convert_bench(s, 8, ZR_BIT_TO_32, 4);
}
void BM_Convert8To16(benchmark::State &s) {
    convert_bench(s, 8, ZR_BIT_TO_16, 2);
}
void BM_Convert24To32(benchmark::State &s) {
    convert_bench(s, 24, ZR_BIT_TO_32, 4);
}
BENCHMARK(BM_Convert8To32)->UseManualTime();
BENCHMARK(BM_Convert8To16)->UseManualTime();
BENCHMARK(BM_Convert24To32)->UseManualTime();

void fill_bench(benchmark::State &state, int bpp) {
    ZR_BITMAP bm = make(1280, 800, bpp);
    const size_t n = size_t{1280} * 800 * static_cast<size_t>(bpp / 8);
    Bytes a(n);
    double ours = 0, peer = 0;
    int colour = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        // The colour changes on every pass. The cast keeps its low byte, and memset does the same
        // with the plain int, so both write the same value range: pass 256 gives 0 on either side.
        zr_bit_fill(&bm, nullptr, static_cast<uint8_t>(++colour));
        benchmark::DoNotOptimize(bm.pixels);
        auto t1 = Clock::now();
        std::memset(a.data(), colour, n);
        benchmark::DoNotOptimize(a.data());
        auto t2 = Clock::now();
        ours += seconds(t0, t1), peer += seconds(t1, t2);
        state.SetIterationTime(seconds(t0, t1));
    }
    report(state, ours, peer, double(state.iterations()) * 1280 * 800);
    zr_bit_free(&bm);
}
void BM_Fill8(benchmark::State &s) {
    fill_bench(s, 8);
}
void BM_Fill32(benchmark::State &s) {
    fill_bench(s, 32);
}
BENCHMARK(BM_Fill8)->UseManualTime();
BENCHMARK(BM_Fill32)->UseManualTime();

// PNG files of the three kinds.
Bytes png_file(int kind) {
    writers::PngImage im;
    std::mt19937 rng(3);
    if (kind == 0) {
        im.width = 320, im.height = 200, im.color_type = 3, im.bit_depth = 8;
        im.rows.resize(64000);
        paint(im.rows.data(), 64000, 320);
        for (int i = 0; i < 768; ++i) im.palette.push_back(static_cast<uint8_t>(i));
    } else {
        const int w = kind == 1 ? 1024 : 512, ch = kind == 1 ? 4 : 3;
        im.width = w, im.height = w, im.color_type = kind == 1 ? 6 : 2, im.interlace = kind == 2;
        im.rows.resize(size_t{static_cast<size_t>(w)} * w * ch);
        for (size_t i = 0; i < im.rows.size(); ++i) {
            size_t px = i / ch, x = px % static_cast<size_t>(w), y = px / static_cast<size_t>(w);
            // Each channel rises at its own slope: x/3 for the first, 2x/3 for the second, x for
            // the third. At x = 300, y = 100 the first gives 100 + 50 = 150 plus noise of 0 to 15;
            // the third gives 350, which wraps to 94 before noise.
            im.rows[i] = static_cast<uint8_t>(x * (i % ch + 1) / 3 + y / 2 + (rng() % 16));
        }
        // The list contains all five PNG filter types, 0 to 4, so the timing does not rest on a
        // single one.
        im.filters = {0, 1, 2, 3, 4, 4, 1, 2};
    }
    // Asks for 64 pieces of 8192 bytes, 524,288 in all, so that the decoders also have to join
    // image data across chunk borders.
    im.idat_sizes = std::vector<size_t>(64, 8192);
    return writers::png_write(im);
}

// Read position in a file held in memory. The bytes are borrowed and must outlive the decode.
struct MemIn {
    const Bytes *data;
    size_t pos;
};

size_t libpng_decode(const Bytes &file, Bytes &out) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports errors by jumping back to this point with a nonzero value, so it has to be
    // set before the reading calls below. The error path frees both structs and returns 0 in place
    // of a byte count.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return 0;
    }
    MemIn in{&file, 0};
    png_set_read_fn(png, &in, [](png_structp p, png_bytep o, png_size_t n) {
        auto *m = static_cast<MemIn *>(png_get_io_ptr(p));
        std::memcpy(o, m->data->data() + m->pos, n);
        m->pos += n;
    });
    png_read_info(png, info);
    // Has to precede png_read_update_info, which settles the row layout that png_get_rowbytes
    // reports. With it, png_read_image goes through all the passes of an interlaced file.
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    size_t rb = png_get_rowbytes(png, info), h = png_get_image_height(png, info);
    // The caller passes the same vector each time, so only the first decode has to grow it. The
    // row pointers below point into this buffer and are valid only after the resize.
    out.resize(rb * h);
    std::vector<png_bytep> rows(h);
    for (size_t y = 0; y < h; ++y) rows[y] = out.data() + y * rb;
    png_read_image(png, rows.data());
    png_destroy_read_struct(&png, &info, nullptr);
    return rb * h;
}

void png_bench(benchmark::State &state, int kind) {
    const Bytes file = png_file(kind);
    Bytes ref;
    double ours = 0, peer = 0;
    for (auto _ : state) {
        ZR_BITMAP b;
        auto t0 = Clock::now();
        zr_bit_read_png(&b, file.data(), file.size(), ZR_BIT_LOAD_PALETTE);
        auto t1 = Clock::now();
        libpng_decode(file, ref);
        auto t2 = Clock::now();
        // Freed after t2, so releasing our bitmap counts in neither time.
        zr_bit_free(&b);
        ours += seconds(t0, t1), peer += seconds(t1, t2);
        state.SetIterationTime(seconds(t0, t1));
    }
    // The same ratio as x_peer under the name of the library compared with; above 1 means we
    // decode faster.
    state.counters["x_libpng"] = ours > 0 ? peer / ours : 0;
    state.counters["file_kb"] = double(file.size()) / 1024;
}
void BM_PngPalette320x200(benchmark::State &s) {
    png_bench(s, 0);
}
void BM_PngRgba1024MixedFilters(benchmark::State &s) {
    png_bench(s, 1);
}
void BM_PngRgb512Adam7(benchmark::State &s) {
    png_bench(s, 2);
}
BENCHMARK(BM_PngPalette320x200)->UseManualTime();
BENCHMARK(BM_PngRgba1024MixedFilters)->UseManualTime();
BENCHMARK(BM_PngRgb512Adam7)->UseManualTime();

void flic_bench(benchmark::State &state, bool delta) {
    const int w = 320, h = 200;
    Bytes a(64000), b(64000);
    paint(a.data(), 64000, w);
    b = a;
    std::mt19937 rng(5);
    // At most 16,000 of the 64,000 pixels, a quarter, differ from the first picture; fewer in
    // practice, since positions can repeat.
    for (int i = 0; i < 16000; ++i) b[rng() % 64000] = static_cast<uint8_t>(rng());
    writers::FlicFile f;
    f.width = w, f.height = h;
    writers::FlicFrame fr;
    // The chunk type must match its encoder: 7 is the word-based delta, 15 the byte-run full
    // picture. Either one is the only frame in its file.
    if (delta)
        fr.chunks = {{7, writers::flic_delta_flc(w, h, a.data(), b.data())}};
    else
        fr.chunks = {{15, writers::flic_brun(w, h, a.data())}};
    f.chunks = {fr};
    Bytes file = writers::flic_write(f);
    ZR_FLIC flic;
    std::memset(&flic, 0, sizeof flic);
    // The file buffer is destroyed at the end of the function, after zr_flic_close, so the reader
    // never outlives its bytes.
    zr_flic_open_memory(&flic, file.data(), file.size(), "bench", 2);
    for (auto _ : state) benchmark::DoNotOptimize(zr_flic_next_frame(&flic, 1));
    state.SetItemsProcessed(state.iterations() * 64000);  // pixels
    state.counters["frames"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    zr_flic_close(&flic);
}
void BM_FlicBrunFrame320x200(benchmark::State &s) {
    flic_bench(s, false);
}
void BM_FlicDeltaFrame320x200(benchmark::State &s) {
    flic_bench(s, true);
}
BENCHMARK(BM_FlicBrunFrame320x200);
BENCHMARK(BM_FlicDeltaFrame320x200);

void BM_ReadPcx8_320x200(benchmark::State &state) {
    writers::PcxImage im;
    im.width = 320, im.height = 200, im.pixels.resize(64000), im.palette.assign(768, 1);
    paint(im.pixels.data(), 64000, 320);
    Bytes file = writers::pcx_write(im);
    for (auto _ : state) {
        ZR_BITMAP b;
        zr_bit_read_pcx(&b, file.data(), file.size(), "bench", ZR_BIT_LOAD_PALETTE);
        // Inside the timed loop, unlike in the PNG benchmarks, so the figure covers reading and
        // release together.
        zr_bit_free(&b);
    }
    state.SetItemsProcessed(state.iterations() * 64000);
}
BENCHMARK(BM_ReadPcx8_320x200);

void tga_bench(benchmark::State &state, int type) {
    writers::TgaImage t;
    t.width = 320, t.height = 200, t.type = type, t.depth = 24;
    t.pixels.resize(64000 * 3);
    // The width is given in bytes, 320 pixels of 3 bytes. A zero block 16 bytes wide holds at
    // least four whole pixels, which gives the RLE variant runs to pack.
    paint(t.pixels.data(), t.pixels.size(), 960);
    Bytes file = writers::tga_write(t);
    for (auto _ : state) {
        ZR_BITMAP b;
        zr_bit_read_tga(&b, file.data(), file.size(), "bench", 0);
        zr_bit_free(&b);
    }
    state.SetItemsProcessed(state.iterations() * 64000);
}
// TGA type 2 is uncompressed true colour; type 10, below, is the same with run-length packing.
void BM_ReadTga24Raw_320x200(benchmark::State &s) {
    tga_bench(s, 2);
}
void BM_ReadTga24Rle_320x200(benchmark::State &s) {
    tga_bench(s, 10);
}
BENCHMARK(BM_ReadTga24Raw_320x200);
BENCHMARK(BM_ReadTga24Rle_320x200);

// Peak heap of one PNG decode, measured on the engine heap in a child process of its own.
void png_peaks() {
    for (int kind = 0; kind < 3; ++kind) {
        Bytes file = png_file(kind);
        // Text still buffered at the fork would be copied into the child and printed twice.
        std::fflush(stdout);
        pid_t pid = fork();
        if (pid == 0) {
            ZR_MEM_CONFIG config{0, 64 << 20};
            zr_mem_init(&config);
            // What the heap already holds after start-up is taken off the peak, leaving the
            // decode's own share.
            long base = zr_mem_get_allocated();
            ZR_BITMAP b;
            zr_bit_read_png(&b, file.data(), file.size(), ZR_BIT_LOAD_PALETTE);
            size_t image =
                static_cast<size_t>(zr_bit_row_bytes(b.bpp, b.width)) * static_cast<size_t>(b.height);
            long peak = zr_mem_get_peak() - base;
            std::printf("png kind %d: peak heap %ld bytes, image %zu bytes, file %zu bytes\n", kind, peak,
                        image, file.size());
            // _exit does not flush stdio, so the line would be lost without this. _exit itself
            // keeps the child from going on with the loop and into the benchmarks.
            std::fflush(stdout);
            _exit(0);
        }
        int status = 0;
        // Waiting here keeps the children one at a time and their lines in order.
        waitpid(pid, &status, 0);
    }
}

}  // namespace

int main(int argc, char **argv) {
    // Runs before this process sets up its own heap, so no child inherits one already in use. It
    // also precedes Initialize, so the peaks are printed whatever benchmark flags are given.
    png_peaks();
    // The program runs on the engine heap; its buffers are reused instead of fresh pages.
    ZR_MEM_CONFIG config{0, 96 << 20};
    zr_mem_init(&config);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
