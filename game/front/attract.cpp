// The attract cycle over the demo list: recorded demos replayed on their level, timed showings
// of a level's background, and FLIC animations shown as a picture overlay in place of frames.
#include <cstring>
#include <string>
#include <vector>

#include "display/picture/zr_flic.h"
#include "foundation/zr_io.h"
#include "game/front/front.h"
#include "level/level.h"

// Picks the next entry of the demo list, starts it, and steps a running picture until it is over.
// Demo_Init reads the list again on each call and tries entries from g_demo_index on, passing over
// those that start_entry skips. Recorded demos and showings then run on the level and the
// countdown set here, while a picture is advanced by picture_step. picture_end closes the picture
// and calls Demo_Init itself, so the cycle goes on from there.
ZR_FLIC g_picture = {};
ZR_PALETTE *g_game_palette = nullptr;

namespace {

constexpr const char *k_demo_list = "data\\demos.dat";
constexpr float k_empty_showing = 100.0f;
constexpr uint8_t k_fade_step = 10;

// A '$' line: the duration in its three characters after the '$', one separator, the name.
constexpr size_t k_showing_name_at = 5;

}  // namespace

// The first character selects the kind. For "$050 CAVE.MAP" characters 1 to 3 give the duration
// 50, character 4 is passed over and the name starts at 5. The entry is meaningful only when the
// result is 1, since a line with an empty name has already overwritten it.
int demo_parse_entry(const std::string &line, DEMO_ENTRY &entry) {
    if (line.empty()) return 0;
    entry = DEMO_ENTRY{};
    switch (line[0]) {
        case '#':
            entry.kind = DEMO_RECORDED;
            entry.name = line.substr(1);
            break;
        case '$':
            // Five characters or fewer leave no name after the separator; the test also keeps both
            // substr calls within the line.
            if (line.size() <= k_showing_name_at) return 0;
            entry.kind = DEMO_SHOWING;
            entry.duration = static_cast<float>(std::atoi(line.substr(1, 3).c_str()));
            entry.name = line.substr(k_showing_name_at);
            break;
        case '@':
            entry.kind = DEMO_PICTURE;
            entry.duration = 1.0f;
            entry.name = line.substr(1);
            break;
        default:
            return 0;
    }
    return entry.name.empty() ? 0 : 1;
}

int read_demo_list(std::vector<DEMO_ENTRY> &entries) {
    entries.clear();
    char *buffer =
        static_cast<char *>(alloc_named(static_cast<int>(LEVEL_LINE_MAX) + 1, "buffer for demo init"));
    if (!buffer) {
        fatal_error("Not enough memory for buffer in Demo_Init()");
        return 0;
    }
    ZR_IO_FILE *f = zr_io_fopen(k_demo_list, "rb");
    if (!f) {
        // fatal_error is treated as a call that returns, so the buffer is released by hand on this
        // path too.
        free_checked(buffer);
        fatal_error("Cant open demo file");
        return 0;
    }
    DEMO_ENTRY entry;
    while (read_text_line(f, buffer) == 0)
        if (demo_parse_entry(buffer, entry)) entries.push_back(entry);
    zr_io_fclose(f);
    free_checked(buffer);
    return 1;
}

namespace {

std::string level_base(const std::string &name) {
    // Cuts at the first dot; without one, find gives npos and the whole name is kept.
    return name.substr(0, name.find('.'));
}

enum EntryStart { ENTRY_STARTED, ENTRY_SKIPPED, ENTRY_REPORTED };

// Starts one entry. A picture while the menu is open, or one that does not open, is skipped so
// that the next entry is tried; a demo file or a level that fails has been reported as fatal, and
// with the program closing no other entry starts.
EntryStart start_entry(const DEMO_ENTRY &e) {
    if (e.kind != DEMO_PICTURE) {
        g_level_def_name = level_base(e.name) + ".def";
        g_level_map_name = level_base(e.name) + ".map";
    }
    // Read before anything is unloaded, so a demo file that fails leaves the loaded level in
    // place.
    if (e.kind == DEMO_RECORDED && !read_demo_file(e.name.c_str())) return ENTRY_REPORTED;
    // Rewinds both playback positions, so a recording starts from its first movement and its first
    // random number.
    g_demo.movement_index = 0;
    g_demo.random_index = 0;
    switch (e.kind) {
        case DEMO_PICTURE:
            // Tested before the unload, so that a skipped picture does not take away the level
            // while the menu is open.
            if (g_flags.menu_open) return ENTRY_SKIPPED;
            unload_level();
            if (!show_picture(e.name.c_str())) return ENTRY_SKIPPED;
            break;
        case DEMO_SHOWING:
            unload_level();
            if (!load_level_files(g_level_def_name.c_str(), g_level_map_name.c_str())) return ENTRY_REPORTED;
            g_flags.no_aliens = 1;
            break;
        default:
            // no_aliens still set here means the loaded level was prepared for a showing; it has
            // to go, and the flag with it, before a recording can run. With the flag clear the
            // level is left alone.
            if (g_flags.no_aliens) {
                unload_level();
                g_flags.no_aliens = 0;
            }
    }
    if (e.kind != DEMO_PICTURE) {
        g_level_state.keep_velocity = 0;
        start_level(g_view.maxx, g_view.maxy);
    }
    // A recorded demo has duration 0, which is what lets render_frame draw the 3-D view; a
    // showing's positive count holds the view back.
    g_flags.showing_countdown = e.duration;
    // Ticks that piled up during loading are dropped, or the new item would start with a jump in
    // time.
    g_timing.pending_ticks.store(0);
    return ENTRY_STARTED;
}

}  // namespace

