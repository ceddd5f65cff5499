// Stand-in bodies of the scripting not built yet: without a scenario interpreter there is no
// scenario position to save, and without spawn points no spawn-point files.
#include "mission/scripting_program.h"

namespace kvz {

int ScriptingProgram::SaveScenarioPos(const char*) { return 0; }
int ScriptingProgram::SaveSpawnPoints(const char*) { return 0; }

}  // namespace kvz
