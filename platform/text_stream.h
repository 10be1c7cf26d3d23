// Text-mode streams as the Windows C library has them, over a binary stream of the real file.
#pragma once

#include <cstdio>

namespace pl {
// Takes ownership of `raw` (opened in binary mode): the result reads CR LF as LF and stops at Ctrl-Z,
// and writes LF as CR LF. base is 'r', 'w' or 'a'. On failure raw is closed and the result is null.
std::FILE *open_text_stream(std::FILE *raw, char base, bool plus);
}  // namespace pl
