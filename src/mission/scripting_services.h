// What the buildings ask of the mission scripting: a building once it is finished is a new
// object for the mission events. The buildings sit below the missions, so they reach the events
// through this seam; the mission code itself calls the events, the scenario interpreter, the
// spawn points and the briefing directly. The scripting code implements it (scripting_program.h).
#pragma once

#include "base/service_seam.h"

namespace kvz {

class Entity;

class ScriptingServices {
 public:
  virtual ~ScriptingServices() = default;

  // MissionEventList::OnObjectCreated: a new entity (a building once it is finished).
  virtual void OnObjectCreated(Entity* entity) = 0;
};

inline ScriptingServices& Scripting() { return ServiceSeam<ScriptingServices>::Get(); }
// Installs another implementation in place of the program's own (not owned; tests); null gives
// the program's own back.
inline void InstallScripting(ScriptingServices* scripting) { ServiceSeam<ScriptingServices>::Install(scripting); }

}  // namespace kvz
