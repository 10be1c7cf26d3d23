// The demo recording session: the tree so far goes into a fresh folder, the heap and the file
// layer start as the game starts them, and the game simulation runs frame by frame as the main
// loop runs it (controls mapped into the key map, one tick, the key map's decay and clearing).
// The pilot flies the ship with joystick-like deflections that last one tick each, so that what
// it decides is what the tick sees.
#include "tools/datatree/demo_record.h"

#include <stdlib.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>

#include "foundation/zr_io.h"
#include "foundation/zr_mem.h"
#include "game/front/front.h"
#include "level/level.h"
#include "platform/pl.h"
#include "tools/datatree/art.h"
#include "tools/datatree/datatree.h"

namespace dt {

namespace {

// ---------------------------------------------------------------------------------------------
// What the game reports while the session runs

struct SessionEnd {
    int code;
};

std::vector<std::string> g_reports;
DemoStats *g_counting = nullptr;

int keep_message(const char *text, const char *, unsigned) {
    g_reports.push_back(text ? text : "");
    return 1;
}
void no_quit() {}
void count_sound(int effect) {
    if (!g_counting) return;
    DemoStats &s = *g_counting;
    if (effect >= SND_WEAPON1 && effect <= SND_WEAPON5) ++s.shots;
    if (effect == SND_JUMP) ++s.jumps;
    if (effect == SND_ALIEN_EXPLODES || effect == SND_ALIEN_FALLS) ++s.aliens_hit;
    if (effect == SND_MOTHERSHIP_EXPLODES) ++s.motherships;
    if (effect == SND_NEW_WEAPON) ++s.items;
}
void no_music(const char *) {}
// The level engine ends the process on a file it cannot load; here that ends the session.
void end_session(int code) {
    throw SessionEnd{code};
}
// Why the session ended that way, for the caller's error.
std::string session_end_reason() {
    return g_reports.empty() ? "the level engine ended the game" : "the game ended: " + g_reports.back();
}

// The heap and the file layer keep the pointers to their settings records.
ZR_MEM_CONFIG g_mem_config{0, 12 << 20};  // the game starts with a first buffer of 12 MB
ZR_FILE_CONFIG g_file_config{0, nullptr, nullptr};

bool is_sound(const std::string &name) {
    return name.size() > 4 && pl::crt_strnicmp(name.c_str(), "SND\\", 4) == 0;
}

bool is_demo(const std::string &name) {
    return name.size() > 4 && pl::crt_stricmp(name.c_str() + name.size() - 4, ".DEM") == 0;
}

// Where a replay puts the file it plays; the game reads the level from the file itself.
const char *const kReplayFile = "LEVEL\\REPLAY.DEM";

// One run of the game on the tree: a folder of its own, entered; heap, file layer and hooks as the
// game has them; on leaving, the game's tables freed, everything put back and the folder removed.
class Session {
  public:
    Session() = default;
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    bool open(const DataTree &tree, std::string &error) {
        std::error_code ec;
        home_ = std::filesystem::current_path(ec);
        if (ec) return fail(error, "no current folder");
        std::string pattern = (std::filesystem::temp_directory_path(ec) / "zr_demo_XXXXXX").string();
        if (ec || !::mkdtemp(pattern.data())) return fail(error, "can't make a folder for the recording");
        folder_ = pattern;
        DataTree loose;
        for (const auto &[name, file] : tree.files)
            if (!is_sound(name) && !is_demo(name)) loose.put(name, file.bytes, false);
        if (!dt_write(loose, folder_.string())) return fail(error, "can't write the tree for the recording");
        std::filesystem::current_path(folder_, ec);
        if (ec) return fail(error, "can't enter the recording folder");
        entered_ = true;

        if (!zr_mem_get_heap()) {
            if (zr_mem_init(&g_mem_config) != 1) return fail(error, "the heap did not start");
            own_heap_ = true;
        }
        zr_io_init(&g_file_config);
        io_started_ = true;
        heap_start_ = zr_mem_get_allocated();

        saved_hooks_ = g_level_hooks;
        saved_seams_ = g_game_seams;
        saved_view_ = g_view;
        saved_back_buffer_ = g_back_buffer;
        hooks_set_ = true;
        g_reports.clear();
        g_level_hooks = {keep_message, no_quit, count_sound, end_session};
        game_seams_reset();
        g_game_seams.play_sound = count_sound;
        g_game_seams.play_music = no_music;
        screen_.assign(320 * 200, 0);
        g_back_buffer = screen_.data();
        g_view = {319, 199, 160, 100, 0, 200, 166, 15, nullptr};
        fresh_game();
        return true;
    }

