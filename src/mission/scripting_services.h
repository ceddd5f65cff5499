// What the mission files and the saves ask of the mission scripting (the mission events, the
// scenario interpreter and the spawn points) until it is built: the events cleared when a map is
// read, and the event flags, scenario position and spawn-point files of a save. The scripting
// code implements it; until then a stand-in has no events, no scenario and no spawn points.
#pragma once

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
  virtual void OnObjectCreated(Entity*) {}
};

ScriptingServices& Scripting();
// Installs the scripting (not owned); null puts the stand-in back.
void InstallScripting(ScriptingServices* scripting);

}  // namespace kvz
