// C-string helpers: heap copies, bounded copies, trimming, case, numbers and tokens.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "foundation/zr_mem.h"
#include "foundation/zr_string.h"

// Wraps the C string functions with null checks that report through the error registry and return
// a neutral value. The init call stores the settings and the module id that string_report passes
// on, so it comes before the other calls. Strings are edited in place in the caller's buffer,
// except in the create function, whose heap block goes back through the destroy function. The
// number conversions and print helpers make no checks and leave valid pointers and enough room to
// the caller.
const char *const zr_string_messages[ZR_STRING_MSG_COUNT] = {
    "Could not malloc space",
    "String too big",
    "Trying to destroy a null string",
    "Passed a NULL string to string function.  Shame on you.",
};

static ZR_MODULE_CONFIG *s_settings;
// Stays -1 until init registers the module; the registry shows no report for that id.
static int s_id = -1;

static void string_report(int code) {
    zr_error_raise(s_settings, s_id, code);
}

int zr_string_init(ZR_MODULE_CONFIG *settings) {
    s_settings = settings;
    s_id = zr_error_register("String", zr_string_messages);
    return 1;
}

int zr_string_exit() {
    return 1;
}

// len 0 copies the whole of src: "abc" takes 5 bytes, with NULs at 3 and 4. Otherwise exactly len
// bytes are copied, so src must have that many readable, and a null src gives an empty string with
// room for len characters. Null src with len 0 fails without a report.
int zr_string_create(char **out, const char *src, unsigned short len) {
    if (len == 0 && !src) {
        if (out) *out = nullptr;
        return 0;
    }
    const std::size_t source_length = len == 0 ? std::strlen(src) : 0;
    const std::size_t bytes = len == 0 ? source_length + 2 : std::size_t(len) + 1;
    char *s = static_cast<char *>(zr_mem_malloc(bytes));
    if (!s) {
        if (out) *out = nullptr;
        string_report(ZR_STRING_MSG_NO_MEMORY);
        return 0;
    }
    if (len == 0) {
        std::memcpy(s, src, source_length + 1);
        s[source_length + 1] = '\0';
    } else if (src) {
        std::memcpy(s, src, len);
        s[len] = '\0';
    } else {
        s[0] = '\0';
        // Ends the buffer as well, so it stays terminated once the caller has filled all len
        // characters.
        s[len] = '\0';
    }
    if (out) *out = s;
    return 1;
}

int zr_string_destroy(char *s) {
    if (!s) {
        string_report(ZR_STRING_MSG_DESTROY_NULL);
        return 0;
    }
    // zr_mem_free returns 0 on success, the reverse of this module's convention.
    return zr_mem_free(s) == 0 ? 1 : 0;
}

int zr_string_copy(char *dst, const char *src) {
    if (!dst || !src) {
        string_report(ZR_STRING_MSG_NULL);
        return 0;
    }
    // The text already in dst counts as its capacity, so dst must be terminated. A dst of "abcd"
    // accepts "xy", and after that takes at most 2 characters.
    if (std::strlen(src) > std::strlen(dst)) {
        string_report(ZR_STRING_MSG_TOO_BIG);
        return 0;
    }
    std::memmove(dst, src, std::strlen(src) + 1);
    return 1;
}

int zr_string_concat(char *dst, const char *src) {
    if (!dst || !src) {
        string_report(ZR_STRING_MSG_NULL);
        return 0;
    }
    // The capacity of dst is the text it holds, so nothing can ever be appended.
    const std::size_t capacity = std::strlen(dst);
    if (capacity + std::strlen(src) > capacity) {
        string_report(ZR_STRING_MSG_TOO_BIG);
        return 0;
    }
    return 1;
}

int zr_string_length(const char *s) {
    if (!s) {
        string_report(ZR_STRING_MSG_NULL);
        return 0;
    }
    return static_cast<int>(std::strlen(s));
}

// Gives a zero-based index, and -1 for a null argument as well as for no match. An empty sub is
// found at 0.
int zr_string_find(const char *s, const char *sub) {
    if (!s || !sub) {
        string_report(ZR_STRING_MSG_NULL);
        return -1;
    }
    const char *found = std::strstr(s, sub);
    return found ? static_cast<int>(found - s) : -1;
}

