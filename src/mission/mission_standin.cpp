// Stand-in bodies of the mission services not built yet: no scenario runs, so there is nothing
// to step, no briefing to stop or play, and no spawn point makes units.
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
bool MissionProgram::BriefingRunning() { return false; }
void MissionProgram::BriefingStart() {}
void MissionProgram::BriefingUpdate(float) {}
void MissionProgram::SpawnPointGenerate(float) {}

}  // namespace kvz
