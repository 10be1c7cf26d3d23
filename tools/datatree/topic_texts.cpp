#include "tools/datatree/datatree.h"

void dt_texts(DataTree &) {}
