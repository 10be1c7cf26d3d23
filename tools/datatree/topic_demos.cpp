// The attract list "data\\demos.dat": the recorded demo first, then a timed showing of the
// background of the menu level, the two animations, and the world's background once more.
#include "tools/datatree/art.h"
#include "tools/datatree/datatree.h"
#include "tools/datatree/demos.h"

const char *const kRecordedDemoFile = "LEVEL\\LEVEL01.DEM";

void dt_demos(DataTree &tree) {
    std::string t;
    auto line = [&](const std::string &s) { t += s + "\r\n"; };
    line(
        "; Zrvanto attract list: # recorded demo, $ showing (three digits of frame-ticks, a space, a "
        "level),");
    line("; @ animation. Entries play in this order, then again from the first.");
    line(std::string("#") + kRecordedDemoFile);
    line(std::string("$600 ") + dt::kShowLevel);
    line(std::string("@") + dt::kFliFile);
    line(std::string("@") + dt::kFlcFile);
    line("$450 LEVEL\\ALIEN.DEF");
    tree.put_text("DATA\\DEMOS.DAT", t, true);
    dt_recorded_demos(tree);
}
