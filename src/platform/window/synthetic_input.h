// Input made by the program itself (scripted runs, tests) and put into SDL's event queue, so
// that it reaches our windows through the same translation as a device's input.
#pragma once

#include <cstdint>
#include <string_view>

namespace kvz::platform {

// Each returns false when SDL refuses the event (or, for a key, no key has the code). Mouse
// buttons are numbered as the input layer numbers them: 0 left, 1 right, 2 middle. Mouse
// positions are pixels of the picture the window shows (Window::PictureToWindow), so that a
// script's clicks land alike in a window and in a scaled full screen.
bool PushMouseMove(uint32_t windowId, int x, int y, int dx, int dy);
bool PushMouseButton(uint32_t windowId, int button, bool down, int clicks, int x, int y);
bool PushMouseWheel(uint32_t windowId, float notches, int x, int y);
// `code` is the input code (scan code, bit 7 for extended keys).
bool PushKey(uint32_t windowId, int code, bool down);
// Typed text, UTF-8, in as many events as it needs.
bool PushText(uint32_t windowId, std::string_view text);
// The window's close button.
bool PushWindowClose(uint32_t windowId);

}  // namespace kvz::platform
