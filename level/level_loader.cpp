// The level definition loader: two passes over a text file in which every line is one record
// chosen by its first character. Pass 1 counts the floor and wall lines (they size the tile
// buffer); pass 2 fills the tables in file order. A super animated bitmap line expands into
// further lines that are handled as if they followed in the file.
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include "foundation/zr_io.h"
#include "level/level.h"

namespace {

// Loader state for the time of one call.
char *g_line = nullptr;
// Kept at file scope, like the line buffer and the picture below, so that abort_cleanup() can
// release them when die() is called deep inside a handler.
ZR_IO_FILE *g_def_file = nullptr;
IMAGE_8 g_picture = {0, 0, nullptr};  // a decoded picture not yet copied or freed
// The two line counts come from pass 1 and only size the tile buffer; the two slot counters below
// grow in pass 2 and decide where the next texture goes.
int g_floor_lines = 0;
int g_wall_lines = 0;
int g_floor_slots = 0;  // floor textures placed so far
int g_wall_slots = 0;   // wall textures placed so far
// Set once a valid @d, @e or @f line has been stored. The tile buffer is made only when all three
// are true, since its size depends on the floor size, wall width and wall height.
bool g_seen_d = false, g_seen_e = false, g_seen_f = false;

// A ']' line still being expanded. It holds its own copies of the strings because each generated
// line overwrites the line buffer. For example "]*FIRE=FLM,3,5" yields ^FIRE00=FLM00.PCX,
// ^FIRE01=FLM01.PCX, ^FIRE02=FLM02.PCX and then <*FIRE=FIRE00,5,FIRE01,5,FIRE02,5.
struct Expansion {
    std::string name, base;
    bool ping_pong = false;
    int delay = 0;
    int count = 0;  // N
    int next = 0;   // next line 0..N (N is the animation line)
    bool pending = false;
};
Expansion g_expansion;

// fatal_error() comes back to its caller, so a check that must stop the load has to call die()
// after the message. Where die() is left out, loading goes on with the line.
[[noreturn]] void die() {
    level_end_process(0);
}

// Clearing the struct after the free makes a second call harmless, so abort_cleanup() can call
// this whether or not a handler has already released the picture.
void release_picture() {
    if (g_picture.pixels) free_checked(g_picture.pixels);
    g_picture = {0, 0, nullptr};
}

// Releases what a load in progress holds; runs before the process ends on a fatal error.
void abort_cleanup() {
    if (g_def_file) zr_io_fclose(g_def_file);
    g_def_file = nullptr;
    release_picture();
    free_and_clear(g_line);
    g_expansion = Expansion{};
    level_release_partial();
}

// A run of these characters counts as one separator, so "A,,B" and "A = B" both hold two fields
// and a field in the middle of a line cannot be left empty.
bool is_sep(char c) {
    return c == ' ' || c == ',' || c == '=';
}

void skip_seps(const char *&p) {
    while (*p && is_sep(*p)) ++p;
}

// The characters up to one of `enders` or the end of the line.
std::string take(const char *&p, const char *enders) {
    // The ender itself is not consumed, so callers run skip_seps() before the next field. At the
    // end of the line the result is an empty string, which is why callers test *p first wherever a
    // field is required.
    const char *start = p;
    while (*p && !std::strchr(enders, *p)) ++p;
    return std::string(start, p);
}

// An empty or non-numeric field gives 0 and not an error.
int number(const std::string &s) {
    return level_atoi(s.c_str());
}

void upper(std::string &s) {
    // The cast matters: toupper() is undefined for negative values, which a plain char above 127
    // can be.
    for (char &c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}

// Must run before copy_name(), which has no length check of its own. One character of the field is
// kept for the terminator.
void check_name(const std::string &name, const char *kind) {
    if (name.size() > LEVEL_NAME_MAX - 1) {
        fatal_error("Name too long in %s line ( maximun %i characters ) : %s", kind, LEVEL_NAME_MAX - 1,
                    name.c_str());
        die();
    }
}

void copy_name(char (&out)[LEVEL_NAME_MAX], const std::string &name) {
    std::memcpy(out, name.c_str(), name.size() + 1);
}

// Textures are packed side by side across the page, and the rows needed are rounded up. On a page
// 256 wide with 64-pixel floors, 5 lines give (5 - 1) / 4 + 1 = 2 rows, so 2 * 64 * 256 = 32768
// bytes. The result is also the offset at which the wall textures start, so bitmap_line() and
// allocate_tile_buffer() have to share this formula.
int64_t floor_area_bytes() {
    const LEVEL_PARAMS &p = g_level_params;
    return (int64_t)((g_floor_lines - 1) / (LEVEL_TILE_PAGE_WIDTH / p.floor_size) + 1) * p.floor_size *
           LEVEL_TILE_PAGE_WIDTH;
}

// Needs the line counts of pass 1 and all three sizes. The floor area comes first and the wall
// area follows it, in the same row layout but with rows wall_height high.
void allocate_tile_buffer() {
    const LEVEL_PARAMS &p = g_level_params;
    int64_t walls = (int64_t)((g_wall_lines - 1) / (LEVEL_TILE_PAGE_WIDTH / p.wall_width) + 1) *
                    p.wall_height * LEVEL_TILE_PAGE_WIDTH;
    // The sum is made in 64 bits so that large sizes cannot wrap around before the check; a total
    // that is not positive or does not fit a 32-bit int is treated like a failed allocation.
    int64_t size = floor_area_bytes() + walls;
    void *block = size > 0 && size <= INT32_MAX
                      ? alloc_named(static_cast<int>(size), "tile buffer in load level")
                      : nullptr;
    if (!block) {
        fatal_error("Sorry, Not enough memory for tiles");
        die();
    }
    // Slots that are never filled, and the rest of a slot whose picture is smaller, stay at pixel
    // value 0.
    std::memset(block, 0, static_cast<size_t>(size));
    g_tile_buffer = static_cast<uint8_t *>(block);
    g_tile_buffer_size = static_cast<int32_t>(size);
}

// ---------------------------------------------------------------------------------------------
// '@' lines

void parameter_line(const char *line) {
    LEVEL_PARAMS &p = g_level_params;
    const char letter = line[1];
    // A lone '@' is ignored. The test also has to come before line + 2 is used, which would lie
    // beyond the terminator.
    if (letter == 0) return;
    const int value = level_atoi(line + 2);
    struct Limit {
        char letter;
        int32_t *field;
        int low, high;
        const char *what;
    };
    // One row per numeric letter: "@d64" puts 64 into floor_size. The lower bound of 1 on floor
    // size and wall width keeps the page width from being divided by zero later. The last three
    // rows accept the full int range, so their empty text is never printed.
    const Limit limits[] = {
        {'a', &p.world_width, 1, 32767, "world width"},
        {'b', &p.world_height, 1, 32767, "world height"},
        {'c', &p.cell_size, 1, 32767, "cell size"},
        {'d', &p.floor_size, 1, 256, "floor size"},
        {'e', &p.wall_width, 1, 256, "wall width"},
        {'f', &p.wall_height, 1, 32767, "wall height"},
        {'g', &p.param_g, INT32_MIN, INT32_MAX, ""},
        {'h', &p.param_h, INT32_MIN, INT32_MAX, ""},
        {'i', &p.perspective_distance, INT32_MIN, INT32_MAX, ""},
    };
    for (const Limit &l : limits) {
        if (l.letter != letter) continue;
        if (value < l.low || value > l.high) {
            fatal_error("Wrong %s ( %i..%i ) in line @%c : %i", l.what, l.low, l.high, letter, value);
            die();
        }
        *l.field = value;
        if (letter == 'd') g_seen_d = true;
        if (letter == 'e') g_seen_e = true;
        if (letter == 'f') g_seen_f = true;
        return;
    }
    // Takes a picture name and two percentages, as in "@jSKY.PCX,100,150". A scale that is left
    // out reads as 0 and so brings up the message for values below 100. Any other unknown letter
    // falls through and is ignored.
    if (letter == 'j') {
        const char *q = line + 2;
        while (*q == ' ') ++q;
        std::string picture = take(q, " ,");
        while (*q == ' ' || *q == ',') ++q;
        std::string h = take(q, " ,");
        while (*q == ' ' || *q == ',') ++q;
        std::string v = take(q, " ,");
        load_background(picture.c_str());
        p.background_scale_h = number(h);
        p.background_scale_v = number(v);
        if (p.background_scale_h < 100)
            fatal_error("*Scale for background should be at least 100 -> %i", p.background_scale_h);
        if (p.background_scale_v < 100)
            fatal_error("Scale for background should be at least 100 -> %i", p.background_scale_v);
    }
}

// ---------------------------------------------------------------------------------------------
// '#', '$' and '^' lines

void bitmap_line(const char *line) {
    const char kind = line[0];
    // The buffer exists only after @d, @e and @f, so those lines must stand above the first
    // texture or sprite picture in the file.
    if (!g_tile_buffer) {
        fatal_error("ERROR FATAL!!!");
        die();
    }
    const char *p = line + 1;
    skip_seps(p);
    std::string name = take(p, " =");
    skip_seps(p);
    std::string file = take(p, " ");
    uint8_t blend = 0, anchor = 0;
    // Options hang on the file name: in "BRICK.PCX%2#" the cut is at '%', the blend is 2 because
    // the number ends at '#', and the anchor flag is set. The order does not matter, so
    // "BRICK.PCX#%2" gives the same. The name is cut only after both options have been read.
    size_t cut = file.find_first_of("%#");
    if (cut != std::string::npos) {
        size_t percent = file.find('%', cut);
        if (percent != std::string::npos)
            blend = static_cast<uint8_t>(level_atoi(file.c_str() + percent + 1));
        if (file.find('#', cut) != std::string::npos) anchor = 1;
        file.resize(cut);
    }
    upper(name);
    const char *what = kind == '^' ? "sprite bitmap" : "bitmap";
    check_name(name, what);

    if (kind == '^') {
        // Comparing with -10 and not with "below 0" also turns away the name NULL, for which the
        // lookup returns -1; that word is reserved for "no picture".
        if (find_sprite_bitmap(name.data()) != -10) {
            fatal_error("Sprite Bitmap name already exist : %s", name.c_str());
            die();
        }
        // The picture is decoded into g_picture, not a local, so that a fatal error before
        // release_picture() still frees it.
        load_pcx(file.c_str(), 236, 10, 10, &g_picture);
        SPRITE_BITMAP &e = g_sprite_bitmap_index[g_sprite_bitmap_count];
        const int bytes = g_picture.width * g_picture.height;
        void *pixels = alloc_named(bytes, "1 sprite bitmap index DATA in load level");
        if (!pixels) {
            fatal_error("Not enough memory for Sprite Bitmap%s", name.c_str());
            die();
        }
        std::memcpy(pixels, g_picture.pixels, static_cast<size_t>(bytes));
        copy_name(e.name, name);
        e.blend = blend;
        e.height = static_cast<int16_t>(g_picture.height);
        e.width = static_cast<int16_t>(g_picture.width);
        e.pixels = static_cast<uint8_t *>(pixels);
        // -1 marks a still picture; only '<' lines store an animation index here. The entry owns
        // the block allocated above, in contrast to an animation entry, which allocates none.
        e.anim = -1;
        e.owns_pixels = 1;
        release_picture();
        // The test follows the increment, so reaching the limit ends the load and the entry at the
        // current count is within the table whenever the next line arrives.
        if (++g_sprite_bitmap_count >= LEVEL_MAX_SPRITE_BITMAPS) {
            fatal_error("Too many Sprite Bitmaps!");
            die();
        }
        return;
    }

    if (find_bitmap(name.data()) != -10) {
        fatal_error("Bitmap name already exist : %s", name.c_str());
        die();
    }
    if (g_bitmap_count >= LEVEL_MAX_BITMAPS - 1) {
        fatal_error("Too many bitmaps");
        die();
    }
    load_pcx(file.c_str(), 236, 10, 10, &g_picture);
    const LEVEL_PARAMS &lp = g_level_params;
    int64_t offset;
    int max_w, max_h;
    if (kind == '#') {
        const int64_t i = g_floor_slots;
        // The first term picks the row of slots, the second the column within it. With 64-pixel
        // floors, slot 5 starts at 320: row 320 / 256 = 1 gives 1 * 64 * 256 = 16384, column 320 %
        // 256 = 64, so the offset is 16448.
        offset = (i * lp.floor_size / 256) * (lp.floor_size * 256) + (i * lp.floor_size) % 256;
        max_w = max_h = lp.floor_size;
    } else {
        const int64_t j = g_wall_slots;
        // The same scheme, shifted past the floor area and with rows wall_height high. With walls
        // 64 wide and 128 high, slot 5 lies 1 * 128 * 256 + 64 = 32832 bytes after the end of the
        // floors.
        offset = floor_area_bytes() + (j * lp.wall_width / 256) * ((int64_t)lp.wall_height * 256) +
                 (j * lp.wall_width) % 256;
        max_w = lp.wall_width;
        max_h = lp.wall_height;
    }
    // The whole slot must lie in the buffer (the sizes may have changed after it was made).
    const int64_t end = offset + (int64_t)(max_h - 1) * LEVEL_TILE_PAGE_WIDTH + max_w;
    if (offset < 0 || end > g_tile_buffer_size) {
        fatal_error("Texture does not fit in the tile buffer : %s", name.c_str());
        die();
    }
    BITMAP_ENTRY &e = g_bitmap_index[g_bitmap_count];
    copy_name(e.name, name);
    e.offset = static_cast<int32_t>(offset);
    e.blend = blend;
    e.anchor_bottom = anchor;
    // A picture larger than its slot is cropped, so it cannot run into its neighbours. The flag
    // tells whether a copied pixel was 0; neither the cropped part nor the unfilled rest of the
    // slot counts.
    e.has_transparent = static_cast<uint8_t>(copy_block_to_page(
        g_picture.height, g_picture.width, g_picture.pixels, g_tile_buffer, e.offset, max_w, max_h));
    release_picture();
    // The entry is counted only once it is complete. The slot counters are kept apart from the
    // index because '>' animations also take an index entry but no room in the tile buffer.
    ++g_bitmap_count;
    if (kind == '#')
        ++g_floor_slots;
    else
        ++g_wall_slots;
}

// ---------------------------------------------------------------------------------------------
// '>' and '<' lines

void animation_line(const char *line) {
    // '<' builds its animation from sprite bitmaps, '>' from tile bitmaps. After the name come
    // pairs of frame name and delay, so "<FIRE=A,5,B,8" shows A for 5 and B for 8. Frames are
    // looked up at once and must have been defined further up.
    const bool sprite_kind = line[0] == '<';
    const char *p = line + 1;
    while (*p == ' ') ++p;
    bool ping_pong = false;
    if (*p == '*') {
        ping_pong = true;
        ++p;
    }
    skip_seps(p);
    std::string name = take(p, " =");
    upper(name);
    check_name(name, sprite_kind ? "animated sprite bitmap" : "animated bitmap");
    if (!sprite_kind && find_bitmap(name.data()) != -10) {
        fatal_error("Bitmap name already exist : %s", name.c_str());
        die();
    }
    if (sprite_kind && find_sprite_bitmap(name.data()) != -10)
        fatal_error("Sprite Bitmap name already exist : %s", name.c_str());

    // Filled in place, but g_anim_count goes up only at the end, so a half-built entry is never
    // counted.
    ANIM_BITMAP &a = g_anim_bitmaps[g_anim_count];
    int frames = 0;
    for (;;) {
        skip_seps(p);
        if (!*p) break;
        std::string frame = take(p, " ,=");
        upper(frame);
        const int entry = sprite_kind ? find_sprite_bitmap(frame.data()) : find_bitmap(frame.data());
        if (entry < 0) {  // "NULL" cannot be a frame
            fatal_error(sprite_kind ? "Sprite Bitmap doesn't exist %s" : "Bitmap doesn't exist %s",
                        frame.c_str());
            die();
        }
        skip_seps(p);
        if (!*p) {
            fatal_error("Delay Parameter missing in animated bitmap %s", name.c_str());
            die();
        }
        const int delay = number(take(p, " ,="));
        // Surplus frames are still parsed, name and delay, so the loop stays in step with the
        // pairs, but they are reported and dropped; the animation keeps the first
        // LEVEL_ANIM_FRAMES.
        if (frames >= LEVEL_ANIM_FRAMES) {
            fatal_error("You cant have more than %i frames in animated bitmap : %s", LEVEL_ANIM_FRAMES,
                        name.c_str());
            continue;
        }
        a.frame_entry[frames] = static_cast<int16_t>(entry);
        a.delay[frames] = static_cast<int16_t>(delay);
        ++frames;
    }
    if (frames == 0) {
        fatal_error("An animated bitmap should have at least 1 frame! -> %s", name.c_str());
        die();
    }
    const int anim = g_anim_count;
    int target;
    if (!sprite_kind) {
        if (g_bitmap_count >= LEVEL_MAX_BITMAPS - 1) {
            fatal_error("Too many bitmaps");
            die();
        }
        // The animation gets an entry in the same table as the still pictures, so a tile line can
        // name it like any other bitmap. The target field set below leads from the animation back
        // to this entry.
        target = g_bitmap_count;
        BITMAP_ENTRY &e = g_bitmap_index[target];
        const BITMAP_ENTRY &first = g_bitmap_index[a.frame_entry[0]];
        copy_name(e.name, name);
        set_entry_look(e, first);
        ++g_bitmap_count;
    } else {
        target = g_sprite_bitmap_count;
        SPRITE_BITMAP &e = g_sprite_bitmap_index[target];
        const SPRITE_BITMAP &first = g_sprite_bitmap_index[a.frame_entry[0]];
        copy_name(e.name, name);
        set_entry_look(e, first);
        // No pixel block was allocated for this entry, so it must not be treated as the owner of
        // one; the blocks belong to the '^' entries used as frames.
        e.owns_pixels = 0;
        e.anim = static_cast<int16_t>(anim);
        if (++g_sprite_bitmap_count >= LEVEL_MAX_SPRITE_BITMAPS) {
            fatal_error("Too many Sprite Bitmaps!");
            die();
        }
    }
    a.active = 1;
    a.loops = -1;
    a.owner = -1;
    a.kind = sprite_kind ? ANIM_KIND_SPRITE : ANIM_KIND_BITMAP;
    a.target = static_cast<int16_t>(target);
    a.frame_count = static_cast<uint8_t>(frames);
    a.frame = 0;
    a.backward = 0;
    a.ping_pong = ping_pong ? 1 : 0;
    // The first frame starts with its full delay.
    a.timer = a.delay[0];
    if (++g_anim_count >= LEVEL_MAX_ANIMS) {
        fatal_error("Too many animated Bitmaps!");
        die();
    }
}

// ---------------------------------------------------------------------------------------------
// ']' lines

void super_animation_line(const char *line) {
    const char *p = line + 1;
    while (*p == ' ') ++p;
    // Built in a local and handed to g_expansion only after every check has passed. Nothing is
    // loaded here: the main loop fetches the generated lines one at a time and sends them through
    // handle_line().
    Expansion x;
    if (*p == '*') {
        x.ping_pong = true;
        ++p;
    }
    skip_seps(p);
    x.name = take(p, " =");
    skip_seps(p);
    // Presence is tested before each take(), since an empty string or a 0 would not show
    // afterwards whether the field was there.
    const bool have_base = *p != 0;
    x.base = take(p, " ,");
    skip_seps(p);
    const bool have_count = *p != 0;
    const std::string count = take(p, " ,=");
    skip_seps(p);
    const bool have_delay = *p != 0;
    const std::string delay = take(p, " ,=");
    if (!have_base || !have_count || !have_delay) {
        fatal_error("Parameters missing in super animated bitmap %s", x.name.c_str());
        die();
    }
    // The frames are numbered with two digits and their names must fit a name field.
    if (x.name.size() > LEVEL_NAME_MAX - 3) {
        fatal_error("Name too long in super animated bitmap line ( maximun %i characters ) : %s",
                    LEVEL_NAME_MAX - 3, x.name.c_str());
        die();
    }
    // Two digits allow numbers up to 99. A count of 0 is let through here and produces only the
    // animation line, which animation_line() then refuses for having no frames.
    x.count = number(count);
    if (x.count < 0 || x.count > 99) {
        fatal_error("Wrong number of frames in super animated bitmap ( 0..99 ) : %s", x.name.c_str());
        die();
    }
    x.delay = number(delay);
    x.next = 0;
    x.pending = true;
    g_expansion = x;
}

// Valid for 0 to 99 only: 7 gives "07" and 42 gives "42".
std::string two_digits(int k) {
    return std::string{char('0' + k / 10), char('0' + k % 10)};
}

// Writes the next expansion line into the line buffer.
void next_expansion_line() {
    // Steps 0 to count - 1 each define one picture, and step count makes the animation. That order
    // is needed because animation_line() looks up its frames immediately.
    Expansion &x = g_expansion;
    std::string out;
    if (x.next < x.count) {
        const std::string dd = two_digits(x.next);
        out = "^" + x.name + dd + "=" + x.base + dd + ".PCX";
    } else {
        out = std::string("<") + (x.ping_pong ? "*" : "") + x.name + "=";
        for (int k = 0; k < x.count; ++k) {
            if (k) out += ",";
            out += x.name + two_digits(k) + "," + std::to_string(x.delay);
        }
    }
    // With a count of 3, next goes 1, 2, 3 and then 4; only 4 is above the count, so pending is
    // cleared after the fourth line, the animation itself.
    if (++x.next > x.count) x.pending = false;
    if (out.size() > LEVEL_LINE_MAX) out.resize(LEVEL_LINE_MAX);  // cannot happen with 99 frames
    std::memcpy(g_line, out.c_str(), out.size() + 1);
}

// ---------------------------------------------------------------------------------------------
// '%' and '&' lines

void tile_line(const char *line) {
    const char *p = line + 1;
    skip_seps(p);
    // Tile numbers begin at 1, while sprite numbers in sprite_line() begin at 0.
    const int n = number(take(p, " ="));
    if (n < 1 || n > LEVEL_MAX_TILE_NUMBER) {
        fatal_error("Wrong tile number : %i", n);
        die();
    }
    TILE_DEF &t = tiles[n];
    if (t.defined) {
        fatal_error("Tile number already defined : %i", n);
        die();
    }
    t.defined = 1;
    // -1 stands for a face without a bitmap and is also what the name NULL resolves to below.
    for (int k = 0; k < 6; ++k) t.face[k] = -1;
    for (int k = 0; k < 4; ++k) t.stretch[k] = 0;
    for (int k = 0; k < 6; ++k) {
        skip_seps(p);
        if (!*p) {
            fatal_error("Very Few parameters in tile number %i", n);
            die();
        }
        std::string face = take(p, " ,=");
        bool stretch = false;
        // A trailing '!' asks for stretching and has to come off before the lookup, because it is
        // not part of the bitmap's name. The floor faces come first in the line and have no
        // stretch flag, hence the check and the shifted index below.
        if (!face.empty() && face.back() == '!') {
            face.pop_back();
            stretch = true;
        }
        if (stretch && k < TILE_FACE_LOW_X) {
            fatal_error("ERROR: You couldn't use the property '!' for floors - Tile %i", n);
            die();
        }
        if (k >= TILE_FACE_LOW_X) t.stretch[k - TILE_FACE_LOW_X] = stretch ? 1 : 0;
        const int index = find_bitmap(face.data());
        // Only -10, an unknown name, is an error here; -1 from NULL is stored and leaves the face
        // empty.
        if (index == -10) {
            fatal_error("Bitmap name don't exist : %s", face.c_str());
            die();
        }
        t.face[k] = static_cast<int16_t>(index);
    }
}

void sprite_line(const char *line) {
    const char *p = line + 1;
    skip_seps(p);
    const int n = number(take(p, " ="));
    if (n < 0 || n > LEVEL_MAX_SPRITE_NUMBER) {
        fatal_error("Wrong sprite number : %i", n);
        die();
    }
    SPRITE_DEF &s = sprites[n];
    if (s.defined) {
        fatal_error("Sprite number already defined : %i", n);
        die();
    }
    // In order: picture name, height, width, blend and eight further numbers. The picture is
    // looked up as soon as it is read, so an unknown name is reported ahead of missing fields, and
    // its size is at hand for percentages.
    std::string field[12];
    for (int k = 0; k < 12; ++k) {
        skip_seps(p);
        if (!*p) {
            fatal_error("Very Few parameters in sprite number %i", n);
            die();
        }
        field[k] = take(p, " ,=");
        if (k == 0) {
            const int bitmap = find_sprite_bitmap(field[0].data());
            if (bitmap < 0) {  // "NULL" cannot be a sprite's picture
                fatal_error("Sprite Bitmap name don't exist : %s", field[0].c_str());
                die();
            }
            s.sprite_bitmap = static_cast<int16_t>(bitmap);
        }
    }
    const SPRITE_BITMAP &b = g_sprite_bitmap_index[s.sprite_bitmap];
    // A negative size is a percentage of the picture's; the factor is the single-precision 0.01.
    auto size = [](int value, int picture) {
        if (value >= 0) return static_cast<int16_t>(value);
        // The product is cut, not rounded. Height -50 on a picture 120 high gives 6000 * 0.01f,
        // about 59.9999987, and so 59; a double-precision 0.01 would give 60.
        return static_cast<int16_t>(
            static_cast<int64_t>(picture * -static_cast<double>(value) * (double)0.01f));
    };
    s.height = size(number(field[1]), b.height);
    s.width = size(number(field[2]), b.width);
    s.blend = static_cast<uint8_t>(number(field[3]));
    for (int k = 0; k < 8; ++k) s.extra[k] = static_cast<int16_t>(number(field[4 + k]));
    s.defined = 1;
}

// ---------------------------------------------------------------------------------------------
// '*' and '+' lines

void moving_cell_line(const char *line) {
    if (g_moving_cell_count >= LEVEL_MAX_MOVING_CELLS) {
        fatal_error("Too many moving cells! ( maximun %i )", LEVEL_MAX_MOVING_CELLS);
        die();
    }
    const char *p = line + 1;
    skip_seps(p);
    // The line reads "*z,x=tile,up,down,kind" followed by triples of height, speed and delay. Note
    // that z comes before x.
    const int z = number(take(p, " ,"));
    skip_seps(p);
    const int x = number(take(p, " ="));
    int head[4];
    for (int k = 0; k < 4; ++k) {
        skip_seps(p);
        if (!*p) {
            fatal_error("Parameters missing in moving cell -> z:%i x:%i", z, x);
            die();
        }
        head[k] = number(take(p, " ,="));
    }
    const int tile = head[0], up = head[1], down = head[2], kind = head[3];
    // The tile must be defined further up in the file. Likewise the world size has to be set
    // before this line, since the position is checked against it right away.
    if (tile < 1 || tile > LEVEL_MAX_TILE_NUMBER || !tiles[tile].defined) {
        fatal_error("A tile number used by an animated cell, is NOT defined! ->%i", tile);
        die();
    }
    if (z < 0 || z >= g_level_params.world_height || x < 0 || x >= g_level_params.world_width) {
        fatal_error("A moving cell is outside the world! -> z:%i x:%i", z, x);
        die();
    }
    if (down > up)
        fatal_error("The down face altitude cant be higher than the up face in moving cell: %i %i", z, x);
    MOVING_CELL &m = mov_cell_index[g_moving_cell_count];
    int frames = 0;
    for (;;) {
        skip_seps(p);
        if (!*p) break;
        const int height = number(take(p, " ,="));
        skip_seps(p);
        if (!*p) {
            fatal_error("Speed parameter missing in moving cell -> %i x:%i", z, x);
            die();
        }
        const int speed = number(take(p, " ,="));
        skip_seps(p);
        if (!*p) {
            fatal_error("Delay parameter missing in moving cell -> %i x:%i", z, x);
            die();
        }
        const int delay = number(take(p, " ,="));
        // Frames beyond the table are parsed and counted but not stored; the count is brought back
        // to the limit after the loop, so one message covers them all.
        if (frames < LEVEL_MOVING_FRAMES) {
            m.height[frames] = static_cast<int16_t>(height);
            m.speed[frames] = static_cast<int16_t>(speed);
            m.delay[frames] = static_cast<int16_t>(delay);
        }
        ++frames;
    }
    if (frames < 2) {
        fatal_error("A moving cell should have at least 2 frames! -> %i x:%i", z, x);
        die();
    }
    if (frames > LEVEL_MOVING_FRAMES) {
        fatal_error("You cant have more than %i frames per moving cell", LEVEL_MOVING_FRAMES);
        frames = LEVEL_MOVING_FRAMES;
    }
    m.x = static_cast<int16_t>(x);
    m.z = static_cast<int16_t>(z);
    m.tile = static_cast<int16_t>(tile);
    m.up = static_cast<int16_t>(up);
    m.down = static_cast<int16_t>(down);
    m.kind = static_cast<uint8_t>(kind);
    m.frame_count = static_cast<uint8_t>(frames);
    m.frame = 0;
    // LEVEL_NOT_SET marks a cell that has not begun to move, as opposed to one at height 0 or with
    // a wait of 0.
    m.current_height = LEVEL_NOT_SET;
    m.wait = LEVEL_NOT_SET;
    m.height_reported = 0;
    ++g_moving_cell_count;
}

void object_path_line(const char *line) {
    if (g_object_path_count >= LEVEL_MAX_OBJECT_PATHS) {
        fatal_error("Too many animated objects! ( maximun %i )", LEVEL_MAX_OBJECT_PATHS);
        die();
    }
    const char *p = line + 1;
    skip_seps(p);
    // The line reads "+sprite=" followed by groups of five numbers: x, y, z, speed and delay. The
    // sprite has to be defined further up in the file.
    const int sprite = number(take(p, " ="));
    if (sprite < 0 || sprite >= LEVEL_MAX_SPRITES || !sprites[sprite].defined) {
        fatal_error("An Sprite number used by an animated objetc, is NOT defined! -> %i", sprite);
        die();
    }
    static const char *const missing[4] = {
        "'Y' parameter missing in animated object -> %i",
        "'Z' parameter missing in animated object -> %i",
        "Speed parameter missing in animated object -> %i",
        "Delay parameter missing in animated object -> %i",
    };
    OBJECT_PATH &o = Ani_Objects_Index[g_object_path_count];
    int frames = 0;
    for (;;) {
        skip_seps(p);
        if (!*p) break;
        int v[5];
        v[0] = number(take(p, " ,="));
        for (int k = 1; k < 5; ++k) {
            skip_seps(p);
            if (!*p) {
                // The table starts with the second value of a group, since the first one is known
                // to be present when the group begins.
                fatal_error(missing[k - 1], sprite);
                die();
            }
            v[k] = number(take(p, " ,="));
        }
        if (frames < LEVEL_PATH_FRAMES) {
            o.x[frames] = static_cast<int16_t>(v[0]);
            o.y[frames] = static_cast<int16_t>(v[1]);
            o.z[frames] = static_cast<int16_t>(v[2]);
            o.speed[frames] = static_cast<int16_t>(v[3]);
            o.delay[frames] = static_cast<int16_t>(v[4]);
        }
        ++frames;
    }
    if (frames == 0) {
        fatal_error("An animated objectl should have at least 1 frame! -> %i", sprite);
        die();
    }
    if (frames > LEVEL_PATH_FRAMES) {
        fatal_error("You cant have more than %i frames per animated object", LEVEL_PATH_FRAMES);
        frames = LEVEL_PATH_FRAMES;
    }
    o.sprite = static_cast<int16_t>(sprite);
    o.frame_count = static_cast<uint8_t>(frames);
    o.frame = 0;
    o.wait = LEVEL_NOT_SET;
    for (int i = 0; i < frames; ++i) {
        // Each segment runs from one key frame to the next, and the last one leads back to the
        // first, so the path is a closed loop.
        const int n = (i + 1) % frames;
        const double dx = o.x[n] - o.x[i], dy = o.y[n] - o.y[i], dz = o.z[n] - o.z[i];
        const double length = std::sqrt(dx * dx + dy * dy + dz * dz);
        if (o.speed[i] <= 0) {
            // Without speed the object never leaves the key frame.
            o.seg_time[i] = std::numeric_limits<double>::infinity();
            o.vx[i] = o.vy[i] = o.vz[i] = 0.0;
            continue;
        }
        // Time is length over speed, and velocity is distance over time. From (0,0,0) to (30,40,0)
        // at speed 10 the length is 50, the time 5 and the velocity (6,8,0).
        const double t = length / o.speed[i];
        o.seg_time[i] = t;
        // Two equal key frames, or a path with just one, have length 0 and time 0. The factor is
        // then 0, which gives zero velocity and avoids a division by zero.
        const double inv = t > 0.0 ? 1.0 / t : 0.0;
        o.vx[i] = dx * inv;
        o.vy[i] = dy * inv;
        o.vz[i] = dz * inv;
    }
    o.time_left = o.seg_time[0];
    ++g_object_path_count;
}

// Records take effect at once and names are resolved immediately, so definitions must come before
// their use: sizes, then pictures, then animations and tiles. An empty line starts with the
// terminator and lands in the default case.
void handle_line(const char *line) {
    switch (line[0]) {
        case '@':
            parameter_line(line);
            break;
        case '#':
        case '$':
        case '^':
            bitmap_line(line);
            break;
        case '>':
        case '<':
            animation_line(line);
            break;
        case ']':
            super_animation_line(line);
            break;
        case '%':
            tile_line(line);
            break;
        case '&':
            sprite_line(line);
            break;
        case '*':
            moving_cell_line(line);
            break;
        case '+':
            object_path_line(line);
            break;
        default:
            break;  // comment
    }
}

// T must be a plain type for which all-zero bytes are a valid state.
template <typename T>
T *alloc_table(int count, const char *name, const char *failure) {
    const int bytes = static_cast<int>(sizeof(T)) * count;
    void *p = alloc_named(bytes, name);
    if (!p) {
        fatal_error("%s", failure);
        die();
    }
    // The zero fill is relied upon: tile_line() and sprite_line() take a 'defined' of 0 to mean
    // that the number is still free.
    std::memset(p, 0, static_cast<size_t>(bytes));
    return static_cast<T *>(p);
}

void allocate_tables() {
    tiles = alloc_table<TILE_DEF>(LEVEL_MAX_TILES, "tiles in load level", "Not enough memory for 'tiles'");
    sprites = alloc_table<SPRITE_DEF>(LEVEL_MAX_SPRITES, "sprites in load level",
                                      "Not enoght memory for 'sprites'");
    objects = alloc_table<LEVEL_OBJECT>(LEVEL_MAX_OBJECTS, "objects in load level",
                                        "Not enoght memory for 'objects'");
    Object_EStuff = alloc_table<OBJECT_ESTUFF>(LEVEL_MAX_OBJECTS, "objects e_stuff in load level",
                                               "Not enoght memory for 'Object_EStuff'");
    g_bitmap_index = alloc_table<BITMAP_ENTRY>(LEVEL_MAX_BITMAPS, "bitmap index in load level",
                                               "Not enoght memory for 'bitmap index'");
    g_sprite_bitmap_index =
        alloc_table<SPRITE_BITMAP>(LEVEL_MAX_SPRITE_BITMAPS, "sprite bitmap index in load level",
                                   "Not enoght memory for 'sprite bitmap index'");
    g_anim_bitmaps = alloc_table<ANIM_BITMAP>(LEVEL_MAX_ANIMS, "animated sprite bitmap index in load level",
                                              "Not enoght memory for 'animated bitmap index'");
    mov_cell_index = alloc_table<MOVING_CELL>(LEVEL_MAX_MOVING_CELLS, "mov cell index in load level",
                                              "Not enoght memory for 'mov_cell_index'");
    Ani_Objects_Index = alloc_table<OBJECT_PATH>(LEVEL_MAX_OBJECT_PATHS, "ani objects index in load level",
                                                 "Not enoght memory for 'Ani_Objects_Index'\n");
    // The lookups search only up to these counts, so resetting them is what makes the new tables
    // count as empty.
    g_bitmap_count = g_sprite_bitmap_count = g_anim_count = g_object_path_count = g_moving_cell_count = 0;
}

}  // namespace

// ---------------------------------------------------------------------------------------------

int read_text_line(ZR_IO_FILE *file, char *buffer) {
    // Counts every character read, stored or not. The buffer needs room for LEVEL_LINE_MAX
    // characters and the terminator.
    int count = 0;
    bool read_any = false;
    for (;;) {
        const int c = zr_io_fgetc(file);
        if (c < 0) break;
        read_any = true;
        if (c == '\r') {
            // Drops the line feed that follows the carriage return. A line feed alone does not end
            // a line; it is discarded like other control characters.
            zr_io_fgetc(file);
            break;
        }
        if (++count > LEVEL_LINE_MAX) {
            buffer[0] = 0;
            fatal_error("ERROR : Line is too long! ( maximun %i )", LEVEL_LINE_MAX);
            die();
        }
        // Control characters vanish without leaving a space, so "A", tab, "B" is read as "AB".
        if (c >= 0x20) *buffer++ = static_cast<char>(c);
    }
    *buffer = 0;
    // 1 means that nothing was left to read. A blank line still gives 0 with an empty buffer, and
    // so does a last line that has no line end.
    return read_any ? 0 : 1;
}

// Reads up to the first character that is not a digit, so "12AB" gives 12 and "AB" gives 0. Values
// out of range stop at the int limits: "99999999999" becomes 2147483647 and "-99999999999" becomes
// -2147483648.
int level_atoi(const char *s) {
    while (*s == ' ' || (*s >= '\t' && *s <= '\r')) ++s;
    bool negative = false;
    if (*s == '+' || *s == '-') negative = (*s++ == '-');
    int64_t v = 0;
    while (*s >= '0' && *s <= '9') {
        v = v * 10 + (*s++ - '0');
        // Holding the value at 2^31 keeps the next multiplication by 10 far inside 64 bits however
        // many digits follow, and still lets the lowest int through once negated.
        if (v > 2147483648LL) v = 2147483648LL;
    }
    if (negative) v = -v;
    if (v > INT32_MAX) v = INT32_MAX;
    return static_cast<int>(v);
}

void upper_in_place(char *text) {
    for (; *text; ++text) *text = static_cast<char>(std::toupper(static_cast<unsigned char>(*text)));
}

// Returns the index, -1 for NULL or -10 for an unknown name; callers depend on telling the last
// two apart. The name is put in upper case in the caller's own buffer, which must be writable.
// Stored names are already in upper case, so the search ignores case.
int find_bitmap(char *name) {
    upper_in_place(name);
    if (std::strcmp(name, "NULL") == 0) return -1;
    for (int i = 0; i < g_bitmap_count; ++i)
        if (std::strcmp(g_bitmap_index[i].name, name) == 0) return i;
    return -10;
}

// Works like find_bitmap() on the sprite table. The tables are searched separately, so a tile
// bitmap and a sprite bitmap may share a name.
int find_sprite_bitmap(char *name) {
    upper_in_place(name);
    if (std::strcmp(name, "NULL") == 0) return -1;
    for (int i = 0; i < g_sprite_bitmap_count; ++i)
        if (std::strcmp(g_sprite_bitmap_index[i].name, name) == 0) return i;
    return -10;
}

// -1 covers three cases: an unknown name, NULL, and a sprite bitmap that is not animated.
int sprite_bitmap_anim_by_name(char *name) {
    const int i = find_sprite_bitmap(name);
    return i < 0 ? -1 : g_sprite_bitmap_index[i].anim;
}

int copy_block_to_page(int height, int width, const uint8_t *source, uint8_t *page, int32_t offset,
                       int max_width, int max_height) {
    const int rows = height < max_height ? height : max_height;
    const int cols = width < max_width ? width : max_width;
    int zero = 0;
    for (int r = 0; r < rows; ++r) {
        // The source advances by the full picture width even when columns are cropped, while the
        // target advances by the page width. Mixing up the two would shear the picture.
        const uint8_t *src = source + (size_t)r * width;
        uint8_t *dst = page + offset + (size_t)r * LEVEL_TILE_PAGE_WIDTH;
        for (int c = 0; c < cols; ++c) {
            dst[c] = src[c];
            if (src[c] == 0) zero = 1;
        }
    }
    return zero;
}

// Returns 0 when the level is loaded and 1 when the definition file cannot be opened; errors in
// its content end the process instead. The file-scope state is reset first because it would
// otherwise carry over from an earlier call.
int Load_Level(const char *def_path, const char *map_path, uint8_t add_path_objects) {
    g_seen_d = g_seen_e = g_seen_f = false;
    g_floor_lines = g_wall_lines = g_floor_slots = g_wall_slots = 0;
    g_expansion = Expansion{};
    g_line = static_cast<char *>(alloc_named(LEVEL_LINE_BUFFER, "buffer in load level"));
    if (!g_line) {
        fatal_error("Not enough memory for 'buffer' in Load_Level()");
        die();
    }
    // Registered as soon as there is something to release. Each return below has to unregister it
    // first, so that a later fatal error elsewhere does not run the cleanup of a finished load.
    level_set_abort_cleanup(abort_cleanup);
    g_def_file = zr_io_fopen(def_path, "rb");
    if (!g_def_file) {
        level_set_abort_cleanup(nullptr);
        free_checked(g_line);
        g_line = nullptr;
        return 1;
    }
    // Done only after the file has opened, so a missing file returns without touching the tables.
    allocate_tables();

    while (!read_text_line(g_def_file, g_line)) {
        if (g_line[0] == '#') ++g_floor_lines;
        if (g_line[0] == '$') ++g_wall_lines;
    }
    zr_io_fclose(g_def_file);
    // Opening the file again starts pass 2 at the first line.
    g_def_file = zr_io_fopen(def_path, "rb");
    if (!g_def_file) {
        // Nothing of the level is kept: the tables made above go again.
        level_set_abort_cleanup(nullptr);
        abort_cleanup();
        return 1;
    }

    for (;;) {
        // Generated lines go ahead of the file, so a ']' line is completely expanded before the
        // line after it is read.
        if (g_expansion.pending)
            next_expansion_line();
        else if (read_text_line(g_def_file, g_line))
            break;
        // Checked before each line is handled, so the buffer is made on the line after the last of
        // the three sizes and is ready if that line is a texture.
        if (g_seen_d && g_seen_e && g_seen_f && !g_tile_buffer) allocate_tile_buffer();
        handle_line(g_line);
    }
    zr_io_fclose(g_def_file);
    // Cleared because the cleanup is still registered during level_after_load() and would
    // otherwise close the file a second time.
    g_def_file = nullptr;

    level_after_load(map_path, add_path_objects);

    // From here on the tables belong to the loaded level, and only the line buffer is still to be
    // freed.
    level_set_abort_cleanup(nullptr);
    free_checked(g_line);
    g_line = nullptr;
    return 0;
}
