// Each frame's picture: the scrolling background, the star field, the planets, the 3-D view with
// the camera's lean, the credits in attract mode; the head-up display; the presentation of the
// game's screen copy and the display's resize callback.
#include <cmath>
#include <cstring>
#include <string>

#include "display/zr_dsp.h"
#include "game/front/front.h"
#include "level/level.h"
#include "level/render/render3d.h"
#include "platform/pl.h"

// Paints a frame in layers and hands it to the display. render_frame goes from the background
// forward, each layer covering the one before, and draw_hud adds the player's figures.
// g_game_screen owns the picture's size, and g_back_buffer is pointed at its pixels in
// on_screen_resized, which therefore has to run before drawing whenever the screen changes. Stars
// and planets share one scheme: a depth set to 0 marks an object that left the screen, and the
// next frame gives it a new place.
ZR_BITMAP g_game_screen = {};

namespace {

enum : int {
    HUD_SCORE_WORD = 298,
    HUD_JUMPS_WORD = 297,
    HUD_LIVES_WORD = 296,
    HUD_LIFE_ICON = 295,
    HUD_WEAPON_ICON = 70,  // weapon n: 70 + 2n
    HUD_MANY_LIVES = 7,
};

constexpr int k_credit_lines_shown = 12;

int rand_mod(int n) {
    return pl::crt_rand() % n;
}

// Places a star on a ring round the view's axis: radius 1.00 to 32.99, angle 0 to 6.27 radians,
// depth 25 to 39. The smallest radius keeps stars off the exact centre.
void reborn_star(GAME_STAR &s) {
    s.active = 1;
    const double r = (100 + rand_mod(3200)) * 0.01;
    const double a = rand_mod(628) * 0.01;
    s.x = static_cast<float>(r * std::sin(a));
    s.y = static_cast<float>(r * std::cos(a));
    s.z = static_cast<float>(25 + rand_mod(15));
    s.look = static_cast<int16_t>(rand_mod(20));
}

void draw_stars() {
    const int width = g_view.maxx + 1;
    for (int i = 0; i < GAME_STARS; ++i) {
        GAME_STAR &s = g_stars[i];
        // Renewing all near or retired stars first guarantees a depth of at least 8 in the second
        // loop, which divides by it.
        if (s.z < 8.0f || !s.active) reborn_star(s);
    }
    for (int i = 0; i < GAME_STARS; ++i) {
        GAME_STAR &s = g_stars[i];
        // Perspective: the offset from the centre grows as the depth shrinks. The vertical offset
        // below is subtracted because screen rows count downwards.
        const int sx = g_view.centre_x + level_trunc(g_view.hproj * s.x / s.z);
        const int sy = g_view.centre_y - level_trunc(g_view.vproj * s.y / s.z);
        if (sx >= 0 && sx <= g_view.maxx && sy >= 0 && sy <= g_view.maxy)
            g_back_buffer[sy * width + sx] = static_cast<uint8_t>(31 - s.look);
        else
            s.z = 0.0f;
    }
}

// Like reborn_star but on a much wider ring, radius 450 to 1849. Divided by depths of 25 to 39
// this puts a new planet about 11 to 74 units from the centre.
void reborn_planet(GAME_STAR &p) {
    p.active = 1;
    const double r = 450 + rand_mod(1400);
    const double a = rand_mod(628) * 0.01;
    p.x = static_cast<float>(r * std::sin(a));
    p.y = static_cast<float>(r * std::cos(a));
    p.z = static_cast<float>(25 + rand_mod(15));
    // Adding 4 before the second remainder keeps the set within 0 to 3, since C++ gives -1 % 4 as
    // -1: level 0 and world 0 yield set 3, hence sprites 140 to 149.
    const int set = ((g_level_state.level + g_level_state.world - 1) % 4 + 4) % 4;
    p.look = static_cast<int16_t>(110 + 10 * set + rand_mod(10));
}

void draw_planets() {
    for (int i = 0; i < GAME_PLANETS; ++i) {
        GAME_STAR &p = g_planets[i];
        if (p.z < 8.0f || !p.active) reborn_planet(p);
    }
    // Sorted after the renewal, which changes depths, so that near planets are painted over far
    // ones. The array itself is reordered, so an index does not stay with one planet.
    pl::crt_qsort(g_planets, GAME_PLANETS, sizeof(GAME_STAR), compare_depth);
    for (int i = 0; i < GAME_PLANETS; ++i) {
        GAME_STAR &p = g_planets[i];
        const double scale = 10.0 / p.z;
        // Nearer is brighter: depth 39 gives 19 - 13 = 6, while depth 9 gives 16, which is cut to
        // 15.
        int brightness = level_trunc(19.0 - p.z / 3.0);
        brightness = brightness < 0 ? 0 : brightness > 15 ? 15 : brightness;
        const int px = level_trunc(p.x / p.z + 80.0);
        const int py = level_trunc(p.y / p.z + 50.0);
        const SPRITE_DEF &def = sprites[p.look];
        draw_sprite_glyph(p.look, px, py, 0, brightness, 0, def.height * scale, def.width * scale, 0, 0);
        // Planets have size, so they are kept for a margin beyond the edge and renewed only after
        // that.
        if (px < -30 || px > 190 || py < -30 || py > 190) p.z = 0.0f;
    }
}

void draw_view() {
    const GAME_LEVEL_STATE &s = g_level_state;
    double lean_y = 0.0, lean_z = 0.0;
    // The lean follows the camera's distance d from its target. For d = 10 the sideways lean is 25
    // cut to 18, giving lean_y = -18, and lean_z is about -8.3; only the first is limited. A won
    // level has no lean.
    if (!s.level_won) {
        const double d = s.cam_x - s.cam_target;
        double y = 2.5 * d;
        y = y < -18.0 ? -18.0 : y > 18.0 ? 18.0 : y;
        lean_y = -y;
        lean_z = -std::fabs(0.8333333 * d);
    }
    const double jump = g_player.jump_height;
    // The ship gets the same jump and lean as the camera, less a fixed offset, so it holds its
    // place in the picture; it must be placed before the view is rendered.
    if (s.get_ready || s.level_won)
        place_object(g_pools.ship, s.cam_x, s.cam_y + jump + lean_y - 24.0, s.cam_z + jump + lean_z - 13.5);
    render_3d_view(s.cam_x, s.cam_y + jump + lean_y, s.cam_z + jump + lean_z, 0);
}

void draw_credits() {
    const double scroll = g_flags.credits_scroll;
    const double s = scroll / 12.0;
    for (int i = level_trunc(s); i < s + k_credit_lines_shown; ++i) {
        if (i < 0 || i >= GAME_MAX_CREDITS) continue;
        const int blend = credit_blend(i, s);
        if (blend < 0) continue;
        // A missing line counts as empty and is skipped, yet keeps its space because heights come
        // from the index.
        const char *text = i < game_credit_count && game_credits[i] ? game_credits[i] : "";
        const int length = static_cast<int>(std::strlen(text));
        if (length == 0) continue;
        const int w = credit_char_width(length);
        // Half the text's advance width is taken from the centre at 80: 20 characters of width 8
        // advance 6 each, so the line starts at 80 - 60 = 20.
        draw_sprite_text(text, 80 - (length * (w - 2)) / 2, 12.0 * i - scroll, 0, 15,
                         static_cast<uint8_t>(blend), 10.0, w, 0, 0, w - 2);
    }
}

bool hud_sprite(int number, const char *what) {
    if (sprites && sprites[number].defined) return true;
    // Called every frame, so the flag limits the report to the first missing sprite.
    if (!g_front.hud_reported) {
        g_front.hud_reported = 1;
        fatal_error("you must define sprite number %d (%s)", number, what);
    }
    return false;
}

void draw_number(int value, double centre_x, double y, double height, double width, double advance) {
    const std::string digits = std::to_string(value);
    const int length = static_cast<int>(digits.size());
    // Centres the digits: 1234 with advance 6 is 24 wide and starts 12 left of centre_x.
    const double x = centre_x - level_trunc(length * advance) / 2;
    draw_sprite_text(digits.c_str(), x, y, 0, 15, 0, height, width, 0, 0, advance);
}

void draw_word_and_number(int number, int value) {
    const SPRITE_DEF &d = sprites[number];
    // The sprite's extra values are the layout: the word's position, then the number's centre,
    // top, height, width and advance.
    const int16_t *e = d.extra;
    draw_sprite_glyph(number, e[0], e[1], 0, 15, 0, d.height, d.width, 0, 0);
    draw_number(value, e[2], e[3], e[4], e[5], e[6]);
}

}  // namespace

