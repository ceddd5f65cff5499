// The mission services the program runs with; see mission_program.h.
#include "mission/mission_program.h"

#include "entities/template_loading.h"
#include "game/game_state.h"
#include "mission/briefing_player.h"
#include "mission/camera_fx.h"
#include "mission/mission_def_file.h"
#include "mission/mission_events.h"
#include "mission/mission_loader.h"
#include "mission/save_game.h"
#include "mission/scenario_script.h"
#include "mission/spawn_points.h"

namespace kvz {
// Forwards the virtual mission calls of the program to the code that does the work: save game,
// loader, events, briefing, camera effect, spawn points and scenario interpreter. The class has no
// fields; state lives in the singletons it asks for on each call, and in three function-local
// statics at the end that the loader shares through references. Where a method has the name of a
// free function, the `kvz::` prefix is required, since the bare name would find the member itself
// and recurse without end. Saving reduces the integer mode to a yes or no, so 1 and 2 act alike.
int MissionProgram::SaveGame(const char* folder, int mode) { return kvz::SaveGame(folder, mode != 0); }
void MissionProgram::StripCarryOverSave(const char* folder) { DeleteMissionWorkFiles(folder); }
void MissionProgram::BriefingStop() { GetBriefingPlayer().Stop(); }
bool MissionProgram::BriefingRunning() { return GetBriefingPlayer().IsRunning(); }
void MissionProgram::BriefingStart() { GetBriefingPlayer().Start(); }
void MissionProgram::BriefingUpdate(float gameTime) { GetBriefingPlayer().Update(gameTime); }
void MissionProgram::CameraFxStopEffect() { GetCameraFx().StopEffect(); }
bool MissionProgram::CameraFxRunning() { return GetCameraFx().IsRunning(); }
// Drops the loader's int result, which is 0 on every path.
void MissionProgram::UnloadMission() { kvz::UnloadMission(); }
void MissionProgram::EnterStatisticsScreen() { kvz::EnterStatisticsScreen(); }
void MissionProgram::OnTurn(int32_t turn) { GetMissionEvents().OnTurn(turn); }
void MissionProgram::OnObjectDestroyed(Entity* entity) { GetMissionEvents().OnObjectDestroyed(entity); }
void MissionProgram::OnUnitWounded(Entity* entity) { GetMissionEvents().OnUnitWounded(entity); }
void MissionProgram::OnUnitMoved(Entity* entity) { GetMissionEvents().OnUnitMoved(entity); }
void MissionProgram::OnUnitAction(int32_t action, Entity* entity) { GetMissionEvents().OnUnitAction(action, entity); }
void MissionProgram::OnUnitUpgraded(Entity* entity) { GetMissionEvents().OnUnitUpgraded(entity); }
void MissionProgram::OnResearchFinished(const UnitTemplate* t) { GetMissionEvents().OnResearchFinished(t); }
void MissionProgram::StartEvents() { GetMissionEvents().Start(); }
void MissionProgram::OnCameraLeft() { GetMissionEvents().OnCameraLeft(); }
void MissionProgram::OnCameraRight() { GetMissionEvents().OnCameraRight(); }
void MissionProgram::OnCameraForward() { GetMissionEvents().OnCameraForward(); }
void MissionProgram::OnCameraBack() { GetMissionEvents().OnCameraBack(); }
void MissionProgram::OnCameraYawLeft() { GetMissionEvents().OnCameraYawLeft(); }
void MissionProgram::OnCameraYawRight() { GetMissionEvents().OnCameraYawRight(); }
void MissionProgram::OnCameraPitchUp() { GetMissionEvents().OnCameraPitchUp(); }
void MissionProgram::OnCameraPitchDown() { GetMissionEvents().OnCameraPitchDown(); }
void MissionProgram::OnCameraUp() { GetMissionEvents().OnCameraUp(); }
void MissionProgram::OnCameraDown() { GetMissionEvents().OnCameraDown(); }
void MissionProgram::OnObjectVisible(Entity* entity) { GetMissionEvents().OnObjectVisible(entity); }
void MissionProgram::OnObjectDeselected(Entity* entity) { GetMissionEvents().OnObjectDeselected(entity); }
void MissionProgram::OnButtonPressed(int32_t actionId) { GetMissionEvents().OnButtonPressed(actionId); }
int32_t MissionProgram::MissionTimeDivisor() { return GetMissionDefinition().speedUpTime; }
void MissionProgram::StartUnitCameraEffect(Entity* attacker, Entity* target, float attackerTime, float targetTime) {
  kvz::StartUnitCameraEffect(attacker, target, attackerTime, targetTime);
}
void MissionProgram::RunScenario() { kvz::RunScenario(); }
void MissionProgram::SpawnPointGenerate(float gameTime) { SpawnPoint_Generate(gameTime); }
// A selected scenario without commands does not count as running; the null test must come first,
// as no scenario may be selected.
bool MissionProgram::ScenarioRunning() {
  const Scenario* current = GetGameState().scenario.current;
  return current != nullptr && current->commands != nullptr;
}

// Built on the first call and the same object ever after, so references to it may be kept until
// the program exits.
MissionProgram& ProgramMissions() {
  static MissionProgram missions;
  return missions;
}

// Returned by reference so that callers can set it; PrepareFreshStart writes 1 after emptying the
// work folder.
uint8_t& FreshStartFlag() {
  static uint8_t flag = 0;
  return flag;
}

// DistributeExperience draws this down in place: with 30000 and one fresh armed unit of the local
// player, the share is cut to 22000 plus 0 to 199, leaving 7801 to 8000. LoadMission hands the
// rest to CreateUnitPool, then zeroes this as its last step.
float& ExperienceCarry() {
  static float carry = 0.0f;
  return carry;
}

// LoadMission adds this to the carry and zeroes it at once, so the amount is not counted twice. It
// is refilled with what the distribution left before the spawn points are loaded, an order to
// keep.
float& CreateUnitPool() {
  static float pool = 0.0f;
  return pool;
}


}  // namespace kvz
