// The shooter as a simulation: the level table, the game's long-lived tables, the level start,
// the gameplay tick with its pools of level-engine objects, the replayable random numbers and the
// recorded-demo file, the key map's entries the tick reads, the texts and the display preferences
// that the tables keep and the tick reads, and the sound effects by name.
//
// Everything here is global state of the game, used on the window thread only (pending_ticks is
// the one value the timer thread touches). What is built above the simulation (sound effects and
// music, the wait text) it reaches only through g_sim_seams, which the front end installs; until
// then the simulation runs on its own, silent.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// ---------------------------------------------------------------------------------------------
// Capacities and constants

enum : int {
    GAME_LEVEL_SLOTS = 50,  // level numbers 1..49; slot 0 holds defaults only
    GAME_LAST_LEVEL_SLOT = GAME_LEVEL_SLOTS - 1,
    GAME_ENEMY_LINES = 4,
    GAME_ENEMY_BLOCK = 20,     // bytes of one enemy line block
    GAME_PATTERN_BLOCK = 200,  // bytes of one bullet pattern block
    GAME_LINE_BUFFER = 1000,   // line buffers of the game's text readers

    GAME_SHOTS = 20,
    GAME_ALIENS = 60,
    GAME_FALLING = 20,
    GAME_PARTICLES = 30,
    GAME_BASES = 4,

    GAME_KEY_MAP_SIZE = 256,
    GAME_RANDOM_TABLE = 10000,    // int32 values
    GAME_MOVEMENT_TABLE = 20000,  // bytes
    GAME_STARS = 250,
    GAME_PLANETS = 10,
    GAME_DRAW_BUFFER_WIDTH = 640,
    GAME_DRAW_BUFFER_HEIGHT = 480,

    GAME_MAX_MESSAGES = 70,
    GAME_MAX_CREDITS = 150,
    GAME_SOUND_EFFECTS = 23,
    GAME_LIFE_THRESHOLDS = 11,

    // The world the game plays in needs these many cells: the bases take columns 31..44 of row
    // H-5, the formation and the shots' turning point reach up to row H-13.
    GAME_MIN_WORLD_WIDTH = 45,
    GAME_MIN_WORLD_HEIGHT = 13,
};

// Ring formation (type 2): four concentric rings.
constexpr double GAME_RING_X_RADIUS_DEFAULT[4] = {24.0, 18.0, 12.0, 8.0};
constexpr double GAME_RING_Z_RADIUS_DEFAULT[4] = {7.0, 5.5, 4.0, 2.5};
constexpr int GAME_RING_SPEED_DEFAULT[4] = {5, -6, 12, -8};
constexpr int GAME_RING_SIZE_DEFAULT[4] = {16, 12, 8, 4};

constexpr double GAME_TICK_STEP = 0.3;  // level time units per 10 ms tick
constexpr double GAME_PARKED = 9999.0;  // x of a free pooled object
constexpr int32_t GAME_NO_EXTRA_LIFE = 99999999;

// The sound effects, numbered 1..23 without gaps: play_sound takes these, and effect n's file is
// entry n - 1 of g_sound_effect_files.
enum : int {
    SND_WEAPON1 = 1,  // 1..5: weapon n fires SND_WEAPON1 + n
    SND_WEAPON2,
    SND_WEAPON3,
    SND_WEAPON4,
    SND_WEAPON5,
    SND_GAME_START,           // 6, which nothing plays
    SND_WIN_LEVEL,            // 7
    SND_ESC_KEY,              // 8: Esc opens the menu or goes back in it
    SND_MENU_ENTER,           // 9: a menu line chosen, a volume changed
    SND_MENU_CHANGE,          // 10: the menu cursor moved
    SND_GAME_OVER,            // 11
    SND_HISCORE_LETTER,       // 12: a letter of the name changed
    SND_HISCORE_NAME,         // 13: the entry moved along the name
    SND_ALIEN_EXPLODES,       // 14
    SND_BULLET_EXPLODES,      // 15
    SND_BASE_EXPLODES,        // 16
    SND_PLAYER_EXPLODES,      // 17
    SND_MOTHERSHIP_EXPLODES,  // 18
    SND_NEW_WEAPON,           // 19
    SND_ALIEN_FALLS,          // 20
    SND_EXTRA_LIFE,           // 21
    SND_JUMP,                 // 22
    SND_MOTHERSHIP,           // 23: a mothership comes in
};
static_assert(static_cast<int>(SND_MOTHERSHIP) == GAME_SOUND_EFFECTS, "one number per effect, none skipped");

