// The platform layer: the program's one window onto the operating system. Engine code calls these
// functions and never knows which back end (sdl for play, headless for tests) answers them.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace pl {

struct Wnd {
    std::uint32_t v = 0;  // window handle; 0 is no window
};

// Message-box style bits and results keep their published values.
namespace mb {
constexpr std::uint32_t ok = 0x0, ok_cancel = 0x1, abort_retry_ignore = 0x2, yes_no_cancel = 0x3,
                        yes_no = 0x4, retry_cancel = 0x5;
constexpr std::uint32_t button_mask = 0xF;
constexpr std::uint32_t icon_hand = 0x10, icon_question = 0x20, icon_exclamation = 0x30, icon_asterisk = 0x40;
constexpr std::uint32_t icon_mask = 0xF0;
constexpr std::uint32_t default_button2 = 0x100, default_button3 = 0x200, default_mask = 0xF00;
constexpr std::uint32_t system_modal = 0x1000, task_modal = 0x2000, set_foreground = 0x10000,
                        topmost = 0x40000;
}  // namespace mb
namespace id {
constexpr int ok = 1, cancel = 2, abort = 3, retry = 4, ignore = 5, yes = 6, no = 7;
}

// Shows a modal box and returns the id of the button pressed; a null caption gives "Error".
int message_box(Wnd owner, const char *text, const char *caption, std::uint32_t style);
void debug_output(const char *text);

// Opens a document with the desktop's viewer (results above 32 are successes): shell::started
// when the opener started one, shell::not_found when the file does not exist, and
// shell::no_association when there is no opener or it found no viewer (it failed within 2 s).
namespace shell {
constexpr int not_found = 2, no_association = 31, started = 42;
}
int shell_open(Wnd owner, const char *file);
// The same without the back end: starts "xdg-open" with the file's absolute path, its output
// going nowhere, and waits at most 2 s for it to fail.
int open_with_desktop(const char *file);
// The old help viewer's commands; there is no such viewer here, so every call answers 0.
namespace help {
constexpr std::uint32_t context = 0x1, quit = 0x2;
}
int win_help(Wnd owner, const char *file, std::uint32_t command, std::uint32_t topic);
std::uint32_t tick_count();  // ms since start; wraps like a u32
void sleep_ms(std::uint32_t ms);

struct MemStatus {
    std::uint32_t total_phys, avail_phys;
};
MemStatus memory_status();  // each clamped to 0x7FFFFFFF so that it fits an int32

std::string current_directory();  // absolute, with the platform's separators

struct OsVersion {
    bool ok;
    int platform;  // 0 win32s, 1 9x family, 2 NT
    std::uint32_t major, minor, build;
};
OsVersion os_version();  // both back ends: {true, 1, 4, 10, 0}

// One step of the start-up presence check: "ddraw.load", "ddraw.create", "ddraw.interface2",
// "dinput.load", "dinput.create", "ddraw.cooperative_level", "ddraw.primary_surface",
// "ddraw.interface3". An unknown step fails.
bool dx_probe(const char *step);

// Files. Names are Windows-style ("DATA\\TEXTS.TXT"): '\\' becomes '/', and each part of the name
// that does not exist as spelled is matched case-insensitively against its folder.
std::string resolve_path(const char *name, bool creating);
// Mode letters as the Windows C library reads them: 'b' binary, otherwise text (CR LF <-> LF,
// Ctrl-Z ends the input); 'x' with 'w' creates the file only when the name is free (else EEXIST).
std::FILE *fopen(const char *name, const char *mode);
int remove(const char *name);
int rename(const char *from, const char *to);  // the new name must be free
bool file_exists(const char *name);
// The size of a regular file that this process can read; -1 when it is missing, a folder or not
// readable.
long long readable_size(const char *name);
// Gives `from` the name `to` in one step, replacing a file of that name: at every instant `to`
// names either the old file or the new one.
int replace(const char *from, const char *to);
// Sends what a stream written under `name` holds to the disk (flush, then fsync) and closes it:
// 0 when all of that worked, else -1. The stream is closed either way.
int close_synced(std::FILE *f, const char *name);
// Makes the entries of the folder that holds `name` (a file renamed or created there) durable.
int sync_folder(const char *name);
// The names in the folder that holds `name` (none when it cannot be read).
std::vector<std::string> folder_names(const char *name);
// The headless back end can make these fail by call name with the file's name as argument:
// "file.open:", "file.remove:", "file.rename:" (the new name), "file.flush:", "file.sync:",
// "file.close:", "file.sync_folder:" (a file of that folder).

// C run time with the same results on every machine.
void crt_srand(unsigned seed);
int crt_rand();  // 0..32767, seed 1 at start
void crt_qsort(void *base, std::size_t n, std::size_t size,
               int (*cmp)(const void *, const void *));  // stable
char *crt_itoa(int value, char *buf, int radix);
char *crt_strupr(char *s);
char *crt_strlwr(char *s);
int crt_stricmp(const char *a, const char *b);
int crt_strnicmp(const char *a, const char *b, std::size_t n);
// The C heap; the headless back end can make them fail ("crt.malloc", "crt.calloc", "crt.realloc").
void *crt_malloc(std::size_t n);
void *crt_calloc(std::size_t n, std::size_t size);
void *crt_realloc(void *p, std::size_t n);
void crt_free(void *p);
bool crt_heap_ok();  // walk of the run-time heap

enum class Priority { normal, high, realtime };
void set_priority(Priority);  // recorded, otherwise no effect

// Process exit.
using StopHook = void (*)();
// The timer and audio register here; a hook is kept once however often it is added, and each runs
// once before the process ends.
void add_stop_hook(StopHook);
struct ProcessExit {
    int code;
};
// sdl: stop hooks, flush stdio, shut SDL down, _exit; headless: stop hooks, then throw ProcessExit{code}.
[[noreturn]] void exit_process(int code);

// Back ends.
struct Backend;
void install(Backend *backend);
Backend *backend();  // the headless back end until another is installed

}  // namespace pl
