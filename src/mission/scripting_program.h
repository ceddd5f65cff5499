// The scripting services the program runs with: the mission events hear of every finished
// building.
#pragma once

#include "mission/scripting_services.h"

namespace kvz {

class ScriptingProgram final : public ScriptingServices {
 public:
  void OnObjectCreated(Entity* entity) override;
};

}  // namespace kvz
