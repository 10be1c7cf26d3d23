// What the SDL back end's own tests share: a plain window of a class of its own, and a number
// from one of the kernel's status files about this process or thread.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/pl_window.h"

namespace sdl_test {

inline pl::LResult plain_proc(pl::Wnd w, std::uint32_t m, pl::WParam wp, pl::LParam lp) {
    return pl::win().def_window_proc(w, m, wp, lp);
}

// A window of its own class (registered here, and by the caller unregistered), shown; the
// messages its making queued are taken.
inline pl::Wnd open_window(const char *class_name, std::uint32_t style, pl::Rect outer) {
    pl::ClassDesc desc;
    desc.name = class_name;
    desc.proc = plain_proc;
    pl::win().register_class(desc);
    pl::Wnd w = pl::win().create_window(class_name, class_name, style | pl::ws::visible, outer, false);
    pl::Msg m;
    while (pl::win().peek_message(&m, true)) pl::win().dispatch_message(m);
    return w;
}

// The number after "key" in a status file ("/proc/self/status", "/proc/thread-self/status"); -1
// when there is none.
inline long status_number(const char *file, const char *key) {
    std::FILE *f = std::fopen(file, "r");
    if (!f) return -1;
    char line[256];
    long n = -1;
    const std::size_t k = std::strlen(key);
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, key, k) == 0) n = std::atol(line + k);
    std::fclose(f);
    return n;
}

}  // namespace sdl_test
