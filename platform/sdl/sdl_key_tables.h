// The SDL back end's two key tables by number, without SDL's headers (the tests read them).
#pragma once

namespace pl {

constexpr int kSdlScancodes = 512;
// The keyboard state's scan code for SDL scancode `scancode`; 0 when the key has none.
int sdl_table_scan_code(int scancode);
// The virtual key of the key that SDL's default layout puts on scancode `scancode`; 0 for none.
int sdl_table_virtual_key(int scancode);

}  // namespace pl
