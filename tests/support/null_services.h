// Seam services that do nothing, for tests of other parts: the interface, the missions, the
// economy and the computer players. Recording fakes derive from them and override what they
// watch.
#pragma once

#include <string>

#include "ai/ai_services.h"
#include "economy/economy_services.h"
#include "mission/mission_services.h"
#include "ui/ui_services.h"

namespace kvz::test {

class NullUi : public UiServices {
 public:
  void LoadHudTextIds() override {}
  void RegisterMenuCallbacks() override {}
  void ShowMainMenu() override {}
  void ForgetMainMenu() override {}
  void WriteSaveSlotName(const char*) override {}
  void WindowManagerTick(float) override {}
  void CloseAllWindows() override {}
  void ShowPointer(bool) override {}
  void UpdateGameCursor() override {}
  void DrawWindows() override {}
  void DrawCursor(float) override {}
  void RequestHideTooltip() override {}
  bool IsGameMapWindowShown() override { return false; }
  void ToggleGameMapWindow() override {}
  void ClosePathActionMenu() override {}
  void HideHudWindows() override {}
  void AddListMessage(MessageListId, const char*, bool) override {}
  void AddEventMessage(const char*, int32_t) override {}
  bool HasBottomBar() override { return false; }
  void ShowBottomBar(bool) override {}
  void TurnTimerStart(int32_t) override {}
  int32_t TurnTimerRemaining() override { return 0; }
  void TurnTimerSetActive(bool) override {}
  void UpdateResourceCounters() override {}
  void SetPanelInfoText(int32_t, const char*) override {}
  void SetPanelInfoValue(int32_t, int32_t) override {}
  void DeselectAll() override {}
  void RefreshChatRecipients() override {}
};

class NullMissions : public MissionServices {
 public:
  void RunScenario() override {}
  bool ScenarioRunning() override { return false; }
  void UnloadMission() override {}
  int SaveGame(const char*, int) override { return 0; }
  void StripCarryOverSave(const char*) override {}
  void BriefingStop() override {}
  void CameraFxStopEffect() override {}
  void OnTurn(int32_t) override {}
  void OnObjectDestroyed(Entity*) override {}
  void OnUnitWounded(Entity*) override {}
  void OnUnitMoved(Entity*) override {}
  bool BriefingRunning() override { return false; }
  void EnterStatisticsScreen() override {}
};

class NullEconomy : public EconomyServices {
 public:
  void UpdateEconomy(int, float) override {}
  void CheckHQConnections(int) override {}
  void CreateRealTubes(int) override {}
  void CreateTubePath(int, const int32_t*) override {}
  void ClearTubePathMarks(int) override {}
  int SaveEconomy(int, const char*) override { return 0; }
  BuildingWork* GetBuildingWork(Entity*) override { return nullptr; }
  void ClearWarnings(Entity*) override {}
  bool CheckEnergyConnection(Entity*) override { return true; }
  bool GetProductionProgress(Entity*, float& progress, float& total) override {
    progress = total = 0.0f;
    return false;
  }
  int32_t ItemsNetTopKind(int, const UnitTemplate*) override { return -1; }
  int32_t ItemsNetTopNextKind(int, const UnitTemplate*) override { return -1; }
  int32_t ItemsNetTopDoneKind(int, const UnitTemplate*) override { return -1; }
  std::string ItemsNetRequirementsText(int, const UnitTemplate*, int32_t) override { return {}; }
};

class NullComputerPlayers : public ComputerPlayerServices {
 public:
  void NewGroupCommand(int) override {}
  void CloseTurn(int) override {}
  void SetRunFlag(int, bool) override {}
  bool RunFlag(int) override { return false; }
  void ResetGroupOrderPhases() override {}
  void ClearAutoMoveOrders() override {}
  void SetCommandWithTarget(int, int32_t, int32_t) override {}
  bool HasRecord(Entity*, int) override { return false; }
  void ClearMarked(Entity*, int) override {}
  void AddDamageDealt(Entity*, int, int32_t) override {}
  void RecordHitTaken(Entity*, int, int32_t, Entity*, int) override {}
};

}  // namespace kvz::test
