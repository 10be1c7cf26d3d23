// The sound topic of the data tree alone, made once per test program.
#pragma once

#include "tools/datatree/datatree.h"

inline const DataTree &sound_tree() {
    static const DataTree t = [] {
        DataTree d;
        dt_sound(d);
        return d;
    }();
    return t;
}