// The effects' files, effect n's at index n - 1: the program shell loads them, the data tree's
// builder writes them.
struct GAME_EFFECT_FILE {
    int effect;  // SND_...
    const char *file;
};
inline constexpr GAME_EFFECT_FILE g_sound_effect_files[GAME_SOUND_EFFECTS] = {
    {SND_WEAPON1, "snd\\weapon1.wav"},          {SND_WEAPON2, "snd\\weapon2.wav"},
    {SND_WEAPON3, "snd\\weapon3.wav"},          {SND_WEAPON4, "snd\\weapon4.wav"},
    {SND_WEAPON5, "snd\\weapon5.wav"},          {SND_GAME_START, "snd\\gamestar.wav"},
    {SND_WIN_LEVEL, "snd\\winlevel.wav"},       {SND_ESC_KEY, "snd\\esckey.wav"},
    {SND_MENU_ENTER, "snd\\menenter.wav"},      {SND_MENU_CHANGE, "snd\\menchang.wav"},
    {SND_GAME_OVER, "snd\\gameover.wav"},       {SND_HISCORE_LETTER, "snd\\hsletter.wav"},
    {SND_HISCORE_NAME, "snd\\hsname.wav"},      {SND_ALIEN_EXPLODES, "snd\\eneexplo.wav"},
    {SND_BULLET_EXPLODES, "snd\\bulexplo.wav"}, {SND_BASE_EXPLODES, "snd\\basexplo.wav"},
    {SND_PLAYER_EXPLODES, "snd\\plaexplo.wav"}, {SND_MOTHERSHIP_EXPLODES, "snd\\motexplo.wav"},
    {SND_NEW_WEAPON, "snd\\newweapo.wav"},      {SND_ALIEN_FALLS, "snd\\enemyfal.wav"},
    {SND_EXTRA_LIFE, "snd\\extralif.wav"},      {SND_JUMP, "snd\\jump.wav"},
    {SND_MOTHERSHIP, "snd\\mothersh.wav"},
};
// Every effect has its entry, at its own number's place.
static_assert([] {
    for (int i = 0; i < GAME_SOUND_EFFECTS; ++i)
        if (g_sound_effect_files[i].effect != i + 1) return false;
    return true;
}());

// Key-map entries (PC scan codes).
enum : int {
    KEY_ESC = 0x01,
    KEY_MINUS = 0x0C,
    KEY_EQUALS = 0x0D,
    KEY_TAB = 0x0F,
    KEY_P = 0x19,
    KEY_ENTER = 0x1C,
    KEY_A = 0x1E,
    KEY_S = 0x1F,
    KEY_H = 0x23,
    KEY_SPACE = 0x39,
    KEY_F5 = 0x3F,
    KEY_F6 = 0x40,
    KEY_F7 = 0x41,
    KEY_F8 = 0x42,
    KEY_UP = 0x48,
    KEY_PAGE_UP = 0x49,
    KEY_PAD_MINUS = 0x4A,
    KEY_LEFT = 0x4B,
    KEY_RIGHT = 0x4D,
    KEY_PAD_PLUS = 0x4E,
    KEY_DOWN = 0x50,
    KEY_PAGE_DOWN = 0x51,
};

// Bits of a movement byte.
enum : uint8_t {
    MOVE_UP = 1,
    MOVE_DOWN = 2,
    MOVE_LEFT = 4,
    MOVE_RIGHT = 8,
    MOVE_FIRE = 16,
    MOVE_JUMP = 32,
};

// Kinds of pooled objects (extra[0]).
enum : int {
    SHOT_PLAIN = 0,
    SHOT_TRAIL = 5,
    SHOT_SPREAD_LEFT = 10,
    SHOT_SPREAD_STRAIGHT = 11,
    SHOT_SPREAD_RIGHT = 12,
    SHOT_BOUNCER_OUT = 50,
    SHOT_BOUNCER_BACK = 51,
    FALL_PIECE_LEFT = 10,  // split pieces 10, 11, 12
    FALL_ALIEN = 20,
    FALL_ITEM = 50,  // 51..54 bonus items for weapons 1..4
};

// ---------------------------------------------------------------------------------------------
// Level table

struct GAME_LEVEL_TABLE {
    char *enemies[GAME_ENEMY_LINES][GAME_LEVEL_SLOTS];  // shared default text or a 20-byte block
    int16_t type[GAME_LEVEL_SLOTS];                     // 1 grid, 2 rings
    float speed[GAME_LEVEL_SLOTS];
    int16_t fire_interval[GAME_LEVEL_SLOTS];
    int16_t fire_chance[GAME_LEVEL_SLOTS];  // percent
    char *bullets[GAME_LEVEL_SLOTS];        // shared default text or a 200-byte block
    int16_t mother_interval[GAME_LEVEL_SLOTS];
    int16_t mother_speed[GAME_LEVEL_SLOTS];
    int32_t count;  // levels read + 1
};
extern GAME_LEVEL_TABLE g_levels;