    // The game's state as a program that has just started has it, with its tables built.
    void fresh_game() {
        close_game();
        sim_reset();
        pl::crt_srand(1);
        game_init(0);
        game_started_ = true;
    }

    // Frees the game's tables; false with the reason when they did not give back every byte they
    // took.
    bool end_game(std::string &error) {
        close_game();
        if (zr_mem_get_allocated() == heap_start_) return true;
        error = "the game left blocks on the heap";
        return false;
    }
    void close_game() {
        if (!game_started_) return;
        free_game_data();
        free_credits();
        if (objects) free_level();
        game_started_ = false;
    }

    ~Session() {
        close_game();
        if (hooks_set_) {
            g_level_hooks = saved_hooks_;
            g_game_seams = saved_seams_;
            g_view = saved_view_;
            g_back_buffer = saved_back_buffer_;
        }
        if (io_started_) zr_io_deinit();
        if (own_heap_) zr_mem_exit();
        std::error_code ec;
        if (entered_) std::filesystem::current_path(home_, ec);
        if (!folder_.empty()) std::filesystem::remove_all(folder_, ec);
    }

  private:
    static bool fail(std::string &error, const char *why) {
        error = why;
        return false;
    }

    std::filesystem::path home_, folder_;
    bool entered_ = false, own_heap_ = false, io_started_ = false, hooks_set_ = false;
    bool game_started_ = false;
    int32_t heap_start_ = 0;
    LEVEL_HOST_HOOKS saved_hooks_{};
    GAME_SEAMS saved_seams_{};
    LEVEL_VIEW saved_view_{};
    uint8_t *saved_back_buffer_ = nullptr;
    std::vector<uint8_t> screen_;
};

// ---------------------------------------------------------------------------------------------
// The game's state after a tick, as one number

struct StateHash {
    uint64_t h = 1469598103934665603ull;
    void bytes(const void *p, size_t n) {
        const auto *b = static_cast<const uint8_t *>(p);
        for (size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 1099511628211ull;
    }
    void add(double v) { bytes(&v, sizeof v); }
    void add(int64_t v) { bytes(&v, sizeof v); }
    void object(int o) {
        const LEVEL_OBJECT &ob = objects[o];
        add(ob.x);
        add(ob.y);
        add(ob.z);
        add(static_cast<int64_t>(ob.sprite));
        for (int16_t e : ob.extra) add(static_cast<int64_t>(e));
    }
};

// Everything the recorded input and random numbers decide; the particles, which the game lets
// the C library's generator drive, stay out.
uint64_t game_state() {
    StateHash s;
    const GAME_PLAYER &p = g_player;
    for (double v :
         std::initializer_list<double>{p.x, p.y, p.z, p.vx, p.jump_height, p.jump_phase, p.fire_cooldown})
        s.add(v);
    for (int64_t v : std::initializer_list<int64_t>{int64_t{p.jumping}, int64_t{p.weapon}, int64_t{p.pellets},
                                                    int64_t{p.score}})
        s.add(v);
    const GAME_FORMATION &f = g_formation;
    for (double v : std::initializer_list<double>{f.direction, f.ring_angle, f.base_damage_timer,
                                                  f.fire_interval, f.fire_timer, f.fire_chance,
                                                  f.fire_rate_timer, f.mother_timer, f.mother_speed})
        s.add(v);
    for (int64_t v :
         {int64_t{f.aliens_left}, int64_t{f.low}, int64_t{f.stopped}, int64_t{f.mother_ships_left}})
        s.add(v);
    s.bytes(f.base_points, sizeof f.base_points);
    s.bytes(f.base_stage, sizeof f.base_stage);
    const GAME_LEVEL_STATE &l = g_level_state;
    for (double v :
         std::initializer_list<double>{l.cam_x, l.home_x, static_cast<double>(l.complete_countdown)})
        s.add(v);
    for (int64_t v :
         std::initializer_list<int64_t>{int64_t{l.level}, int64_t{l.get_ready}, int64_t{l.level_won}})
        s.add(v);
    s.add(int64_t{g_demo.movement_index});
    s.add(int64_t{g_demo.random_index});
    s.object(g_pools.ship);
    for (uint16_t o : g_pools.shots) s.object(o);
    for (uint16_t o : g_pools.aliens) s.object(o);
    for (uint16_t o : g_pools.falling) s.object(o);
    return s.h;
}

// One frame of the main loop that runs one tick: the controls mapped, the tick, the key map's
// decay and the frame's clearing.
void run_frame(const uint8_t control[CONTROL_COUNT]) {
    map_player1_controls(control, 1);
    g_timing.tick_step = GAME_TICK_STEP;
    game_update();
    decay_analog_keys();
    clear_frame_keys();
}

// ---------------------------------------------------------------------------------------------
// The pilot

bool live(int o) {
    return !object_free(o);
}

// A player of the level: it dodges what falls (aside, or with a jump when it is too late), catches
// the capsules that are safe to replay, leads its shots onto the mothership and the front row of
// the formation, and now and then wanders off for a moment as a person would. It leaves the last
// aliens standing so that the level goes on for the whole recording.
class Pilot {
  public:
    explicit Pilot(uint32_t seed) : rng_(seed) { next_roam_ = 300 + rng_.below(400); }

