// The scripting services the program runs with; see scripting_program.h.
#include "mission/scripting_program.h"

#include "mission/mission_events.h"

namespace kvz {

void ScriptingProgram::OnObjectCreated(Entity* entity) { GetMissionEvents().OnObjectCreated(entity); }

}  // namespace kvz
