// What the SDL message box shows for a style: the buttons and which one Enter, Escape and closing
// the box give; and the conversion of the program's Windows-1252 texts to UTF-8 for display.
#pragma once

#include <cstdint>
#include <string>

namespace pl {

struct BoxButton {
    int id;  // pl::id value returned when pressed
    const char *label;
};

struct BoxLayout {
    BoxButton buttons[3];
    int count;
    int default_index;  // Enter
    int escape_index;   // Escape and closing the box
};

BoxLayout box_layout(std::uint32_t style);
std::string cp1252_to_utf8(const char *text);

}  // namespace pl
