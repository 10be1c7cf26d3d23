// The ten best scores: highscor.dat on disk (ten 8-byte records, best first), the insertion of a
// new score after a game over, the letter-by-letter name entry and the drawing of the top rows.
#include <cstdio>
#include <cstring>
#include <string>

#include "foundation/zr_io.h"
#include "game/front/front.h"
#include "level/level.h"
#include "level/render/render3d.h"
#include "platform/pl.h"

namespace {

// Keeps the score table in memory between load_hiscores and free_hiscore_names, and on disk as
// fixed records in little-endian order. hiscore_insert reloads the table, makes room for the new
// score and opens the name entry. From then on hiscore_name_entry handles one key action per call,
// draws the table and, on the final confirmation, saves it and sets confirmed for the caller to
// act on. edit_row, letter and the blink fields of g_hiscores carry the entry from call to call,
// and the names may be used only while loaded is set.
constexpr int32_t k_default_score = 100;
constexpr const char *k_default_name = "AAA";
constexpr int k_name_letters = 3;
constexpr int k_confirm = 3;

int32_t read_le32(const unsigned char *p) {
    // The bytes are joined as unsigned values, so a high top byte is not shifted into a sign bit.
    // Bytes 232, 3, 0, 0 give 232 + 3 * 256 = 1000 on any machine.
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                                static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}

void put_le32(unsigned char *p, int32_t v) {
    const auto u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(u >> (8 * i));
}

// Copies at most three characters of src, up to its NUL, into a name block.
void set_name(char *block, const char *src) {
    // The block must hold at least four bytes, three letters and the NUL.
    int n = 0;
    while (n < k_name_letters && src[n]) {
        block[n] = src[n];
        ++n;
    }
    block[n] = 0;
}

// A record as the game writes it: a score the table can show and three letters of the alphabet.
bool record_plausible(const unsigned char *record) {
    const int32_t score = read_le32(record);
    if (score < 0 || score > HISCORE_MAX_SCORE) return false;
    for (int i = 0; i < k_name_letters; ++i) {
        const unsigned char c = record[4 + i];
        // strchr also finds the terminating NUL, so a zero byte needs its own test; a name shorter
        // than three letters is refused.
        if (!c || !std::strchr(HISCORE_ALPHABET, c)) return false;
    }
    return true;
}

int alphabet_index(char c) {
    const char *p = std::strchr(HISCORE_ALPHABET, c);
    // A NUL or a character outside the alphabet counts as the first letter, so stepping always
    // starts from a valid index.
    return p && c ? static_cast<int>(p - HISCORE_ALPHABET) : 0;
}

// The letter after (step 1) or before (step -1) c, wrapping at both ends.
char step_letter(char c, int step) {
    const int count = static_cast<int>(std::strlen(HISCORE_ALPHABET));
    // Adding count keeps the sum from going negative: index 0 with step -1 gives count - 1, the
    // last letter.
    return HISCORE_ALPHABET[(alphabet_index(c) + step + count) % count];
}

void draw_row(int row, int slot, int tint) {
    const double y = 23.0 + 19.0 * slot;
    const std::string rank = std::to_string(row + 1);
    draw_sprite_text(rank.c_str(), 10.0, y, tint, 15, 0, 15.0, 11.0, 0, 0, 9.0);
    draw_sprite_text(g_hiscores.name[row], 38.0, y, tint, 15, 0, 15.0, 11.0, 0, 0, 9.0);
    const std::string score = std::to_string(g_hiscores.score[row]);
    // Right-aligns the score in seven columns of 9: a score of 100 has three digits and starts at
    // 88 + 9 * 4 = 124.
    const double x = 88.0 + 9.0 * (7 - static_cast<int>(score.size()));
    draw_sprite_text(score.c_str(), x, y, tint, 15, 0, 15.0, 11.0, 0, 0, 9.0);
    if (!g_front.name_entry || row != g_hiscores.edit_row) return;
    const bool confirm = g_hiscores.letter >= k_confirm;
    // The prompt is steady while letters are edited and blinks once the cursor has moved past the
    // third letter.
    if (!confirm || g_hiscores.blink)
        draw_sprite_text(game_message(33), 66.0, y, confirm ? 0 : 7, 15, 0, 15.0, 5.0, 0, 0, 4.0);
}

// The display slot of the edited row: rows past the shown ones take the last slot.
int edit_slot() {
    const int row = g_hiscores.edit_row;
    if (row < 0) return -1;
    return row < HISCORE_SHOWN ? row : HISCORE_SHOWN - 1;
}

}  // namespace

