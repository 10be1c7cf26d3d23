// Text mode over a binary stream. The stdio stream that callers see is unbuffered, so that every
// read and write reaches the translation here at once and ftell and fseek count the bytes of the
// file itself (CRs included), as they do on Windows; the binary stream underneath does the buffering.
// Only this code touches that inner stream, always under the outer stream's lock, so it is read and
// written without locks of its own.
#include "platform/text_stream.h"

#include <sys/types.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <new>

namespace pl {

namespace {

constexpr int k_ctrl_z = 0x1A;

enum class Op { idle, reading, writing };

struct TextStream {
    std::FILE *raw;
    Op last;
};

// The C library needs a positioning call between reading and writing the same stream.
void switch_to(TextStream *ts, Op op) {
    if (ts->last != Op::idle && ts->last != op) std::fseek(ts->raw, 0, SEEK_CUR);
    ts->last = op;
}

ssize_t text_read(void *cookie, char *buf, size_t size) {
    auto *ts = static_cast<TextStream *>(cookie);
    switch_to(ts, Op::reading);
    size_t n = 0;
    while (n < size) {
        int c = getc_unlocked(ts->raw);
        if (c == EOF) break;
        if (c == k_ctrl_z) {
            // The end of the text; the position stays on the Ctrl-Z.
            std::ungetc(c, ts->raw);
            break;
        }
        if (c == '\r') {
            int next = getc_unlocked(ts->raw);
            if (next == '\n') {
                c = '\n';
            } else if (next != EOF) {
                std::ungetc(next, ts->raw);
            }
        }
        buf[n++] = static_cast<char>(c);
    }
    if (n == 0 && std::ferror(ts->raw)) return -1;
    return static_cast<ssize_t>(n);
}

ssize_t text_write(void *cookie, const char *buf, size_t size) {
    auto *ts = static_cast<TextStream *>(cookie);
    switch_to(ts, Op::writing);
    size_t done = 0;
    for (; done < size; ++done) {
        if (buf[done] == '\n' && putc_unlocked('\r', ts->raw) == EOF) break;
        if (putc_unlocked(static_cast<unsigned char>(buf[done]), ts->raw) == EOF) break;
    }
    // The outer stream has no buffer and no flush of its own, so the bytes go out now: fflush on
    // the stream a caller holds must leave the file complete on disk.
    if (std::fflush(ts->raw) != 0 && done == size) done = 0;
    return static_cast<ssize_t>(done);
}

int text_seek(void *cookie, off64_t *offset, int whence) {
    auto *ts = static_cast<TextStream *>(cookie);
    if (std::fflush(ts->raw) != 0) return -1;
    if (fseeko(ts->raw, *offset, whence) != 0) return -1;
    ts->last = Op::idle;
    off_t at = ftello(ts->raw);
    if (at < 0) return -1;
    *offset = at;
    return 0;
}

int text_close(void *cookie) {
    auto *ts = static_cast<TextStream *>(cookie);
    int r = std::fclose(ts->raw);
    delete ts;
    return r == 0 ? 0 : -1;
}

// Opening for reading and appending drops a Ctrl-Z that ends the file, so that appended text stays
// readable.
void drop_trailing_ctrl_z(std::FILE *raw) {
    if (fseeko(raw, -1, SEEK_END) != 0) return;
    int c = std::getc(raw);
    if (c == k_ctrl_z) {
        std::fflush(raw);
        off_t size = 0;
        if (fseeko(raw, 0, SEEK_END) == 0 && (size = ftello(raw)) > 0) {
            if (::ftruncate(fileno(raw), size - 1) != 0) {
                // The file keeps its Ctrl-Z; appending still works.
            }
        }
    }
    fseeko(raw, 0, SEEK_END);
}

}  // namespace

std::FILE *open_text_stream(std::FILE *raw, char base, bool plus) {
    if (!raw) return nullptr;
    if (base == 'a' && plus) drop_trailing_ctrl_z(raw);
    auto *ts = new (std::nothrow) TextStream{raw, Op::idle};
    if (!ts) {
        std::fclose(raw);
        return nullptr;
    }
    cookie_io_functions_t io{text_read, text_write, text_seek, text_close};
    char mode[3] = {base, static_cast<char>(plus ? '+' : 0), 0};
    std::FILE *f = fopencookie(ts, mode, io);
    if (!f) {
        std::fclose(raw);
        delete ts;
        return nullptr;
    }
    std::setvbuf(f, nullptr, _IONBF, 0);
    return f;
}

}  // namespace pl
