// Shared fixture of the level engine's world tests: the engine heap per test (so that every test
// can check that nothing is left on it), hooks that record messages and throw instead of ending
// the process, and small fixture files made with the project's writers.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "foundation/zr_mem.h"
#include "level/level.h"
#include "tests/support/test_files.h"
#include "tools/writers/level_def.h"
#include "tools/writers/pcx.h"
#include "tools/writers/transp_tab.h"
#include "tools/writers/world_map.h"

namespace lt {

// Thrown by the test's end-of-process hook.
struct Exit {
    int code;
};

inline std::vector<std::string> g_messages;
inline int g_quits = 0;
inline std::vector<int> g_sounds;

inline int record_message(const char *text, const char *caption, unsigned style) {
    EXPECT_EQ(caption, nullptr);
    EXPECT_EQ(style, 0u);
    g_messages.push_back(text);
    return 1;
}
inline void count_quit() {
    ++g_quits;
}
inline void record_sound(int effect) {
    g_sounds.push_back(effect);
}
inline void throw_exit(int code) {
    throw Exit{code};
}

inline void put(const std::string &name, const std::vector<uint8_t> &bytes) {
    zt::write_file(name, std::string(bytes.begin(), bytes.end()));
}

// An 8-bit PCX picture whose pixel (x, y) is f(x, y).
inline std::vector<uint8_t> pcx(int w, int h, const std::function<uint8_t(int, int)> &f) {
    writers::PcxImage img;
    img.width = w;
    img.height = h;
    img.depth = 8;
    img.pixels.resize((size_t)w * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) img.pixels[(size_t)y * w + x] = f(x, y);
    img.palette.assign(768, 0);
    return writers::pcx_write(img);
}
inline std::vector<uint8_t> pcx_fill(int w, int h, uint8_t v) {
    return pcx(w, h, [v](int, int) { return v; });
}

// transp.tab with n tables; table t maps every index to t * 16 + (index % 16).
inline std::vector<uint8_t> transp(int n) {
    std::vector<writers::TranspTable> tables(n, writers::TranspTable(65536));
    for (int t = 0; t < n; ++t)
        for (int i = 0; i < 65536; ++i) tables[t][i] = static_cast<uint8_t>(t * 16 + i % 16);
    return writers::transp_tab_write(tables);
}

// A small level: 8 x 6 cells of 12 units, 32 x 32 floors, 32 x 64 walls, two floors, one wall,
// one sprite bitmap of 40 x 100 and sprites 1 (10 x 8) and 2 (20 x 16); tile 1 uses them.
inline writers::LevelDef small_level() {
    put("F1.PCX", pcx(32, 32, [](int x, int y) { return static_cast<uint8_t>(1 + (x + y) % 200); }));
    put("F2.PCX", pcx(32, 32, [](int x, int) { return static_cast<uint8_t>(x == 3 ? 0 : 7); }));
    put("W1.PCX", pcx(32, 64, [](int, int y) { return static_cast<uint8_t>(20 + y); }));
    put("S1.PCX", pcx(40, 100, [](int x, int) { return static_cast<uint8_t>(x < 2 ? 0 : 99); }));
    writers::LevelDef d;
    d.param('a', 8).param('b', 6).param('c', 12).texture_sizes(32, 32, 64);
    d.floor("F1", "F1.PCX").floor("F2", "F2.PCX", 2).wall("W1", "W1.PCX", -1, true);
    d.sprite_bitmap("S1", "S1.PCX", 1);
    d.tile(1, {"F1", "F2", "W1", "W1!", "NULL", "W1"});
    d.sprite(1, "S1", 10, 8, 0, {1, 2, 3, 4, 5, 6, 7, 8});
    d.sprite(2, "S1", 20, 16);
    return d;
}

// The default level parameters (a level keeps the previous level's values for letters it omits).
inline LEVEL_PARAMS default_params() {
    return {100, 100, 12, 32, 32, 256, 10, 10, 100, 150, 150};
}

class WorldTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(zr_mem_init(&heap_config_), 1);
        baseline_ = zr_mem_get_allocated();
        g_messages.clear();
        g_sounds.clear();
        g_quits = 0;
        g_level_hooks = {record_message, count_quit, record_sound, throw_exit};
        g_level_params = default_params();
        g_view = {319, 199, 160, 100, 0, 200, 166, 15, nullptr};
    }
    void TearDown() override {
        if (objects) free_level();
        free_background();
        free_transparency_tables();
        free_editor_font();
        EXPECT_EQ(zr_mem_get_allocated(), baseline_) << "blocks left on the engine heap";
        zr_mem_exit();
        level_hooks_reset();
    }

    // Loads def (and map bytes when given) from files of the test's own directory.
    int load(const writers::LevelDef &def, const std::vector<uint8_t> *map = nullptr, uint8_t add_paths = 1) {
        put("T.DEF", def.bytes());
        if (map) put("T.MAP", *map);
        return Load_Level("T.DEF", "T.MAP", add_paths);
    }

    // Runs f, which must end the process with `code` after showing "Error: " + text as its last
    // message.
    void expect_fatal(const std::function<void()> &f, const std::string &text, int code = 0) {
        g_messages.clear();
        try {
            f();
            ADD_FAILURE() << "the process did not end; expected: " << text;
        } catch (const Exit &e) {
            EXPECT_EQ(e.code, code) << text;
            ASSERT_FALSE(g_messages.empty()) << text;
            EXPECT_EQ(g_messages.back(), "Error: " + text);
            EXPECT_GE(g_quits, 1);
        }
    }

    ZR_MEM_CONFIG heap_config_{0, 4 << 20};  // the heap keeps the pointer
    int32_t baseline_ = 0;
};

}  // namespace lt
