// The PC keyboard as the game knows it: SDL's key positions turned into set-1 scan codes with
// the extended-key flag, and the virtual-key codes of the key messages.
#pragma once

#include <cstdint>

namespace kvz::platform {

struct PcKey {
  uint8_t scanCode = 0;      // set-1 make code without the 0xE0 prefix; 0 for a key we do not know
  bool extended = false;     // the key sends the 0xE0 prefix (right Ctrl and Alt, arrows, ...)
  uint8_t virtualKey = 0;    // the virtual-key code by key position
};

// The key at an SDL scan code (a USB usage position), independent of the keyboard layout.
PcKey PcKeyForScancode(int sdlScancode);

// The virtual-key code of a key message: letters follow the layout (the key that types 'd' is
// 'D' = 68), every other key its position (the digit row is '0'..'9' on every layout).
uint8_t VirtualKeyFor(int sdlScancode, int32_t sdlKeycode);

// The SDL scan code of the key whose input code (scan code, bit 7 for extended keys) is `code`;
// 0 when no key has it.
int ScancodeForInputKey(int code);

// The code the input layer receives for a key: scan code with bit 7 set for extended keys.
constexpr int InputKeyCode(const PcKey& key) { return key.scanCode | (key.extended ? 0x80 : 0); }

}  // namespace kvz::platform