void Demo_Init() {
    g_player.weapon = 0;
    g_front.game_over_countdown = 0.0f;
    g_demo.done = 0;
    set_attract_mode(1);
    std::vector<DEMO_ENTRY> entries;
    if (!read_demo_list(entries)) return;
    if (entries.empty()) {
        fatal_error("There should be at least 1 demo is demos.dat!");
        return;
    }
    // One-shot request: clearing the flag lets the music play on from item to item instead of
    // restarting.
    if (g_front.attract_music) {
        play_music("SND\\DEMOS.S3M");
        g_front.attract_music = 0;
    }
    // Every entry is tried at most once; when none can start the item is an empty showing.
    for (size_t tries = 0; tries < entries.size(); ++tries) {
        // The list is read anew each time and may have become shorter, so the index is checked
        // against its present size. With three entries, index 2 starts the last one and leaves 3,
        // which wraps to 0 on the next try.
        if (g_demo_index < 0 || g_demo_index >= static_cast<int32_t>(entries.size())) g_demo_index = 0;
        const DEMO_ENTRY &e = entries[g_demo_index++];
        // A reported failure ends the search as well; only a skipped entry leads to another try.
        if (start_entry(e) != ENTRY_SKIPPED) return;
    }
    g_demo.movement_index = 0;
    g_demo.random_index = 0;
    g_flags.showing_countdown = k_empty_showing;
    g_timing.pending_ticks.store(0);
}

int show_picture(const char *name) {
    // Cleared first, so a file that does not open leaves no picture marked as showing.
    g_picture_state = 0;
    if (!zr_flic_open(&g_picture, name, 2)) return 0;
    g_picture_state = 1;
    g_front.picture_active = 1;
    zr_flic_clear(&g_picture);
    zr_flic_draw(&g_picture, &g_game_screen, 2);
    present_and_flip();
    return 1;
}

// One step of the overlay: 1 while there is more to do, 0 after the cleared screen has been
// presented. In state 1 it plays the remaining frames, then fades one step per call; any other
// state goes directly to the clearing.
int picture_step(ZR_FLIC *flic, int state) {
    if (state == 1 && flic->frame < flic->frames) {
        if (zr_flic_next_frame(flic, 0)) {
            // The new palette goes in before the frame is drawn, so the frame is not shown in the
            // old colours; clearing the flag applies each change once.
            if (flic->palette_changed) {
                zr_pal_use(flic->palette);
                flic->palette_changed = 0;
            }
            zr_flic_draw(flic, &g_game_screen, 2);
            present_and_flip();
        }
        return 1;
    }
    if (state == 1) {
        const uint8_t black[3] = {0, 0, 0};
        if (zr_pal_fade_to_color(flic->palette, 10, 236, black, k_fade_step) > 0) {
            zr_pal_use(flic->palette);
            zr_flic_draw(flic, &g_game_screen, 2);
            present_and_flip();
            return 1;
        }
    }
    zr_flic_clear(flic);
    zr_flic_draw(flic, &g_game_screen, 2);
    present_and_flip();
    return 0;
}

uint32_t picture_wait_ms(const ZR_FLIC *flic, int state) {
    // The state and frame tests mirror the playing branch of picture_step; change them together,
    // or the loop would wait at the wrong pace.
    if (state != 1 || flic->frame >= flic->frames || flic->delay == 0) return 1;
    return zr_flic_wait_ms(flic);
}

void picture_end(ZR_FLIC *flic) {
    zr_flic_close(flic);
    g_picture_state = 0;
    // Both marks must be down before Demo_Init, because the next item may be a picture that sets
    // them again.
    g_front.picture_active = 0;
    // The emptied screen is presented before the palette changes, so the picture's last pixels do
    // not appear in the game's colours.
    if (g_game_screen.pixels)
        std::memset(g_game_screen.pixels, 0, static_cast<size_t>(g_game_screen.width) * g_game_screen.height);
    present_frame();
    zr_pal_use(g_game_palette);
    Demo_Init();
    // Catches up on a resize put off during the picture. If Demo_Init has started another picture,
    // the call only marks the resize as pending again.
    if (g_front.redraw_pending) on_screen_resized();
}
