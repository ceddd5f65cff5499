// SDL events to window messages; see event_translator.h.
#include "platform/window/event_translator.h"

#include <SDL.h>

#include <cmath>

#include "platform/codepage.h"
#include "platform/window/key_codes.h"

namespace kvz::platform {
namespace {

// Decodes one UTF-8 sequence at text[i] (i < length); advances i. Returns the code point, or -1
// for a malformed sequence (then i has moved past its first byte).
int64_t NextCodePoint(const char* text, size_t length, size_t& i) {
  const auto byte = [&](size_t k) { return static_cast<uint8_t>(text[k]); };
  uint8_t first = byte(i++);
  if (first < 0x80) return first;
  int following;
  uint32_t value;
  if ((first & 0xE0) == 0xC0) {
    following = 1;
    value = first & 0x1F;
  } else if ((first & 0xF0) == 0xE0) {
    following = 2;
    value = first & 0x0F;
  } else if ((first & 0xF8) == 0xF0) {
    following = 3;
    value = first & 0x07;
  } else {
    return -1;
  }
  for (int k = 0; k < following; ++k) {
    if (i >= length || (byte(i) & 0xC0) != 0x80) return -1;
    value = (value << 6) | (byte(i++) & 0x3F);
  }
  return value;
}

uint32_t ButtonBase(uint8_t button) {
  switch (button) {
    case SDL_BUTTON_LEFT:
      return kWmLButtonDown;
    case SDL_BUTTON_RIGHT:
      return kWmRButtonDown;
    case SDL_BUTTON_MIDDLE:
      return kWmMButtonDown;
    default:
      return 0;  // the side buttons have no message in this program
  }
}

}  // namespace

int CharacterFor(uint32_t codePoint) {
  if (codePoint < 0x20 || codePoint == 0x7F) return -1;
  return Cp1252FromCodePoint(codePoint);
}

void EventTranslator::Translate(const SDL_Event& event, std::vector<RoutedMessage>& out) {
  switch (event.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      TranslateKey(event, out);
      break;
    case SDL_TEXTINPUT:
      TranslateText(event, out);
      break;
    case SDL_MOUSEMOTION:
      out.push_back({event.motion.windowID, {kWmMouseMove, 0, 0, event.motion.x, event.motion.y}});
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      const SDL_MouseButtonEvent& b = event.button;
      uint32_t base = ButtonBase(b.button);
      if (base == 0) break;
      // The system reports a second press within the double-click time as a double click
      // instead of a press: down, up, double click, up. A third press is a plain press again.
      uint32_t message = event.type == SDL_MOUSEBUTTONUP ? base + 1 : (b.clicks % 2 == 0 ? base + 2 : base);
      out.push_back({b.windowID, {message, 0, 0, b.x, b.y}});
      break;
    }
    case SDL_MOUSEWHEEL: {
      const SDL_MouseWheelEvent& w = event.wheel;
      float notches = w.preciseY != 0.0f ? w.preciseY : static_cast<float>(w.y);
      if (w.direction == SDL_MOUSEWHEEL_FLIPPED) notches = -notches;
      long delta = std::lround(static_cast<double>(notches) * 120.0);
      if (delta > 32767) delta = 32767;
      if (delta < -32768) delta = -32768;
      if (delta == 0) break;  // a purely horizontal turn
      out.push_back({w.windowID,
                     {kWmMouseWheel, MakeWheelParam(static_cast<int16_t>(delta)), 0, w.mouseX, w.mouseY}});
      break;
    }
    case SDL_WINDOWEVENT: {
      const SDL_WindowEvent& w = event.window;
      switch (w.event) {
        case SDL_WINDOWEVENT_FOCUS_GAINED:
          out.push_back({w.windowID, {kWmActivateApp, 1, 0, 0, 0}});
          break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
          out.push_back({w.windowID, {kWmActivateApp, 0, 0, 0, 0}});
          break;
        case SDL_WINDOWEVENT_LEAVE:
          out.push_back({w.windowID, {kWmMouseLeave, 0, 0, 0, 0}});
          break;
        case SDL_WINDOWEVENT_EXPOSED:
          out.push_back({w.windowID, {kWmPaint, 0, 0, 0, 0}});
          break;
        case SDL_WINDOWEVENT_CLOSE:
          out.push_back({w.windowID, {kWmClose, 0, 0, 0, 0}});
          break;
        default:
          break;
      }
      break;
    }
    case SDL_QUIT:
      // The desktop asks the program to end: close the main window, so the normal shutdown runs.
      out.push_back({0, {kWmClose, 0, 0, 0, 0}});
      break;
    default:
      break;
  }
}

void EventTranslator::TranslateKey(const SDL_Event& event, std::vector<RoutedMessage>& out) {
  const SDL_KeyboardEvent& k = event.key;
  PcKey key = PcKeyForScancode(k.keysym.scancode);
  if (key.scanCode == 0) return;  // no such key on a PC keyboard
  const bool down = event.type == SDL_KEYDOWN;
  const bool alt = (k.keysym.mod & (KMOD_LALT | KMOD_RALT)) != 0;
  const bool ctrl = (k.keysym.mod & KMOD_CTRL) != 0;
  const uint8_t vk = VirtualKeyFor(k.keysym.scancode, k.keysym.sym);
  // Keys pressed while Alt is held (and Ctrl is not: Ctrl+Alt is the character shift of many
  // layouts), and F10, are system keys.
  const bool system = !ctrl && (alt || vk == kVkF10);
  const uint32_t data = MakeKeyData(key.scanCode, key.extended, alt, down ? k.repeat != 0 : true, !down);
  const uint32_t message = down ? (system ? kWmSysKeyDown : kWmKeyDown) : (system ? kWmSysKeyUp : kWmKeyUp);
  out.push_back({k.windowID, {message, vk, data, 0, 0}});
  if (!down) return;

  lastKeyData_ = data;
  lastKeySystem_ = system;
  lastKeyCtrl_ = ctrl && !alt;
  if (system) return;
  // Characters that keys type without text input: Backspace, Tab, Enter, Esc and Ctrl+letter.
  int character = -1;
  switch (vk) {
    case 0x08:
      character = ctrl ? 0x7F : 0x08;
      break;
    case 0x09:
      character = ctrl ? -1 : 0x09;
      break;
    case 0x0D:
      character = ctrl ? 0x0A : 0x0D;
      break;
    case 0x1B:
      character = 0x1B;
      break;
    default:
      if (ctrl && !alt && vk >= 'A' && vk <= 'Z') character = vk - 'A' + 1;
      break;
  }
  if (character >= 0) out.push_back({k.windowID, {kWmChar, static_cast<uint32_t>(character), data, 0, 0}});
}

void EventTranslator::TranslateText(const SDL_Event& event, std::vector<RoutedMessage>& out) {
  if (lastKeySystem_ || lastKeyCtrl_) return;
  const char* text = event.text.text;
  size_t length = 0;
  while (length < sizeof event.text.text && text[length] != '\0') ++length;
  for (size_t i = 0; i < length;) {
    int64_t codePoint = NextCodePoint(text, length, i);
    if (codePoint < 0) continue;
    int character = CharacterFor(static_cast<uint32_t>(codePoint));
    if (character < 0) continue;
    out.push_back({event.text.windowID, {kWmChar, static_cast<uint32_t>(character), lastKeyData_, 0, 0}});
  }
}

}  // namespace kvz::platform
