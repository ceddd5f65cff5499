// The scripting services the program runs with: the mission events answer the event calls of
// the mission files, the loader and the saves, the scenario interpreter the mission start's and
// the saves' scenario calls, the spawn points their loading and saving, and the briefing player
// the loading of briefing.def and the start camera.
#pragma once

#include "mission/scripting_services.h"

namespace kvz {

class ScriptingProgram final : public ScriptingServices {
 public:
  void ClearEvents() override;
  int SaveEventsFlags(const char* folder) override;
  int SaveScenarioPos(const char* path) override;
  int SaveSpawnPoints(const char* folder) override;
  void OnObjectCreated(Entity* entity) override;
  void SetEventsEnabled(bool enabled) override;
  int LoadEvents(const char* folder) override;
  void LoadEventsFlags(const char* folder) override;
  bool SelectScenario(const char* name) override;
  void LoadScenarioPos(const char* path) override;
  void LoadSpawnPoints() override;
  void LoadBriefing(const char* folder) override;
  bool GetStartCamera(StartCamera& out) override;
};

}  // namespace kvz