int compare_depth(const void *a, const void *b) {
    const auto *pa = static_cast<const GAME_STAR *>(a);
    const auto *pb = static_cast<const GAME_STAR *>(b);
    return level_trunc(pb->z - pa->z);
}

// The blend table of credit line i while the scroll stands at s: 0 opaque, -1 not drawn.
int credit_blend(double i, double s) {
    const double bands[4][2] = {{0.5, 7.5}, {0.4, 7.6}, {0.3, 7.7}, {0.2, 7.8}};
    for (int b = 0; b < 4; ++b)
        if (i >= s + bands[b][0] && i <= s + bands[b][1]) return b;
    return -1;
}

int narrowed_char_width(int w, int length) {
    // The length test guards the division. At w = 10, 15 characters advance 120 and keep their
    // width, while 20 would advance 160 and are narrowed to 125 / 20 + 2 = 8.
    return length > 0 && (w - 2) * length > 125 ? 125 / length + 2 : w;
}

int credit_char_width(int length) {
    return narrowed_char_width(10, length);
}

void render_frame() {
    draw_background(g_level_state.cam_x, g_level_state.cam_y);
    if (g_flags.stars_on && g_stars) draw_stars();
    if (g_flags.planets_on && g_planets && sprites) draw_planets();
    if (g_flags.showing_countdown <= 0.0f && objects) draw_view();
    if (g_flags.attract_mode && !g_flags.menu_open) draw_credits();
}

