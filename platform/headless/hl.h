// Controls of the headless back end, for tests only: fresh state, fault injection, recorded message
// boxes with scripted answers, captured debug output, the virtual clock and scripted system values.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace hl {

// Fresh state: clock 0, no faults, no boxes, no debug text, no stop hooks, rand seed 1, and the
// current directory a new empty folder under /tmp that the test may populate.
void reset();
void install();  // makes the headless back end the installed one

// The nth call of that name fails, `times` times in a row; nth 0 makes every call fail. A name may
// carry an argument ("file.open:DATA/TEXTS.TXT"), matched case-insensitively against the call's
// own; for files that is the resolved path, taken relative to the current directory when it lies
// below it. A name without an argument matches the call with any argument.
void fail(const char *call, int nth = 1, int times = 1);
void clear_faults();
// The process ends at once, as if killed, at the nth call of that name, before the call does
// anything: nothing is flushed or closed, and the exit status is k_died. For code run in a child
// process of a test (fork), to see what a crash at that point leaves. clear_faults drops it.
constexpr int k_died = 86;
void die_at(const char *call, int nth = 1);
// Counts the call and answers whether it fails now. Used by headless service implementations only.
bool should_fail(const char *call);

struct Box {
    std::uint32_t owner;
    std::string text, caption;
    std::uint32_t style;
};
const std::vector<Box> &boxes();
void clear_boxes();
void script_box_answer(int answer);  // queued; with none left a box answers id::ok

std::string debug_text();

std::uint32_t now();  // the virtual clock in ms; tick_count reads it and sleep_ms advances it
void advance(std::uint32_t ms);

void set_memory(std::uint32_t total, std::uint32_t avail);
void set_heap_ok(bool ok);
int priority_changes();

// Documents opened and help asked for: kind "open" (answered by the scripted results, else
// pl::shell::started) or "help" (always 0, there being no help viewer).
struct ShellCall {
    std::uint32_t owner;
    std::string kind, file;
    std::uint32_t command, topic;
};
std::vector<ShellCall> shell_calls();
void script_shell_result(int result);

}  // namespace hl
