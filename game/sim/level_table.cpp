// The level table: per level number the formation, the march speed, the alien fire and the
// mothership. Every slot starts with the defaults; "DATA\\LEVELS.TXT" then fills slots 1 upwards,
// one level per run of the nine marker lines "!@#$%^&*(".
#include <cstring>

#include "foundation/zr_io.h"
#include "game/sim/sim.h"
#include "level/level.h"

// The fields are arrays by level number; the enemy lines are indexed by line first and level
// second.
GAME_LEVEL_TABLE g_levels;
GAME_RINGS g_rings;

namespace {

// Shared by every slot that has no text of its own, so these must not be written through the table
// or freed. The code below tells them from allocated blocks by their address.
char k_default_enemies[] = "AAAAAAAAAA";
char k_default_bullets[] = "0123334555";
constexpr char k_markers[] = "!@#$%^&*(";
constexpr int k_marker_count = 9;

// Slots whose blocks were allocated by the reading (the others point at the shared defaults).
uint8_t g_owned[GAME_LEVEL_SLOTS];

// Overwrites the pointers without releasing them; whatever the slot owned must have been freed
// before.
void set_defaults(int i) {
    for (int l = 0; l < GAME_ENEMY_LINES; ++l) g_levels.enemies[l][i] = k_default_enemies;
    g_levels.type[i] = 1;
    g_levels.speed[i] = 3.8f;
    g_levels.fire_interval[i] = 15;
    g_levels.fire_chance[i] = 85;
    g_levels.bullets[i] = k_default_bullets;
    // The interval grows from 300 by 50 per level and stops at 700 from level 8 on; the speed
    // below grows from 26 by 3 and stops at 48, also from level 8.
    g_levels.mother_interval[i] = static_cast<int16_t>(300 + 50 * i > 700 ? 700 : 300 + 50 * i);
    g_levels.mother_speed[i] = static_cast<int16_t>(26 + 3 * i > 48 ? 48 : 26 + 3 * i);
}

// Gives a slot's blocks back and returns it to the defaults. Slots that own nothing are left
// alone, so repeated calls do no harm.
void free_slot(int i) {
    if (!g_owned[i]) return;
    // The address is tested per block, because a slot can be owned and yet hold defaults when one
    // of the allocations in take_line failed.
    if (g_levels.bullets[i] != k_default_bullets) free_checked(g_levels.bullets[i]);
    for (int l = 0; l < GAME_ENEMY_LINES; ++l)
        if (g_levels.enemies[l][i] != k_default_enemies) free_checked(g_levels.enemies[l][i]);
    g_owned[i] = 0;
    set_defaults(i);
}

void copy_cut(char *block, int block_size, const char *text) {
    int n = static_cast<int>(std::strlen(text));
    // Text too long for the block is cut, leaving room for the closing zero.
    if (n > block_size - 1) n = block_size - 1;
    std::memcpy(block, text, n);
    block[n] = 0;
}

constexpr char k_grid_length_message[] = "The lenght of an enemy forces line in level type 1 should be 10";
const char *const k_ring_length_messages[GAME_ENEMY_LINES] = {
    "The lenght of an enemy forces line in level type 2 should be 16 for the first line",
    "The lenght of an enemy forces line in level type 2 should be 12 for the second line",
    "The lenght of an enemy forces line in level type 2 should be 8 for the 3rd line",
    "The lenght of an enemy forces line in level type 2 should be 4 for the 4th line",
};

// One marker line of level L; false after a reported error.
bool take_line(int k, const char *value, int L) {
    // k is the marker's place in k_markers. The reader passes the markers on in order, so the type
    // and the blocks made by '!' exist before the later lines need them.
    switch (k) {
        case 0: {  // '!'
            const int type = level_atoi(value);
            if (type != 1 && type != 2) {
                fatal_error("Level type should be 1 or 2!");
                return false;
            }
            g_levels.type[L] = static_cast<int16_t>(type);
            // Marked as owned before the allocations, so that free_slot can release what was
            // obtained if one of them fails.
            g_owned[L] = 1;
            char *bullets = static_cast<char *>(alloc_named(GAME_PATTERN_BLOCK, "level alien bullets"));
            if (!bullets) {
                fatal_error("Not enough memory for level alien bullets");
                return false;
            }
            // An empty pattern until the '%' line fills it; tick_alien_fire does not shoot with an
            // empty one.
            bullets[0] = 0;
            g_levels.bullets[L] = bullets;
            for (int l = 0; l < GAME_ENEMY_LINES; ++l) {
                char *line = static_cast<char *>(alloc_named(GAME_ENEMY_BLOCK, "level enemies"));
                if (!line) {
                    fatal_error("Not enough memory for level enemies");
                    return false;
                }
                line[0] = 0;
                g_levels.enemies[l][L] = line;
            }
            return true;
        }
        case 1:
            // The file gives the speed in tenths: 38 means 3.8.
            g_levels.speed[L] = static_cast<float>(level_atoi(value) * 0.1);
            return true;
        case 2:
            g_levels.fire_interval[L] = static_cast<int16_t>(level_atoi(value));
            return true;
        case 3:
            g_levels.fire_chance[L] = static_cast<int16_t>(level_atoi(value));
            return true;
        case 4:
            // Every pattern character picks one of the six bullets; anything else has no bullet.
            for (const char *c = value; *c; ++c)
                if (*c < '0' || *c > '5') {
                    fatal_error("The alien bullet pattern of level %d should hold only the digits 0 to 5", L);
                    return false;
                }
            copy_cut(g_levels.bullets[L], GAME_PATTERN_BLOCK, value);
            return true;
        default: {  // '^', '&', '*', '('
            const int l = k - 5;
            const int type = g_levels.type[L];
            // A grid line has ten characters; a ring line has as many as its ring has places, so
            // the count depends on the type read earlier. Spaces count towards it.
            const int want = type == 1 ? 10 : GAME_RING_SIZE_DEFAULT[l];
            if (static_cast<int>(std::strlen(value)) != want) {
                fatal_error("%s", type == 1 ? k_grid_length_message : k_ring_length_messages[l]);
                return false;
            }
            // An alien's sprite is its character's code minus 25; every byte above a space gives a
            // number within the sprite table.
            for (const char *c = value; *c; ++c) {
                const int sprite = static_cast<unsigned char>(*c) - 25;
                if (*c != ' ' && (sprite < 0 || sprite > LEVEL_MAX_SPRITE_NUMBER)) {
                    fatal_error("Wrong enemy in levels.txt file, level %d", L);
                    return false;
                }
            }
            copy_cut(g_levels.enemies[l][L], GAME_ENEMY_BLOCK, value);
            return true;
        }
    }
}

}  // namespace

