// The event message column and the auto-move dialog; see event_messages.h.
#include "ui/event_messages.h"

#include <cmath>
#include <cstdio>

#include "base/text_database.h"
#include "entities/entity.h"
#include "entities/entity_state.h"
#include "entities/object_creation.h"
#include "entities/unit_projection.h"
#include "entities/unit_template.h"
#include "game/frame_state.h"
#include "game/game_state.h"
#include "ui/hud_texts.h"
#include "ui/message_list.h"
#include "ui/text_widgets.h"
#include "ui/ui_draw.h"
#include "ui/window_manager.h"
#include "world/grid.h"

namespace kvz {

namespace {

// Keeps a column of event messages, each shown as an icon button, and builds the dialog of the
// auto-move mode. Entry i of messages_ belongs to button i: AddMessage appends at the end and
// RemoveMessage closes the gap, refreshing the buttons that changed. A left click moves the camera
// to the message's place, and a right click removes it. Entries also leave by age or to make room
// for a new one. A message may point to an open window, and that pointer has to be dropped when
// the window closes.
constexpr IconId kQuestionIcon = 0x20000a0u;

// Looked up anew at each click and possibly null, in which case the handlers do nothing.
EventMessagePanel* SlotPanel() { return GetHudPanels().eventMessagePanel; }

void OnMessageClick(Widget* button, void*) {
  if (EventMessagePanel* panel = SlotPanel()) panel->JumpToMessage(static_cast<int>(button->tag));
}

void OnMessageRightClick(Widget* button, void*) {
  if (EventMessagePanel* panel = SlotPanel()) panel->RemoveMessage(static_cast<int>(button->tag));
}

}  // namespace

SavedMessageCamera& MessageReturnCamera() {
  static SavedMessageCamera camera;
  return camera;
}

IconId EventMessageIcon(uint32_t type) {
  switch (type) {
    case 1:
      return 0x20000a5u;
    case 3:
      return 0x20000a6u;
    case 4:
      return 0x20000bcu;
    case 5:
      return 0x20000c7u;
    default:
      return kQuestionIcon;
  }
}

// Has to agree with EventMessageIcon: the icon of type 5 is drawn from "icons1", the others from
// "icons2". A new icon type needs its sheet chosen here as well.
const char* EventMessageSheet(uint32_t type) { return type == 5 ? "icons1" : "icons2"; }

EventMessagePanel::EventMessagePanel() : Widget(WidgetRect{}) {
  const int32_t w = ScreenWidth();
  const int32_t h = ScreenHeight();
  // A strip 32 wide at the right edge of the screen, ending 36 above the bottom. At 1024 by 768 it
  // is 992, 484 to 1024, 732.
  SetRect({w - 32, h - 284, w, h - 36});
  const char* skin = GetWindowManager().GetSkinDir();
  const int sheet = GetUiTexture(skin, "icons2", kInterfaceGroup);
  for (int i = 0; i < kEventMessageSlots; ++i) {
    // Slots stack upwards in steps of 24: slot 0 covers y 220 to 244, slot 1 covers 196 to 220.
    // The oldest message is therefore the lowest.
    auto* button = new IconButton({4, 220 - 24 * i, 28, 244 - 24 * i});
    button->SetTexture(sheet);
    button->SetIcon(kQuestionIcon);
    button->ownHoverColor = 0xa0ffffffu;
    button->ownNormalColor = 0xffffffffu;
    button->useOwnHoverColor = true;
    button->useOwnNormalColor = true;
    // The slot number, by which the click handlers find the message. It stays with the button
    // while messages move between slots.
    button->tag = static_cast<uint32_t>(i);
    button->click = {OnMessageClick, nullptr};
    button->rightClick = {OnMessageRightClick, nullptr};
    AddChild(button);
    buttons_[static_cast<size_t>(i)] = button;
  }
}

void EventMessagePanel::ShowOnButton(int index) {
  IconButton* button = buttons_[static_cast<size_t>(index)];
  const EventMessage& m = messages_[static_cast<size_t>(index)];
  if (index < count_) {
    button->SetTooltip(m.text.c_str());
    button->SetIcon(EventMessageIcon(m.type));
    button->SetTexture(GetUiTexture(GetWindowManager().GetSkinDir(), EventMessageSheet(m.type), kInterfaceGroup));
  } else {
    // The old icon remains on the button, but Draw skips slots from count_ on.
    button->SetTooltip(nullptr);
  }
}

int EventMessagePanel::AddMessage(const char* text, uint32_t type, const float* place, const float* place2) {
  if (text == nullptr) return 0;
  // Only the newest entry is compared: the type 5 text A after A is dropped, while A, B, A keeps
  // all three.
  if (type == 5 && count_ > 0 && messages_[static_cast<size_t>(count_ - 1)].text == text) return 0;
  // Dropping the oldest entry lowers count_, which keeps the write below inside the array.
  if (count_ == kEventMessageSlots) RemoveMessage(0);
  EventMessage& m = messages_[static_cast<size_t>(count_)];
  m = EventMessage{};
  if (place) {
    // Bit 1 says that place was given and bit 2 that place2 was. JumpToMessage tests them before
    // it uses the coordinates.
    m.flags |= 1u;
    for (int i = 0; i < 3; ++i) m.place[i] = place[i];
  }
  if (place2) {
    m.flags |= 2u;
    for (int i = 0; i < 3; ++i) m.place2[i] = place2[i];
  }
  m.text = text;
  m.type = type;
  // ExpireMessages subtracts this from its argument, so its caller must pass a time from the same
  // clock.
  m.time = GetFrameState().GameTime();
  // The text also goes to a separate message list, which RemoveMessage does not touch.
  NetMessages().Add(text, -1.0f, -1.0f, -1, true, false);
  // Must come before ShowOnButton, which treats an index not below count_ as an empty slot.
  ++count_;
  ShowOnButton(count_ - 1);
  return 1;
}

void EventMessagePanel::RemoveMessage(int index) {
  if (index < 0 || index >= count_) return;
  if (Widget* window = messages_[static_cast<size_t>(index)].linkedWindow) {
    // Cleared before the window is removed, so that if closing it leads back to ForgetWindow, this
    // entry no longer matches.
    messages_[static_cast<size_t>(index)].linkedWindow = nullptr;
    GetWindowManager().RemoveWindow(window, true);
  }
  // With four entries, removing index 1 moves entries 2 and 3 down to 1 and 2.
  for (int i = index; i + 1 < count_; ++i) {
    messages_[static_cast<size_t>(i)] = std::move(messages_[static_cast<size_t>(i + 1)]);
  }
  // Moving an entry copies its linkedWindow pointer without clearing the source, so the last slot
  // must be reset or two entries would name the same window.
  messages_[static_cast<size_t>(count_ - 1)] = EventMessage{};
  --count_;
  // Runs to the last slot, not just to count_, so that the slot that became empty loses its
  // tooltip.
  for (int i = index; i < kEventMessageSlots; ++i) ShowOnButton(i);
}

void EventMessagePanel::ExpireMessages(float now) {
  // Each removal shifts the later entries down, so the scan starts over after every one and ends
  // with a pass that removes nothing.
  bool removed = true;
  while (removed) {
    removed = false;
    for (int i = 0; i < count_; ++i) {
      const EventMessage& m = messages_[static_cast<size_t>(i)];
      // Messages of types 1 and 3 do not expire.
      if (m.type == 1 || m.type == 3) continue;
      const float lifetime = m.type == 5 ? 60.0f : 30.0f;
      // A type 4 message added at time 100 is still there at 130 and goes at the first check after
      // that.
      if (now - m.time > lifetime) {
        RemoveMessage(i);
        removed = true;
        break;
      }
    }
  }
}

namespace {

// A "Cursor" marker of the neutral player at a place (y -1: on the ground, 2 above it); null
// when it cannot be made.
Entity* PlaceMarker(const float place[3], float out[3]) {
  Entity* marker = CreateUnit("Cursor", 10, kNoEntity);
  if (marker == nullptr) return nullptr;
  float h = place[1];
  if (h == -1.0f) {
    Grid* grid = RunningWorldGrid();
    // Without a running grid the ground counts as 0, so the marker stands at height 2.
    h = (grid ? grid->get_surface_height(place[0], place[2]) : 0.0f) + 2.0f;
  }
  marker->SetPosition(static_cast<int32_t>(place[0]), static_cast<int32_t>(place[2]), static_cast<int32_t>(h), true,
                      false);
  marker->SetFacing(0, true);
  InitUnit(marker);
  const UnitTemplate* t = marker->unitTemplate;
  const float footprint = t != nullptr && t->footprint ? static_cast<float>(t->footprint->height) : 0.0f;
  out[0] = place[0];
  // Returns a point raised by the footprint's height, which JumpToMessage uses as a ray end: h 12
  // and height 3 give 15. The marker's own position is cut to whole numbers, while out keeps the
  // fractions of x and z.
  out[1] = h + footprint;
  out[2] = place[2];
  return marker;
}

}  // namespace

void EventMessagePanel::JumpToMessage(int index) {
  if (index < 0 || index >= count_) return;
  const EventMessage& m = messages_[static_cast<size_t>(index)];
  // A message with a linked window, or one without a place, does not move the camera.
  if (m.linkedWindow != nullptr || (m.flags & 1u) == 0) return;
  FrameState& frame = GetFrameState();
  SavedMessageCamera& saved = MessageReturnCamera();
  // Must be stored before the camera moves. There is one saved view, so each further jump
  // overwrites it.
  saved.valid = true;
  saved.x = frame.CameraX();
  saved.z = frame.CameraZ();
  saved.height = frame.GetCameraHeight();
  saved.yaw = frame.yaw;
  saved.pitch = frame.pitch;
  const float x = m.place[0];
  const float z = m.place[2];
  // Aims 60 units back from the place along the current yaw. With yaw 0 and a place at x 100, z
  // 200 the target is 100, 140.
  frame.SetCameraTarget(x - 60.0f * std::sin(frame.yaw), z - 60.0f * std::cos(frame.yaw), -1.0f);
  frame.SetCameraHeight(80.0f);
  float first[3];
  Entity* marker = PlaceMarker(m.place, first);
  // The camera has already moved by now, so a failure from here on costs only the markers or the
  // ray. A first marker stays even if the second cannot be made.
  if (marker == nullptr) return;
  if ((m.flags & 2u) == 0) return;
  float second[3];
  if (PlaceMarker(m.place2, second) == nullptr) return;
  Grid* grid = RunningWorldGrid();
  if (grid == nullptr) return;
  RayEnd a;
  RayEnd b;
  for (int i = 0; i < 3; ++i) {
    a.point[i] = first[i];
    b.point[i] = second[i];
  }
  grid->add_ray(&a, &b, 13, 0xffffffffu, 64.0f, 3.0f, 1.0f, 1.0f);
}

bool EventMessagePanel::CloseTopWindow() {
  WindowManager& wm = GetWindowManager();
  int best = -1;
  int bestIndex = 0;
  for (int i = 0; i < count_; ++i) {
    Widget* window = messages_[static_cast<size_t>(i)].linkedWindow;
    if (window == nullptr) continue;
    // A lower index counts as nearer the top: with windows at 4, 1 and 3, the one at 1 is closed.
    // Windows the manager does not list are passed over.
    const int at = wm.IndexOf(window);
    if (at < 0) continue;
    if (best < 0 || at < bestIndex) {
      best = i;
      bestIndex = at;
    }
  }
  // bestIndex means something only once best is set. False tells the caller that nothing was
  // closed.
  if (best < 0) return false;
  Widget* window = messages_[static_cast<size_t>(best)].linkedWindow;
  // The message itself stays in the column; only its window goes.
  messages_[static_cast<size_t>(best)].linkedWindow = nullptr;
  wm.RemoveWindow(window, true);
  return true;
}

// Drops the pointer without closing anything. A window closed by other means must be reported
// here, or RemoveMessage would later hand a stale pointer to RemoveWindow.
void EventMessagePanel::ForgetWindow(Widget* window) {
  for (int i = 0; i < count_; ++i) {
    if (messages_[static_cast<size_t>(i)].linkedWindow == window) {
      messages_[static_cast<size_t>(i)].linkedWindow = nullptr;
      return;
    }
  }
}

void EventMessagePanel::ReloadSkin() {
  const char* skin = GetWindowManager().GetSkinDir();
  for (int i = 0; i < kEventMessageSlots; ++i) {
    // An empty slot takes type 2, which selects "icons2", the sheet the constructor gave it.
    const uint32_t type = i < count_ ? messages_[static_cast<size_t>(i)].type : 2u;
    buttons_[static_cast<size_t>(i)]->SetTexture(GetUiTexture(skin, EventMessageSheet(type), kInterfaceGroup));
    if (i < count_ && messages_[static_cast<size_t>(i)].linkedWindow) messages_[static_cast<size_t>(i)].linkedWindow->ReloadSkin();
  }
}

int EventMessagePanel::Draw(const WidgetPoint* origin) {
  if (!IsVisible()) return 0;
  const WidgetRect r = origin ? Rect().Moved(origin->x, origin->y) : Rect();
  const WidgetPoint client{r.x0, r.y0};
  // Button rectangles are relative to the panel, so its resolved corner is passed on as their
  // origin.
  for (int i = 0; i < count_; ++i) buttons_[static_cast<size_t>(i)]->Draw(&client);
  return 1;
}

// ---------------------------------------------------------------- auto-move dialog

AutoMoveMode& GetAutoMoveMode() {
  static AutoMoveMode mode;
  return mode;
}

namespace {

// Ends the mode as well as the dialog, dropping a target still awaited. The HUD pointer is cleared
// because the button's kButtonClosesWindow flag closes the window it refers to.
void OnAutoMoveClose(Widget*, void*) {
  AutoMoveMode& mode = GetAutoMoveMode();
  mode.active = false;
  mode.targetPending = false;
  GetGameOptions().autoMoveDialogOpen = false;
  GetHudPanels().autoMoveDialog = nullptr;
}

}  // namespace

AutoMoveDialog::AutoMoveDialog(const WidgetRect& rect) : Widget(rect) {
  SetStyle(3);
  // Has to precede LoadIcons, so that a sheet it does not set reads as -1.
  sheets_.fill(-1);
  const char* skin = GetWindowManager().GetSkinDir();
  LoadIcons(skin, "icons");
  LoadBackgrounds(skin, "gamemap_bg_3");
  const int32_t width = rect.Width();
  const int32_t height = rect.Height();
  TextDatabase& texts = Texts();
  if (texts.Has("uamove_dialog")) {
    const char* text = texts.Get("uamove_dialog");
    const UiFont font = PlainFont(1);
    const int32_t tw = static_cast<int32_t>(TextWidth(font, text));
    const int32_t th = static_cast<int32_t>(TextHeight(font, text)) + 12;
    // Centred by its measured width: a dialog 300 wide with a text 100 wide puts the label at x
    // 100 to 200.
    auto* label = new StaticText({(width - tw) / 2, 12, (width - tw) / 2 + tw, 12 + th}, text, false, 1);
    AddChild(label);
  }
  close_ = new IconButton({(width - 32) / 2, height - 48, (width - 32) / 2 + 32, height - 16});
  constexpr IconId kCancelAutoMove = 0x20000ba;
  close_->SetIcon(kCancelAutoMove);
  // Reads sheets_, so LoadIcons must have run before this.
  close_->SetTexture(sheets_[static_cast<size_t>(ComputeIconSheet(kCancelAutoMove))]);
  close_->SetTooltip(HudIconText(26));
  close_->SetHelpText(HudIconHelp(26));
  close_->buttonFlags = kButtonClosesWindow;
  close_->click = {OnAutoMoveClose, nullptr};
  AddChild(close_);
}

void AutoMoveDialog::LoadIcons(const char* directory, const char* base) {
  LoadIconSheets(directory, base, sheets_);
}

void AutoMoveDialog::LoadBackgrounds(const char* directory, const char* name) {
  std::string second = name;
  // The second texture's name differs in its last character, raised by one: "gamemap_bg_3" leads
  // to "gamemap_bg_4". The test protects back(), which is undefined for an empty string.
  if (!second.empty()) second.back() = static_cast<char>(second.back() + 1);
  backgrounds_[0] = GetUiTexture(directory, name, kInterfaceGroup);
  backgrounds_[1] = GetUiTexture(directory, second, kInterfaceGroup);
}

void AutoMoveDialog::ReloadSkin() {
  const char* skin = GetWindowManager().GetSkinDir();
  LoadIcons(skin, "icons");
  LoadBackgrounds(skin, "gamemap_bg_3");
  // The icon stays the same, but its texture must be fetched again after LoadIcons has refilled
  // sheets_.
  if (close_) close_->SetTexture(sheets_[static_cast<size_t>(ComputeIconSheet(close_->Icon()))]);
}

void DrawBackgroundBand(const int textures[2], float x0, float x1, float y0, float y1) {
  const float width = x1 - x0;
  // Wide bands get a 32 pixel piece at each end, the right one mirrored by swapped u coordinates,
  // with the second texture between them. A width of 200 leaves 136 for the middle, where u runs
  // to 4.25, one repeat per 32 pixels.
  if (width > 64.0f) {
    DrawTexturedRect(textures[0], x0, y0, x0 + 32.0f, y1, 0.0f, 0.0f, 1.0f, 1.0f, 0xffffffffu);
    DrawTexturedRect(textures[0], x1 - 32.0f, y0, x1, y1, 1.0f, 0.0f, 0.0f, 1.0f, 0xffffffffu);
    DrawTexturedRect(textures[1], x0 + 32.0f, y0, x1 - 32.0f, y1, 0.0f, 0.0f, (width - 64.0f) / 32.0f, 1.0f,
                     0xffffffffu);
  } else {
    // Narrow bands have no middle. Each half shows only the outer part of the end piece, so it is
    // cut and not squeezed: at width 40 each half is 20 pixels wide and u runs to 0.625, which is
    // 20 of 32.
    const float mid = x0 + width / 2.0f;
    DrawTexturedRect(textures[0], x0, y0, mid, y1, 0.0f, 0.0f, width / 64.0f, 1.0f, 0xffffffffu);
    DrawTexturedRect(textures[0], mid, y0, x1, y1, width / 64.0f, 0.0f, 0.0f, 1.0f, 0xffffffffu);
  }
}

int AutoMoveDialog::Draw(const WidgetPoint* origin) {
  if (!IsVisible()) return 0;
  const WidgetRect r = origin ? Rect().Moved(origin->x, origin->y) : Rect();
  // Drawn before the children so that the label and the button lie on top.
  DrawBackgroundBand(backgrounds_, static_cast<float>(r.x0), static_cast<float>(r.x1), static_cast<float>(r.y0),
                     static_cast<float>(r.y1));
  const WidgetPoint client{r.x0, r.y0};
  for (int i = 0; i < GetChildCount(); ++i) GetChild(i)->Draw(&client);
  return 1;
}

}  // namespace kvz
