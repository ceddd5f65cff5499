// Stand-in bodies of the mission services not built yet: no briefing to stop or play.
#include "mission/mission_program.h"

namespace kvz {

void MissionProgram::BriefingStop() {}
bool MissionProgram::BriefingRunning() { return false; }
void MissionProgram::BriefingStart() {}
void MissionProgram::BriefingUpdate(float) {}

}  // namespace kvz