void zr_string_upper(char *s) {
    if (!s) {
        string_report(ZR_STRING_MSG_NULL);
        return;
    }
    // The cast matters: toupper is undefined for negative values, which characters above 127
    // become where char is signed.
    for (; *s; ++s) *s = static_cast<char>(std::toupper(static_cast<unsigned char>(*s)));
}

void zr_string_lower(char *s) {
    if (!s) {
        string_report(ZR_STRING_MSG_NULL);
        return;
    }
    for (; *s; ++s) *s = static_cast<char>(std::tolower(static_cast<unsigned char>(*s)));
}

void zr_string_trim(char *s) {
    if (!s) {
        string_report(ZR_STRING_MSG_NULL);
        return;
    }
    // Trailing spaces go from the end towards index 1; a leading space at index 0 is left to the
    // second pass.
    std::size_t length = std::strlen(s);
    while (length > 1 && s[length - 1] == ' ') s[--length] = '\0';
    std::size_t start = 0;
    while (s[start] == ' ') ++start;
    // Moves the terminator too. "  ab " is first cut to "  ab", then start is 2 and 3 bytes move,
    // giving "ab".
    if (start) std::memmove(s, s + start, length - start + 1);
}

void zr_string_replace_char(char *s, char from, char to) {
    if (!s) {
        string_report(ZR_STRING_MSG_NULL);
        return;
    }
    for (; *s; ++s)
        if (*s == from) *s = to;
}

void zr_string_print(const char *s) {
    std::printf("%s", s);
}
void zr_string_print_line(const char *s) {
    std::printf("%s\n", s);
}

// buf needs 7 bytes for "-32768" and its NUL.
void zr_string_from_short(char *buf, std::int16_t v) {
    std::sprintf(buf, "%hd", v);
}
void zr_string_from_ushort(char *buf, std::uint16_t v) {
    std::sprintf(buf, "%hu", v);
}
// buf needs 12 bytes for "-2147483648" and its NUL.
void zr_string_from_int(char *buf, std::int32_t v) {
    std::sprintf(buf, "%d", v);
}
void zr_string_from_uint(char *buf, std::uint32_t v) {
    std::sprintf(buf, "%u", v);
}
void zr_string_from_long(char *buf, std::int32_t v) {
    std::sprintf(buf, "%ld", static_cast<long>(v));
}
void zr_string_from_ulong(char *buf, std::uint32_t v) {
    std::sprintf(buf, "%lu", static_cast<unsigned long>(v));
}
// Six decimals are written and never an exponent, so large values get long: -FLT_MAX needs 48
// bytes with its NUL.
void zr_string_from_float(char *buf, float v) {
    std::sprintf(buf, "%f", static_cast<double>(v));
}
void zr_string_from_double(char *buf, double v) {
    std::sprintf(buf, "%lf", v);
}
// Writes the character with that code, not its digits: 65 gives "A".
void zr_string_from_char(char *buf, std::int8_t v) {
    std::sprintf(buf, "%c", v);
}
void zr_string_from_uchar(char *buf, std::uint8_t v) {
    std::sprintf(buf, "%c", v);
}

// Text without a leading number gives 0, the same as "0" itself.
int zr_string_to_int(const char *s) {
    return std::atoi(s);
}
std::int32_t zr_string_to_long(const char *s) {
    return static_cast<std::int32_t>(std::atol(s));
}
double zr_string_to_float(const char *s) {
    return std::strtod(s, nullptr);
}
double zr_string_to_double(const char *s) {
    return std::strtod(s, nullptr);
}

// Cuts the first token off src, which must be writable: "a,b" with ',' puts "a" in dst and leaves
// "b" in src. Call it again with the same src for the next token.
char *zr_string_token(char *src, char delim, char *dst, int max) {
    if (!src || !dst || max <= 0 || delim == '\0') {
        string_report(ZR_STRING_MSG_NULL);
        return nullptr;
    }
    dst[0] = '\0';
    // Null marks the end of the input. An empty token is not the end: ",b" returns dst holding ""
    // and leaves "b".
    if (src[0] == '\0') return nullptr;
    int copied = 0;
    const char *rest = src;
    while (*rest && copied < max) {
        if (*rest == delim) {
            dst[copied] = '\0';
            ++rest;  // the delimiter is skipped
            break;
        }
        dst[copied++] = *rest++;
    }
    // rest lies inside src, so the ranges overlap and memcpy would not do.
    std::memmove(src, rest, std::strlen(rest) + 1);
    return dst;
}
