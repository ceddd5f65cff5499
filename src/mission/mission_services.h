// What the application shell and the game tick ask of missions and scripting: the scenario
// step, unloading and saving, the carry-over of a won mission, and the briefing and camera
// effect that an ending mission stops. The mission code implements it; until then a stand-in
// has no mission.
#pragma once

#include <cstdint>

namespace kvz {

class MissionServices {
 public:
  virtual ~MissionServices() = default;

  // Executes scenario commands until one yields.
  virtual void RunScenario() = 0;
  // True while a scenario runs (a current scenario whose first word is not 0).
  virtual bool ScenarioRunning() = 0;
  virtual void UnloadMission() = 0;
  // Writes a save into a folder: 0 when the save was written whole, any other value when it was
  // not (the crash save keeps the previous one then).
  virtual int SaveGame(const char* folder, int mode) = 0;
  // Removes from a save folder what must not be carried into the next mission.
  virtual void StripCarryOverSave(const char* folder) = 0;
  virtual void BriefingStop() = 0;         // BriefingPlayer::Stop
  virtual void CameraFxStopEffect() = 0;   // CameraFXClass::StopEffect
  // Whether a camera effect runs (the camera then follows the ground, not the objects on it).
  virtual bool CameraFxRunning() { return false; }
};

MissionServices& Missions();
// Installs the mission code (not owned); null puts the stand-in back.
void InstallMissions(MissionServices* missions);

// Set whenever save\work is emptied for a new game; the mission loader reads it.
uint8_t& FreshStartFlag();

}  // namespace kvz
