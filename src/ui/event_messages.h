// The column of message icons along the right screen edge (a text, a type and up to two world
// places per message; a click moves the camera to the place, a right click removes it, most
// expire after 30 or 60 s of game time), and the small window of the auto-move editing mode.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "ui/icon_button.h"
#include "ui/widget.h"

namespace kvz {

constexpr int kEventMessageSlots = 10;

struct EventMessage {
  std::string text;  // of any length
  float place[3] = {};
  float place2[3] = {};
  uint32_t flags = 0;  // bit 0 a place, bit 1 a second place
  uint32_t type = 0;
  float time = 0.0f;
  Widget* linkedWindow = nullptr;
};

// The camera a click on a message saved, which the Space key puts back.
struct SavedMessageCamera {
  bool valid = false;
  float x = 0.0f;
  float z = 0.0f;
  float height = 0.0f;
  float yaw = 0.0f;
  float pitch = 0.0f;
};
SavedMessageCamera& MessageReturnCamera();

// The icon and its sheet of a message type.
IconId EventMessageIcon(uint32_t type);
const char* EventMessageSheet(uint32_t type);

class EventMessagePanel : public Widget {
 public:
  EventMessagePanel();

  // 0 for a null text or a dropped duplicate (type 5 with the newest message's text), else 1.
  int AddMessage(const char* text, uint32_t type, const float* place, const float* place2);
  void RemoveMessage(int index);
  void ExpireMessages(float now);
  void JumpToMessage(int index);
  bool CloseTopWindow();
  // A closing notice box is meant to tell it; no window is ever linked to a message, so nothing calls it.
  void ForgetWindow(Widget* window);

  int Count() const { return count_; }
  const EventMessage& Message(int index) const { return messages_[static_cast<size_t>(index)]; }
  IconButton* Button(int index) const { return buttons_[static_cast<size_t>(index)]; }

  void ReloadSkin() override;
  int Draw(const WidgetPoint* origin) override;

 private:
  void ShowOnButton(int index);
  std::array<IconButton*, kEventMessageSlots> buttons_{};
  std::array<EventMessage, kEventMessageSlots> messages_;
  int count_ = 0;
};

class AutoMoveDialog : public Widget {
 public:
  explicit AutoMoveDialog(const WidgetRect& rect);
  void LoadIcons(const char* directory, const char* base);
  void LoadBackgrounds(const char* directory, const char* name);
  void ReloadSkin() override;
  // The background pair and the children, as the unit panel draws them.
  int Draw(const WidgetPoint* origin) override;

 private:
  std::array<int, 5> sheets_{};
  int backgrounds_[2] = {-1, -1};
  IconButton* close_ = nullptr;
};

// The auto-move editing mode that the dialog stands for (cleared by its close button), and the
// pending auto-move target.
struct AutoMoveMode {
  bool active = false;
  bool targetPending = false;
};
AutoMoveMode& GetAutoMoveMode();

// Draws the unit panel's background band between x0 and x1 from y0 to y1: 32-pixel caps of the
// first texture (the right one mirrored) and the second between, or the first as two mirrored
// halves when the band is 64 pixels wide or less.
void DrawBackgroundBand(const int textures[2], float x0, float x1, float y0, float y1);

}  // namespace kvz
