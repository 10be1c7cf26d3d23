// Shared fixture of the data-tree tests: the tree is built once per test program, written into
// each test's fresh directory, and read back through the program's own file layer.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/zr_io.h"
#include "foundation/zr_mem.h"
#include "level/level.h"
#include "tools/datatree/datatree.h"

namespace dtt {

// Thrown by the level engine's end-of-process hook.
struct Exit {
    int code;
};

inline std::vector<std::string> g_messages;

inline const DataTree &tree() {
    static const DataTree t = [] {
        DataTree d;
        dt_art(d);
        dt_texts(d);
        dt_sound(d);
        dt_demos(d);
        return d;
    }();
    return t;
}

// Bytes of a file read through the file layer (packed entries first); false when it won't open.
inline bool read_through_layer(const std::string &name, std::vector<uint8_t> &out) {
    ZR_IO_FILE *f = zr_io_fopen(name.c_str(), "rb");
    if (!f) return false;
    out.clear();
    uint8_t buf[4096];
    size_t n;
    while ((n = zr_io_fread(buf, 1, sizeof buf, f)) > 0) out.insert(out.end(), buf, buf + n);
    zr_io_fclose(f);
    return true;
}

// A picture a test made, copied into the folder named by ZR_DATATREE_SHOTS (when it is set) so
// that a person can look at it.
inline void keep_picture(const std::string &name) {
    if (const char *dir = std::getenv("ZR_DATATREE_SHOTS"))
        std::filesystem::copy_file(name, std::filesystem::path(dir) / name,
                                   std::filesystem::copy_options::overwrite_existing);
}

// The heap and the file layer keep their settings records by pointer (the heap's exit report reads
// its own, and the file layer's after it closes), so the records live as long as the program.
inline ZR_MEM_CONFIG g_mem{0, 32 << 20};
inline ZR_FILE_CONFIG g_io{0, const_cast<char *>("RESOURCE.DAT"), const_cast<char *>("ZRVANTO.INI")};

class TreeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(zr_mem_init(&g_mem), 1);
        ASSERT_TRUE(dt_write(tree(), "."));
        ASSERT_EQ(zr_io_init(&g_io), 1);
        g_messages.clear();
        g_level_hooks = {[](const char *text, const char *, unsigned) {
                             g_messages.push_back(text);
                             return 1;
                         },
                         [] {}, [](int) {}, [](int code) { throw Exit{code}; }};
    }
    void TearDown() override {
        if (objects) free_level();
        free_background();
        free_transparency_tables();
        free_editor_font();
        zr_io_deinit();
        zr_mem_exit();
        level_hooks_reset();
    }
};

}  // namespace dtt
