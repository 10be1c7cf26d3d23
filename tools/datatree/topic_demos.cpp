#include "tools/datatree/datatree.h"

void dt_demos(DataTree &) {}