void load_hiscores() {
    if (g_hiscores.loaded) free_hiscore_names();
    // Set before the blocks are allocated, because free_hiscore_names does nothing while it is 0.
    g_hiscores.loaded = 1;
    for (int row = 0; row < HISCORE_ROWS; ++row) {
        g_hiscores.score[row] = k_default_score;
        g_hiscores.name[row] = static_cast<char *>(alloc_named(HISCORE_NAME_BLOCK, "hi score name"));
        if (!g_hiscores.name[row]) {
            fatal_error("Not enough memory for hi_score_name");
            return;
        }
        set_name(g_hiscores.name[row], k_default_name);
    }
    // The table lives on disk only: a copy packed in the resource file is never read.
    std::FILE *f = pl::fopen(zr_io_saved_name(HISCORE_FILE).c_str(), "rb");
    if (!f) return;
    unsigned char record[HISCORE_RECORD];
    for (int row = 0; row < HISCORE_ROWS; ++row) {
        // A short file ends the reading; this row and those after it keep the defaults filled in
        // above.
        if (std::fread(record, 1, sizeof record, f) != sizeof record) break;
        if (!record_plausible(record)) continue;  // damaged: the row keeps its defaults
        g_hiscores.score[row] = read_le32(record);
        // Four bytes are copied into five, so the name ends in a NUL whatever the record holds.
        char name[5] = {};
        std::memcpy(name, record + 4, 4);
        set_name(g_hiscores.name[row], name);
    }
    std::fclose(f);
}

void save_hiscores() {
    // Zeroed first, so the fourth name byte and the places of missing letters are written as 0.
    unsigned char image[HISCORE_ROWS * HISCORE_RECORD] = {};
    for (int row = 0; row < HISCORE_ROWS; ++row) {
        unsigned char *p = image + row * HISCORE_RECORD;
        put_le32(p, g_hiscores.score[row]);
        const char *name = g_hiscores.name[row] ? g_hiscores.name[row] : "";
        for (int i = 0; i < k_name_letters && name[i]; ++i) p[4 + i] = static_cast<unsigned char>(name[i]);
    }
    const int ok = zr_io_replace_file(HISCORE_FILE, "wb", [&](std::FILE *out) {
        // The flush is checked too, since buffered data may fail only when it is written out.
        return std::fwrite(image, 1, sizeof image, out) == sizeof image && std::fflush(out) == 0;
    });
    if (!ok) fatal_error("Cant create hi_score file");
}

void free_hiscore_names() {
    if (!g_hiscores.loaded) return;
    for (char *&name : g_hiscores.name) free_and_clear(name);
    g_hiscores.loaded = 0;
}

void draw_hiscores() {
    const char *title = game_message(17);
    const int length = static_cast<int>(std::strlen(title));
    const int w = narrowed_char_width(14, length);
    draw_sprite_text(title, 81.0 - (length * (w - 2)) / 2, 2.0, 0, 15, 0, 14.0, w, 0, 0, w - 2);
    if (!g_hiscores.loaded) return;
    const bool entry = g_front.name_entry && g_hiscores.edit_row >= 0;
    int rows[HISCORE_SHOWN];
    hiscore_shown_rows(rows);
    for (int slot = 0; slot < HISCORE_SHOWN; ++slot) {
        const int row = rows[slot];
        // Outside the entry the best row is lit, during it the edited one.
        const bool lit = entry ? row == g_hiscores.edit_row : row == 0;
        draw_row(row, slot, lit ? 0 : 7);
    }
}

void hiscore_shown_rows(int rows[HISCORE_SHOWN]) {
    for (int slot = 0; slot < HISCORE_SHOWN; ++slot) rows[slot] = slot;
    // An edited row below the shown ones takes the last slot, with its own rank.
    if (g_front.name_entry && g_hiscores.edit_row >= HISCORE_SHOWN)
        rows[HISCORE_SHOWN - 1] = g_hiscores.edit_row;
}

