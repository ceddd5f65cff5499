// Seam services that do nothing, for tests of other parts: the interface, the missions, the
// economy, the units, the computer players and the process device. Recording fakes derive from them and override
// what they watch.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ai/ai_services.h"
#include "app/app_device.h"
#include "economy/eai_services.h"
#include "economy/economy_services.h"
#include "game/game_tick.h"
#include "mission/mission_services.h"
#include "mission/scripting_services.h"
#include "ui/ui_services.h"
#include "units/unit_services.h"

namespace kvz::test {

// Nothing is remembered: opening, showing or selecting something does not make the matching
// question answer true afterwards. What the methods return by reference or through an array is set
// to zero, so callers that read it without a result to test still get defined values.
class NullUi : public UiServices {
 public:
  void ShowMainMenu() override {}
  void ForgetMainMenu() override {}
  void WriteSaveSlotName(const char*) override {}
  void SelectSkin(const char*) override {}
  void WindowManagerTick(float) override {}
  void CloseAllWindows() override {}
  void ShowPointer(bool) override {}
  // Remains false after ToggleGameMapWindow, so code that toggles until the window is shown would
  // not finish with this class.
  bool IsGameMapWindowShown() override { return false; }
  void ToggleGameMapWindow() override {}
  void ClosePathActionMenu() override {}
  void HideHudWindows() override {}
  void AddListMessage(MessageListId, const char*, bool) override {}
  void AddEventMessage(const char*, int32_t) override {}
  void ExpireEventMessages(float) override {}
  void ReopenActionPanel(Entity*) override {}
  bool HasBottomBar() override { return false; }
  void ShowBottomBar(bool) override {}
  void TurnTimerStart(int32_t) override {}
  // Reads 0 straight after TurnTimerStart as well, whatever time was given. No timer runs, and the
  // function handed to SetTurnTimerExpiry is not kept or called; a test of the expiry has to store
  // and call it in its own fake.
  int32_t TurnTimerRemaining() override { return 0; }
  void TurnTimerSetActive(bool) override {}
  void SetPanelInfoText(int32_t, const char*) override {}
  void SetPanelInfoValue(int32_t, int32_t) override {}
  void DeselectAll() override {}
  void RefreshChatRecipients() override {}
  void ShowChatLine(const char*, int) override {}
  void CreateSetupChatWindow() override {}
  // The method returns nothing that could report a failure, so both coordinates must be written;
  // otherwise the caller would go on with uninitialised numbers.
  void GetPointerPos(int32_t& x, int32_t& y) override { x = y = 0; }
  bool PointerOverWindow() override { return false; }
  bool MouseCaptured() override { return false; }
  int32_t GetCursorType() override { return 0; }
  bool IsHudWindowOpen(HudWindow) override { return false; }
  bool IsHudWindowVisible(HudWindow) override { return false; }
  void OpenHudWindow(HudWindow, const HudRect&) override {}
  void CloseHudWindow(HudWindow) override {}
  void SendHudWindowToBack(HudWindow) override {}
  void BringHudWindowToFront(HudWindow) override {}
  // Both sizes are 0, also for a window just opened. Layout code that subtracts the size from a
  // screen edge gets the edge itself: 800 - 0 = 800.
  void GetHudWindowSize(HudWindow, int32_t& width, int32_t& height) override { width = height = 0; }
  void MoveHudWindow(HudWindow, int32_t, int32_t) override {}
  void BringEntityHintToFront(Entity*) override {}
  void RaiseHelpPopups() override {}
  // The button's function pointer is dropped, so it cannot be triggered through this class. The
  // same goes for the callback of AddIconGridButton.
  void AddBottomBarButton(int32_t, int32_t, const char*, const char*, int (*)()) override {}
  void AddResourceCounter(int32_t, int32_t, const char*, const char*) override {}
  void SetResourceCounter(int32_t, int32_t, bool) override {}
  void ClearResourceCounterTrend(int32_t) override {}
  void SetTurnTimerExpiry(void (*)()) override {}
  void AddIconGridButton(const char*, int32_t, int32_t, int32_t, const char*, bool, void (*)(int32_t)) override {}
  void ResetEdgeList(EdgeListId) override {}
  void OfferEdgeUnit(EdgeListId, Entity*, float, float) override {}
  void LayoutEdgeList(EdgeListId) override {}
  void ToggleForecastPanel(int32_t) override {}
  bool VisibilityCheat() override { return false; }
  void MoveCameraBehindEntity(Entity*, bool) override {}
  void OrbitCameraAroundEntity(Entity*, float) override {}
  void AimCameraAtEntity(Entity*, float*, float*) override {}
  // The parameter is a plain pointer in spite of the [3], so the compiler does not check the
  // length: the caller has to provide room for three floats, and all three are written.
  void CameraZoomStep(float, Entity*, float out[3]) override { out[0] = out[1] = out[2] = 0.0f; }
  int32_t GetCursorHeight() override { return 0; }
  void SetInterfaceSuppressed(bool) override {}
  void TurnTimerUpdate() override {}
  void CreateMissionHud() override {}
  void ResetMissionMessageLists() override {}
  void CreateChatAndEdgeLists() override {}
  void SetGameMapZoom(int32_t) override {}
  void ClearHighlights() override {}
  void SetHighlight(int32_t, bool) override {}
  void SelectEntity(Entity*) override {}
  void ShowGoalsPanel(bool) override {}
  void RemoveEntityWindow(Widget*) override {}
  // No widget is made, so the caller gets null and has nothing to hand to RemoveEntityWindow
  // later.
  Widget* OpenEntityHint(Entity*, const char*) override { return nullptr; }
  void CloseActionPanel() override {}
  bool ActionPanelOpen() override { return false; }
  bool ActionPanelShows(const Entity*) override { return false; }
  // The same 0 that RecordingPanel::ShowDocked gives while no panel is open, in line with
  // ActionPanelOpen answering false.
  int32_t ActionPanelShowDocked(bool) override { return 0; }
  void ShowUnitPanel(Entity*, const UnitPanelContents&) override {}
  void ShowServicePanel(Entity*, Entity*, const std::vector<ServicePanelCell>&) override {}
  void CloseServicePanel() override {}
  bool ServicePanelOpen() override { return false; }
  void ClickSelectEntity(bool, Entity*) override {}
  void RefreshQuickIcons() override {}
  void AddEventMessageAt(const char*, int32_t, const float*, const float*) override {}
  int32_t FakeTimesFactor() override { return 0; }
};

// The notifications are swallowed and the running states are constant: RunScenario, BriefingStart
// and the camera effects do not make ScenarioRunning, BriefingRunning or CameraFxRunning true.
// Code under test thus sees a game in which no mission holds it up.
class NullMissions : public MissionServices {
 public:
  void RunScenario() override {}
  bool ScenarioRunning() override { return false; }
  void UnloadMission() override {}
  // No file is written, so a test must not look for one after this call.
  int SaveGame(const char*, int) override { return 0; }
  void StripCarryOverSave(const char*) override {}
  void BriefingStop() override {}
  void CameraFxStopEffect() override {}
  void OnTurn(int32_t) override {}
  void OnObjectDestroyed(Entity*) override {}
  void OnUnitWounded(Entity*) override {}
  void OnUnitMoved(Entity*) override {}
  void OnUnitAction(int32_t, Entity*) override {}
  bool BriefingRunning() override { return false; }
  void BriefingStart() override {}
  void BriefingUpdate(float) override {}
  void StartEvents() override {}
  void SpawnPointGenerate(float) override {}
  void OnCameraLeft() override {}
  void OnCameraRight() override {}
  void OnCameraForward() override {}
  void OnCameraBack() override {}
  void OnCameraYawLeft() override {}
  void OnCameraYawRight() override {}
  void OnCameraPitchUp() override {}
  void OnCameraPitchDown() override {}
  void OnCameraUp() override {}
  void OnCameraDown() override {}
  void EnterStatisticsScreen() override {}
  bool CameraFxRunning() override { return false; }
  void OnUnitUpgraded(Entity*) override {}
  void OnResearchFinished(const UnitTemplate*) override {}
  void OnObjectVisible(Entity*) override {}
  void OnObjectDeselected(Entity*) override {}
  void OnButtonPressed(int32_t) override {}
  // Zero, so code that divides by it without a test needs a derived fake with another answer.
  int32_t MissionTimeDivisor() override { return 0; }
  void StartUnitCameraEffect(Entity*, Entity*, float, float) override {}
};

class NullScripting : public ScriptingServices {
 public:
  void OnObjectCreated(Entity*) override {}
};

// The answers by kind are -1, the objects null and the texts empty, so a caller takes its path for
// no production and no route. Only the rating of a tube segment differs from zero.
class NullEconomy : public EconomyServices {
 public:
  // The record's economy pointer is left as it is. If it is null, a later MakeProgramEconomies
  // still fills it, because that function passes over only the records that already have one.
  void MakePlayerEconomy(PlayerRecord&) override {}  // a record without an economy
  void UpdateEconomy(int, float) override {}
  void CheckHQConnections(int) override {}
  void CreateRealTubes(int) override {}
  void CreateTubePath(int, const int32_t*) override {}
  void ClearTubePathMarks(int) override {}
  // Both numbers are cleared although the result is already false: a caller that ignores the
  // result then shows 0 of 0 and not leftovers. It must not divide progress by total without
  // testing the result.
  bool GetProductionProgress(Entity*, float& progress, float& total) override {
    progress = total = 0.0f;
    return false;
  }
  int32_t ItemsNetTopKind(int, const UnitTemplate*) override { return -1; }
  int32_t ItemsNetTopNextKind(int, const UnitTemplate*) override { return -1; }
  int32_t ItemsNetTopDoneKind(int, const UnitTemplate*) override { return -1; }
  std::string ItemsNetRequirementsText(int, const UnitTemplate*, int32_t) override { return {}; }
  bool IsWithinRailLength(int, int32_t, int32_t) override { return false; }
  const TubeRoutePlan* GetTubeRoutePlan(int) override { return nullptr; }
  // One and not zero, the same for each segment, so ratings that are multiplied together keep
  // their value: 1 * 1 * 1 = 1.
  float RateTubeSegment(int, int32_t, int32_t, int32_t, int32_t) override { return 1.0f; }
  void OnBuildingRemoved(Entity*) override {}
  int32_t ItemsNetUpgradeLevel(const Entity*) override { return 0; }
};

class NullUnits : public UnitServices {
 public:
  // The grid is not cleared or filled. The caller sees its own earlier contents and has to
  // initialise it if it reads it afterwards.
  void ComputeExits(int32_t, int32_t, const UnitTemplate&, float, ExitGrid&) override {}
  void StartAttack(Entity&, Bullet*, Entity*) override {}
  void SetWaterMovementFlag(bool) override {}
  void UseSharedMoveBuffers(Entity&) override {}
  void UsePlayerMoveBuffers(Entity&) override {}
  void ComputeMoveRange(Entity&) override {}
  void DrawMoveRange(Entity&, int32_t) override {}
  void RTFindTransporters(Entity&) override {}
  // An empty pointer: the caller has to test it before looking inside.
  std::unique_ptr<ReachInfo> GetReachInfo(Entity&, int32_t, int32_t) override { return nullptr; }
  // A fixed 200, whatever the entity and the two numbers; a test that depends on the direction
  // overrides it.
  int32_t GetArrivalDirection(Entity&, int32_t, int32_t) override { return 200; }
};

// No computer player ever works or runs here, so a loop that waits for IsWorking to turn false
// ends at once. SetRunFlag keeps nothing, and RunFlag stays false after it.
class NullComputerPlayers : public ComputerPlayerServices {
 public:
  // Leaves the tacticalAi pointer alone, so MakeProgramTacticalAis can still fill a record that
  // has none.
  void MakeTacticalAi(PlayerRecord&) override {}  // a record without a tactical AI
  std::unique_ptr<EAIPlan> MakeEaiPlan() override { return nullptr; }
  std::unique_ptr<TubePathfinder> MakeTubePathfinder() override { return nullptr; }
  void NewGroupCommand(int) override {}
  void CloseTurn(int) override {}
  void SetRunFlag(int, bool) override {}
  bool RunFlag(int) override { return false; }
  bool IsWorking(int) override { return false; }
  void RunRealTime(int) override {}
  bool HasRecord(Entity*, int) override { return false; }
  void ClearMarked(Entity*, int) override {}
  void AddDamageDealt(Entity*, int, int32_t) override {}
  void RecordHitTaken(Entity*, int, int32_t, Entity*, int) override {}
  void RemoveFromTaiGroup(TAIGroup*, Entity*) override {}
  const TAIUnitList* TaiGroupUnits(const TAIGroup*) override { return nullptr; }
};

// The computer players making tube pathfinders with the test's maker (the economy's route
// searches run them) and nothing else.
class PathfinderMakingComputerPlayers : public NullComputerPlayers {
 public:
  // Takes a plain function pointer, so a free function or a lambda without captures fits, but a
  // lambda that captures does not. It must not be null: MakeTubePathfinder calls it without a
  // test.
  explicit PathfinderMakingComputerPlayers(std::unique_ptr<TubePathfinder> (*make)()) : make_(make) {}
  // The maker runs anew on each call and the caller owns what it returns; nothing is cached
  // between two searches.
  std::unique_ptr<TubePathfinder> MakeTubePathfinder() override { return make_(); }

