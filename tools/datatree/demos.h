// The attract list and its recorded demos.
#pragma once

struct DataTree;

// The file of the recorded demo that the attract list plays first.
extern const char *const kRecordedDemoFile;  // "LEVEL\\LEVEL01.DEM"

// Adds the recorded demo files, made by playing the game simulation with a scripted player and
// kept only when a replay of the file matches the recording tick for tick.
void dt_recorded_demos(DataTree &tree);
