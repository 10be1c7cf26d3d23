// The recorded demos of the attract list: games of the demo levels played by the scripted pilot
// through the game simulation, written by the game's own writer, and kept only once a replay of
// each file repeats its recording tick for tick.
#include <stdexcept>
#include <string>

#include "tools/datatree/datatree.h"
#include "tools/datatree/demo_record.h"
#include "tools/datatree/demos.h"

std::vector<std::string> dt_recorded_demos(DataTree &tree) {
    // Pilots differ only by their seed; the first whose game replays exactly is used, so the files
    // are the same on every build.
    constexpr uint32_t kFirstSeed = 1;
    constexpr int kAttempts = 8;
    std::vector<std::string> names;
    for (const int level : dt::kDemoLevels) {
        dt::DemoRun run;
        std::string error;
        if (!dt::dt_demo_make(tree, level, kFirstSeed, kAttempts, run, error))
            throw std::runtime_error("zr_datatree: no recorded demo of level " + std::to_string(level) +
                                     ": " + error);
        tree.put(run.name, run.file, true);
        names.push_back(run.name);
    }
    return names;
}
