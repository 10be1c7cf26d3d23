// Windows-1252, the program's text encoding, and UTF-8, which the sdl back end draws and the
// resource sources are written in. Header only: the resource compiler uses it at build time.
#pragma once

#include <cstdint>
#include <string>

namespace pl {

// The printable characters of 0x80..0x9F; the five unassigned codes stay as the same code point.
inline constexpr std::uint16_t k_cp1252_high[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

inline void append_utf8(std::string &out, std::uint32_t cp) {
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

inline std::string cp1252_text_to_utf8(const char *text) {
    std::string out;
    if (!text) return out;
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text); *p; ++p) {
        std::uint32_t c = *p;
        if (c >= 0x80 && c < 0xA0) c = k_cp1252_high[c - 0x80];
        append_utf8(out, c);
    }
    return out;
}

// The Windows-1252 byte of a code point; false when the code page has none for it.
inline bool cp1252_byte(std::uint32_t cp, unsigned char *out) {
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) {
        *out = static_cast<unsigned char>(cp);
        return true;
    }
    for (int i = 0; i < 32; i++)
        if (k_cp1252_high[i] == cp) {
            *out = static_cast<unsigned char>(0x80 + i);
            return true;
        }
    return false;
}

// UTF-8 to Windows-1252; false (and *out partly written) on a malformed sequence or a character
// the code page lacks.
inline bool utf8_to_cp1252(const std::string &in, std::string *out) {
    out->clear();
    for (std::size_t i = 0; i < in.size();) {
        unsigned char c = static_cast<unsigned char>(in[i]);
        std::uint32_t cp;
        int more;
        if (c < 0x80) {
            cp = c;
            more = 0;
        } else if ((c & 0xE0) == 0xC0) {
            cp = c & 0x1F;
            more = 1;
        } else if ((c & 0xF0) == 0xE0) {
            cp = c & 0x0F;
            more = 2;
        } else {
            return false;
        }
        if (i + more >= in.size() + (more ? 0 : 1)) return false;
        for (int k = 1; k <= more; k++) {
            unsigned char d = static_cast<unsigned char>(in[i + k]);
            if ((d & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (d & 0x3F);
        }
        if ((more == 1 && cp < 0x80) || (more == 2 && cp < 0x800)) return false;  // overlong
        unsigned char b;
        if (!cp1252_byte(cp, &b)) return false;
        *out += static_cast<char>(b);
        i += 1 + more;
    }
    return true;
}

}  // namespace pl
