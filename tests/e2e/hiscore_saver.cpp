// The hi-score table's own save and load in a process of their own, for a test that kills the
// saving process at random moments (zrvanto_kill.sh):
//   zr_hiscore_saver init    writes table A
//   zr_hiscore_saver save    loads the table, then saves tables A and B in turn until killed
//   zr_hiscore_saver check   loads the table as a start does: status 0 when it is table A or B and
//                            at most one temporary file is left, else 1 (the rows on stderr)
// Run in the folder of highscor.dat, on the headless back end's plain file calls.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "foundation/zr_mem.h"
#include "game/front/front.h"
#include "level/level.h"
#include "platform/pl.h"
#include "tests/support/test_files.h"

namespace {

int report(const char *text, const char *, unsigned) {
    std::fprintf(stderr, "%s\n", text);
    std::exit(3);
}

// Table A: 900000, 800000, ... with names "AAA" ... ; table B: 123456 - 1000 * row, "BZZ".
void fill(bool b) {
    for (int row = 0; row < HISCORE_ROWS; ++row) {
        g_hiscores.score[row] = b ? 123456 - 1000 * row : 900000 - 90000 * row;
        std::snprintf(g_hiscores.name[row], HISCORE_NAME_BLOCK, "%s", b ? "BZZ" : "AAA");
        g_hiscores.name[row][1] = static_cast<char>('A' + row);
    }
}

bool is_table(bool b) {
    for (int row = 0; row < HISCORE_ROWS; ++row) {
        char want[4] = {b ? 'B' : 'A', static_cast<char>('A' + row), b ? 'Z' : 'A', 0};
        const int32_t score = b ? 123456 - 1000 * row : 900000 - 90000 * row;
        if (g_hiscores.score[row] != score || std::strcmp(g_hiscores.name[row], want) != 0) return false;
    }
    return true;
}

}  // namespace

int main(int argc, char **argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    static ZR_MEM_CONFIG heap{0, 1 << 20};
    zr_mem_init(&heap);
    g_level_hooks.show_message = report;
    load_hiscores();
    if (mode == "init") {
        fill(false);
        save_hiscores();
        return 0;
    }
    if (mode == "save") {
        for (unsigned long i = 0;; ++i) {
            fill(i % 2 == 1);
            save_hiscores();
        }
    }
    if (mode == "check") {
        const bool ok = is_table(false) || is_table(true);
        const int left = zt::temporaries_of(HISCORE_FILE);
        if (ok && left <= 1) return 0;
        for (int row = 0; row < HISCORE_ROWS; ++row)
            std::fprintf(stderr, "%d %s %d\n", row, g_hiscores.name[row], g_hiscores.score[row]);
        std::fprintf(stderr, "%d temporary files\n", left);
        return 1;
    }
    std::fprintf(stderr, "usage: zr_hiscore_saver init|save|check\n");
    return 2;
}
