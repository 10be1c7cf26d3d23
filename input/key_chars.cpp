// Keyboard scan codes to characters for the US layout, unshifted and shifted.
#include "input/zr_input.h"
#include "platform/pl_input.h"

namespace {

// Translates a scan code to a character by searching a constant table of key codes, each with a
// plain and a shifted character. zr_input_key_to_char uses no keyboard state: the caller passes
// the shift state in its flags.
struct KeyChar {
    unsigned char code;
    char plain, shifted;
};

namespace dik = pl::dik;

// Esc, Backspace, Tab and Enter give the same control codes in both tables (Enter 0x13).
constexpr KeyChar k_chars[] = {
    {dik::n1, '1', '!'},
    {dik::n2, '2', '@'},
    {dik::n3, '3', '#'},
    {dik::n4, '4', '$'},
    {dik::n5, '5', '%'},
    {dik::n6, '6', '^'},
    {dik::n7, '7', '&'},
    {dik::n8, '8', '*'},
    {dik::n9, '9', '('},
    {dik::n0, '0', ')'},
    {dik::a, 'a', 'A'},
    {dik::b, 'b', 'B'},
    {dik::c, 'c', 'C'},
    {dik::d, 'd', 'D'},
    {dik::e, 'e', 'E'},
    {dik::f, 'f', 'F'},
    {dik::g, 'g', 'G'},
    {dik::h, 'h', 'H'},
    {dik::i, 'i', 'I'},
    {dik::j, 'j', 'J'},
    {dik::k, 'k', 'K'},
    {dik::l, 'l', 'L'},
    {dik::m, 'm', 'M'},
    {dik::n, 'n', 'N'},
    {dik::o, 'o', 'O'},
    {dik::p, 'p', 'P'},
    {dik::q, 'q', 'Q'},
    {dik::r, 'r', 'R'},
    {dik::s, 's', 'S'},
    {dik::t, 't', 'T'},
    {dik::u, 'u', 'U'},
    {dik::v, 'v', 'V'},
    {dik::w, 'w', 'W'},
    {dik::x, 'x', 'X'},
    {dik::y, 'y', 'Y'},
    {dik::z, 'z', 'Z'},
    {dik::apostrophe, '\'', '"'},
    {dik::grave, '`', '~'},
    {dik::lbracket, '[', '{'},
    {dik::rbracket, ']', '}'},
    {dik::minus, '-', '_'},
    {dik::equals, '=', '+'},
    {dik::slash, '/', '?'},
    {dik::backslash, '\\', '|'},
    {dik::comma, ',', '<'},
    {dik::semicolon, ';', ':'},
    {dik::period, '.', '>'},
    {dik::multiply, '*', '*'},
    {dik::space, ' ', ' '},
    {dik::escape, 1, 1},
    {dik::back, 8, 8},
    {dik::tab, 9, 9},
    {dik::return_, 19, 19},
};
// Guards against a row being lost or added by accident; change the number together with the table.
static_assert(sizeof k_chars / sizeof k_chars[0] == 53);

}  // namespace

// Only bit 0 of flags matters: set, it picks the shifted character, so the code of the 1 key gives
// '!' instead of '1'. Caps lock is not looked at here.
unsigned char zr_input_key_to_char(unsigned short code, unsigned char flags) {
    if (code >= ZR_INPUT_KEYBOARD_BYTES) return 0;
    for (const KeyChar &k : k_chars)
        if (k.code == code) return static_cast<unsigned char>(flags & 1 ? k.shifted : k.plain);
    // Keys without a table row, such as the arrows, give 0, the same result as a code out of
    // range.
    return 0;
}
