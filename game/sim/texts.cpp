// The game's numbered messages and the scrolling credit lines: text files whose lines starting
// with '#' hold one text each.
#include <cstring>

#include "foundation/zr_io.h"
#include "game/sim/sim.h"
#include "level/level.h"

// Loads the '#' lines of text files into two fixed tables of allocated strings, looks them up and
// frees them. Both loaders go through load_texts, which appends at the table's count, so the count
// is at once the next slot to fill and the end of the loaded texts. Lookups through game_message
// and the freeing loops rely on that same count.
char *game_messages[GAME_MAX_MESSAGES];
int32_t game_message_count = 0;
char *game_credits[GAME_MAX_CREDITS];
int32_t game_credit_count = 0;

namespace {

// Shared text for slots and numbers without a message. It is static storage, so it must not reach
// free_checked; the freeing loops stay below the count, where load_texts stored allocated text.
char k_empty[] = "";

struct TextFile {
    const char *buffer_name;
    const char *buffer_message;
    const char *open_message;
    const char *memory_message;
    const char *full_message;
};

// Reads the '#' lines of file into table (capacity entries); the count says how many were taken.
int load_texts(const char *file, char **table, int capacity, int32_t &count, const TextFile &t) {
    const int buffer_size = LEVEL_LINE_MAX + 1;  // what read_text_line may write
    char *buffer = static_cast<char *>(alloc_named(buffer_size, t.buffer_name));
    if (!buffer) {
        fatal_error("%s", t.buffer_message);
        return 0;
    }
    ZR_IO_FILE *f = zr_io_fopen(file, "rb");
    if (!f) {
        free_checked(buffer);
        fatal_error("%s", t.open_message);
        return 0;
    }
    int ok = 1;
    while (read_text_line(f, buffer) == 0) {
        if (buffer[0] != '#') continue;
        // Tested before allocating, and only for a further '#' line: exactly capacity texts load
        // without an error.
        if (count >= capacity) {
            fatal_error("%s", t.full_message);
            ok = 0;
            break;
        }
        // Length without the '#': "#Hello" gives 5, so 6 bytes are allocated and copied, the
        // terminator included.
        const int length = static_cast<int>(std::strlen(buffer + 1));
        char *text = static_cast<char *>(alloc_named(length + 1, buffer));
        if (!text) {
            fatal_error("%s", t.memory_message);
            ok = 0;
            break;
        }
        std::memcpy(text, buffer + 1, length + 1);
        table[count++] = text;
    }
    // Reached after a break as well, so file and line buffer are released on failure too; texts
    // already stored stay in the table and are counted.
    zr_io_fclose(f);
    free_checked(buffer);
    return ok;
}

}  // namespace

const char *game_message(int n) {
    if (n < 0 || n >= game_message_count || !game_messages[n]) return k_empty;
    return game_messages[n];
}

int Load_Game_Messages(const char *file) {
    static const TextFile t = {
        "aux buffer for load_game_messages", "Not enough memory for buffer in Load_Game_Messages()",
        "Cant open messages.txt file", "Cant allocate memory for game_messages", "Too many game messages !!"};
    return load_texts(file, game_messages, GAME_MAX_MESSAGES, game_message_count, t);
}

void free_game_messages() {
    while (game_message_count > 0) {
        free_checked(game_messages[--game_message_count]);
        game_messages[game_message_count] = nullptr;
    }
}

int Load_Credits(const char *file) {
    static const TextFile t = {"aux buffer for credits", "Not enough memory for buffer in Load_Credits()",
                               "Cant open credits.txt file", "Cant allocate memory for game_credits",
                               "Too many credits messages !!"};
    // The old texts must be freed before the loop below overwrites their pointers.
    free_credits();
    for (auto &c : game_credits) c = k_empty;
    game_credit_count = 0;
    return load_texts(file, game_credits, GAME_MAX_CREDITS, game_credit_count, t);
}

void free_credits() {
    while (game_credit_count > 0) {
        --game_credit_count;
        free_checked(game_credits[game_credit_count]);
        game_credits[game_credit_count] = k_empty;
    }
}
