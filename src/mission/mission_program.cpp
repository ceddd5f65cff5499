// The mission services the program runs with; see mission_program.h.
#include "mission/mission_program.h"

#include "entities/template_loading.h"
#include "game/game_state.h"
#include "mission/camera_fx.h"
#include "mission/mission_loader.h"
#include "mission/save_game.h"

namespace kvz {
namespace {

MissionServices*& Installed() {
  static MissionServices* installed = nullptr;
  return installed;
}

}  // namespace

int MissionProgram::SaveGame(const char* folder, int mode) { return kvz::SaveGame(folder, mode != 0); }
void MissionProgram::StripCarryOverSave(const char* folder) { DeleteMissionWorkFiles(folder); }
void MissionProgram::CameraFxStopEffect() { GetCameraFx().StopEffect(); }
bool MissionProgram::CameraFxRunning() { return GetCameraFx().IsRunning(); }
void MissionProgram::CameraFxUpdate() { GetCameraFx().Update(); }
void MissionProgram::LoadGame(const char* folder) { kvz::LoadGame(folder); }
void MissionProgram::UnloadMission() { kvz::UnloadMission(); }
void MissionProgram::EnterStatisticsScreen() { kvz::EnterStatisticsScreen(); }
std::string MissionProgram::CurrentScenarioName() {
  const Scenario* current = GetGameState().scenario.current;
  return current != nullptr ? current->name : std::string();
}

MissionProgram& ProgramMissions() {
  static MissionProgram missions;
  return missions;
}

MissionServices& Missions() {
  MissionServices* installed = Installed();
  return installed ? *installed : ProgramMissions();
}

void InstallMissions(MissionServices* missions) { Installed() = missions; }

uint8_t& FreshStartFlag() {
  static uint8_t flag = 0;
  return flag;
}

float& ExperienceCarry() {
  static float carry = 0.0f;
  return carry;
}

float& CreateUnitPool() {
  static float pool = 0.0f;
  return pool;
}


}  // namespace kvz
