// The missions' side of MissionServices: saving into a folder, loading a slot and the cleanup
// of a won mission's work files are the save-game code's (save_game.h), unloading and the
// statistics screen the mission loader's (mission_loader.h), the camera effect's and the mission
// events', the scenario interpreter's, the spawn points' and the briefing player's their own.
#pragma once

#include "mission/mission_services.h"

namespace kvz {

class MissionProgram final : public MissionServices {
 public:
  void RunScenario() override;
  bool ScenarioRunning() override;
  void UnloadMission() override;
  int SaveGame(const char* folder, int mode) override;
  void StripCarryOverSave(const char* folder) override;
  void BriefingStop() override;
  void CameraFxStopEffect() override;
  bool CameraFxRunning() override;
  void OnTurn(int32_t turn) override;
  void OnObjectDestroyed(Entity* entity) override;
  void OnUnitWounded(Entity* entity) override;
  void OnUnitMoved(Entity* entity) override;
  void OnUnitAction(int32_t action, Entity* entity) override;
  void OnUnitUpgraded(Entity* entity) override;
  void OnResearchFinished(const UnitTemplate* t) override;
  bool BriefingRunning() override;
  void BriefingStart() override;
  void BriefingUpdate(float gameTime) override;
  void StartEvents() override;
  void SpawnPointGenerate(float step) override;
  void OnCameraLeft() override;
  void OnCameraRight() override;
  void OnCameraForward() override;
  void OnCameraBack() override;
  void OnCameraYawLeft() override;
  void OnCameraYawRight() override;
  void OnCameraPitchUp() override;
  void OnCameraPitchDown() override;
  void OnCameraUp() override;
  void OnCameraDown() override;
  void EnterStatisticsScreen() override;
  void OnObjectVisible(Entity* entity) override;
  void OnObjectDeselected(Entity* entity) override;
  void OnButtonPressed(int32_t actionId) override;
  int32_t MissionTimeDivisor() override;
  void StartUnitCameraEffect(Entity* attacker, Entity* target, float attackerTime, float targetTime) override;
};

// The program's missions, which Missions() answers with unless others are installed.
MissionProgram& ProgramMissions();

}  // namespace kvz
