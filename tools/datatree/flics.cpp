#include "tools/datatree/art.h"
#include "tools/datatree/datatree.h"
namespace dt {
const char *const kFliFile = "DATA\\INTRO.FLI";
const char *const kFlcFile = "DATA\\ORBIT.FLC";
void put_flics(DataTree &) {}
}  // namespace dt
