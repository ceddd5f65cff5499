// Stand-in bodies of the interface services not built yet: the HUD text ids, the mission
// windows, the message lists, the bottom bar with its turn timer and counters, the unit panel,
// the selection, the chat, the edge unit lists and the camera helpers of the input. The mission
// windows are not drawn: the stand-in only records which of them the game core has opened,
// where, and the turn timer's seconds, so that the questions about them are answered as the real
// windows will answer them; buttons, counters and the timer's expiry call are taken and dropped.
// The camera helpers leave the camera as it is.
#include <array>

#include "game/frame_state.h"
#include "ui/interface_services.h"

namespace kvz {
namespace {

constexpr int kHudWindowCount = 8;

struct HudRecord {
  std::array<bool, kHudWindowCount> open{};
  std::array<HudRect, kHudWindowCount> rects{};
  int32_t turnSeconds = 0;
};

HudRecord& Hud() {
  static HudRecord record;
  return record;
}

size_t Slot(HudWindow window) {
  const auto i = static_cast<size_t>(window);
  return i < kHudWindowCount ? i : 0;
}

}  // namespace

void InterfaceServices::LoadHudTextIds() {}
bool InterfaceServices::IsGameMapWindowShown() { return false; }
void InterfaceServices::ToggleGameMapWindow() {}
void InterfaceServices::HideHudWindows() {}
void InterfaceServices::AddListMessage(MessageListId, const char*, bool) {}
void InterfaceServices::AddEventMessage(const char*, int32_t) {}
bool InterfaceServices::HasBottomBar() { return IsHudWindowOpen(HudWindow::kBottomBar); }
void InterfaceServices::ShowBottomBar(bool) {}
void InterfaceServices::TurnTimerStart(int32_t seconds) { Hud().turnSeconds = seconds; }
// The stand-in's clock does not run: what was started is what remains.
int32_t InterfaceServices::TurnTimerRemaining() { return Hud().turnSeconds; }
void InterfaceServices::TurnTimerSetActive(bool) {}
void InterfaceServices::SetPanelInfoText(int32_t, const char*) {}
void InterfaceServices::SetPanelInfoValue(int32_t, int32_t) {}
void InterfaceServices::DeselectAll() {}
void InterfaceServices::RefreshChatRecipients() {}

bool InterfaceServices::IsHudWindowOpen(HudWindow window) { return Hud().open[Slot(window)]; }
bool InterfaceServices::IsHudWindowVisible(HudWindow window) { return IsHudWindowOpen(window); }
void InterfaceServices::OpenHudWindow(HudWindow window, const HudRect& rect) {
  Hud().open[Slot(window)] = true;
  Hud().rects[Slot(window)] = rect;
}
void InterfaceServices::CloseHudWindow(HudWindow window) { Hud().open[Slot(window)] = false; }
void InterfaceServices::SendHudWindowToBack(HudWindow) {}
void InterfaceServices::BringHudWindowToFront(HudWindow) {}
void InterfaceServices::GetHudWindowSize(HudWindow window, int32_t& width, int32_t& height) {
  const HudRect& r = Hud().rects[Slot(window)];
  width = r.right - r.left;
  height = r.bottom - r.top;
}
void InterfaceServices::MoveHudWindow(HudWindow window, int32_t left, int32_t top) {
  HudRect& r = Hud().rects[Slot(window)];
  r = {left, top, left + r.right - r.left, top + r.bottom - r.top};
}
void InterfaceServices::BringEntityHintToFront(Entity*) {}
void InterfaceServices::AddBottomBarButton(int32_t, int32_t, const char*, const char*, int (*)()) {}
void InterfaceServices::AddResourceCounter(int32_t, int32_t, const char*, const char*) {}
void InterfaceServices::SetResourceCounter(int32_t, int32_t, bool) {}
void InterfaceServices::ClearResourceCounterTrend(int32_t) {}
void InterfaceServices::SetTurnTimerExpiry(void (*)()) {}
void InterfaceServices::AddIconGridButton(const char*, int32_t, int32_t, int32_t, const char*, bool,
                                          void (*)(int32_t)) {}
void InterfaceServices::ResetEdgeList(EdgeListId) {}
void InterfaceServices::OfferEdgeUnit(EdgeListId, Entity*, float, float) {}
void InterfaceServices::LayoutEdgeList(EdgeListId) {}
void InterfaceServices::ToggleForecastPanel(int32_t) {}
bool InterfaceServices::VisibilityCheat() { return false; }
void InterfaceServices::MoveCameraBehindEntity(Entity*, bool) {}
void InterfaceServices::OrbitCameraAroundEntity(Entity*, float) {}
void InterfaceServices::AimCameraAtEntity(Entity*, float*, float*) {}
void InterfaceServices::CameraZoomStep(float, Entity*, float out[3]) {
  const FrameState& frame = GetFrameState();
  out[0] = frame.CameraX();
  out[1] = frame.GetCameraHeight();
  out[2] = frame.CameraZ();
}

}  // namespace kvz
