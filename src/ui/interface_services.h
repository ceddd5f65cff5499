// The interface's side of UiServices: the main menu, the slots' name files, the window
// manager's tick, pointer and cursor, closing every window, the mission windows opened and
// closed by kind, the message lists, the event messages, the bottom bar with its command
// buttons, turn timer and counters, the path point menu's buttons, the edge unit lists and the
// entity hints, the forecast, the unit panel and the chat, the visibility cheat, the camera
// helpers of the input and emptying the selection; the game map, compass, chat window, edge
// lists and message lists of a mission being loaded. The interface's own code calls it through
// Interface(), never through the seam.
#pragma once

#include "ui/ui_services.h"

namespace kvz {

class InterfaceServices final : public UiServices {
 public:
  void ShowMainMenu() override;
  void ForgetMainMenu() override;
  void WriteSaveSlotName(const char* slotFolder) override;
  void SelectSkin(const char* name) override;
  void WindowManagerTick(float realTime) override;
  void CloseAllWindows() override;
  void ShowPointer(bool show) override;
  void SetInterfaceSuppressed(bool on) override;
  bool IsGameMapWindowShown() override;
  void ToggleGameMapWindow() override;
  void ClosePathActionMenu() override;
  void HideHudWindows() override;
  void AddListMessage(MessageListId list, const char* text, bool smallFont) override;
  void AddEventMessage(const char* text, int32_t type) override;
  void ExpireEventMessages(float gameTime) override;
  void ReopenActionPanel(Entity* firstSelected) override;
  bool HasBottomBar() override;
  void ShowBottomBar(bool show) override;
  void TurnTimerStart(int32_t seconds) override;
  int32_t TurnTimerRemaining() override;
  void TurnTimerSetActive(bool active) override;
  void TurnTimerUpdate() override;
  void SetPanelInfoText(int32_t index, const char* text) override;
  void SetPanelInfoValue(int32_t index, int32_t value) override;
  void DeselectAll() override;
  void RefreshChatRecipients() override;
  void ShowChatLine(const char* text, int player) override;
  void CreateSetupChatWindow() override;
  void GetPointerPos(int32_t& x, int32_t& y) override;
  bool PointerOverWindow() override;
  bool MouseCaptured() override;
  int32_t GetCursorType() override;
  bool IsHudWindowOpen(HudWindow window) override;
  bool IsHudWindowVisible(HudWindow window) override;
  void OpenHudWindow(HudWindow window, const HudRect& rect) override;
  void CloseHudWindow(HudWindow window) override;
  void SendHudWindowToBack(HudWindow window) override;
  void BringHudWindowToFront(HudWindow window) override;
  void GetHudWindowSize(HudWindow window, int32_t& width, int32_t& height) override;
  void MoveHudWindow(HudWindow window, int32_t left, int32_t top) override;
  void BringEntityHintToFront(Entity* entity) override;
  void RaiseHelpPopups() override;
  void AddBottomBarButton(int32_t group, int32_t commandId, const char* tooltip, const char* help,
                          int (*command)()) override;
  void AddResourceCounter(int32_t kind, int32_t counterId, const char* tooltip, const char* help) override;
  void SetResourceCounter(int32_t kind, int32_t value, bool warn) override;
  void ClearResourceCounterTrend(int32_t kind) override;
  void SetTurnTimerExpiry(void (*expired)()) override;
  void AddIconGridButton(const char* iconSet, int32_t iconId, int32_t column, int32_t row, const char* tooltip,
                         bool pressed, void (*command)(int32_t iconId)) override;
  void ResetEdgeList(EdgeListId edge) override;
  void OfferEdgeUnit(EdgeListId edge, Entity* unit, float position, float distanceSquared) override;
  void LayoutEdgeList(EdgeListId edge) override;
  void ToggleForecastPanel(int32_t show) override;
  bool VisibilityCheat() override;
  void MoveCameraBehindEntity(Entity* entity, bool useTemplateView) override;
  void OrbitCameraAroundEntity(Entity* entity, float angle) override;
  void AimCameraAtEntity(Entity* entity, float* pitch, float* yaw) override;
  void CameraZoomStep(float amount, Entity* entity, float out[3]) override;
  int32_t GetCursorHeight() override;
  void CreateMissionHud() override;
  void ResetMissionMessageLists() override;
  void CreateChatAndEdgeLists() override;
  void SetGameMapZoom(int32_t zoom) override;
  void ClearHighlights() override;
  void SetHighlight(int32_t id, bool on) override;
  void SelectEntity(Entity* entity) override;
  void ShowGoalsPanel(bool show) override;
  void RemoveEntityWindow(Widget* window) override;
  Widget* OpenEntityHint(Entity* entity, const char* text) override;
  void CloseActionPanel() override;
  bool ActionPanelOpen() override;
  bool ActionPanelShows(const Entity* entity) override;
  int32_t ActionPanelShowDocked(bool docked) override;
  void ShowUnitPanel(Entity* unit, const UnitPanelContents& contents) override;
  void ShowServicePanel(Entity* entity, Entity* target, const std::vector<ServicePanelCell>& cells) override;
  void CloseServicePanel() override;
  bool ServicePanelOpen() override;
  void ClickSelectEntity(bool centreCamera, Entity* entity) override;
  void RefreshQuickIcons() override;
  void AddEventMessageAt(const char* text, int32_t type, const float place[3], const float* place2) override;
  int32_t FakeTimesFactor() override;
};

// The program's interface, which Ui() answers with unless another is installed.
InterfaceServices& Interface();

}  // namespace kvz
