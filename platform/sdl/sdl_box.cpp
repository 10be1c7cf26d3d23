// Button sets and text conversion of the SDL message box.
#include "platform/sdl/sdl_box.h"

#include "platform/pl.h"

namespace pl {

namespace {

// The printable characters of 0x80..0x9F; the five unassigned codes stay as the same code point.
const std::uint16_t k_cp1252_high[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

void append_utf8(std::string &out, std::uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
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
    std::string out;
    if (!text) return out;
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text); *p; ++p) {
        std::uint32_t c = *p;
        if (c >= 0x80 && c < 0xA0) c = k_cp1252_high[c - 0x80];
        append_utf8(out, c);
    }
    return out;
}

}  // namespace pl