 private:
  std::unique_ptr<TubePathfinder> (*make_)();
};

// The process device without a browser, without an end of the process, without a display
// (version 0), SHIFT or GL driver to load, and with the music's decoder ready; its tick is the
// game tick, and its pump runs the tick alone, as the program's does while no application
// exists.
class NullDevice : public AppDevice {
 public:
  void OpenUrl(const std::string&) override {}
  // Returns to the caller, unlike a real end of the process, so the code after the call goes on
  // running in the test.
  void ExitProcess(int) override {}
  // Tick is virtual, so a derived device that overrides only Tick has its own version run from
  // here as well. The result is 1 each time, so a loop that pumps until 0 needs a fake that ends
  // it.
  int PumpAndTick() override {
    Tick();
    return 1;
  }
  // Both values are written since nothing is returned that could mark them as unset.
  void DetectVersion(uint32_t& version, uint32_t& platformId) override {
    version = 0;
    platformId = 0;
  }
  bool ShiftHeld() override { return false; }
  // Runs the real game tick and is the one method here with an effect on the game state, so the
  // game has to be set up before a test pumps or ticks.
  void Tick() override { GameTick(); }
  void LoadGraphicsDriver() override {}
  bool MusicDecoderReady() override { return true; }
};

}  // namespace kvz::test
