// Button sets and text conversion of the SDL message box.
#include "platform/sdl/sdl_box.h"

#include "platform/cp1252.h"
#include "platform/pl.h"

namespace pl {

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

}  // namespace pl
