// Fault injection of the headless back end: a named call fails on chosen occurrences, or the
// process dies there.
#include <unistd.h>

#include <mutex>
#include <string>
#include <vector>

#include "platform/headless/hl.h"
#include "platform/pl.h"

namespace hl {

namespace {

struct Fault {
    std::string name;  // "crt.malloc", or with an argument "file.open:data/texts.txt"
    int nth;           // first failing occurrence, from 1; 0 fails every call
    int times;
    int seen;
    bool die;  // the process ends at the nth call instead
};

std::mutex &faults_lock() {
    static std::mutex m;
    return m;
}

std::vector<Fault> &faults() {
    static std::vector<Fault> list;
    return list;
}

std::string normalise(const char *s) {
    std::string out(s ? s : "");
    for (char &c : out) {
        if (c == '\\') c = '/';
    }
    return out;
}

// A fault name with an argument matches that call only; one without matches the call whatever its
// argument.
bool matches(const std::string &fault, const std::string &call) {
    if (pl::crt_stricmp(fault.c_str(), call.c_str()) == 0) return true;
    if (fault.find(':') != std::string::npos) return false;
    std::size_t colon = call.find(':');
    return colon == fault.size() && pl::crt_strnicmp(fault.c_str(), call.c_str(), colon) == 0;
}

}  // namespace

void fail(const char *call, int nth, int times) {
    if (!call || !*call || nth < 0) return;
    std::lock_guard<std::mutex> lock(faults_lock());
    faults().push_back(Fault{normalise(call), nth, times, 0, false});
}

void die_at(const char *call, int nth) {
    if (!call || !*call || nth < 1) return;
    std::lock_guard<std::mutex> lock(faults_lock());
    faults().push_back(Fault{normalise(call), nth, 1, 0, true});
}

void clear_faults() {
    std::lock_guard<std::mutex> lock(faults_lock());
    faults().clear();
}

bool should_fail(const char *call) {
    std::string c = normalise(call);
    std::lock_guard<std::mutex> lock(faults_lock());
    bool failing = false;
    for (Fault &f : faults()) {
        if (!matches(f.name, c)) continue;
        ++f.seen;
        if (f.die && f.seen == f.nth) ::_exit(k_died);
        if (f.die) continue;
        if (f.nth == 0 || (f.seen >= f.nth && f.seen - f.nth < f.times)) failing = true;
    }
    return failing;
}

}  // namespace hl
