// The mission code's stand-in until missions and scripting are built: no scenario runs and no
// mission is loaded, so there is nothing to step, unload, save or stop, no mission event
// listens (the camera's neither), no briefing plays and no spawn point makes units; the
// statistics screen is entered by its application mode.
#include "mission/mission_services.h"

#include "base/log_manager.h"
#include "game/game_state.h"

namespace kvz {
namespace {

class MissionStandIn final : public MissionServices {
 public:
  void RunScenario() override {}
  bool ScenarioRunning() override { return GetGameState().scenario.current != nullptr; }
  void UnloadMission() override {}
  // Nothing to save without a mission; reported as a failure so no caller takes it for a save.
  int SaveGame(const char*, int) override { return -1; }
  void StripCarryOverSave(const char*) override {}
  void BriefingStop() override {}
  void CameraFxStopEffect() override {}
  // No scenario can be run or game loaded yet: the request is logged and refused.
  int SelectScenario(const char* name, bool run) override {
    LogGeneral("missions: no scenario interpreter; scenario \"%s\" (run %d) not selected\n", name ? name : "",
               run ? 1 : 0);
    return -1;
  }
  void LoadGame(const char* folder) override {
    LogGeneral("missions: no save-game loader; \"%s\" not loaded\n", folder ? folder : "");
  }
  std::string CurrentScenarioName() override { return {}; }
  void OnTurn(int32_t) override {}
  void OnObjectDestroyed(Entity*) override {}
  void OnUnitWounded(Entity*) override {}
  void OnUnitMoved(Entity*) override {}
  void OnUnitAction(int32_t, Entity*) override {}
  bool BriefingRunning() override { return false; }
  void BriefingStart() override {}
  void BriefingUpdate(float) override {}
  void StartEvents() override {}
  void SpawnPointGenerate(float) override {}
  void OnCameraLeft() override {}
  void OnCameraRight() override {}
  void OnCameraForward() override {}
  void OnCameraBack() override {}
  void OnCameraYawLeft() override {}
  void OnCameraYawRight() override {}
  void OnCameraPitchUp() override {}
  void OnCameraPitchDown() override {}
  void OnCameraUp() override {}
  void OnCameraDown() override {}
  void EnterStatisticsScreen() override { GetGameState().appMode = AppMode::Statistics; }
};

MissionServices*& Installed() {
  static MissionServices* installed = nullptr;
  return installed;
}

}  // namespace

MissionServices& Missions() {
  static MissionStandIn standIn;
  MissionServices* installed = Installed();
  return installed ? *installed : standIn;
}

void InstallMissions(MissionServices* missions) { Installed() = missions; }

float& ExperienceCarry() {
  static float carry = 0.0f;
  return carry;
}

uint8_t& FreshStartFlag() {
  static uint8_t flag = 0;
  return flag;
}

}  // namespace kvz
