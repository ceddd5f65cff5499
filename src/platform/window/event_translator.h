// Turns SDL events into the window messages of our windows: key messages with PC scan codes,
// the Alt/F10 system-key rule, characters, mouse moves, buttons with double clicks, the wheel,
// activation, paint and close.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/window/window_messages.h"

union SDL_Event;

namespace kvz::platform {

// A message and the SDL window it is for; window id 0 means the application's main window
// (a quit request that names no window).
struct RoutedMessage {
  uint32_t windowId = 0;
  WindowMessage message;
};

// The character a text-input code point becomes in the game's 8-bit character set (Windows-1252),
// or -1 when that set has no such character or it is a control character.
int CharacterFor(uint32_t codePoint);

class EventTranslator {
 public:
  // Appends the messages one SDL event turns into (none for events our windows ignore).
  void Translate(const SDL_Event& event, std::vector<RoutedMessage>& out);
  // Forgets the key state carried from a key press to the characters it types.
  void Reset() { *this = EventTranslator(); }

 private:
  void TranslateKey(const SDL_Event& event, std::vector<RoutedMessage>& out);
  void TranslateText(const SDL_Event& event, std::vector<RoutedMessage>& out);

  // Of the last key press: its key data and whether it was a system key or had Ctrl without
  // Alt; characters typed by it take its repeat flag and are dropped in those two cases (the
  // system key gives a system character, Ctrl gives the control character already sent).
  uint32_t lastKeyData_ = 1;
  bool lastKeySystem_ = false;
  bool lastKeyCtrl_ = false;
};

}  // namespace kvz::platform
