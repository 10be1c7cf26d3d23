// Long runs through the whole program: the attract cycle with every recorded demo replayed to its
// end, and scripted play from a seeded generator with a new game after each game over. No box, no
// crash, the tracked heap's live figure flat after the first minute, no leak at the end.
// ZR_SOAK_MINUTES sets the virtual length (2 minutes by default; an hour for a long soak).
#include <cstdlib>
#include <random>

#include "foundation/zr_mem.h"
#include "tests/e2e/e2e_support.h"

using namespace e2e;
namespace dik = pl::dik;

namespace {

int soak_minutes() {
    const char *v = std::getenv("ZR_SOAK_MINUTES");
    const int m = v ? std::atoi(v) : 0;
    return m > 0 ? m : 2;
}

using Soak = Program;

TEST_F(Soak, AttractModeRunsFlatAndCleanly) {
    start_ok();
    run(60000);
    const int32_t live = zr_mem_get_allocated();
    int demos_started = 0, last_index = g_demo_index;
    for (int s = 60; s < soak_minutes() * 60; ++s) {
        run(1000);
        if (g_demo_index != last_index) ++demos_started, last_index = g_demo_index;
        ASSERT_TRUE(hl::boxes().empty()) << boxes();
        ASSERT_FALSE(quit);
        ASSERT_LE(zr_mem_get_allocated(), live + 64 * 1024) << "at second " << s;
    }
    EXPECT_GT(demos_started, 0);
    close_and_finish();
    EXPECT_EQ(g_shell.heap_left, 0);
    EXPECT_EQ(g_shell.heap_clean, 1);
}

TEST_F(Soak, ScriptedPlayWithANewGameAfterEachGameOver) {
    start_ok();
    std::mt19937 random(1234);
    const int playing_keys[] = {dik::left, dik::right, dik::space, dik::up};
    int games = 0;
    int32_t live = 0;
    for (int s = 0; s < soak_minutes() * 60; ++s) {
        if (s == 60) live = zr_mem_get_allocated();
        for (int step = 0; step < 10; ++step) {
            if (g_flags.attract_mode || g_flags.menu_open) {
                // Open the menu and start a game.
                if (!g_flags.menu_open) tap(dik::space, 20);
                if (g_flags.menu_open && g_front.menu_page == MENU_MAIN) {
                    g_front.menu_cursor = 0;
                    tap(dik::return_, 20);
                    if (!g_flags.attract_mode) ++games;
                } else {
                    tap(dik::escape, 20);
                }
                run(60);
            } else if (g_front.name_entry) {
                tap(random() % 2 ? dik::space : dik::right, 20);
                run(60);
            } else {
                for (int k : playing_keys) keys[k] = random() % 3 == 0 ? 0x80 : 0;
                hl::queue_keyboard(keys);
                run(100);
            }
        }
        ASSERT_TRUE(hl::boxes().empty()) << boxes();
        ASSERT_FALSE(quit);
        if (s >= 60) {
            ASSERT_LE(zr_mem_get_allocated(), live + 256 * 1024) << "at second " << s;
        }
    }
    EXPECT_GE(games, 1);
    close_and_finish();
    EXPECT_EQ(g_shell.heap_left, 0);
}

}  // namespace
