// The level-table reader on any file: whatever it accepts must be playable (closed levels only,
// enemy lines of their type's lengths, bullet patterns of digits 0 to 5, a count within the
// table), and nothing may stay on the heap once the table is released.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/zr_mem.h"
#include "game/sim/sim.h"
#include "level/level.h"
#include "platform/headless/hl.h"
#include "platform/pl.h"

namespace {

ZR_MEM_CONFIG g_heap{0, 4 << 20};
bool g_ready = false;

int quiet_box(const char *, const char *, unsigned) {
    return 1;
}

std::string lines(const std::vector<std::string> &l) {
    std::string s;
    for (const auto &x : l) s += x + "\r\n";
    return s;
}

void check_slot(int i) {
    const int type = g_levels.type[i];
    if (type != 1 && type != 2) std::abort();
    for (const char *c = g_levels.bullets[i]; *c; ++c)
        if (*c < '0' || *c > '5') std::abort();
    const int sizes[2][4] = {{10, 10, 10, 10}, {16, 12, 8, 4}};
    for (int l = 0; l < 4; ++l)
        if (std::strlen(g_levels.enemies[l][i]) != static_cast<size_t>(sizes[type - 1][l])) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // Lines longer than the level engine's line reader takes end the process by design.
    if (size > 9000) return 0;
    if (!g_ready) {
        hl::reset();
        zr_mem_init(&g_heap);
        g_level_hooks.show_message = quiet_box;
        g_level_hooks.request_quit = [] {};  // a host that goes on after a fatal error
        g_ready = true;
    }
    std::FILE *f = pl::fopen("LEVELS.TXT", "wb");
    if (!f) return 0;
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
    const int32_t before = zr_mem_get_allocated();
    Levels_Init();  // reads DATA\LEVELS.TXT: missing, so defaults only
    levels_read_file("LEVELS.TXT");
    if (g_levels.count < 1 || g_levels.count > GAME_LAST_LEVEL_SLOT) std::abort();
    for (int i = 0; i < GAME_LEVEL_SLOTS; ++i) check_slot(i);
    Levels_Done();
    if (zr_mem_get_allocated() != before) std::abort();
    return 0;
}

extern "C" void zr_fuzz_make_seeds(void (*emit)(const uint8_t *, size_t)) {
    const std::string seeds[] = {
        lines({"; a grid and a ring level",
               "!1",
               "@38",
               "#15",
               "$85",
               "%0123334555",
               "^AAAAAAAAAA",
               "&BBBBBBBBBB",
               "*  CCCCCC  ",
               "(DDDDDDDDDD",
               "",
               "!2",
               "@20",
               "#9",
               "$100",
               "%5",
               "^EEEEEEEEEEEEEEEE",
               "&FFFFFFFFFFFF",
               "*GGGGGGGG",
               "(HHHH"}),
        lines({"!1", "#15", "@38"}),
        lines({"!1", "@38", "#15", "$85", "%09", "^AAAAAAAAAA", "&A", "*A", "(A"}),
        std::string(),
    };
    for (const auto &s : seeds) emit(reinterpret_cast<const uint8_t *>(s.data()), s.size());
}
