// The attract list and its recorded demos.
#pragma once

struct DataTree;

// The file of the recorded demo that the attract list plays first.
extern const char *const kRecordedDemoFile;  // "LEVEL\\LEVEL01.DEM"

// Adds the recorded demo files. They are made by playing the game simulation with a scripted
// player; until that simulation can be driven from here this adds nothing.
void dt_recorded_demos(DataTree &tree);
