// Shared fixture of the game simulation tests: the engine heap per test, hooks that record
// messages, sounds and music and throw instead of ending the process, the game's world of
// sim_world.h written into the test's folder, and helpers that run ticks with keys held.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/zr_mem.h"
#include "game/front/front.h"
#include "game/sim/sim.h"
#include "level/level.h"
#include "level/render/render3d.h"
#include "platform/pl.h"
#include "tests/game/sim_world.h"
#include "tests/support/test_files.h"

namespace gs {

struct Exit {
    int code;
};

inline std::vector<std::string> g_messages;
inline std::vector<int> g_sounds;
inline std::vector<std::string> g_music;

inline int record_message(const char *text, const char *, unsigned) {
    g_messages.push_back(text);
    return 1;
}
inline void no_quit() {}
inline void record_sound(int effect) {
    g_sounds.push_back(effect);
}
inline void record_music(const char *name) {
    g_music.push_back(name ? name : "");
}
inline void throw_exit(int code) {
    throw Exit{code};
}

inline void put(const std::string &name, const std::vector<uint8_t> &bytes) {
    zt::write_file(name, std::string(bytes.begin(), bytes.end()));
}
inline void put_text(const std::string &name, const std::vector<std::string> &lines) {
    std::string s;
    for (const auto &l : lines) s += l + "\r\n";
    zt::write_file(name, s);
}

// The game's world: cell size 4, 100 x 31 cells, tiles 1..10.
inline void write_world(int width = 100, int height = 31) {
    write_game_world(put, width, height);
}

inline void write_support_files() {
    write_game_support_files(put);
}

// The simulation's state as a fresh program has it.
inline void reset_game_state() {
    sim_reset();
}

class SimTest : public ::testing::Test {
  protected:
    // levels: the lines of DATA\LEVELS.TXT.
    void SetUp() override { SetUpWith({}); }

    void SetUpWith(const std::vector<std::string> &levels, bool world = true) {
        mem_config_ = ZR_MEM_CONFIG{0, 16 << 20};  // the heap keeps the pointer
        ASSERT_EQ(zr_mem_init(&mem_config_), 1);
        baseline_ = zr_mem_get_allocated();
        g_messages.clear();
        g_sounds.clear();
        g_music.clear();
        g_level_hooks = {record_message, no_quit, record_sound, throw_exit};
        game_seams_reset();
        g_game_seams.present_and_flip = nullptr;
        g_game_seams.play_sound = record_sound;
        g_game_seams.play_music = record_music;
        g_game_seams.stop_music = nullptr;
        reset_game_state();
        screen_.assign(320 * 200, 0);
        g_back_buffer = screen_.data();
        g_view = {319, 199, 160, 100, 0, 200, 166, 15, nullptr};
        if (world) write_world();
        write_support_files();
        put_text("DATA/LEVELS.TXT", levels);
        game_init(0);
        g_level_hooks.play_sound = record_sound;
    }

    void TearDown() override {
        free_game_data();
        free_credits();
        if (objects) free_level();
        EXPECT_EQ(zr_mem_get_allocated(), baseline_) << "blocks left on the engine heap";
        zr_mem_exit();
        level_hooks_reset();
        game_seams_reset();
        g_back_buffer = nullptr;
    }

    // Starts level `level` of the current world with a new game's player.
    void start(int level = 1, int world = 0) {
        g_level_state.level = level;
        g_level_state.world = world;
        g_player.lives = 3;
        g_player.jumps_left = 3;
        start_level(g_view.maxx, g_view.maxy);
    }
    // Runs ticks as the main loop does (the key map is not cleared: keys set stay held).
    void tick(int n = 1) {
        for (int i = 0; i < n; ++i) {
            g_timing.tick_step = GAME_TICK_STEP;
            game_update();
            decay_analog_keys();
        }
    }
    // Ticks until the get-ready glide has ended; the number of ticks it took.
    int play() {
        int n = 0;
        while (g_level_state.get_ready && n < 5000) {
            tick();
            ++n;
        }
        return n;
    }
    void hold(int code, uint8_t value = 1) { g_key_map[code] = value; }
    void release(int code) { g_key_map[code] = 0; }

    double cell() const { return g_level_params.cell_size; }
    int H() const { return g_level_params.world_height; }
    LEVEL_OBJECT &alien(int i) { return objects[g_pools.aliens[i]]; }
    LEVEL_OBJECT &shot(int i) { return objects[g_pools.shots[i]]; }
    LEVEL_OBJECT &falling(int i) { return objects[g_pools.falling[i]]; }
    int live_shots() const {
        int n = 0;
        for (uint16_t o : g_pools.shots) n += !object_free(o);
        return n;
    }
    int live_falling() const {
        int n = 0;
        for (uint16_t o : g_pools.falling) n += !object_free(o);
        return n;
    }
    int live_aliens() const {
        int n = 0;
        for (int i = 0; i < GAME_ALIENS; ++i) n += !object_free(g_pools.aliens[i]);
        return n;
    }
    // Parks every formation alien but the ones listed.
    void keep_aliens(std::initializer_list<int> keep) {
        for (int i = 0; i < g_formation.count; ++i) {
            bool k = false;
            for (int j : keep) k = k || j == i;
            if (!k && !object_free(g_pools.aliens[i])) {
                park_object(g_pools.aliens[i]);
                --g_formation.aliens_left;
            }
        }
    }
    // Puts the free falling object slot i at (x, y, z) with sprite, kind and speed.
    int drop(int i, int sprite, int kind, int speed, double x, double y, double z) {
        const int o = g_pools.falling[i];
        objects[o].sprite = static_cast<int16_t>(sprite);
        set_object_sprite(o);
        objects[o].extra[0] = static_cast<int16_t>(kind);
        objects[o].extra[1] = static_cast<int16_t>(std::trunc(x * 10));
        objects[o].extra[2] = 0;
        objects[o].extra[3] = static_cast<int16_t>(speed);
        place_object(o, x, y, z);
        return o;
    }
    // No alien fire and no mothership for the rest of the level.
    void quiet() {
        g_formation.fire_timer = 1e9f;
        g_formation.mother_ships_left = 0;
    }

    ZR_MEM_CONFIG mem_config_{};
    std::vector<uint8_t> screen_;
    int32_t baseline_ = 0;
};

}  // namespace gs
