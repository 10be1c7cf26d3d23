// The headless back end's system service: a virtual clock, recorded message boxes with scripted
// answers, captured debug output and scripted system values. Tests drive it through hl.h.
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <mutex>

#include "platform/headless/hl.h"
#include "platform/headless/hl_audio.h"
#include "platform/pl.h"
#include "platform/pl_backend.h"
#include "platform/pl_gl.h"
#include "platform/pl_input.h"
#include "platform/pl_timer.h"
#include "platform/pl_video.h"
#include "platform/pl_window.h"

namespace hl {

namespace {

// Keeps what the program would ask of a real system in one shared State, so that a test can script
// it beforehand and inspect it afterwards. HeadlessSystem is the program's side: its calls record
// themselves, take the next scripted answer or read a set value. The free functions in hl are the
// test's side of the same State. reset() returns everything to its defaults and moves the process
// into a fresh temporary folder, so it belongs before each independent test.
constexpr std::uint32_t k_default_total = 256u << 20;
// In bytes: 128u << 20 is 134,217,728, half of the total above. reset() restores both values.
constexpr std::uint32_t k_default_avail = 128u << 20;

// The clock is atomic and is read and advanced without the lock. Answers and shell results are
// queues, used up in the order they were scripted.
struct State {
    std::mutex lock;
    std::atomic<std::uint32_t> clock{0};
    std::vector<Box> boxes;
    std::deque<int> answers;
    std::string debug;
    std::uint32_t mem_total = k_default_total, mem_avail = k_default_avail;
    bool heap_ok = true;
    int priority_changes = 0;
    std::vector<ShellCall> shell_calls;
    std::deque<int> shell_results;
    std::string folder;  // the temporary current directory made by the last reset
    // 0 is no process's own id here, so before the first reset no folder counts as owned.
    pid_t folder_owner = 0;
};

State &state() {
    static State s;
    return s;
}

void remove_folder(const std::string &folder) {
    // The prefix check keeps the recursive removal to folders made by reset(); an empty name,
    // meaning no folder, also stops here.
    if (folder.rfind("/tmp/zr_hl_", 0) != 0) return;
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
}

// Only the process that made the folder removes it at exit: a forked child shares it.
void remove_last_folder() {
    if (state().folder_owner == ::getpid()) remove_folder(state().folder);
}

// Folders are named after the process that made them. A process that ended without running its
// exit handlers (a death-test child, a crash) leaves its folder; the next reset anywhere removes it.
void remove_orphaned_folders() {
    std::error_code ec;
    for (const auto &e : std::filesystem::directory_iterator("/tmp", ec)) {
        std::string name = e.path().filename().string();
        if (name.rfind("zr_hl_", 0) != 0) continue;
        char *end = nullptr;
        // The owner's id follows the six-character prefix: "zr_hl_123_AbCdEf" gives 123, with end
        // at the next underscore.
        long pid = std::strtol(name.c_str() + 6, &end, 10);
        // Ids of 0 and below must not reach kill, where they stand for process groups instead of
        // one process.
        if (pid <= 0 || !end || *end != '_') continue;
        // Signal 0 only tests whether the process exists. Only ESRCH proves it gone; another
        // error, such as EPERM for another user's process, leaves the folder alone.
        if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
        remove_folder(e.path().string());
    }
}

class HeadlessSystem final : public pl::SystemService {
  public:
    int message_box(pl::Wnd owner, const char *text, const char *caption, std::uint32_t style) override {
        State &s = state();
        std::lock_guard<std::mutex> lock(s.lock);
        s.boxes.push_back(Box{owner.v, text, caption, style});
        // Without a scripted answer the box counts as confirmed with OK, so a test need script
        // only the other answers.
        if (s.answers.empty()) return pl::id::ok;
        int answer = s.answers.front();
        s.answers.pop_front();
        return answer;
    }
    void debug_output(const char *text) override {
        State &s = state();
        std::lock_guard<std::mutex> lock(s.lock);
        s.debug += text;
    }
    std::uint32_t tick_count() override { return state().clock.load(); }
    // Returns at once; only the virtual clock moves, so waiting costs a test no real time.
    void sleep_ms(std::uint32_t ms) override { advance(ms); }
    pl::MemBytes memory_status() override {
        State &s = state();
        std::lock_guard<std::mutex> lock(s.lock);
        return pl::MemBytes{s.mem_total, s.mem_avail};
    }
    // The step's name doubles as a fault name: a probe succeeds unless a matching fault is due,
    // and each call counts as one occurrence for that fault.
    bool dx_probe(const char *step) override { return !should_fail(step); }
    bool heap_ok() override {
        State &s = state();
        std::lock_guard<std::mutex> lock(s.lock);
        return s.heap_ok;
    }
    void set_priority(pl::Priority) override {
        State &s = state();
        std::lock_guard<std::mutex> lock(s.lock);
        // Counts calls, not differences: setting the same priority twice adds two.
        ++s.priority_changes;
    }
    int shell_open(pl::Wnd owner, const char *file) override {
        State &s = state();
        std::lock_guard<std::mutex> lock(s.lock);
        s.shell_calls.push_back(ShellCall{owner.v, "open", file ? file : "", 0, 0});
        if (s.shell_results.empty()) return pl::shell::started;
        const int result = s.shell_results.front();
        s.shell_results.pop_front();
        return result;
    }
    int win_help(pl::Wnd owner, const char *file, std::uint32_t command, std::uint32_t topic) override {
        State &s = state();
        std::lock_guard<std::mutex> lock(s.lock);
        s.shell_calls.push_back(ShellCall{owner.v, "help", file ? file : "", command, topic});
        // Unlike shell_open, this takes nothing from shell_results, so a help call does not use up
        // a result scripted for an open.
        return 0;
    }
    bool inject_fault(const char *call) override { return should_fail(call); }
    // Thrown instead of ending the process, so a test can catch the exit and check its code; the
    // stack unwinds on the way.
    [[noreturn]] void exit(int code) override { throw pl::ProcessExit{code}; }
};

}  // namespace

void reset() {
    State &s = state();
    {
        std::lock_guard<std::mutex> lock(s.lock);
        s.clock = 0;
        s.boxes.clear();
        s.answers.clear();
        s.debug.clear();
        s.mem_total = k_default_total;
        s.mem_avail = k_default_avail;
        s.heap_ok = true;
        s.priority_changes = 0;
        s.shell_calls.clear();
        s.shell_results.clear();
    }
    // The faults have their own lock, so they are cleared after the state's lock is released.
    clear_faults();
    audio_reset();
    pl::clear_stop_hooks();
    pl::crt_reset_rand();

    // The handler reads the current folder when it runs, so one registration per process serves
    // however many resets follow.
    static bool cleanup_registered = false;
    if (!cleanup_registered) {
        cleanup_registered = true;
        std::atexit(remove_last_folder);
    }
    // Remembered before the new name overwrites it. In a forked child the owner differs, so this
    // stays empty and the parent's folder survives.
    std::string previous = s.folder_owner == ::getpid() ? s.folder : std::string();
    std::string templ = "/tmp/zr_hl_" + std::to_string(::getpid()) + "_XXXXXX";
    // mkdtemp replaces the six X's in templ itself, so templ then holds the real name. The process
    // enters the new folder before the previous one is removed below.
    if (::mkdtemp(templ.data()) && ::chdir(templ.c_str()) == 0) {
        s.folder = templ;
        s.folder_owner = ::getpid();
    } else {
        s.folder.clear();
    }
    remove_folder(previous);
    remove_orphaned_folders();
}

const std::vector<Box> &boxes() {
    return state().boxes;
}

void clear_boxes() {
    State &s = state();
    std::lock_guard<std::mutex> lock(s.lock);
    s.boxes.clear();
}

void script_box_answer(int answer) {
    State &s = state();
    std::lock_guard<std::mutex> lock(s.lock);
    s.answers.push_back(answer);
}

std::string debug_text() {
    State &s = state();
    std::lock_guard<std::mutex> lock(s.lock);
    return s.debug;
}

std::uint32_t now() {
    return state().clock.load();
}

void advance(std::uint32_t ms) {
    // The unsigned count wraps past 4,294,967,295 to 0, so elapsed time should be taken as an
    // unsigned difference.
    state().clock.fetch_add(ms);
}

void set_memory(std::uint32_t total, std::uint32_t avail) {
    State &s = state();
    std::lock_guard<std::mutex> lock(s.lock);
    s.mem_total = total;
    s.mem_avail = avail;
}

void set_heap_ok(bool ok) {
    State &s = state();
    std::lock_guard<std::mutex> lock(s.lock);
    s.heap_ok = ok;
}

std::vector<ShellCall> shell_calls() {
    State &s = state();
    std::lock_guard<std::mutex> lock(s.lock);
    // Returns a copy made under the lock, so later calls do not change the list a test holds.
    return s.shell_calls;
}

void script_shell_result(int result) {
    State &s = state();
    std::lock_guard<std::mutex> lock(s.lock);
    s.shell_results.push_back(result);
}

int priority_changes() {
    State &s = state();
    std::lock_guard<std::mutex> lock(s.lock);
    return s.priority_changes;
}

void install() {
    pl::install(pl::headless_backend());
}

}  // namespace hl

namespace pl {
Backend *headless_backend() {
    // Both objects are static because the returned pointer and the system pointer inside it must
    // outlive this call. The services are fetched once, on the first call; later calls return the
    // same Backend.
    static hl::HeadlessSystem system;
    static Backend backend{.system = &system,
                           .window = headless_window_service(),
                           .video = headless_video_service(),
                           .timer = headless_timer_service(),
                           .input = headless_input_service(),
                           .audio = headless_audio_service(),
                           .gl = headless_gl_service()};
    return &backend;
}
}  // namespace pl
