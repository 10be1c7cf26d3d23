// The SDL back end's message boxes and dialogs: what a message box shows for a style (the buttons
// and which one Enter, Escape and closing the box give), the boxes themselves, the dialogs shown as
// message boxes, and the conversion of the program's Windows-1252 texts to UTF-8 for display.
#pragma once

#include <cstdint>
#include <string>

#include "platform/pl_window.h"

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

// The message box of the system service: the style's buttons and icon over the owner's window (or
// none). Without a display the message goes to standard error and the default button answers.
int sdl_message_box(Wnd owner, const char *text, const char *caption, std::uint32_t style);

// One dialog as a message box: the caption, the controls' texts in layout order and an OK button
// (Enter: IDOK; Escape or closing: IDCANCEL). The dialog's position is not applied; the focus
// changes the box itself causes are not passed on to the windows.
int sdl_show_dialog(const DialogView &view);

}  // namespace pl