void draw_hud() {
    // The chain stops at the first missing sprite, before any of the three is read below.
    if (!hud_sprite(HUD_SCORE_WORD, "score word") || !hud_sprite(HUD_JUMPS_WORD, "pellets word") ||
        !hud_sprite(HUD_LIVES_WORD, "lives word"))
        return;
    draw_word_and_number(HUD_SCORE_WORD, g_player.score);
    draw_word_and_number(HUD_JUMPS_WORD, g_player.jumps_left);

    const SPRITE_DEF &lives = sprites[HUD_LIVES_WORD];
    const int16_t *e = lives.extra;
    draw_sprite_glyph(HUD_LIVES_WORD, e[0], e[1], 0, 15, 0, lives.height, lives.width, 0, 0);
    // Here the extra values mean a row of icons: e[2] is the left edge, e[4] the size and e[6] the
    // step. Six lives draw six icons; from seven on, one icon and a number.
    if (g_player.lives >= HUD_MANY_LIVES) {
        draw_sprite_glyph(HUD_LIFE_ICON, e[2], e[3], 0, 15, 0, e[4], e[4], 0, 0);
        const std::string digits = std::to_string(g_player.lives);
        draw_sprite_text(digits.c_str(), e[2] + e[6], e[3], 0, 15, 0, e[4], e[5], 0, 0, e[6]);
    } else {
        for (int k = 0; k < g_player.lives; ++k)
            draw_sprite_glyph(HUD_LIFE_ICON, e[2] + k * e[6], e[3], 0, 15, 0, e[4], e[4], 0, 0);
    }

    // Limits the icon to sprites 70 to 78, whatever the weapon field holds.
    const int weapon = g_player.weapon < 0 ? 0 : g_player.weapon > 4 ? 4 : g_player.weapon;
    const int icon = HUD_WEAPON_ICON + 2 * weapon;
    const SPRITE_DEF &w = sprites[icon];
    draw_sprite_glyph(icon, 2.0, 106.0, 0, 15, 0, w.height, w.width, 0, 0);
    // Weapon 0 shows no pellet count.
    if (weapon != 0) {
        const std::string digits = std::to_string(g_player.pellets);
        draw_sprite_text(digits.c_str(), w.width + 4, 107.0, 0, 15, 0, w.height - 2, w.width - 2, 0, 0,
                         w.width - 3);
    }
}

void present_frame() {
    zr_dsp_put_bitmap(&g_game_screen, 0);
}

void present_game_and_flip() {
    present_frame();
    zr_dsp_show();
}

void on_screen_resized() {
    // Done before the early return, because drawing must not go on using the previous pixels even
    // when the redraw is put off.
    g_back_buffer = g_game_screen.pixels;
    if (!g_front.attract_started || g_front.picture_active) {
        g_front.redraw_pending = 1;
        return;
    }
    // The view takes the last valid row and column, not the sizes; height comes first.
    set_view_size(g_game_screen.height - 1, g_game_screen.width - 1);
    // A timed showing gets its background alone; otherwise the full frame is drawn again.
    if (g_flags.showing_countdown > 0.0f)
        draw_background(g_level_state.cam_x, g_level_state.cam_y);
    else
        render_frame();
    g_front.redraw_pending = 0;
}

void install_present_seam() {
    // Must come after game_seams_reset, which would put the do-nothing presentation back.
    g_game_seams.present_and_flip = present_game_and_flip;
}
