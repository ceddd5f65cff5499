// Stand-in bodies of the mission services not built yet: no scenario runs, so there is nothing
// to step, no briefing to stop, no mission event listens (the camera's
// neither), no briefing plays and no spawn point makes units.
#include "base/log_manager.h"
#include "game/game_state.h"
#include "mission/mission_program.h"

namespace kvz {

void MissionProgram::RunScenario() {}
bool MissionProgram::ScenarioRunning() { return GetGameState().scenario.current != nullptr; }
void MissionProgram::BriefingStop() {}
// No scenario can be run yet: the request is logged and refused.
int MissionProgram::SelectScenario(const char* name, bool run) {
  LogGeneral("missions: no scenario interpreter; scenario \"%s\" (run %d) not selected\n", name ? name : "",
             run ? 1 : 0);
  return -1;
}
void MissionProgram::OnTurn(int32_t) {}
void MissionProgram::OnObjectDestroyed(Entity*) {}
void MissionProgram::OnUnitWounded(Entity*) {}
void MissionProgram::OnUnitMoved(Entity*) {}
void MissionProgram::OnUnitAction(int32_t, Entity*) {}
bool MissionProgram::BriefingRunning() { return false; }
void MissionProgram::BriefingStart() {}
void MissionProgram::BriefingUpdate(float) {}
void MissionProgram::StartEvents() {}
void MissionProgram::SpawnPointGenerate(float) {}
void MissionProgram::OnCameraLeft() {}
void MissionProgram::OnCameraRight() {}
void MissionProgram::OnCameraForward() {}
void MissionProgram::OnCameraBack() {}
void MissionProgram::OnCameraYawLeft() {}
void MissionProgram::OnCameraYawRight() {}
void MissionProgram::OnCameraPitchUp() {}
void MissionProgram::OnCameraPitchDown() {}
void MissionProgram::OnCameraUp() {}
void MissionProgram::OnCameraDown() {}

}  // namespace kvz
