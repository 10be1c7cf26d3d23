// The attract list "data\\demos.dat": the recorded demos of the demo levels, each followed by a
// timed showing of the menu level's background, one of the two animations, or the other one and
// a showing of the world's background.
#include "tools/datatree/art.h"
#include "tools/datatree/datatree.h"
#include "tools/datatree/demos.h"

void dt_demos(DataTree &tree) {
    const std::vector<std::string> demos = dt_recorded_demos(tree);
    std::string t;
    auto line = [&](const std::string &s) { t += s + "\r\n"; };
    line(
        "; Zrvanto attract list: # recorded demo, $ showing (three digits of frame-ticks, a space, a "
        "level),");
    line("; @ animation. Entries play in this order, then again from the first.");
    // Each demo is followed by one of the other entries; what is left of them closes the list.
    const std::vector<std::string> between = {std::string("$600 ") + dt::kShowLevel,
                                              std::string("@") + dt::kFliFile,
                                              std::string("@") + dt::kFlcFile, "$450 LEVEL\\ALIEN.DEF"};
    size_t next = 0;
    for (const std::string &demo : demos) {
        line("#" + demo);
        if (next < between.size()) line(between[next++]);
    }
    while (next < between.size()) line(between[next++]);
    tree.put_text("DATA\\DEMOS.DAT", t, true);
}
