// The recorded-demo file: three little-endian int32 (level, movement count, random count), the
// movement bytes and the random values. The reader checks the whole file before it changes any
// table; the writer and the byte builder share one layout.
#include <cstdio>
#include <cstring>

#include "foundation/zr_io.h"
#include "game/sim/sim.h"
#include "level/level.h"
#include "platform/pl.h"

namespace {

// Size of the three leading int32. The movement bytes start at this offset and the random values
// at k_header plus the movement count.
constexpr size_t k_header = 12;

// Lowest byte first whatever the machine's byte order: 258 goes out as 2, 1, 0, 0.
void put32(std::vector<uint8_t> &out, int32_t v) {
    const uint32_t u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(u >> (8 * i)));
}

// Reads byte by byte because the random values follow the movement bytes and may start at an odd
// offset. Each byte is widened to unsigned first, so a top byte of 128 or more does not overflow a
// signed shift.
int32_t get32(const uint8_t *p) {
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                                static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}

}  // namespace

// The counts go into the header as given, even when a table is null and adds no bytes, so a caller
// passes counts that match its tables.
std::vector<uint8_t> demo_file_bytes(int32_t level, const uint8_t *movement, int32_t movement_count,
                                     const int32_t *random, int32_t random_count) {
    std::vector<uint8_t> out;
    put32(out, level);
    put32(out, movement_count);
    put32(out, random_count);
    for (int32_t i = 0; i < movement_count && movement; ++i) out.push_back(movement[i]);
    for (int32_t i = 0; i < random_count && random; ++i) put32(out, random[i]);
    return out;
}

// Returns 1 with the demo rewound to its start, or 0 with the reason in error. Bytes past the
// needed length are ignored.
int demo_parse(const uint8_t *data, size_t size, std::string &error) {
    if (!data || size < k_header) {
        error = "The demo file is too short";
        return 0;
    }
    const int32_t level = get32(data);
    const int32_t moves = get32(data + 4);
    const int32_t rands = get32(data + 8);
    const int32_t last_level = g_levels.count < GAME_LAST_LEVEL_SLOT ? g_levels.count : GAME_LAST_LEVEL_SLOT;
    if (level < 1 || level > last_level) {
        error = "Wrong level number in the demo file: " + std::to_string(level);
        return 0;
    }
    if (moves < 0 || moves > GAME_MOVEMENT_TABLE || rands < 0 || rands > GAME_RANDOM_TABLE) {
        error = "Wrong step counts in the demo file";
        return 0;
    }
    // With 100 movements and 10 random values this is 12 + 100 + 40 = 152 bytes. The range check
    // above must come first: a negative count would turn into a huge size_t here.
    const size_t need = k_header + static_cast<size_t>(moves) + 4 * static_cast<size_t>(rands);
    if (size < need) {
        error = "The demo file is shorter than its step counts";
        return 0;
    }
    // The values are used as dividends of remainders that index tables: none may be negative.
    for (int32_t i = 0; i < rands; ++i)
        if (get32(data + k_header + moves + 4 * static_cast<size_t>(i)) < 0) {
            error = "Wrong random value in the demo file";
            return 0;
        }
    if (!g_demo.movement || !g_demo.random) {
        error = "No demo tables";
        return 0;
    }
    // Nothing below can fail, so a refused file leaves the level and the demo tables as they were.
    g_level_state.level = level;
    g_demo.movement_count = moves;
    g_demo.random_count = rands;
    std::memcpy(g_demo.movement, data + k_header, static_cast<size_t>(moves));
    for (int32_t i = 0; i < rands; ++i)
        g_demo.random[i] = get32(data + k_header + moves + 4 * static_cast<size_t>(i));
    g_demo.movement_index = 0;
    g_demo.random_index = 0;
    g_demo.done = 0;
    g_demo.steps_reported = 0;
    g_demo.fallback_state = 1;
    return 1;
}

int read_demo_file(const char *name) {
    ZR_IO_FILE *file = zr_io_fopen(name, "rb");
    if (!file) {
        fatal_error("Cant open demo file");
        return 0;
    }
    // The longest file demo_parse accepts. A shorter file is normal: got carries its real length
    // to the parser.
    const size_t limit = k_header + GAME_MOVEMENT_TABLE + 4 * GAME_RANDOM_TABLE;
    std::vector<uint8_t> bytes(limit);
    const size_t got = zr_io_fread(bytes.data(), 1, limit, file);
    zr_io_fclose(file);
    std::string error;
    if (!demo_parse(bytes.data(), got, error)) {
        fatal_error("%s (%s)", error.c_str(), name);
        return 0;
    }
    return 1;
}

// Positions 11 and 12 are the two x characters. Level 7 gives LEVEL07 and level 123 gives LEVEL23,
// as only the last two digits are kept.
std::string demo_save_name() {
    int level = g_level_state.level;
    if (level < 0) level = 0;
    std::string name = "LEVEL\\LEVELxx.DEM";
    name[11] = static_cast<char>('0' + level / 10 % 10);
    name[12] = static_cast<char>('0' + level % 10);
    return name;
}

int write_demo_file(const char *name) {
    // Recording ends even if the file cannot be created. The lengths written are the positions
    // reached, limited to the table sizes so that the builder stays inside the tables.
    g_demo.recording = 0;
    int32_t moves = g_demo.movement_index, rands = g_demo.random_index;
    if (moves < 0) moves = 0;
    if (moves > GAME_MOVEMENT_TABLE) moves = GAME_MOVEMENT_TABLE;
    if (rands < 0) rands = 0;
    if (rands > GAME_RANDOM_TABLE) rands = GAME_RANDOM_TABLE;
    const std::vector<uint8_t> bytes =
        demo_file_bytes(g_level_state.level, g_demo.movement, moves, g_demo.random, rands);
    std::FILE *f = pl::fopen(name, "wb");
    if (!f) {
        fatal_error("Cant create demo save file!");
        return 0;
    }
    const size_t written = std::fwrite(bytes.data(), 1, bytes.size(), f);
    const int closed = std::fclose(f);
    // Buffered bytes may reach the disk only at fclose, so its result counts as well as the number
    // written.
    if (written != bytes.size() || closed != 0) {
        fatal_error("Cant create demo save file!");
        return 0;
    }
    return 1;
}
