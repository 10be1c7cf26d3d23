// Keys that were down when the menu loop ended belong to the menu: the keyboard state shows them
// released until they have really been released, so that the Enter that picked an item does not
// act in the program as well. A key counts again once it is pressed anew. Both back ends'
// keyboards keep one.
#pragma once

#include <bitset>
#include <cstddef>
#include <cstdint>

#include "platform/pl_input.h"

namespace pl {

class HeldKeys {
  public:
    static constexpr std::size_t kKeys = input::kKeyboardBytes;  // the keyboard state's scan codes

    // Every key down in `state` (kKeys bytes, 0x80 while down) is held back.
    void hold(const std::uint8_t *state) {
        for (std::size_t i = 0; i < kKeys; i++)
            if (state[i] & 0x80) held_.set(i);
    }
    void release(std::size_t code) {
        if (code < kKeys) held_.reset(code);
    }
    void clear() { held_.reset(); }
    // Held keys read as up in `state`; a held key that `state` shows up is free again.
    void filter(std::uint8_t *state) {
        if (held_.none()) return;
        for (std::size_t i = 0; i < kKeys; i++) {
            if (!held_.test(i)) continue;
            if (state[i] & 0x80)
                state[i] = 0;
            else
                held_.reset(i);
        }
    }

  private:
    std::bitset<kKeys> held_;
};

}  // namespace pl
