// The MP3 play list: the list file's ".MP3" lines, the start and order, and the choice of the next
// song, in order or least played first from the engine's generator.
#include <cctype>
#include <cstring>
#include <string>

#include "foundation/zr_io.h"
#include "foundation/zr_mem.h"
#include "platform/pl.h"
#include "sound/module/snd_internal.h"

namespace {

constexpr int kGrowth = 10;

bool naming() {
    return g_snd.config && g_snd.config->report_errors;
}

// One whole line without its end; false at the end of the file with nothing read. A line of any
// length stays one line, so that a long name is never split into two entries.
bool read_line(ZR_IO_FILE *f, std::string *line) {
    line->clear();
    int c;
    bool any = false;
    while ((c = zr_io_fgetc(f)) != -1) {
        any = true;
        if (c == '\n') break;
        line->push_back(char(c));
    }
    if (!line->empty() && line->back() == '\r') line->pop_back();
    return any;
}

bool names_a_song(const std::string &line) {
    if (line.empty() || line[0] == '#') return false;
    std::string upper = line;
    for (char &ch : upper) ch = char(std::toupper(static_cast<unsigned char>(ch)));
    return upper.find(".MP3") != std::string::npos;
}

bool grow(ZR_MP3_LIST &l) {
    size_t n = size_t(l.capacity + kGrowth);
    auto *e = static_cast<ZR_MP3_LIST_ENTRY *>(zr_mem_realloc(l.entries, n * sizeof(ZR_MP3_LIST_ENTRY)));
    if (!e) return false;
    std::memset(e + l.capacity, 0, kGrowth * sizeof(ZR_MP3_LIST_ENTRY));
    l.entries = e;
    l.capacity += kGrowth;
    if (naming()) zr_mem_name(e, "MP3 Filename Array Reallocated");
    return true;
}

}  // namespace

int zr_snd_mp3_list_load(const char *file) {
    SndLock lock;
    if (!file || !zr_io_exists(file, ZR_IO_VIA_DISK)) return 0;
    ZR_IO_FILE *f = zr_io_fopen(file, "rb");
    if (!f) {
        snd_report(ZR_SND_MSG_LIST_MISSING);
        return 0;
    }
    ZR_MP3_LIST &l = g_zr_snd_list;
    if (!l.entries) {
        l.entries = static_cast<ZR_MP3_LIST_ENTRY *>(zr_mem_calloc(kGrowth, sizeof(ZR_MP3_LIST_ENTRY)));
        if (!l.entries) {
            zr_io_fclose(f);
            return 0;
        }
        l.capacity = kGrowth;
        if (naming()) zr_mem_name(l.entries, "MP3 Filename Array");
    }
    int at = 0;
    while (at < l.capacity && l.entries[at].name) ++at;
    std::string line;
    while (read_line(f, &line)) {
        if (names_a_song(line)) {
            auto *copy = static_cast<char *>(zr_mem_malloc(line.size() + 1));
            if (copy) {  // a failed copy drops the line
                std::memcpy(copy, line.c_str(), line.size() + 1);
                if (naming()) zr_mem_name(copy, copy);
                l.entries[at].play_count = 0;
                l.entries[at].name = copy;
                ++at;
                l.count = at;
            }
        }
        if (at >= l.capacity && !grow(l)) {
            snd_box("MP3 List buffer reallocation error", "MP3 List truncated");
            break;
        }
    }
    zr_io_fclose(f);
    return at;
}

int zr_snd_mp3_list_set(int first, int shuffle) {
    SndLock lock;
    ZR_MP3_LIST &l = g_zr_snd_list;
    l.current = (first >= 1 && first <= l.count - 1) ? first - 1 : -1;
    l.seed = shuffle == 1 ? pl::tick_count() : 0;
    return 1;
}

const char *zr_snd_mp3_list_next() {
    ZR_MP3_LIST &l = g_zr_snd_list;
    if (l.count <= 0 || !l.entries) return nullptr;
    if (l.seed == 0) {
        l.current = (l.current + 1) % l.count;
    } else {
        // The list draws from its own seed; the generator's own seed is kept aside meanwhile.
        uint32_t own = rand_get_seed();
        rand_seed(l.seed);
        int start = int(rand_below(uint32_t(l.count)));
        l.seed = rand_get_seed();
        rand_seed(own);
        l.current = start;
        bool found = false;
        for (int i = 0; i < l.count && !found; ++i) {
            int k = (start + i) % l.count;
            if (l.entries[k].play_count <= l.threshold) {
                l.current = k;
                found = true;
            }
        }
        if (!found) ++l.threshold;
    }
    ++l.entries[l.current].play_count;
    return l.entries[l.current].name;
}
