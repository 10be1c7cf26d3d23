// The SDL back end's key tables: scan codes one to one and never 0, covering every code the game
// binds or reads; a virtual key for every key a window procedure reads.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "platform/pl_input.h"
#include "platform/pl_window.h"
#include "platform/sdl/sdl_key_tables.h"

namespace {

TEST(SdlKeys, ScanCodesAreOneToOneAndCoverTheGamesKeys) {
    std::map<int, int> by_code;  // scan code -> SDL scancode
    for (int s = 0; s < pl::kSdlScancodes; s++) {
        int c = pl::sdl_table_scan_code(s);
        if (!c) continue;
        EXPECT_LT(c, 256) << s;
        EXPECT_EQ(by_code.count(c), 0u) << "scan code " << c << " twice";
        by_code[c] = s;
    }
    namespace dik = pl::dik;
    // Bound by the player registry, read by the key map and the game's flow.
    const int named[] = {
        dik::up,      dik::down,    dik::left,     dik::right,       dik::i,    dik::o,        dik::space,
        dik::return_, dik::b,       dik::w,        dik::s,           dik::a,    dik::d,        dik::r,
        dik::f,       dik::lshift,  dik::lcontrol, dik::escape,      dik::tab,  dik::p,        dik::h,
        dik::minus,   dik::equals,  dik::f5,       dik::f6,          dik::f7,   dik::f8,       dik::numpad8,
        dik::numpad2, dik::numpad4, dik::numpad6,  dik::prior,       dik::next, dik::subtract, dik::add,
        dik::lmenu,   dik::rmenu,   dik::rcontrol, dik::numpadenter, dik::home, dik::end,      dik::insert,
        dik::delete_};
    for (int c : named) EXPECT_EQ(by_code.count(c), 1u) << "scan code " << c;
    // Extended keys: the arrows and the right-hand modifiers.
    EXPECT_EQ(dik::up, 0xC8);
    EXPECT_EQ(dik::left, 0xCB);
    EXPECT_EQ(dik::right, 0xCD);
    EXPECT_EQ(dik::down, 0xD0);
    EXPECT_EQ(pl::sdl_table_scan_code(0), 0);
    EXPECT_EQ(pl::sdl_table_scan_code(pl::kSdlScancodes), 0);
}

TEST(SdlKeys, EveryKeyAWindowProcedureReadsHasAVirtualKey) {
    std::set<int> vks;
    for (int s = 0; s < pl::kSdlScancodes; s++)
        if (int v = pl::sdl_table_virtual_key(s)) vks.insert(v);
    if (vks.empty()) GTEST_SKIP() << "no display for SDL's key map";
    const int read[] = {pl::vk::tab,
                        pl::vk::return_,
                        pl::vk::escape,
                        'P',
                        'A',
                        'I',
                        'L',
                        '1',
                        '2',
                        '3',
                        '4',
                        pl::vk::f1,
                        pl::vk::f2,
                        pl::vk::f3,
                        pl::vk::f4,
                        pl::vk::f7,
                        pl::vk::f8,
                        pl::vk::f9,
                        pl::vk::f10,
                        pl::vk::menu,
                        pl::vk::control,
                        pl::vk::shift,
                        pl::vk::left,
                        pl::vk::right,
                        pl::vk::up,
                        pl::vk::down,
                        pl::vk::space};
    for (int v : read) EXPECT_EQ(vks.count(v), 1u) << "virtual key " << v;
    for (char c = 'A'; c <= 'Z'; c++) EXPECT_EQ(vks.count(c), 1u) << c;
}

}  // namespace