    void controls(uint8_t c[CONTROL_COUNT]) {
        std::memset(c, 0, CONTROL_COUNT);
        const GAME_PLAYER &p = g_player;
        const double x = p.x;
        bool fire_ok = false;
        double target = x;

        const int threat = nearest_threat();
        if (threat >= 0) {
            const LEVEL_OBJECT &t = objects[threat];
            const double eta = ticks_to_reach(t);
            if (eta < 9.0 && !p.jumping) c[CONTROL_ACTION8] = 0x80;
            const bool room_right = t.x + 5.0 < p.max_x;
            const bool room_left = t.x - 5.0 > p.min_x;
            target = (x >= t.x && room_right) || !room_left ? t.x + 5.0 : t.x - 5.0;
            roam_left_ = 0;
        } else if (roam_left_ > 0) {
            --roam_left_;
            target = roam_x_;
        } else if (const int item = wanted_item(); item >= 0) {
            target = objects[item].x;
        } else if (const int mother = live_mothership(); mother >= 0) {
            target = lead(objects[mother], g_formation.mother_speed);
            fire_ok = true;
        } else if (const int a = formation_target(); a >= 0) {
            // The last few are only shadowed.
            target = lead(objects[a], g_formation.direction * g_timing.tick_step);
            fire_ok = g_formation.aliens_left > kSpare;
        }
        if (threat < 0 && --next_roam_ <= 0) {
            next_roam_ = 350 + rng_.below(600);
            roam_left_ = 50 + rng_.below(120);
            roam_x_ = p.min_x + 4.0 + rng_.unit() * (p.max_x - p.min_x - 8.0);
        }
        target = std::clamp(target, static_cast<double>(p.min_x), static_cast<double>(p.max_x));

        // Steering: the speed wanted grows with the distance and follows a target on the move
        // (the ship covers vx * dt / 15 a tick); a deflection lasts one tick.
        const double drift = std::fabs(target - last_target_) < 1.0 ? target - last_target_ : 0.0;
        last_target_ = target;
        const double gap = target - x;
        const double want = std::clamp(gap * 1.4 + drift * 15.0 / g_timing.tick_step, -9.0, 9.0);
        if (p.vx > want + 0.45) c[CONTROL_LEFT] = kDeflection;
        if (p.vx < want - 0.45) c[CONTROL_RIGHT] = kDeflection;
        // Fire once lined up, as fast as tapping allows, but with a moment's hesitation now and
        // then, so that the formation lasts.
        if (hesitate_ > 0) --hesitate_;
        if (fire_ok && hesitate_ == 0 && std::fabs(gap) < 0.8 && !p.jumping &&
            p.fire_cooldown <= g_timing.tick_step) {
            c[CONTROL_FIRE] = 0x80;
            hesitate_ = rng_.below(70);
        }
    }

