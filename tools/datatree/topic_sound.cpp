#include "tools/datatree/datatree.h"

void dt_sound(DataTree &) {}
