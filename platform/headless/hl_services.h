// What the headless services' files share with each other (tests use hl.h and hl_display.h).
#pragma once

namespace hl {

void window_reset();  // no windows, classes or menus, an empty queue (hl_window.cpp)
void timer_reset();   // no timers (hl_timer.cpp)

}  // namespace hl
