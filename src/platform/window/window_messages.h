// The window messages our windows receive, shaped as the game's window code expects them: a
// message id with two parameter words, key data packed in the familiar bit layout.
#pragma once

#include <cstdint>

namespace kvz::platform {

// Message ids. The values are the conventional ones, so logged ids read as expected.
constexpr uint32_t kWmDestroy = 0x0002;
constexpr uint32_t kWmActivate = 0x0006;
constexpr uint32_t kWmPaint = 0x000F;
constexpr uint32_t kWmClose = 0x0010;
constexpr uint32_t kWmQuit = 0x0012;
constexpr uint32_t kWmActivateApp = 0x001C;
constexpr uint32_t kWmNcMouseMove = 0x00A0;
constexpr uint32_t kWmKeyDown = 0x0100;
constexpr uint32_t kWmKeyUp = 0x0101;
constexpr uint32_t kWmChar = 0x0102;
constexpr uint32_t kWmSysKeyDown = 0x0104;
constexpr uint32_t kWmSysKeyUp = 0x0105;
constexpr uint32_t kWmSysChar = 0x0106;
constexpr uint32_t kWmSysCommand = 0x0112;
constexpr uint32_t kWmMouseMove = 0x0200;
constexpr uint32_t kWmLButtonDown = 0x0201;
constexpr uint32_t kWmLButtonUp = 0x0202;
constexpr uint32_t kWmLButtonDblClk = 0x0203;
constexpr uint32_t kWmRButtonDown = 0x0204;
constexpr uint32_t kWmRButtonUp = 0x0205;
constexpr uint32_t kWmRButtonDblClk = 0x0206;
constexpr uint32_t kWmMButtonDown = 0x0207;
constexpr uint32_t kWmMButtonUp = 0x0208;
constexpr uint32_t kWmMButtonDblClk = 0x0209;
constexpr uint32_t kWmMouseWheel = 0x020A;
constexpr uint32_t kWmMouseLeave = 0x02A3;

// System command ids (wParam of kWmSysCommand).
constexpr uint32_t kScMinimize = 0xF020;
constexpr uint32_t kScClose = 0xF060;
constexpr uint32_t kScRestore = 0xF120;
constexpr uint32_t kScMonitorPower = 0xF170;

// Virtual-key codes the window code looks at.
constexpr uint32_t kVkF4 = 0x73;
constexpr uint32_t kVkF10 = 0x79;

// One message. Key messages carry the virtual-key code (or the character of kWmChar) in
// wParam and the key data in lParam; kWmMouseWheel carries the signed wheel delta in the high
// word of wParam; kWmActivateApp the active flag in wParam; kWmSysCommand the command id in
// wParam. Pointer messages carry client coordinates in x and y, unpacked, so no 16-bit limit
// applies to them.
struct WindowMessage {
  uint32_t message = 0;
  uint32_t wParam = 0;
  uint32_t lParam = 0;
  int32_t x = 0;
  int32_t y = 0;
};

// Key data (lParam of key and character messages): repeat count in bits 0-15, scan code in
// bits 16-23, extended-key flag in bit 24, Alt held in bit 29, previous key state in bit 30
// (set for auto-repeats and releases), transition in bit 31 (set for releases).
constexpr uint32_t MakeKeyData(uint32_t scanCode, bool extended, bool altDown, bool previousDown,
                               bool released) {
  return 1u | ((scanCode & 0xFFu) << 16) | (extended ? 1u << 24 : 0u) | (altDown ? 1u << 29 : 0u) |
         (previousDown ? 1u << 30 : 0u) | (released ? 1u << 31 : 0u);
}
constexpr uint32_t KeyDataScanCode(uint32_t lParam) { return (lParam >> 16) & 0xFFu; }
constexpr bool KeyDataExtended(uint32_t lParam) { return (lParam >> 24) & 1u; }
constexpr bool KeyDataAltDown(uint32_t lParam) { return (lParam >> 29) & 1u; }
constexpr bool KeyDataPreviousDown(uint32_t lParam) { return (lParam >> 30) & 1u; }

// The wheel delta of kWmMouseWheel, 120 per notch, positive away from the user.
constexpr uint32_t MakeWheelParam(int16_t delta) {
  return static_cast<uint32_t>(static_cast<uint16_t>(delta)) << 16;
}
constexpr int16_t WheelDelta(uint32_t wParam) { return static_cast<int16_t>(wParam >> 16); }

}  // namespace kvz::platform
