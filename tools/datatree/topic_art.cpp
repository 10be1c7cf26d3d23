#include "tools/datatree/datatree.h"

void dt_art(DataTree &) {}
