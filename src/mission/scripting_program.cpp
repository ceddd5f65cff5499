// The scripting services the program runs with; see scripting_program.h.
#include "mission/scripting_program.h"

#include "mission/mission_events.h"

namespace kvz {
namespace {

ScriptingServices*& Installed() {
  static ScriptingServices* installed = nullptr;
  return installed;
}

}  // namespace

void ScriptingProgram::ClearEvents() { GetMissionEvents().Clear(); }
int ScriptingProgram::SaveEventsFlags(const char* folder) { return kvz::SaveEventsFlags(folder != nullptr ? folder : ""); }
void ScriptingProgram::OnObjectCreated(Entity* entity) { GetMissionEvents().OnObjectCreated(entity); }
void ScriptingProgram::SetEventsEnabled(bool enabled) { GetMissionEvents().SetEnabled(enabled); }
int ScriptingProgram::LoadEvents(const char* folder) { return kvz::LoadEvents(folder != nullptr ? folder : ""); }
void ScriptingProgram::LoadEventsFlags(const char* folder) { kvz::LoadEventsFlags(folder != nullptr ? folder : ""); }

ScriptingServices& Scripting() {
  static ScriptingProgram program;
  ScriptingServices* installed = Installed();
  return installed ? *installed : program;
}

void InstallScripting(ScriptingServices* scripting) { Installed() = scripting; }

}  // namespace kvz
