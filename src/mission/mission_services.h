// What the application shell, the game tick and the rules of play ask of missions and
// scripting: the scenario step, unloading and saving, the carry-over of a won mission, the
// briefing and camera effect that an ending mission stops, the mission events that turns,
// damage, destruction and movement raise, and the statistics screen. The mission code
// implements it; until then a stand-in has no mission.
#pragma once

#include <cstdint>
#include <string>

namespace kvz {

class Entity;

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
  // The menus' entries: choosing (and with `run` starting) a scenario, 0 when it started;
  // loading a save folder (files a load request); the name of the current scenario, empty
  // when none is current.
  virtual int SelectScenario(const char*, bool) { return -1; }
  virtual void LoadGame(const char*) {}
  virtual std::string CurrentScenarioName() { return {}; }

  // ------------------------------------------------------------ mission events
  // MissionEventList::OnTurn: the other alliance's turn starts (condition turn).
  virtual void OnTurn(int32_t turn) = 0;
  // MissionEventList::OnObjectDestroyed: after a destruction; with null at every turn start,
  // so that the area and destruction conditions are looked at again.
  virtual void OnObjectDestroyed(Entity* entity) = 0;
  // MissionEventList::OnUnitWounded: after every hit an entity survives.
  virtual void OnUnitWounded(Entity* entity) = 0;
  // MissionEventList::OnUnitMoved: after a unit moved or left a transport.
  virtual void OnUnitMoved(Entity* entity) = 0;

  // The mission's goal list (GoalList::Get): the number of goals, and goal i's text and whether
  // it is done; false for an index outside the list.
  virtual int GoalCount() { return 0; }
  virtual bool GetGoal(int, std::string&, bool&) { return false; }

  // BriefingPlayer::IsRunning: a mission briefing plays.
  virtual bool BriefingRunning() = 0;
  // Leaves the mission for the statistics screen.
  virtual void EnterStatisticsScreen() = 0;
};

MissionServices& Missions();
// Installs the mission code (not owned); null puts the stand-in back.
void InstallMissions(MissionServices* missions);

// Set whenever save\work is emptied for a new game; the mission loader reads it.
uint8_t& FreshStartFlag();
// The experience carried into the next mission; every new game starts it at 0.
float& ExperienceCarry();

}  // namespace kvz
