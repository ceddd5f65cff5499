// Scan-code and virtual-key tables of the PC keyboard over SDL key positions.
#include "platform/window/key_codes.h"

#include <SDL.h>

#include <array>

namespace kvz::platform {
namespace {

// Maps SDL key positions to the scan code, extended flag and virtual key of a PC keyboard, and
// back. The rows of kRows are the single source: Table() spreads them once into an array indexed
// by SDL scancode, which PcKeyForScancode reads, while ScancodeForInputKey searches the rows
// themselves in order. VirtualKeyFor puts the keyboard layout first for letters and falls back to
// the position. The data is constant after the first lookup, so a new key needs only a new row.
struct Row {
  // A position on the keyboard, whatever the layout prints there. It must not repeat between rows,
  // since Table() would keep just the last one.
  SDL_Scancode sdl;
  // Not unique: keypad 7 and Home share 0x47 and differ in the extended flag, while the backslash
  // and non-US hash keys share a plain 0x2B. Values must stay non-zero, because TranslateKey drops
  // a key whose scan code is 0, and below 0x80, the bit that ScancodeForInputKey adds for extended
  // keys.
  uint8_t scan;
  bool extended;
  // Left and right keys share a value: both Shifts are 0x10, told apart by scan codes 0x2A and
  // 0x36, and both Ctrls are 0x11, told apart by the extended flag. The power key has 0 here but
  // keeps a scan code, so its messages are still sent.
  uint8_t vk;
};

constexpr bool E = true;   // extended key
constexpr bool N = false;  // plain key

// Set-1 make codes as a PC keyboard sends them. Two keys look odd but are what the key
// messages have always carried: Num Lock arrives as the extended 0x45 and Pause as the plain
// 0x45.
constexpr Row kRows[] = {
    {SDL_SCANCODE_ESCAPE, 0x01, N, 0x1B},
    {SDL_SCANCODE_1, 0x02, N, '1'},
    {SDL_SCANCODE_2, 0x03, N, '2'},
    {SDL_SCANCODE_3, 0x04, N, '3'},
    {SDL_SCANCODE_4, 0x05, N, '4'},
    {SDL_SCANCODE_5, 0x06, N, '5'},
    {SDL_SCANCODE_6, 0x07, N, '6'},
    {SDL_SCANCODE_7, 0x08, N, '7'},
    {SDL_SCANCODE_8, 0x09, N, '8'},
    {SDL_SCANCODE_9, 0x0A, N, '9'},
    {SDL_SCANCODE_0, 0x0B, N, '0'},
    {SDL_SCANCODE_MINUS, 0x0C, N, 0xBD},
    {SDL_SCANCODE_EQUALS, 0x0D, N, 0xBB},
    {SDL_SCANCODE_BACKSPACE, 0x0E, N, 0x08},
    {SDL_SCANCODE_TAB, 0x0F, N, 0x09},
    {SDL_SCANCODE_Q, 0x10, N, 'Q'},
    {SDL_SCANCODE_W, 0x11, N, 'W'},
    {SDL_SCANCODE_E, 0x12, N, 'E'},
    {SDL_SCANCODE_R, 0x13, N, 'R'},
    {SDL_SCANCODE_T, 0x14, N, 'T'},
    {SDL_SCANCODE_Y, 0x15, N, 'Y'},
    {SDL_SCANCODE_U, 0x16, N, 'U'},
    {SDL_SCANCODE_I, 0x17, N, 'I'},
    {SDL_SCANCODE_O, 0x18, N, 'O'},
    {SDL_SCANCODE_P, 0x19, N, 'P'},
    {SDL_SCANCODE_LEFTBRACKET, 0x1A, N, 0xDB},
    {SDL_SCANCODE_RIGHTBRACKET, 0x1B, N, 0xDD},
    {SDL_SCANCODE_RETURN, 0x1C, N, 0x0D},
    {SDL_SCANCODE_LCTRL, 0x1D, N, 0x11},
    {SDL_SCANCODE_A, 0x1E, N, 'A'},
    {SDL_SCANCODE_S, 0x1F, N, 'S'},
    {SDL_SCANCODE_D, 0x20, N, 'D'},
    {SDL_SCANCODE_F, 0x21, N, 'F'},
    {SDL_SCANCODE_G, 0x22, N, 'G'},
    {SDL_SCANCODE_H, 0x23, N, 'H'},
    {SDL_SCANCODE_J, 0x24, N, 'J'},
    {SDL_SCANCODE_K, 0x25, N, 'K'},
    {SDL_SCANCODE_L, 0x26, N, 'L'},
    {SDL_SCANCODE_SEMICOLON, 0x27, N, 0xBA},
    {SDL_SCANCODE_APOSTROPHE, 0x28, N, 0xDE},
    {SDL_SCANCODE_GRAVE, 0x29, N, 0xC0},
    {SDL_SCANCODE_LSHIFT, 0x2A, N, 0x10},
    {SDL_SCANCODE_BACKSLASH, 0x2B, N, 0xDC},
    {SDL_SCANCODE_NONUSHASH, 0x2B, N, 0xDC},
    {SDL_SCANCODE_Z, 0x2C, N, 'Z'},
    {SDL_SCANCODE_X, 0x2D, N, 'X'},
    {SDL_SCANCODE_C, 0x2E, N, 'C'},
    {SDL_SCANCODE_V, 0x2F, N, 'V'},
    {SDL_SCANCODE_B, 0x30, N, 'B'},
    {SDL_SCANCODE_N, 0x31, N, 'N'},
    {SDL_SCANCODE_M, 0x32, N, 'M'},
    {SDL_SCANCODE_COMMA, 0x33, N, 0xBC},
    {SDL_SCANCODE_PERIOD, 0x34, N, 0xBE},
    {SDL_SCANCODE_SLASH, 0x35, N, 0xBF},
    {SDL_SCANCODE_RSHIFT, 0x36, N, 0x10},
    {SDL_SCANCODE_KP_MULTIPLY, 0x37, N, 0x6A},
    {SDL_SCANCODE_LALT, 0x38, N, 0x12},
    {SDL_SCANCODE_SPACE, 0x39, N, 0x20},
    {SDL_SCANCODE_CAPSLOCK, 0x3A, N, 0x14},
    {SDL_SCANCODE_F1, 0x3B, N, 0x70},
    {SDL_SCANCODE_F2, 0x3C, N, 0x71},
    {SDL_SCANCODE_F3, 0x3D, N, 0x72},
    {SDL_SCANCODE_F4, 0x3E, N, 0x73},
    {SDL_SCANCODE_F5, 0x3F, N, 0x74},
    {SDL_SCANCODE_F6, 0x40, N, 0x75},
    {SDL_SCANCODE_F7, 0x41, N, 0x76},
    {SDL_SCANCODE_F8, 0x42, N, 0x77},
    {SDL_SCANCODE_F9, 0x43, N, 0x78},
    {SDL_SCANCODE_F10, 0x44, N, 0x79},
    {SDL_SCANCODE_NUMLOCKCLEAR, 0x45, E, 0x90},
    {SDL_SCANCODE_PAUSE, 0x45, N, 0x13},
    {SDL_SCANCODE_SCROLLLOCK, 0x46, N, 0x91},
    {SDL_SCANCODE_KP_7, 0x47, N, 0x67},
    {SDL_SCANCODE_KP_8, 0x48, N, 0x68},
    {SDL_SCANCODE_KP_9, 0x49, N, 0x69},
    {SDL_SCANCODE_KP_MINUS, 0x4A, N, 0x6D},
    {SDL_SCANCODE_KP_4, 0x4B, N, 0x64},
    {SDL_SCANCODE_KP_5, 0x4C, N, 0x65},
    {SDL_SCANCODE_KP_6, 0x4D, N, 0x66},
    {SDL_SCANCODE_KP_PLUS, 0x4E, N, 0x6B},
    {SDL_SCANCODE_KP_1, 0x4F, N, 0x61},
    {SDL_SCANCODE_KP_2, 0x50, N, 0x62},
    {SDL_SCANCODE_KP_3, 0x51, N, 0x63},
    {SDL_SCANCODE_KP_0, 0x52, N, 0x60},
    {SDL_SCANCODE_KP_PERIOD, 0x53, N, 0x6E},
    {SDL_SCANCODE_SYSREQ, 0x54, N, 0x2C},
    {SDL_SCANCODE_NONUSBACKSLASH, 0x56, N, 0xE2},
    {SDL_SCANCODE_F11, 0x57, N, 0x7A},
    {SDL_SCANCODE_F12, 0x58, N, 0x7B},
    {SDL_SCANCODE_KP_EQUALS, 0x59, N, 0x92},
    {SDL_SCANCODE_F13, 0x64, N, 0x7C},
    {SDL_SCANCODE_F14, 0x65, N, 0x7D},
    {SDL_SCANCODE_F15, 0x66, N, 0x7E},
    {SDL_SCANCODE_F16, 0x67, N, 0x7F},
    {SDL_SCANCODE_F17, 0x68, N, 0x80},
    {SDL_SCANCODE_F18, 0x69, N, 0x81},
    {SDL_SCANCODE_F19, 0x6A, N, 0x82},
    {SDL_SCANCODE_F20, 0x6B, N, 0x83},
    {SDL_SCANCODE_F21, 0x6C, N, 0x84},
    {SDL_SCANCODE_F22, 0x6D, N, 0x85},
    {SDL_SCANCODE_F23, 0x6E, N, 0x86},
    {SDL_SCANCODE_F24, 0x76, N, 0x87},
    {SDL_SCANCODE_INTERNATIONAL2, 0x70, N, 0x15},
    {SDL_SCANCODE_INTERNATIONAL1, 0x73, N, 0xC1},
    {SDL_SCANCODE_INTERNATIONAL4, 0x79, N, 0x1C},
    {SDL_SCANCODE_INTERNATIONAL5, 0x7B, N, 0x1D},
    {SDL_SCANCODE_INTERNATIONAL3, 0x7D, N, 0xDC},
    {SDL_SCANCODE_KP_COMMA, 0x7E, N, 0xC2},
    // Extended keys.
    {SDL_SCANCODE_AUDIOPREV, 0x10, E, 0xB1},
    {SDL_SCANCODE_AUDIONEXT, 0x19, E, 0xB0},
    {SDL_SCANCODE_KP_ENTER, 0x1C, E, 0x0D},
    {SDL_SCANCODE_RCTRL, 0x1D, E, 0x11},
    {SDL_SCANCODE_MUTE, 0x20, E, 0xAD},
    {SDL_SCANCODE_AUDIOMUTE, 0x20, E, 0xAD},
    {SDL_SCANCODE_CALCULATOR, 0x21, E, 0xB7},
    {SDL_SCANCODE_AUDIOPLAY, 0x22, E, 0xB3},
    {SDL_SCANCODE_AUDIOSTOP, 0x24, E, 0xB2},
    {SDL_SCANCODE_VOLUMEDOWN, 0x2E, E, 0xAE},
    {SDL_SCANCODE_VOLUMEUP, 0x30, E, 0xAF},
    {SDL_SCANCODE_AC_HOME, 0x32, E, 0xAC},
    {SDL_SCANCODE_KP_DIVIDE, 0x35, E, 0x6F},
    {SDL_SCANCODE_PRINTSCREEN, 0x37, E, 0x2C},
    {SDL_SCANCODE_RALT, 0x38, E, 0x12},
    {SDL_SCANCODE_HOME, 0x47, E, 0x24},
    {SDL_SCANCODE_UP, 0x48, E, 0x26},
    {SDL_SCANCODE_PAGEUP, 0x49, E, 0x21},
    {SDL_SCANCODE_LEFT, 0x4B, E, 0x25},
    {SDL_SCANCODE_RIGHT, 0x4D, E, 0x27},
    {SDL_SCANCODE_END, 0x4F, E, 0x23},
    {SDL_SCANCODE_DOWN, 0x50, E, 0x28},
    {SDL_SCANCODE_PAGEDOWN, 0x51, E, 0x22},
    {SDL_SCANCODE_INSERT, 0x52, E, 0x2D},
    {SDL_SCANCODE_DELETE, 0x53, E, 0x2E},
    {SDL_SCANCODE_LGUI, 0x5B, E, 0x5B},
    {SDL_SCANCODE_RGUI, 0x5C, E, 0x5C},
    {SDL_SCANCODE_APPLICATION, 0x5D, E, 0x5D},
    {SDL_SCANCODE_POWER, 0x5E, E, 0x00},
    {SDL_SCANCODE_SLEEP, 0x5F, E, 0x5F},
    {SDL_SCANCODE_AC_SEARCH, 0x65, E, 0xAA},
    {SDL_SCANCODE_AC_BOOKMARKS, 0x66, E, 0xAB},
    {SDL_SCANCODE_AC_REFRESH, 0x67, E, 0xA8},
    {SDL_SCANCODE_AC_STOP, 0x68, E, 0xA9},
    {SDL_SCANCODE_AC_FORWARD, 0x69, E, 0xA7},
    {SDL_SCANCODE_AC_BACK, 0x6A, E, 0xA6},
    {SDL_SCANCODE_COMPUTER, 0x6B, E, 0xB6},
    {SDL_SCANCODE_MAIL, 0x6C, E, 0xB4},
    {SDL_SCANCODE_MEDIASELECT, 0x6D, E, 0xB5},
};

const std::array<PcKey, SDL_NUM_SCANCODES>& Table() {
  // Built on the first call and kept for the program's life; C++ makes this initialization happen
  // once even if threads race to it.
  static const std::array<PcKey, SDL_NUM_SCANCODES> table = [] {
    std::array<PcKey, SDL_NUM_SCANCODES> t{};
    // Positions without a row keep a default PcKey, which is how callers learn that a PC keyboard
    // has no such key.
    for (const Row& r : kRows) t[r.sdl] = PcKey{r.scan, r.extended, r.vk};
    return t;
  }();
  return table;
}

}  // namespace

PcKey PcKeyForScancode(int sdlScancode) {
  // SDL's unknown key is 0, and the upper test keeps the index inside the table; either way the
  // caller gets the same default PcKey as for an unlisted key.
  if (sdlScancode <= 0 || sdlScancode >= SDL_NUM_SCANCODES) return {};
  return Table()[static_cast<size_t>(sdlScancode)];
}

// Goes the other way by a linear search, taking one number that holds the scan code in its low
// seven bits and the extended flag as 0x80. Home, an extended 0x47, is therefore 0xC7, and keypad
// 7 is 0x47.
int ScancodeForInputKey(int code) {
  for (const Row& row : kRows) {
    // The first matching row wins, so row order matters where two keys share a code: 0x2B gives
    // the backslash key, never the non-US hash key.
    if ((row.scan | (row.extended ? 0x80 : 0)) == code) return static_cast<int>(row.sdl);
  }
  // 0 is SDL's unknown scancode, which PcKeyForScancode in turn answers with a default PcKey.
  return 0;
}

uint8_t VirtualKeyFor(int sdlScancode, int32_t sdlKeycode) {
  // Letters follow the layout. On a French keyboard the key at the Q position has keycode 'a' and
  // yields 'A', though its scan code stays 0x10.
  if (sdlKeycode >= 'a' && sdlKeycode <= 'z') return static_cast<uint8_t>(sdlKeycode - 'a' + 'A');
  // Digits, punctuation, function keys and letters outside a to z go by position, so a Cyrillic
  // layout still gives 'Q' for the key at the Q position.
  return PcKeyForScancode(sdlScancode).virtualKey;
}

}  // namespace kvz::platform
