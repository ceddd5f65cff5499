// Synthetic SDL input events; see synthetic_input.h.
#include "platform/window/synthetic_input.h"

#include <SDL.h>

#include <cstring>

#include "platform/window/key_codes.h"
#include "platform/window/window.h"

namespace kvz::platform {
namespace {

// SDL_PushEvent returns 1 only when the event was queued; 0 (an event filter dropped it) and
// negative errors both count as refused.
bool Push(SDL_Event& event) { return SDL_PushEvent(&event) == 1; }

// SDL numbers its buttons from 1, so 0 is free to mean "no such button".
uint8_t SdlButton(int button) {
  switch (button) {
    case 0:
      return SDL_BUTTON_LEFT;
    case 1:
      return SDL_BUTTON_RIGHT;
    case 2:
      return SDL_BUTTON_MIDDLE;
    default:
      return 0;
  }
}

// Scripts name the pixels of the game's picture; a window that shows the picture scaled (full
// screen on a larger desktop) is given the point of its own that shows them.
void ToWindow(uint32_t windowId, int& x, int& y) {
  // An id with no registered window leaves the point as it was.
  const Window* window = Pump().FindWindow(windowId);
  if (window == nullptr) return;
  // For example, a 640 x 480 picture centred in a 1920 x 1080 window is 1440 wide from x = 240, so
  // picture x 100 becomes 240 + 201 * 1440 / 1280 = 466, which EventPump::Dispatch turns back into
  // 100.
  int32_t wx = x, wy = y;
  window->PictureToWindow(wx, wy);
  x = wx;
  y = wy;
}

}  // namespace

bool PushMouseMove(uint32_t windowId, int x, int y, int dx, int dy) {
  ToWindow(windowId, x, y);
  SDL_Event event{};
  event.type = SDL_MOUSEMOTION;
  event.motion.windowID = windowId;
  event.motion.x = x;
  event.motion.y = y;
  // The relative motion is passed on as given; only the position is scaled.
  event.motion.xrel = dx;
  event.motion.yrel = dy;
  return Push(event);
}

bool PushMouseButton(uint32_t windowId, int button, bool down, int clicks, int x, int y) {
  const uint8_t sdlButton = SdlButton(button);
  if (sdlButton == 0) return false;
  ToWindow(windowId, x, y);
  SDL_Event event{};
  event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
  event.button.windowID = windowId;
  event.button.button = sdlButton;
  event.button.state = down ? SDL_PRESSED : SDL_RELEASED;
  // The field has 8 bits: without the upper limit, 256 clicks would wrap to 0.
  event.button.clicks = static_cast<uint8_t>(clicks < 1 ? 1 : clicks > 255 ? 255 : clicks);
  event.button.x = x;
  event.button.y = y;
  return Push(event);
}

bool PushMouseWheel(uint32_t windowId, float notches, int x, int y) {
  ToWindow(windowId, x, y);
  SDL_Event event{};
  event.type = SDL_MOUSEWHEEL;
  event.wheel.windowID = windowId;
  // The cast drops the fraction, so half a notch gives 0 here and survives only in preciseY.
  event.wheel.y = static_cast<int32_t>(notches);
  event.wheel.preciseY = notches;
  event.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
  event.wheel.mouseX = x;
  event.wheel.mouseY = y;
  return Push(event);
}

bool PushKey(uint32_t windowId, int code, bool down) {
  const int scancode = ScancodeForInputKey(code);
  if (scancode == 0) return false;
  SDL_Event event{};
  event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  event.key.windowID = windowId;
  event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  event.key.keysym.scancode = static_cast<SDL_Scancode>(scancode);
  // The key symbol follows the current keyboard layout, while the scan code stays a position.
  event.key.keysym.sym = SDL_GetKeyFromScancode(static_cast<SDL_Scancode>(scancode));
  event.key.keysym.mod = KMOD_NONE;
  return Push(event);
}

bool PushText(uint32_t windowId, std::string_view text) {
  // Each event carries at most 31 bytes, cut only between characters.
  while (!text.empty()) {
    // SDL's text field holds 32 bytes, one of them for the terminator. With 30 ASCII bytes before
    // a three-byte character, the cut moves back from 31 to 30.
    size_t n = text.size() < 31 ? text.size() : 31;
    while (n < text.size() && n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    // Malformed text, with continuation bytes all the way back, is cut at full length; a
    // zero-length piece would loop for ever.
    if (n == 0) n = text.size() < 31 ? text.size() : 31;
    SDL_Event event{};
    event.type = SDL_TEXTINPUT;
    event.text.windowID = windowId;
    std::memcpy(event.text.text, text.data(), n);
    event.text.text[n] = '\0';
    // Pieces pushed before a refusal stay queued.
    if (!Push(event)) return false;
    text.remove_prefix(n);
  }
  return true;
}

bool PushWindowClose(uint32_t windowId) {
  SDL_Event event{};
  event.type = SDL_WINDOWEVENT;
  event.window.windowID = windowId;
  event.window.event = SDL_WINDOWEVENT_CLOSE;
  return Push(event);
}

}  // namespace kvz::platform
