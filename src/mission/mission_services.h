// What the application shell, the game tick, the mission frame, the camera and the rules of
// play ask of missions and scripting: the scenario step, unloading and saving, the carry-over of
// a won mission, the briefing and camera effect, the spawn points, the mission events that
// turns, damage, destruction, movement, visibility, deselection, button presses and the camera
// raise, the attack camera of a unit, the mission's time divisor, and the statistics screen. The
// mission code implements it (mission_program.h).
#pragma once

#include <cstdint>

#include "base/service_seam.h"

namespace kvz {

class Entity;
class UnitTemplate;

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
  virtual bool CameraFxRunning() = 0;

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
  // MissionEventList::OnUnitAction: a unit has moved (action 0) or attacked (1).
  virtual void OnUnitAction(int32_t action, Entity* entity) = 0;
  // MissionEventList::OnUnitUpgraded: a service raised the unit's upgrade level.
  virtual void OnUnitUpgraded(Entity* entity) = 0;
  // MissionEventList::OnResearchFinished: an academy completed the research of a template.
  virtual void OnResearchFinished(const UnitTemplate* unitTemplate) = 0;

  // BriefingPlayer::IsRunning: a mission briefing plays.
  virtual bool BriefingRunning() = 0;
  // BriefingPlayer::Start and BriefingPlayer::Update (game time): the mission's briefing.
  virtual void BriefingStart() = 0;
  virtual void BriefingUpdate(float gameTime) = 0;
  // MissionEventList::Start: the first mission frame resets every event and activates those
  // without start conditions.
  virtual void StartEvents() = 0;
  // SpawnPoint_Generate: the spawn points' units of this frame.
  virtual void SpawnPointGenerate(float gameTime) = 0;

  // The camera-movement hooks of the tutorial conditions (MissionEventList::OnCameraLeft ...).
  virtual void OnCameraLeft() = 0;
  virtual void OnCameraRight() = 0;
  virtual void OnCameraForward() = 0;
  virtual void OnCameraBack() = 0;
  virtual void OnCameraYawLeft() = 0;
  virtual void OnCameraYawRight() = 0;
  virtual void OnCameraPitchUp() = 0;
  virtual void OnCameraPitchDown() = 0;
  virtual void OnCameraUp() = 0;
  virtual void OnCameraDown() = 0;
  // Leaves the mission for the statistics screen.
  virtual void EnterStatisticsScreen() = 0;

  // ------------------------------------------------------------ what the entities and units ask
  // MissionEventList::OnObjectVisible, OnObjectDeselected and OnButtonPressed: an entity became
  // visible to the local team, left the selection; an action button was pressed.
  virtual void OnObjectVisible(Entity* entity) = 0;
  virtual void OnObjectDeselected(Entity* entity) = 0;
  virtual void OnButtonPressed(int32_t actionId) = 0;
  // The mission's time divisor of production and research (0 none).
  virtual int32_t MissionTimeDivisor() = 0;
  // StartUnitCameraEffect: the camera watches an attack for the attacker's and then the
  // target's time.
  virtual void StartUnitCameraEffect(Entity* attacker, Entity* target, float attackerTime, float targetTime) = 0;
};

inline MissionServices& Missions() { return ServiceSeam<MissionServices>::Get(); }
// Installs another implementation in place of the program's own (not owned; tests); null gives
// the program's own back.
inline void InstallMissions(MissionServices* missions) { ServiceSeam<MissionServices>::Install(missions); }

// Set whenever save\work is emptied for a new game; the mission loader reads it.
uint8_t& FreshStartFlag();
// The experience carried into the next mission; every new game starts it at 0.
float& ExperienceCarry();
// The experience that CreateUnit hands to the local player's new armed units during a mission,
// saved as the third line of generic_data.
float& CreateUnitPool();

}  // namespace kvz