  private:
    static constexpr int kSpare = 3;           // formation aliens left alone
    static constexpr uint8_t kDeflection = 4;  // gone after the tick that reads it

    // Ticks until a falling object reaches the ship's row.
    static double ticks_to_reach(const LEVEL_OBJECT &o) {
        const double per_tick = std::max(1, static_cast<int>(o.extra[3])) * g_timing.tick_step * 0.01;
        return std::max(0.0, g_player.z - 1.1 - o.z) / per_tick;
    }

    static int nearest_threat() {
        int best = -1;
        double best_eta = 140.0;
        for (uint16_t o : g_pools.falling) {
            if (!live(o) || objects[o].extra[0] >= FALL_ITEM) continue;
            const LEVEL_OBJECT &f = objects[o];
            if (f.z > g_player.z + 1.1) continue;
            const int kind = f.extra[0];
            const bool homing = kind == 2 || kind == 4;
            const double dx = std::fabs(f.x - g_player.x);
            if (dx > (homing ? 6.0 : 2.8)) continue;
            const double eta = ticks_to_reach(f);
            if (eta < best_eta) {
                best_eta = eta;
                best = o;
            }
        }
        return best;
    }

    // A capsule on its way down; the bouncer's is left alone, since a bouncer that comes back to
    // the ship is taken out of play while recording but flies on in a replay.
    static int wanted_item() {
        for (uint16_t o : g_pools.falling) {
            if (!live(o)) continue;
            const int kind = objects[o].extra[0];
            if (kind > FALL_ITEM && kind != FALL_ITEM + 2 && objects[o].z > g_player.z - 45.0) return o;
        }
        return -1;
    }

    static int live_mothership() {
        const int slot = g_formation.mother_slot;
        if (slot < 0 || slot >= GAME_ALIENS) return -1;
        const int o = g_pools.aliens[slot];
        return live(o) ? o : -1;
    }

    // Where an object moving dx per tick will be when a shot fired now reaches its row.
    static double lead(const LEVEL_OBJECT &o, double dx) {
        const int speed = g_player.weapon == 4 ? 60 : g_player.weapon == 2 ? 75 : 100;
        const double per_tick = speed * g_timing.tick_step * 0.01;
        const double ticks = std::max(0.0, g_player.z - 0.5 - o.z) / per_tick;
        return o.x + dx * ticks;
    }

    // The alien aimed at: kept while it lives, else one of the front row near the ship.
    int formation_target() {
        if (target_ >= 0 && target_ < g_formation.count && live(g_pools.aliens[target_]) && --hold_ > 0)
            return g_pools.aliens[target_];
        target_ = -1;
        double best = 1e9;
        for (int i = 0; i < g_formation.count; ++i) {
            const int o = g_pools.aliens[i];
            if (!live(o)) continue;
            const double score = std::fabs(objects[o].x - g_player.x) - 3.0 * objects[o].z + rng_.below(6);
            if (score < best) {
                best = score;
                target_ = i;
            }
        }
        hold_ = 150 + rng_.below(150);
        return target_ >= 0 ? g_pools.aliens[target_] : -1;
    }

