// The colour tables of transp.tab: a count byte, then that many 64 KB tables. Tables 0..3 blend a
// foreground over a background colour; table 4 lights a colour by tint and brightness.
#include "foundation/zr_io.h"
#include "level/level.h"

namespace {

constexpr int k_default_light_row = 15;  // tint 0, brightness 15

void release_tables() {
    for (int i = 0; i < g_transp_tables.count; ++i) free_and_clear(g_transp_tables.table[i]);
    g_transp_tables.count = 0;
    g_lighting.default_light_row = nullptr;
}

}  // namespace

int load_transparency_tables(const char *path) {
    ZR_IO_FILE *f = zr_io_fopen(path, "rb");
    if (!f) {
        fatal_error("Cant open transparency table : %s", path);
        level_end_process(0);
    }
    release_tables();
    const int count = zr_io_fgetc(f);
    // The renderer always needs the light table, which is the fifth.
    if (count < TRANSP_MIN_TABLES) {
        zr_io_fclose(f);
        fatal_error("Not enough tables in transparency table ( minimun %i ) : %s", TRANSP_MIN_TABLES, path);
        level_end_process(0);
    }
    for (int i = 0; i < count; ++i) {
        uint8_t *t = static_cast<uint8_t *>(
            alloc_named(TRANSP_TABLE_SIZE, "1 tabla trans in load transparency tables"));
        if (!t) {
            release_tables();
            zr_io_fclose(f);
            fatal_error("Not enough memory for transparency tables");
            level_end_process(0);
        }
        g_transp_tables.table[i] = t;
        g_transp_tables.count = static_cast<uint8_t>(i + 1);
        if (zr_io_fread(t, 1, TRANSP_TABLE_SIZE, f) != (size_t)TRANSP_TABLE_SIZE) {
            release_tables();
            zr_io_fclose(f);
            fatal_error("The transparency table is damaged : %s", path);
            level_end_process(0);
        }
    }
    zr_io_fclose(f);
    g_lighting.default_light_row = g_transp_tables.table[TRANSP_LIGHT_TABLE] + k_default_light_row * 256;
    return 1;
}

void free_transparency_tables() {
    release_tables();
}
