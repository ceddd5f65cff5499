// Stand-in bodies of the mission services not built yet: no briefing to stop or play, and no
// spawn point makes units.
#include "mission/mission_program.h"

namespace kvz {

void MissionProgram::BriefingStop() {}
bool MissionProgram::BriefingRunning() { return false; }
void MissionProgram::BriefingStart() {}
void MissionProgram::BriefingUpdate(float) {}
void MissionProgram::SpawnPointGenerate(float) {}

}  // namespace kvz