    Rng rng_;
    int next_roam_ = 0, roam_left_ = 0;
    double roam_x_ = 0.0;
    int target_ = -1, hold_ = 0;
    double last_target_ = 0.0;
    int hesitate_ = 0;
};

// Falling slots (bits) holding a bullet or a falling alien that could meet the ship this tick,
// and those holding one at all: one that was near and is gone has hit the ship.
int hostile_near_ship() {
    int bits = 0;
    for (int i = 0; i < GAME_FALLING; ++i) {
        const LEVEL_OBJECT &f = objects[g_pools.falling[i]];
        if (!live(g_pools.falling[i]) || f.extra[0] >= FALL_ITEM) continue;
        if (std::fabs(f.z - g_player.z) < 1.6 && std::fabs(f.x - g_player.x) < 2.2 &&
            g_player.jump_height < 1.0f)
            bits |= 1 << i;
    }
    return bits;
}

int hostile_live() {
    int bits = 0;
    for (int i = 0; i < GAME_FALLING; ++i)
        if (live(g_pools.falling[i]) && objects[g_pools.falling[i]].extra[0] < FALL_ITEM) bits |= 1 << i;
    return bits;
}

bool reported(std::string &error) {
    if (g_reports.empty()) return false;
    error = "the game reported: " + g_reports.front();
    return true;
}

}  // namespace

bool dt_demo_record(const DataTree &tree, int level, uint32_t seed, DemoRun &run, std::string &error) {
    run = DemoRun{};
    Session session;
    if (!session.open(tree, error)) return false;
    g_counting = &run.stats;
    struct Uncount {
        ~Uncount() { g_counting = nullptr; }
    } uncount;
    try {
        // A new game of the demo's level, under the rules a replay keeps: the ship cannot be
        // destroyed and its jumps never run out.
        g_level_state.level = level;
        g_level_state.world = 0;
        g_player.lives = 3;
        g_player.jumps_left = 1 << 30;
        g_player.invulnerable = 1;
        if (reported(error)) return false;
        if (!g_key_map || !g_demo.movement || !g_demo.random) {
            error = "the game's tables are missing";
            return false;
        }
        start_level(g_view.maxx, g_view.maxy);
        if (reported(error)) return false;
        if (!g_flags.level_loaded) {
            error = "the level did not load";
            return false;
        }
        g_key_map[KEY_S] = 1;  // the recording starts during get-ready
        const uint8_t idle[CONTROL_COUNT] = {};
        while (g_level_state.get_ready && run.stats.glide_ticks < 5000) {
            run_frame(idle);
            ++run.stats.glide_ticks;
        }
        if (!g_demo.recording || g_level_state.get_ready) {
            error = "the recording did not start";
            return false;
        }
        Pilot pilot(seed);
        uint8_t control[CONTROL_COUNT];
        while (g_demo.movement_index < kDemoPlayTicks) {
            pilot.controls(control);
            run.stats.left_ticks += control[CONTROL_LEFT] != 0;
            run.stats.right_ticks += control[CONTROL_RIGHT] != 0;
            const int near = hostile_near_ship();
            run_frame(control);
            run.stats.hits_taken += std::popcount(static_cast<unsigned>(near & ~hostile_live()));
            if (g_level_state.get_ready || g_level_state.level_won) {
                error = "the level ended during the recording";
                return false;
            }
            run.states.push_back(game_state());
            if (g_formation.aliens_left == 0) break;  // the level would end: so does the demo
        }
        // A replay ends on the tick after the last recorded move, which runs with no input and
        // may draw random numbers too: it is played here idle, so that the file holds every value
        // the replay draws, and left out of the moves.
        const int32_t play_ticks = g_demo.movement_index;
        run_frame(idle);
        g_demo.movement_index = play_ticks;
        if (reported(error)) return false;
        run.stats.play_ticks = g_demo.movement_index;
        run.stats.randoms = g_demo.random_index;
        if (run.stats.play_ticks != static_cast<int>(run.states.size())) {
            error = "the movement count is not the number of ticks played";
            return false;
        }
        if (run.stats.play_ticks < kDemoMinPlayTicks) {
            error = "the pilot cleared the level after " + std::to_string(run.stats.play_ticks) + " ticks";
            return false;
        }
        if (run.stats.randoms > kDemoMaxRandoms || g_demo.rands_reported) {
            error = "the game drew " + std::to_string(run.stats.randoms) + " random numbers";
            return false;
        }
        // What Esc would do in a real game: the game writes the recording under its own name.
        const std::string name = demo_save_name();
        run.name = name;
        if (write_demo_file(name.c_str()) != 1) {
            if (!reported(error)) error = "the game could not write the recording";
            return false;
        }
        if (reported(error)) return false;
        std::ifstream in(pl::resolve_path(name.c_str(), false), std::ios::binary);
        run.file.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (run.file.empty()) {
            error = "the written recording can't be read";
            return false;
        }
    } catch (const SessionEnd &) {
        error = session_end_reason();
        return false;
    }
    return session.end_game(error);
}

bool dt_demo_replay(const DataTree &tree, const std::vector<uint8_t> &file, DemoRun &run,
                    std::string &error) {
    run.states.clear();
    run.replay_randoms = 0;
    run.replay_ran_dry = false;
    run.replay_done = false;
    Session session;
    if (!session.open(tree, error)) return false;
    try {
        {
            std::ofstream out(pl::resolve_path(kReplayFile, true), std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char *>(file.data()), static_cast<std::streamsize>(file.size()));
            if (!out) {
                error = "can't write the demo file for the replay";
                return false;
            }
        }
        // As the attract list starts a recorded demo: attract mode, weapon 0, the file read
        // through the file layer, the level started afresh.
        g_flags.attract_mode = 1;
        g_player.weapon = 0;
        g_level_state.level = 7;  // the file must set it
        if (read_demo_file(kReplayFile) != 1) {
            if (!reported(error)) error = "the demo file was refused";
            return false;
        }
        if (reported(error)) return false;
        const int32_t stored = g_demo.random_count;
        g_level_state.keep_velocity = 0;
        start_level(g_view.maxx, g_view.maxy);
        if (reported(error)) return false;
        const uint8_t idle[CONTROL_COUNT] = {};
        for (int t = 0; t < GAME_MOVEMENT_TABLE + 5000; ++t) {
            const bool playing = !g_level_state.get_ready;
            run_frame(idle);
            if (g_demo.done) {
                run.replay_done = true;
                break;
            }
            if (playing) run.states.push_back(game_state());
        }
        if (reported(error)) return false;
        run.replay_randoms = g_demo.random_index;
        // The generator a replay falls back on has moved off its seed only when the recorded
        // values ran out.
        run.replay_ran_dry = g_demo.random_index > stored || g_demo.fallback_state != 1;
    } catch (const SessionEnd &) {
        error = session_end_reason();
        return false;
    }
    return session.end_game(error);
}

bool dt_demo_make(const DataTree &tree, int level, uint32_t first_seed, int attempts, DemoRun &run,
                  std::string &error) {
    for (int i = 0; i < attempts; ++i) {
        const uint32_t seed = first_seed + static_cast<uint32_t>(i);
        if (!dt_demo_record(tree, level, seed, run, error)) {
            error = "seed " + std::to_string(seed) + ": " + error;
            continue;
        }
        DemoRun replay;
        if (!dt_demo_replay(tree, run.file, replay, error)) {
            error = "seed " + std::to_string(seed) + ": replay: " + error;
            continue;
        }
        if (!replay.replay_done || replay.replay_ran_dry || replay.states != run.states) {
            size_t t = 0;
            while (t < replay.states.size() && t < run.states.size() && replay.states[t] == run.states[t])
                ++t;
            error = "seed " + std::to_string(seed) + ": the replay departs from the recording at tick " +
                    std::to_string(t);
            continue;
        }
        run.replay_randoms = replay.replay_randoms;
        run.replay_done = true;
        return true;
    }
    return false;
}

}  // namespace dt
