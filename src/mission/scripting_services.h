// What the mission files and the saves ask of the mission scripting (the mission events, the
// scenario interpreter and the spawn points): the events cleared when a map is
// read, and the event flags, scenario position and spawn-point files of a save. The scripting
// code implements it (scripting_program.h).
#pragma once

#include "base/service_seam.h"

namespace kvz {

class Entity;

class ScriptingServices {
 public:
  virtual ~ScriptingServices() = default;

  // MissionEventList::Clear.
  virtual void ClearEvents() = 0;
  // The writers of a save: 0 when written (or when there is nothing to write), -1 when a file
  // could not be written. SaveEventsFlags and SpawnPoint_Save write into the folder,
  // SaveScenarioPos the file of that path.
  virtual int SaveEventsFlags(const char* folder) = 0;
  virtual int SaveScenarioPos(const char* path) = 0;
  virtual int SaveSpawnPoints(const char* folder) = 0;
  // MissionEventList::OnObjectCreated: a new entity (a building once it is finished).
  virtual void OnObjectCreated(Entity* entity) = 0;

  // What the mission loader asks: the events' hooks on or off (MissionEventList enabled flag),
  // LoadEvents of a folder (0, or -1 without an events file), LoadEventsFlags of the state
  // folder, LoadBriefing of the map folder, SpawnPoint_LoadAll, and the briefing's start camera
  // (false when it has none). The mission start asks SelectScenario by name (without running
  // it; false when there is no such scenario) and ScenarioState::Load of a save's scenario_pos.
  virtual void SetEventsEnabled(bool enabled) = 0;
  virtual int LoadEvents(const char* folder) = 0;
  virtual void LoadEventsFlags(const char* folder) = 0;
  virtual void LoadBriefing(const char* folder) = 0;
  virtual void LoadSpawnPoints() = 0;
  // The camera point x and z, its height above the ground, and its yaw and pitch.
  struct StartCamera {
    float position[3] = {};  // x, height above ground, z
    float yaw = 0.0f;
    float pitch = 0.0f;
  };
  virtual bool GetStartCamera(StartCamera& out) = 0;
  virtual bool SelectScenario(const char* name) = 0;
  virtual void LoadScenarioPos(const char* path) = 0;
};

inline ScriptingServices& Scripting() { return ServiceSeam<ScriptingServices>::Get(); }
// Installs another implementation in place of the program's own (not owned; tests); null gives
// the program's own back.
inline void InstallScripting(ScriptingServices* scripting) { ServiceSeam<ScriptingServices>::Install(scripting); }

}  // namespace kvz
