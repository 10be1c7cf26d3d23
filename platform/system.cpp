// The system services: each call goes to the installed back end; the values that callers store in
// 32-bit fields are clamped here, once for both back ends.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/pl.h"
#include "platform/pl_backend.h"

namespace pl {

namespace {
Backend *g_backend = nullptr;

// The probe steps of the start-up check, in the order the check runs them.
const char *const k_probe_steps[] = {
    "ddraw.load",
    "ddraw.create",
    "ddraw.interface2",
    "dinput.load",
    "dinput.create",
    "ddraw.cooperative_level",
    "ddraw.primary_surface",
    "ddraw.interface3",
};

std::uint32_t clamp_int32(std::uint64_t v) {
    return v > 0x7FFFFFFFu ? 0x7FFFFFFFu : static_cast<std::uint32_t>(v);
}
}  // namespace

std::string SystemService::current_directory() {
    std::string dir;
    if (char *cwd = ::getcwd(nullptr, 0)) {
        dir = cwd;
        std::free(cwd);
    }
    return dir;
}

void install(Backend *b) {
    g_backend = b;
}

Backend *backend() {
    if (!g_backend) g_backend = headless_backend();
    return g_backend;
}

void missing_service(const char *service) {
    std::fprintf(stderr, "zrvanto: the installed platform back end has no %s service\n", service);
    std::fflush(nullptr);
    std::_Exit(70);
}

int message_box(Wnd owner, const char *text, const char *caption, std::uint32_t style) {
    return sys().message_box(owner, text ? text : "", caption ? caption : "Error", style);
}

void debug_output(const char *text) {
    if (text) sys().debug_output(text);
}

std::uint32_t tick_count() {
    return sys().tick_count();
}

void sleep_ms(std::uint32_t ms) {
    sys().sleep_ms(ms);
}

MemStatus memory_status() {
    MemBytes m = sys().memory_status();
    return MemStatus{clamp_int32(m.total_phys), clamp_int32(m.avail_phys)};
}

std::string current_directory() {
    return sys().current_directory();
}

OsVersion os_version() {
    return OsVersion{true, 1, 4, 10, 0};
}

bool dx_probe(const char *step) {
    if (!step) return false;
    for (const char *known : k_probe_steps) {
        if (std::strcmp(step, known) == 0) return sys().dx_probe(known);
    }
    return false;
}

bool crt_heap_ok() {
    return sys().heap_ok();
}

void set_priority(Priority p) {
    sys().set_priority(p);
}

}  // namespace pl
