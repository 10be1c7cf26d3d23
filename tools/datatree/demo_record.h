// Recording the attract mode's demos: the game simulation runs on the data tree made so far, in a
// folder of its own, with a scripted pilot at the controls on the level asked for, and the game's
// own writer stores what it did under the game's own name. A replay of the written file in
// attract mode must then repeat the recording tick for tick.
//
// Each call runs a whole game of its own: it starts the heap when none runs (and uses the running
// one otherwise, giving back every byte), starts and ends the file layer, and leaves the game's
// tables freed. So it is for the builder and its tests, never inside a running game.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct DataTree;

namespace dt {

// The levels the attract list's demos play, in the list's order: a grid, rings, a later grid.
constexpr int kDemoLevels[] = {1, 3, 6};
constexpr int kDemoPlayTicks = 7000;     // 70 s of play after the get-ready glide
constexpr int kDemoMinPlayTicks = 4000;  // a pilot that clears the level earlier is not used
constexpr int kDemoMaxRandoms = 9999;    // the game refuses to store the 10,000th value

// What the pilot and the game did, for the checks and for a person reading the build log.
struct DemoStats {
    int glide_ticks = 0;  // ticks of the get-ready glide before play began
    int play_ticks = 0;   // movement bytes recorded
    int randoms = 0;      // values the game drew (and stored)
    int shots = 0;        // volleys fired
    int jumps = 0;
    int left_ticks = 0;  // ticks with Left or Right held
    int right_ticks = 0;
    int aliens_hit = 0;   // formation aliens shot down
    int motherships = 0;  // motherships shot down
    int items = 0;        // bonus items caught
    int hits_taken = 0;   // bullets and falling aliens that reached the ship
};

struct DemoRun {
    std::string name;              // the name the game gave the file ("LEVEL\\LEVEL01.DEM")
    std::vector<uint8_t> file;     // the demo file as the game wrote it
    std::vector<uint64_t> states;  // the game's state after every play tick
    DemoStats stats;
    int replay_randoms = 0;       // replay only: values drawn from the file's table
    bool replay_ran_dry = false;  // replay only: drew more values than the file holds
    bool replay_done = false;     // replay only: the end of the demo was seen
};

// Records a game of `level` played by the pilot seeded with `seed`. False with the reason in
// error (also when the game reported anything, or the pilot cleared the level too early).
bool dt_demo_record(const DataTree &tree, int level, uint32_t seed, DemoRun &run, std::string &error);

// Replays a demo file in attract mode, as the attract list starts it, through the game's own
// reader; states and the replay fields of run are filled. False with the reason in error.
bool dt_demo_replay(const DataTree &tree, const std::vector<uint8_t> &file, DemoRun &run, std::string &error);

// Records `level` with the first seed, from `first_seed` on, whose recording replays exactly;
// false with the last reason when none of `attempts` does.
bool dt_demo_make(const DataTree &tree, int level, uint32_t first_seed, int attempts, DemoRun &run,
                  std::string &error);

}  // namespace dt
