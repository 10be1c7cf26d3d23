// The attract list and its recorded demos.
#pragma once

#include <string>
#include <vector>

struct DataTree;

// Adds the recorded demo files, one for each level of kDemoLevels, made by playing the game
// simulation with a scripted pilot and kept only when a replay of the file matches the recording
// tick for tick; returns their names (the game's own), in the order of the levels.
std::vector<std::string> dt_recorded_demos(DataTree &tree);
