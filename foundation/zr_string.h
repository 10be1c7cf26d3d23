// The engine's C-string functions "String": heap copies, bounded copies, trimming, case changes,
// number formatting and parsing, and a token splitter.
#pragma once

#include <cstdint>

#include "foundation/zr_error.h"

enum : int {
    ZR_STRING_MSG_NO_MEMORY = 0,
    ZR_STRING_MSG_TOO_BIG = 1,
    ZR_STRING_MSG_DESTROY_NULL = 2,
    ZR_STRING_MSG_NULL = 3,
    ZR_STRING_MSG_COUNT = 4,
};
extern const char *const zr_string_messages[ZR_STRING_MSG_COUNT];

int zr_string_init(ZR_MODULE_CONFIG *settings);  // 1
int zr_string_exit();                            // 1

// Heap copy of src: len 0 copies the whole text and adds a second NUL; len > 0 copies len bytes.
int zr_string_create(char **out, const char *src, unsigned short len);
int zr_string_destroy(char *s);  // 1 when the heap released it

// The capacity of dst is the length of the text it holds now.
int zr_string_copy(char *dst, const char *src);
// Same capacity rule: fails for every non-empty src and appends nothing otherwise.
int zr_string_concat(char *dst, const char *src);

int zr_string_length(const char *s);
int zr_string_find(const char *s, const char *sub);  // index or -1
void zr_string_upper(char *s);
void zr_string_lower(char *s);
void zr_string_trim(char *s);  // spaces (0x20) only, both ends, in place
void zr_string_replace_char(char *s, char from, char to);
void zr_string_print(const char *s);
void zr_string_print_line(const char *s);

void zr_string_from_short(char *buf, std::int16_t v);
void zr_string_from_ushort(char *buf, std::uint16_t v);
void zr_string_from_int(char *buf, std::int32_t v);
void zr_string_from_uint(char *buf, std::uint32_t v);
void zr_string_from_long(char *buf, std::int32_t v);
void zr_string_from_ulong(char *buf, std::uint32_t v);
void zr_string_from_float(char *buf, float v);
void zr_string_from_double(char *buf, double v);
void zr_string_from_char(char *buf, std::int8_t v);
void zr_string_from_uchar(char *buf, std::uint8_t v);

int zr_string_to_int(const char *s);
std::int32_t zr_string_to_long(const char *s);
double zr_string_to_float(const char *s);
double zr_string_to_double(const char *s);

// Moves the text up to delim (or max characters, or the end) from src into dst and the rest of src
// to its start. Result dst, or NULL (bad arguments, or src empty). dst is terminated only at delim.
char *zr_string_token(char *src, char delim, char *dst, int max);