// Returns 1 when the whole file was accepted and 0 after a reported error. Levels closed before
// the error stay in the table.
int levels_read_file(const char *name) {
    const int buffer_size = LEVEL_LINE_MAX + 1;  // what read_text_line may write
    char *buffer = static_cast<char *>(alloc_named(buffer_size, "aux buffer for load levels information"));
    if (!buffer) {
        fatal_error("Not enough memory for buffer in Levels_Init()");
        return 0;
    }
    ZR_IO_FILE *file = zr_io_fopen(name, "rb");
    if (!file) {
        free_checked(buffer);
        fatal_error("Cant open levels.txt file");
        return 0;
    }
    int L = 1, n = 0;
    bool ok = true;
    while (ok && read_text_line(file, buffer) == 0) {
        // The test for an empty line is needed because strchr also finds the closing zero, which
        // would pass as a tenth marker.
        const char *marker = buffer[0] ? std::strchr(k_markers, buffer[0]) : nullptr;
        // Lines that begin with anything else are skipped and may stand between the markers.
        if (!marker) continue;
        const int k = static_cast<int>(marker - k_markers);
        // n is the marker expected next, so a missing, repeated or misplaced one is an error.
        if (k != n) {
            fatal_error("Parameter missing in levels.txt file, during definition of level %d", L);
            ok = false;
            break;
        }
        ++n;
        if (!take_line(k, buffer + 1, L)) {
            ok = false;
            break;
        }
        // The ninth marker closes the level, and the next '!' begins the following slot.
        if (k == k_marker_count - 1) {
            // The top slot cannot be closed: the reading stops with an error and the release below
            // takes that level back as well.
            if (L + 1 >= GAME_LEVEL_SLOTS) {
                fatal_error("Too many levels in levels.txt file");
                ok = false;
                break;
            }
            ++L;
            n = 0;
        }
    }
    // A level that was not closed keeps nothing of what its lines gave.
    if (L < GAME_LEVEL_SLOTS) free_slot(L);
    zr_io_fclose(file);
    free_checked(buffer);
    // L is one past the last closed level: three levels leave 4, a slot with defaults.
    // advance_level builds its limit on this number.
    g_levels.count = L;
    return ok ? 1 : 0;
}

int Levels_Init() {
    // Has to run before the loop below clears g_owned, or the blocks of an earlier start-up would
    // be lost. On the first start g_owned is zero and nothing happens.
    Levels_Done();  // a second start-up keeps nothing of the first
    for (int r = 0; r < 4; ++r) {
        g_rings.x_radius[r] = GAME_RING_X_RADIUS_DEFAULT[r];
        g_rings.z_radius[r] = GAME_RING_Z_RADIUS_DEFAULT[r];
        g_rings.speed[r] = GAME_RING_SPEED_DEFAULT[r];
        g_rings.size[r] = GAME_RING_SIZE_DEFAULT[r];
    }
    for (int i = 0; i < GAME_LEVEL_SLOTS; ++i) {
        g_owned[i] = 0;
        set_defaults(i);
    }
    // Stays at 1 when the file cannot be opened, since the reader then returns before it sets the
    // count.
    g_levels.count = 1;
    return levels_read_file("DATA\\LEVELS.TXT");
}

void Levels_Done() {
    for (int i = 0; i < GAME_LEVEL_SLOTS; ++i) free_slot(i);
}

// Brings the current level into the table's range, so the result can be used as an index without a
// further check.
int level_slot() {
    int level = g_level_state.level;
    if (level < 0) level = 0;
    if (level > GAME_LAST_LEVEL_SLOT) level = GAME_LAST_LEVEL_SLOT;
    return level;
}