// Ring constants of the type-2 formation, set by Levels_Init.
struct GAME_RINGS {
    double x_radius[4];
    double z_radius[4];
    int speed[4];
    int size[4];
};
extern GAME_RINGS g_rings;

// Defaults for every slot, then "DATA\\LEVELS.TXT" over them. 1 when the file was read through,
// 0 after a reported error (the slots read so far stay, nothing half-read is kept).
int Levels_Init();
void Levels_Done();
// The reading itself, from any file of the level-table format (the fuzz target uses it).
int levels_read_file(const char *name);
// The current level's slot in the table, held within the table.
int level_slot();

// ---------------------------------------------------------------------------------------------
// Object pools

struct GAME_POOLS {
    int32_t ship;
    uint16_t shots[GAME_SHOTS];
    uint16_t aliens[GAME_ALIENS];
    uint16_t falling[GAME_FALLING];
    uint16_t particles[GAME_PARTICLES];
};
extern GAME_POOLS g_pools;

// ---------------------------------------------------------------------------------------------
// Player, level, formation and demo state

struct GAME_PLAYER {
    float x, y, z;
    float vx;
    float min_x, max_x;
    uint8_t jumping;
    float jump_phase;
    float jump_height;
    int32_t jumps_left;
    float fire_cooldown;
    int32_t weapon;  // 0..4
    int32_t pellets;
    int32_t score;
    int32_t lives;
    int32_t previous_score;
    int32_t next_extra_life;
    double extra_life_timer;
    uint8_t invulnerable;
    uint8_t exploding;
    float explosion_timer;
    uint8_t died;
};
extern GAME_PLAYER g_player;

struct GAME_LEVEL_STATE {
    int32_t level;  // level number 1..49
    int32_t world;  // world counter; non-zero doubles every award
    uint8_t get_ready;
    uint8_t level_won;
    uint8_t level_started;
    uint8_t keep_velocity;
    uint8_t rebuild_bases;
    float complete_countdown;  // 9999 not started
    double home_x;
    double cam_x, cam_y, cam_z;
    double cam_target;
    int32_t pitch_value;  // 0..300
};
extern GAME_LEVEL_STATE g_level_state;

struct GAME_FORMATION {
    int32_t count;  // N: formation aliens at pool indices 0..N-1, the mothership at N
    int32_t aliens_left;
    float direction;
    float ring_angle;
    uint8_t low;
    uint8_t stopped;
    float base_damage_timer;
    uint8_t base_points[GAME_BASES];
    uint8_t base_stage[GAME_BASES];
    // Alien fire.
    float fire_interval;
    float fire_timer;
    float fire_chance;
    float fire_rate_timer;
    // Mothership.
    int32_t mother_slot;
    float mother_timer;
    int32_t mother_ships_left;
    double mother_speed;
};
extern GAME_FORMATION g_formation;

// Front-end flags that the tick and the level start read.
struct GAME_FLAGS {
    uint8_t attract_mode;
    uint8_t menu_open;
    uint8_t paused;
    float input_delay;
    uint8_t no_aliens;        // a timed background showing: no formation
    float showing_countdown;  // timed background showing
    uint8_t stars_on;         // preferences
    uint8_t planets_on;
    uint8_t particles_on;
    double credits_scroll;  // 99999.0 until the first scroll
    uint8_t draw_buffer_owned;
    uint8_t level_loaded;
};
extern GAME_FLAGS g_flags;

// Demo recording and playback.
struct GAME_DEMO {
    uint8_t *movement;  // GAME_MOVEMENT_TABLE bytes
    int32_t movement_index;
    int32_t movement_count;
    int32_t *random;  // GAME_RANDOM_TABLE values
    int32_t random_index;
    int32_t random_count;
    uint8_t recording;
    uint8_t done;
    uint8_t steps_reported;   // "Too many demo steps..." shown
    uint8_t rands_reported;   // "Too many rand steps..." shown
    uint32_t fallback_state;  // generator once the recorded values are used up
};
extern GAME_DEMO g_demo;

struct GAME_TIMING {
    std::atomic<int32_t> pending_ticks;
    double tick_step;
};
extern GAME_TIMING g_timing;

// Star and planet record (the frame drawing fills and draws them).
struct GAME_STAR {
    uint8_t active;
    float x, y, z;
    int16_t look;
};
extern GAME_STAR *g_stars;
extern GAME_STAR *g_planets;

