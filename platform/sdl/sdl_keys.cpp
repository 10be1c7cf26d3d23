// SDL's keys as the engine's virtual-key codes, and the keyboard's state asked for by such a code.
#include "platform/sdl/sdl_keys.h"

#include "platform/pl_window.h"
#include "platform/sdl/sdl_init.h"
#include "platform/sdl/sdl_key_tables.h"

namespace pl {

namespace {

// Translation runs one way, from an SDL keycode to an engine code: sdl_vk_of computes letters,
// digits and F1..F12 and searches k_keys for the rest. The other two functions build on it.
// sdl_vk_down answers for an engine code by translating the keys held down until one matches, and
// sdl_table_virtual_key first takes a scancode through the keyboard layout.
struct KeyPair {
    SDL_Keycode sdl;
    int vk;
};

// Every key of a standard keyboard besides letters, digits and F1..F12; the keypad's digits are
// the numpad keys (with Num Lock), its Enter the main Enter.
constexpr KeyPair k_keys[] = {
    {SDLK_BACKSPACE, vk::back},
    {SDLK_TAB, vk::tab},
    {SDLK_RETURN, vk::return_},
    {SDLK_KP_ENTER, vk::return_},
    {SDLK_LSHIFT, vk::shift},
    {SDLK_RSHIFT, vk::shift},
    {SDLK_LCTRL, vk::control},
    {SDLK_RCTRL, vk::control},
    {SDLK_LALT, vk::menu},
    {SDLK_RALT, vk::menu},
    {SDLK_PAUSE, vk::pause},
    {SDLK_CAPSLOCK, vk::capital},
    {SDLK_ESCAPE, vk::escape},
    {SDLK_SPACE, vk::space},
    {SDLK_PAGEUP, vk::prior},
    {SDLK_PAGEDOWN, vk::next},
    {SDLK_END, vk::end},
    {SDLK_HOME, vk::home},
    {SDLK_LEFT, vk::left},
    {SDLK_UP, vk::up},
    {SDLK_RIGHT, vk::right},
    {SDLK_DOWN, vk::down},
    {SDLK_PRINTSCREEN, vk::snapshot},
    {SDLK_INSERT, vk::insert},
    {SDLK_DELETE, vk::delete_},
    {SDLK_LGUI, vk::lwin},
    {SDLK_RGUI, vk::rwin},
    {SDLK_APPLICATION, vk::apps},
    {SDLK_KP_0, vk::numpad0},
    {SDLK_KP_1, vk::numpad0 + 1},
    {SDLK_KP_2, vk::numpad0 + 2},
    {SDLK_KP_3, vk::numpad0 + 3},
    {SDLK_KP_4, vk::numpad0 + 4},
    {SDLK_KP_5, vk::numpad0 + 5},
    {SDLK_KP_6, vk::numpad0 + 6},
    {SDLK_KP_7, vk::numpad0 + 7},
    {SDLK_KP_8, vk::numpad0 + 8},
    {SDLK_KP_9, vk::numpad0 + 9},
    {SDLK_KP_MULTIPLY, vk::multiply},
    {SDLK_KP_PLUS, vk::add},
    {SDLK_KP_MINUS, vk::subtract},
    {SDLK_KP_PERIOD, vk::decimal},
    {SDLK_KP_DIVIDE, vk::divide},
    {SDLK_NUMLOCKCLEAR, vk::numlock},
    {SDLK_SCROLLLOCK, vk::scroll},
    {SDLK_SEMICOLON, vk::oem_1},
    {SDLK_EQUALS, vk::oem_plus},
    {SDLK_COMMA, vk::oem_comma},
    {SDLK_MINUS, vk::oem_minus},
    {SDLK_PERIOD, vk::oem_period},
    {SDLK_SLASH, vk::oem_2},
    {SDLK_BACKQUOTE, vk::oem_3},
    {SDLK_LEFTBRACKET, vk::oem_4},
    {SDLK_BACKSLASH, vk::oem_5},
    {SDLK_RIGHTBRACKET, vk::oem_6},
    {SDLK_QUOTE, vk::oem_7},
    {SDLK_LESS, vk::oem_102},
};

}  // namespace

int sdl_vk_of(SDL_Keycode k) {
    // SDL's letter and digit keycodes are their lower-case ASCII characters, so an offset is
    // enough: SDLK_c gives 'A' + 2, which is 'C'.
    if (k >= SDLK_a && k <= SDLK_z) return 'A' + (k - SDLK_a);
    if (k >= SDLK_0 && k <= SDLK_9) return '0' + (k - SDLK_0);
    if (k >= SDLK_F1 && k <= SDLK_F12) return vk::f1 + (k - SDLK_F1);
    for (const KeyPair &p : k_keys)
        if (p.sdl == k) return p.vk;
    return 0;
}

bool sdl_vk_down(int k) {
    int n = 0;
    const Uint8 *keys = SDL_GetKeyboardState(&n);
    auto down = [&](SDL_Scancode s) { return s < n && keys[s]; };
    switch (k) {
        // Shift, Ctrl and Alt are looked up by physical scancode, so the answer does not depend on
        // what the layout puts on those keys.
        case vk::shift:
            return down(SDL_SCANCODE_LSHIFT) || down(SDL_SCANCODE_RSHIFT);
        case vk::control:
            return down(SDL_SCANCODE_LCTRL) || down(SDL_SCANCODE_RCTRL);
        case vk::menu:
            return down(SDL_SCANCODE_LALT) || down(SDL_SCANCODE_RALT);
        default:
            break;
    }
    // Several keys can share a code, as both Enter keys give vk::return_, so the scan stops at the
    // first held key that matches. A k of 0 matches a held key that has no code.
    for (int s = 0; s < n; s++)
        if (keys[s] && sdl_vk_of(SDL_GetKeyFromScancode(static_cast<SDL_Scancode>(s))) == k) return true;
    return false;
}

int sdl_table_virtual_key(int scancode) {
    // The range is tested first, so a number outside it never reaches sdl_ensure_video or the
    // cast. A failure there gives 0 as well, the same answer as for a key without a code.
    if (scancode <= 0 || scancode >= SDL_NUM_SCANCODES || !sdl_ensure_video()) return 0;
    return sdl_vk_of(SDL_GetKeyFromScancode(static_cast<SDL_Scancode>(scancode)));
}

}  // namespace pl