int hiscore_insert(int32_t score) {
    // Reads the table afresh, so changes that were not saved are dropped.
    load_hiscores();
    if (!g_hiscores.loaded) return 0;
    // An equal score stays ahead of the new one. With 500, 300, 100 a new 300 goes to place 2, and
    // in a table of defaults 100 finds no place while 101 comes first.
    int place = 0;
    while (place < HISCORE_ROWS && g_hiscores.score[place] >= score) ++place;
    if (place == HISCORE_ROWS) return 0;
    // Runs from the bottom up so that no row is overwritten before it is copied. The letters are
    // copied, not the pointers, so each row keeps its own block.
    for (int row = HISCORE_ROWS - 1; row > place; --row) {
        g_hiscores.score[row] = g_hiscores.score[row - 1];
        set_name(g_hiscores.name[row], g_hiscores.name[row - 1]);
    }
    g_hiscores.score[place] = score;
    set_name(g_hiscores.name[place], k_default_name);
    // The entry's fields are set before set_name_entry switches it on.
    g_hiscores.edit_row = place;
    g_hiscores.letter = 0;
    g_hiscores.blink = 0;
    g_hiscores.blink_timer = 0.0f;
    g_hiscores.confirmed = 0;
    set_name_entry(1);
    play_music("SND\\HISCORE.S3M");
    return 1;
}

void hiscore_name_entry(double f) {
    const int row = g_hiscores.edit_row;
    if (g_flags.input_delay <= 0.0f && g_hiscores.loaded && row >= 0 && !g_hiscores.confirmed) {
        char *name = g_hiscores.name[row];
        const int at = g_hiscores.letter;
        if (key_state(KEY_UP) == 1 && at < k_confirm) {
            play_sound(SND_HISCORE_LETTER);
            name[at] = step_letter(name[at], 1);
            g_flags.input_delay = 17.0f;
        } else if (key_state(KEY_DOWN) == 1 && at < k_confirm) {
            play_sound(SND_HISCORE_LETTER);
            name[at] = step_letter(name[at], -1);
            g_flags.input_delay = 17.0f;
        } else if (key_state(KEY_SPACE) == 1 || key_state(KEY_ENTER) == 1) {
            play_sound(SND_HISCORE_NAME);
            g_flags.input_delay = 51.0f;
            // letter runs from 0 to 3, where 3 means confirm. From the first letter three presses
            // move on and the fourth saves.
            if (at >= k_confirm) {
                save_hiscores();
                // The names are still needed for the drawing below; the caller tests this flag
                // after the return and end_game frees them.
                g_hiscores.confirmed = 1;
            } else {
                g_hiscores.letter = static_cast<uint8_t>(at + 1);
            }
        } else if (key_state(KEY_LEFT) && at > 0) {
            // Left and Right count at any nonzero value, as the key map can hold a magnitude for
            // them: 3 ticks give 4 * 3 + 12 = 24.
            play_sound(SND_HISCORE_NAME);
            g_hiscores.letter = static_cast<uint8_t>(at - 1);
            g_flags.input_delay = 34.0f;
        } else if (key_state(KEY_RIGHT) && at < k_confirm) {
            play_sound(SND_HISCORE_NAME);
            g_hiscores.letter = static_cast<uint8_t>(at + 1);
            g_flags.input_delay = 34.0f;
        }
    }
    draw_hiscores();
    const int slot = edit_slot();
    if (g_hiscores.blink && slot >= 0) {
        // Matches the name's position in draw_row: letter 2 is at 38 + 18 = 56, with one dash 10
        // above the row and one 10 below.
        const double x = 9.0 * g_hiscores.letter + 38.0;
        draw_sprite_text("-", x, 19.0 * slot + 13.0, 0, 15, 0, 15.0, 11.0, 0, 0, 9.0);
        draw_sprite_text("-", x, 19.0 * slot + 33.0, 0, 15, 0, 15.0, 11.0, 0, 0, 9.0);
    }
    g_hiscores.blink_timer -= static_cast<float>(f);
    // The timer starts at 0, so the marks appear after the first call and then switch every 10
    // units of f. A value above 10 is treated as run out.
    if (g_hiscores.blink_timer <= 0.0f || g_hiscores.blink_timer > 10.0f) {
        g_hiscores.blink = !g_hiscores.blink;
        g_hiscores.blink_timer = 10.0f;
    }
}
