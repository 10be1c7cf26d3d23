// The recorded demo of the attract list: a game of the first level played by the scripted pilot
// through the game simulation, written by the game's own writer, and kept only once a replay of
// the file repeats the recording tick for tick.
#include <cstdio>
#include <stdexcept>
#include <string>

#include "tools/datatree/datatree.h"
#include "tools/datatree/demo_record.h"
#include "tools/datatree/demos.h"

void dt_recorded_demos(DataTree &tree) {
    // Pilots differ only by their seed; the first whose game replays exactly is used, so the file
    // is the same on every build.
    constexpr uint32_t kFirstSeed = 1;
    constexpr int kAttempts = 8;
    dt::DemoRun run;
    std::string error;
    if (!dt::dt_demo_make(tree, kFirstSeed, kAttempts, run, error))
        throw std::runtime_error(std::string("zr_datatree: no recorded demo: ") + error);
    tree.put(kRecordedDemoFile, run.file, true);
}
