// The scripting services the program runs with; see scripting_program.h.
#include "mission/scripting_program.h"

#include "game/game_state.h"
#include "mission/briefing_player.h"
#include "mission/mission_events.h"
#include "mission/scenario_script.h"
#include "mission/spawn_points.h"

namespace kvz {
void ScriptingProgram::ClearEvents() { GetMissionEvents().Clear(); }
int ScriptingProgram::SaveEventsFlags(const char* folder) { return kvz::SaveEventsFlags(folder != nullptr ? folder : ""); }
void ScriptingProgram::OnObjectCreated(Entity* entity) { GetMissionEvents().OnObjectCreated(entity); }
void ScriptingProgram::SetEventsEnabled(bool enabled) { GetMissionEvents().SetEnabled(enabled); }
int ScriptingProgram::LoadEvents(const char* folder) { return kvz::LoadEvents(folder != nullptr ? folder : ""); }
void ScriptingProgram::LoadEventsFlags(const char* folder) { kvz::LoadEventsFlags(folder != nullptr ? folder : ""); }
int ScriptingProgram::SaveScenarioPos(const char* path) { return kvz::SaveScenarioPos(path); }
// The mission start selects its scenario without running it: the script goes on when the
// mission is won (or from the position a loaded save restores).
bool ScriptingProgram::SelectScenario(const char* name) {
  if (kvz::SelectScenario(name, false) != 0) return false;
  GetGameState().scenario.exec = false;
  return true;
}
void ScriptingProgram::LoadScenarioPos(const char* path) { kvz::LoadScenarioPos(path); }
void ScriptingProgram::LoadSpawnPoints() { SpawnPoint_LoadAll(); }
int ScriptingProgram::SaveSpawnPoints(const char* folder) { return SpawnPoint_Save(folder); }
void ScriptingProgram::LoadBriefing(const char* folder) { kvz::LoadBriefing(folder != nullptr ? folder : ""); }
bool ScriptingProgram::GetStartCamera(StartCamera& out) {
  return GetBriefingPlayer().GetStartCamera(out.position, out.pitch, out.yaw);
}

}  // namespace kvz
