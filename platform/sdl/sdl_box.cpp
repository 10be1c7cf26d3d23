// The SDL back end's message boxes and dialogs: the button sets of the styles, the boxes shown by
// SDL over the owner's window, a dialog shown as one box, and text conversion.
#include "platform/sdl/sdl_box.h"

#include <SDL.h>

#include <cstdio>

#include "platform/cp1252.h"
#include "platform/pl.h"
#include "platform/sdl/sdl_display.h"
#include "platform/sdl/sdl_window.h"

namespace pl {

namespace {

SDL_MessageBoxFlags box_kind(std::uint32_t style) {
    switch (style & mb::icon_mask) {
        case mb::icon_hand:
            return SDL_MESSAGEBOX_ERROR;
        case mb::icon_exclamation:
            return SDL_MESSAGEBOX_WARNING;
        default:
            return SDL_MESSAGEBOX_INFORMATION;
    }
}

// One box over `owner` (null: over no window). False without a display; *pressed is the id of the
// button pressed, -1 when the box was closed without one.
bool show_box(SDL_Window *owner, Uint32 flags, const std::string &caption, const std::string &text,
              const SDL_MessageBoxButtonData *buttons, int count, int *pressed) {
    SDL_MessageBoxData data{};
    data.flags = flags;
    data.window = owner;
    data.title = caption.c_str();
    data.message = text.c_str();
    data.numbuttons = count;
    data.buttons = buttons;
    *pressed = -1;
    return SDL_ShowMessageBox(&data, pressed) == 0;
}

}  // namespace

BoxLayout box_layout(std::uint32_t style) {
    const BoxButton ok{id::ok, "OK"}, cancel{id::cancel, "Cancel"}, abort{id::abort, "Abort"},
        retry{id::retry, "Retry"}, ignore{id::ignore, "Ignore"}, yes{id::yes, "Yes"}, no{id::no, "No"};
    BoxLayout l{};
    switch (style & mb::button_mask) {
        case mb::ok_cancel:
            l = BoxLayout{{ok, cancel, {}}, 2, 0, 1};
            break;
        case mb::abort_retry_ignore:
            // No cancel button: Escape and closing give the default button.
            l = BoxLayout{{abort, retry, ignore}, 3, 0, -1};
            break;
        case mb::yes_no_cancel:
            l = BoxLayout{{yes, no, cancel}, 3, 0, 2};
            break;
        case mb::yes_no:
            l = BoxLayout{{yes, no, {}}, 2, 0, -1};
            break;
        case mb::retry_cancel:
            l = BoxLayout{{retry, cancel, {}}, 2, 0, 1};
            break;
        default:
            l = BoxLayout{{ok, {}, {}}, 1, 0, 0};
            break;
    }
    int def = static_cast<int>((style & mb::default_mask) >> 8);
    if (def < l.count) l.default_index = def;
    if (l.escape_index < 0) l.escape_index = l.default_index;
    return l;
}

std::string cp1252_to_utf8(const char *text) {
    return cp1252_text_to_utf8(text);
}

int sdl_message_box(Wnd owner, const char *text, const char *caption, std::uint32_t style) {
    BoxLayout layout = box_layout(style);
    std::string utext = cp1252_to_utf8(text), ucaption = cp1252_to_utf8(caption);
    SDL_MessageBoxButtonData buttons[3];
    for (int i = 0; i < layout.count; ++i) {
        Uint32 flags = 0;
        if (i == layout.default_index) flags |= SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
        if (i == layout.escape_index) flags |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
        buttons[i] = SDL_MessageBoxButtonData{flags, layout.buttons[i].id, layout.buttons[i].label};
    }
    int pressed = -1;
    Uint32 flags = static_cast<Uint32>(box_kind(style)) | SDL_MESSAGEBOX_BUTTONS_LEFT_TO_RIGHT;
    if (!show_box(sdl_window_for(owner), flags, ucaption, utext, buttons, layout.count, &pressed)) {
        // No display: the message goes to standard error and the default button answers.
        std::fprintf(stderr, "%s: %s\n", ucaption.c_str(), utext.c_str());
        std::fflush(stderr);
        return layout.buttons[layout.default_index].id;
    }
    if (pressed < 0) return layout.buttons[layout.escape_index].id;  // closed without a button
    return pressed;
}

int sdl_show_dialog(const DialogView &view) {
    std::string text;
    for (std::size_t i = 0; i < view.texts.size(); i++) {
        if (i < view.ids.size() && (view.ids[i] == id::ok || view.ids[i] == id::cancel)) continue;
        if (view.texts[i].empty()) continue;
        if (!text.empty()) text += "\n";
        text += cp1252_to_utf8(view.texts[i].c_str());
    }
    std::string caption = cp1252_to_utf8(view.caption.c_str());
    SDL_MessageBoxButtonData ok{SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, id::ok, "OK"};
    SdlWindowModel &model = sdl_window_model();
    WndRec *owner = handle_find(model.wnds, view.owner.v);
    int pressed = -1;
    model.swallow_focus_until = SDL_GetTicks() + 60000;
    bool shown = show_box(owner ? owner->window : nullptr, SDL_MESSAGEBOX_INFORMATION, caption, text, &ok, 1,
                          &pressed);
    model.swallow_focus_until = SDL_GetTicks() + 300;
    if (!shown) return id::ok;  // no display: nothing to press
    // Without an Escape button, Escape and closing answer -1.
    return pressed == id::ok ? id::ok : id::cancel;
}

}  // namespace pl