extern uint8_t *g_key_map;
extern uint8_t *g_draw_buffer;
extern int32_t g_life_thresholds[GAME_LIFE_THRESHOLDS];

// Current level file names.
extern std::string g_level_def_name;
extern std::string g_level_map_name;

// The simulation's state as the program starts with it: the player, level, formation, flag, demo,
// pool and timing records and the level file names. The tables game_init builds are not freed
// here (the demo record's pointers to them are cleared): run it while none is held and no level
// is loaded, before game_init or after free_game_data.
void sim_reset();

// ---------------------------------------------------------------------------------------------
// Seams to what is built above the simulation

// The simulation's calls out: effects and music (the level engine's sound hook is play_sound
// too), and the wait text shown while a level is released. The record is the front end's (its
// seams begin with these members, and game_seams_reset points g_sim_seams at them); without one,
// or with a member left empty, the call does nothing.
struct GAME_SIM_SEAMS {
    void (*play_sound)(int effect);
    void (*play_music)(const char *name);
    void (*stop_music)();
    void (*show_wait_text)();
};
extern GAME_SIM_SEAMS *g_sim_seams;

void play_sound(int effect);
void play_music(const char *name);
void stop_music();

// ---------------------------------------------------------------------------------------------
// Game tables and level start

void game_init(uint8_t with_draw_buffer);
// 1 when the level is loaded and the pools exist; 0 after a reported failure (nothing is set up).
int load_level_files(const char *def_path, const char *map_path);
void unload_level();
void free_game_data();
void start_level(int view_max_x, int view_max_y);
void change_level(int world, int level);

// ---------------------------------------------------------------------------------------------
// Gameplay tick

void game_update();
void base_hit(uint8_t with_particles, double x, double y, double z);
void spawn_particle(uint8_t look, int age_step, int size, int rise_step, double x, double y, double z,
                    int mode);
void spawn_from_object(int slot, int mode);
void player_explodes();
void shade_by_depth(int object);
void reset_player();

// Pieces of the tick, in their own files.
void tick_player_input(uint8_t inputs[6]);
void tick_extra_life();
void tick_jump(bool jump);
void tick_fire(bool fire);
void tick_ship_motion(bool left, bool right);
void tick_shots();
void tick_falling();
void tick_particles();
void tick_formation();
void tick_alien_fire();
void tick_mothership();
void rebuild_bases();
void park_object(int object);
void park_object_x(int object);
bool object_free(int object);
// The world cell under a point, or nullptr outside the grid.
struct WORLD_CELL *game_cell_at(double x, double z);
void add_score(int points);
// The C library's generator, for what a replay need not repeat (particles).
int particle_rand();

// ---------------------------------------------------------------------------------------------
// Replayable random numbers and recorded demos

int game_rand();

// The recorded-demo file: level, movement count, random count (int32 each, little-endian), the
// movement bytes, the random values.
std::vector<uint8_t> demo_file_bytes(int32_t level, const uint8_t *movement, int32_t movement_count,
                                     const int32_t *random, int32_t random_count);
// Checks a whole file image and, when it is sound, fills the demo tables. 1 loaded; 0 with the
// reason in error (nothing is changed then).
int demo_parse(const uint8_t *data, size_t size, std::string &error);
// Reads a recorded demo through the file layer; failures are reported through fatal_error.
int read_demo_file(const char *name);
// Writes the recording in progress to name; 0 after "Cant create demo save file!".
int write_demo_file(const char *name);
// The recording's file name for the current level: "LEVEL\\LEVELxx.DEM".
std::string demo_save_name();

// ---------------------------------------------------------------------------------------------
// Key map

// The key map's entry for code; 0 while there is no key map (a start-up that ran out of memory).
uint8_t key_state(int code);
// Once per tick: Left and Right, which carry a magnitude, fade.
void decay_analog_keys();

// ---------------------------------------------------------------------------------------------
// Texts and preferences

// The numbered messages and the credit lines: the front end reads them for the current language;
// free_game_data and the shutdown free them, and the tick scrolls the credits by their count.
extern char *game_messages[GAME_MAX_MESSAGES];
extern int32_t game_message_count;
extern char *game_credits[GAME_MAX_CREDITS];
extern int32_t game_credit_count;
// The text of message n, "" when the messages file did not supply it.
const char *game_message(int n);

int Load_Game_Messages(const char *file);
void free_game_messages();
int Load_Credits(const char *file);
void free_credits();
// Stars and Planets from the settings file into g_flags, Particles on; game_init loads them and
// the options page saves them.
void load_preferences();
void save_preferences();
