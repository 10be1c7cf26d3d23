// Controls of the headless input service, for tests only: the attached joysticks, a queue of
// states per device (each read takes one; the last one is repeated), a scripted result per call
// and whether a device is acquired. Calls are named "di.create", "di.keyboard.create",
// "di.keyboard.format", "di.keyboard.cooperative", "di.keyboard.acquire", "di.keyboard.state"
// (and so for "di.mouse.*"), "di.joystick.create", "di.joystick.format",
// "di.joystick.cooperative", "di.joystick.range_x", "di.joystick.range_y",
// "di.joystick.deadzone_x", "di.joystick.deadzone_y", "di.joystick.v2", "di.joystick.acquire",
// "di.joystick.poll" and "di.joystick.state"; hl::fail makes them fail.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/pl_input.h"

namespace hl {

void input_reset();  // no joysticks, empty queues, nothing acquired, nothing scripted (display_reset too)
void set_joysticks(int count);
// 256 bytes. Once the menu loop has ended, the keys down in the next state read stay up in every
// read until a state shows them released.
void queue_keyboard(const std::vector<std::uint8_t> &keys);
void queue_mouse(const pl::input::MouseState &state);
void queue_joystick(int index, const pl::input::JoyState &state);  // values as the device reports them
// The next call of that name answers `result` (a lost device is no longer acquired).
void script_input(const char *call, pl::DiResult result);
bool input_acquired(const char *device);  // "keyboard", "mouse" or "joystick" (the last created)
int input_reads(const char *device);      // state calls that succeeded

}  // namespace hl
