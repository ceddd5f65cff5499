// The mission scripting's stand-in until the mission events, the scenario interpreter and the
// spawn points are built: there are no events to clear and no event, scenario or spawn-point
// state that a save would have to keep.
#include "mission/scripting_services.h"

namespace kvz {
namespace {

class ScriptingStandIn final : public ScriptingServices {
 public:
  void ClearEvents() override {}
  int SaveEventsFlags(const char*) override { return 0; }
  int SaveScenarioPos(const char*) override { return 0; }
  int SaveSpawnPoints(const char*) override { return 0; }
};

ScriptingServices*& Installed() {
  static ScriptingServices* installed = nullptr;
  return installed;
}

}  // namespace

ScriptingServices& Scripting() {
  static ScriptingStandIn standIn;
  ScriptingServices* installed = Installed();
  return installed ? *installed : standIn;
}

void InstallScripting(ScriptingServices* scripting) { Installed() = scripting; }

}  // namespace kvz
