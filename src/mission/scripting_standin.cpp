// Stand-in body of the scripting not built yet: without spawn points no spawn-point files.
#include "mission/scripting_program.h"

namespace kvz {

int ScriptingProgram::SaveSpawnPoints(const char*) { return 0; }

}  // namespace kvz
