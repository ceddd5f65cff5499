// The mission frame against recording seams: the order of its steps, the first frame's events,
// briefing and autosave, the camera's near and far planes and view, the fog, the one-minute
// warning, the hover picking and its time-out, the queued attack, the computer players' work,
// a mission ended in the entity pass, the ambient sound and the end-of-mission flight.
#include "game/mission_frame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "ai/ai_services.h"
#include "base/text_database.h"
#include "entities/bullet.h"
#include "entities/entity_pass.h"
#include "entities/entity_state.h"
#include "entities/entity_table.h"
#include "game/game_tick.h"
#include "game/mission_control_fixture.h"
#include "game/weather_blend.h"
#include "net/net_services.h"
#include "render/math_tables.h"
#include "render/screen_marks.h"
#include "render/world_services.h"
#include "support/flat_grid.h"
#include "support/level_ground.h"
#include "support/null_services.h"
#include "support/server_double.h"
#include "support/temp_dir.h"
#include "ui/screens/game_renderer.h"
#include "units/unit_services.h"
#include "world/grid.h"

namespace kvz {
namespace {

using test::ControlCall;
using test::ControlCalls;

constexpr float kPi = 3.1415927f;

std::string Number(float v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", static_cast<double>(v));
  return text;
}

// The renderer draws nothing and records the frame.
class FrameRenderer : public GameScreens {
 public:
  void DrawGameFrame() override { ControlCall("DrawGameFrame fog " + Number(Cr().crFogEnd)); }
};

// The frame's entity screen points, as the drawing would have left them: only this one.
void OnlyScreenPoint(int32_t x, int32_t y, Entity* entity) {
  ResetEntityScreenPoints();
  AddEntityScreenPoint(x, y, 0, entity);
}

class FrameUi : public test::ControlUi {
 public:
  int32_t remaining = 0;
  // The player tick's resource counters ask first whether the bar exists.
  bool HasBottomBar() override {
    ControlCall("HasBottomBar");
    return test::ControlUi::HasBottomBar();
  }
  void ExpireEventMessages(float t) override { ControlCall("ExpireEventMessages " + Number(t)); }
  int32_t TurnTimerRemaining() override { return remaining; }
  void TurnTimerStart(int32_t seconds) override { ControlCall("TurnTimerStart " + std::to_string(seconds)); }
};

class FrameMissions : public test::ControlMissions {
 public:
  void StartEvents() override { ControlCall("StartEvents"); }
  void BriefingStart() override { ControlCall("BriefingStart"); }
  void BriefingUpdate(float t) override { ControlCall("BriefingUpdate " + Number(t)); }
  int SaveGame(const char* folder, int mode) override {
    ControlCall(std::string("SaveGame ") + folder + " " + std::to_string(mode) + " speed " +
                Number(GetFrameState().GetGameSpeed()));
    return 0;
  }
  void SpawnPointGenerate(float t) override { ControlCall("SpawnPointGenerate " + Number(t)); }
};

class FrameSound : public test::NullSound {
 public:
  int PlayEffect(const char* name, const SampleParams*, const char* folder, const SoundPosition*) override {
    ControlCall(std::string("PlayEffect ") + name + " " + (folder ? folder : "-"));
    return 0;
  }
  void UpdateAtmosphere(bool force) override { ControlCall(std::string("UpdateAtmosphere ") + (force ? "1" : "0")); }
};

class FrameAi : public test::NullComputerPlayers {
 public:
  bool working = true;
  bool IsWorking(int) override { return working; }
  void RunRealTime(int player) override { ControlCall("RunRealTime " + std::to_string(player)); }
};

// An entity that the entity pass updates every frame: it records the pass's time with the
// camera's near plane and field of view, the weather's temperature and the bullets in flight as
// the pass finds them, and may end the mission.
class PassProbe : public Entity {
 public:
  bool endsMission = false;
  int Update(float t) override {
    ControlCall("entityPass " + Number(t) + " near " + Number(Cr().nearDistance) + " fov " + Number(Cr().fieldOfView) +
                " temperature " + Number(GetGameState().temperature) + " bullets " +
                std::to_string(GetBulletList().Count()));
    if (endsMission) GetGameState().appMode = AppMode::MissionWon;
    return 0;
  }
  bool RestsWhenIdle() const override { return false; }
};

class MissionFrameTest : public test::MissionControlTest {
 protected:
  MissionFrameTest() {
    InstallUi(&frameUi_);
    InstallMissions(&frameMissions_);
    InstallSound(&frameSound_);
    InstallScreenService(&renderer_);
    InstallComputerPlayers(&ai_);
    SetRunningGrid(nullptr);
    SetRunningGround(nullptr);
    ResetMissionFrame();
    ResetLookupTables();
    ResetEntityScreenPoints();
    NetworkGameFlag() = 0;
    GetGameState().appMode = AppMode::Mission;
    At(5.0f);
  }
  ~MissionFrameTest() override {
    InstallUi(&ui_);
    InstallMissions(&missions_);
    InstallSound(&sound_);
    InstallScreenService(nullptr);
    InstallComputerPlayers(nullptr);
    ResetMissionFrame();
    ResetLookupTables();
    ResetEntityScreenPoints();
    NetworkGameFlag() = 0;
  }

  // One tick of the game in mission mode (or whatever mode the state is in).
  static void Frame() { MissionFrame(); }

  // A probe of player 1 in the entity pass, registered so that the pass's id look-ups find it.
  static PassProbe* AddPassProbe() {
    auto* probe = new PassProbe();
    probe->unitTemplate = FindUnitTemplate("tank", false);
    AddEntityToPlayer(probe, 1);
    probe->state->entityId = GetEntityTable().AllocateEntityID(1);
    GetEntityTable().RegisterEntity(probe->Id(), probe);
    return probe;
  }

  // The calls in the order made, keeping only those that begin with one of the prefixes.
  static std::vector<std::string> Only(const std::vector<std::string>& prefixes) {
    std::vector<std::string> out;
    for (const std::string& call : ControlCalls()) {
      for (const std::string& p : prefixes) {
        if (call.rfind(p, 0) == 0) {
          out.push_back(call);
          break;
        }
      }
    }
    return out;
  }

  FrameUi frameUi_;
  FrameMissions frameMissions_;
  FrameSound frameSound_;
  FrameRenderer renderer_;
  FrameAi ai_;
};

// ---------------------------------------------------------------- order and first frame

TEST_F(MissionFrameTest, TheFirstFrameRunsItsStepsInTheGamesOrder) {
  frameUi_.remaining = 75;
  GetGameState().oneMinuteWarningArmed = false;
  test::ScheduleTemperatureBlend(10.0f);
  GetBulletList().Add(std::make_unique<Bullet>());  // due: it lands in this frame
  AddPassProbe();
  Frame();
  const std::vector<std::string> expected = {
      "StartEvents",
      "BriefingStart",
      "BriefingUpdate 5.000",
      "SaveGame save\\autosave1 0 speed 0.000",
      "TurnTimerStart 75",
      "ExpireEventMessages 5.000",
      "SpawnPointGenerate 5.000",
      // The weather is blended, the due bullet has landed and the camera's matrices are made
      // (100 units above the ground) before the entity pass; the player tick follows it.
      "entityPass 5.000 near 2.000 fov 1.571 temperature 15.000 bullets 0",
      "HasBottomBar",
      "DrawGameFrame fog 2048.000",
  };
  EXPECT_EQ(Only({"StartEvents", "Briefing", "SaveGame", "TurnTimerStart", "Expire", "SpawnPoint", "entityPass",
                  "HasBottomBar", "DrawGameFrame"}),
            expected);
  EXPECT_TRUE(GetGameState().firstFrameDone);
  EXPECT_FLOAT_EQ(GetFrameState().GetGameSpeed(), 1.0f);

  // The next frame starts nothing again.
  ControlCalls().clear();
  Frame();
  EXPECT_TRUE(Only({"StartEvents", "Briefing", "SaveGame", "TurnTimerStart"}).empty());
  EXPECT_TRUE(Called("DrawGameFrame fog 2048.000"));
}

struct FirstFrameCase {
  const char* name;
  bool network;
  bool paused;
  std::vector<std::string> calls;
  float speedAfter;
};

TEST_F(MissionFrameTest, TheFirstFrameAutosavesOnlyOutsideNetworkGamesAndLeavesAPauseAlone) {
  const FirstFrameCase cases[] = {
      {"single player", false, false,
       {"StartEvents", "BriefingStart", "BriefingUpdate 5.000", "SaveGame save\\autosave1 0 speed 0.000",
        "TurnTimerStart 42"},
       1.0f},
      {"paused", false, true,
       {"StartEvents", "BriefingStart", "BriefingUpdate 5.000", "SaveGame save\\autosave1 0 speed 0.000"},
       0.0f},
      {"network", true, false, {"StartEvents"}, 1.0f},
  };
  for (const FirstFrameCase& c : cases) {
    SCOPED_TRACE(c.name);
    ControlCalls().clear();
    GetGameState().firstFrameDone = false;
    GetGameState().paused = c.paused;
    GetFrameState().SetGameSpeed(c.paused ? 0.0f : 1.0f);
    NetworkGameFlag() = c.network ? 1 : 0;
    frameUi_.remaining = 42;
    Frame();
    EXPECT_EQ(Only({"StartEvents", "Briefing", "SaveGame", "TurnTimerStart"}), c.calls);
    EXPECT_FLOAT_EQ(GetFrameState().GetGameSpeed(), c.speedAfter);
  }
}

TEST_F(MissionFrameTest, AGameLoadedFromASaveDoesNotStartItsEventsAgain) {
  GetGameState().firstFrameDone = true;  // as the mission load leaves it for a saved game
  Frame();
  EXPECT_TRUE(Only({"StartEvents", "Briefing", "SaveGame"}).empty());
}

// ---------------------------------------------------------------- camera

TEST(MissionFrameNumbersTest, TheNearPlaneFollowsTheEyesHeightAboveTheSurface) {
  const struct {
    float height;
    float nearPlane;
  } cases[] = {{25.0f, 2.0f}, {20.0f, 2.0f}, {20.5f, 2.0f}, {5.0f, 0.5f}, {0.5f, 0.1f}, {-3.0f, 0.1f}};
  for (const auto& c : cases) EXPECT_FLOAT_EQ(NearPlaneForHeight(c.height), c.nearPlane) << c.height;
}

TEST_F(MissionFrameTest, TheFramesProjectionUsesTheNearPlaneTheViewDistanceAndHeightOverWidth) {
  for (const float h : {25.0f, 5.0f, 0.5f}) {
    SCOPED_TRACE(h);
    // The flat ground lies at 40.
    GetFrameState().SetCameraEyeHeight(40.0f + h);
    SetUpFrameCamera(kPi / 2.0f);
    EXPECT_NEAR(Cr().nearDistance, NearPlaneForHeight(h), 1e-4f);
    // Recovered from the projection matrix, within its single precision.
    EXPECT_NEAR(Cr().farDistance, 2048.0f, 4.0f);
    // Aspect 600 / 800 with a field of view of pi/2: the half height of the near plane is
    // near x 0.75.
    EXPECT_NEAR(Cr().nearHalfHeight / Cr().nearHalfWidth, 0.75f, 1e-5f);
  }
  test::FlatGrid flat;
  test::LevelGround ground(test::kFlatWorldHeight);
  flat.set_view_distance(3000);
  SetRunningGrid(&flat);
  SetRunningGround(&ground);
  GetFrameState().SetCameraEyeHeight(400.0f);
  SetUpFrameCamera(kPi / 2.0f);
  EXPECT_NEAR(Cr().farDistance, 3000.0f, 4.0f);
  SetRunningGrid(nullptr);
  SetRunningGround(nullptr);
}

TEST_F(MissionFrameTest, TheViewLooksAlongTheYawAndDownAtAPositivePitch) {
  FrameState& frame = GetFrameState();
  frame.yaw = kPi / 2.0f;
  frame.pitch = 0.5f;
  SetUpFrameCamera(kPi / 2.0f);
  Vector3 up, right, forward;
  crGetCameraAxes(up, right, forward);
  EXPECT_NEAR(forward.x, std::cos(0.5f), 1e-5f);
  EXPECT_NEAR(forward.y, -std::sin(0.5f), 1e-5f);
  EXPECT_NEAR(forward.z, 0.0f, 1e-5f);
  EXPECT_NEAR(Cr().eye.x, frame.CameraX(), 1e-3f);
  EXPECT_NEAR(Cr().eye.y, frame.CameraY(), 1e-3f);
  EXPECT_NEAR(Cr().eye.z, frame.CameraZ(), 1e-3f);

  // The override rotation stands instead of yaw and pitch: a quarter turn about the vertical.
  frame.overrideRotation[0] = 0.0f;
  frame.overrideRotation[1] = std::sin(-kPi / 4.0f);
  frame.overrideRotation[2] = 0.0f;
  frame.overrideRotation[3] = std::cos(-kPi / 4.0f);
  frame.overrideRotationActive = true;
  SetUpFrameCamera(kPi / 2.0f);
  crGetCameraAxes(up, right, forward);
  EXPECT_NEAR(forward.x, -1.0f, 1e-5f);
  EXPECT_NEAR(forward.y, 0.0f, 1e-5f);
}

TEST_F(MissionFrameTest, TheFogRunsToTheViewDistanceWithATableOfPowerTwo) {
  Frame();
  EXPECT_FLOAT_EQ(Cr().crFogEnd, 2048.0f);
  // 255 (1 - (i / 256)^2): 255 at the eye, 191 half way.
  EXPECT_EQ(LookupTables().fogTable[0], 255);
  EXPECT_EQ(LookupTables().fogTable[128], 191);
}

// ---------------------------------------------------------------- the turn clock's last minute

TEST_F(MissionFrameTest, TheOneMinuteWarningComesOnceAtSixtyOrFiftyNineSeconds) {
  Texts().Set("war_oneminute", "One minute left");
  frameUi_.open.insert(static_cast<int>(HudWindow::kBottomBar));
  const struct {
    std::vector<int32_t> seconds;
    int warnedAt;  // index into seconds, -1 never
  } cases[] = {{{61, 60, 59, 58}, 1}, {{61, 59, 58}, 1}, {{61, 58, 57}, -1}};
  for (const auto& c : cases) {
    GetGameState().oneMinuteWarningArmed = true;
    for (size_t i = 0; i < c.seconds.size(); ++i) {
      ControlCalls().clear();
      frameUi_.remaining = c.seconds[i];
      Frame();
      const bool warned = Called("message One minute left");
      EXPECT_EQ(warned, static_cast<int>(i) == c.warnedAt) << c.seconds[i];
      EXPECT_EQ(Called("PlayEffect c001.wav data\\sounds\\voice"), warned);
    }
  }
  // Without the bottom bar nothing is announced and the warning stays armed.
  frameUi_.open.clear();
  GetGameState().oneMinuteWarningArmed = true;
  frameUi_.remaining = 60;
  ControlCalls().clear();
  Frame();
  EXPECT_FALSE(Called("message One minute left"));
  EXPECT_TRUE(GetGameState().oneMinuteWarningArmed);
}

// ---------------------------------------------------------------- hover

TEST_F(MissionFrameTest, AScreenPointFifteenPixelsAwayIsBothHoverEntitiesTwentyOnlyTheSecond) {
  Entity* tank = Spawn("tank", 1, 64, 64);
  frameUi_.pointerX = 400;
  frameUi_.pointerY = 300;
  OnlyScreenPoint(400 + 9, 300 + 12, tank);  // 15 pixels
  Frame();
  EXPECT_EQ(GetGameState().hoverEntities[0], tank);
  EXPECT_EQ(GetGameState().hoverEntities[1], tank);
  OnlyScreenPoint(400 + 12, 300 + 16, tank);  // 20 pixels
  Frame();
  EXPECT_EQ(GetGameState().hoverEntities[0], nullptr);
  EXPECT_EQ(GetGameState().hoverEntities[1], tank);
  OnlyScreenPoint(400 + 32, 300, tank);  // 1024: not less
  Frame();
  EXPECT_EQ(GetGameState().hoverEntities[1], nullptr);
}

TEST_F(MissionFrameTest, TheAloneSelectedEntityIsNotItsOwnHoverWithoutTheSelection) {
  Entity* own = Spawn("tank", 0, 64, 64);
  SelectOnly(own);
  OnlyScreenPoint(400, 300, own);
  Frame();
  EXPECT_EQ(GetGameState().hoverEntities[0], nullptr);
  EXPECT_EQ(GetGameState().hoverEntities[1], own);
}

TEST_F(MissionFrameTest, AForeignHoverClosesTheServicePanelOnlyAfterFourSeconds) {
  Entity* own = Spawn("tank", 0, 64, 64);
  Entity* foreign = Spawn("tank", 1, 128, 64);
  SelectOnly(own);
  MissionFrameState& fs = GetMissionFrameState();
  OnlyScreenPoint(400, 300, foreign);
  At(10.0f);
  Frame();
  EXPECT_FLOAT_EQ(fs.hoverTimeout, 14.0f);
  EXPECT_EQ(fs.lastHovered, kNoEntity);
  At(14.0f);
  Frame();
  EXPECT_FLOAT_EQ(fs.hoverTimeout, 14.0f);  // not passed yet
  At(14.5f);
  Frame();
  EXPECT_FLOAT_EQ(fs.hoverTimeout, kHoverTimeoutIdle);
  EXPECT_EQ(fs.lastHovered, foreign->Id());
  // Nothing selected: the last hovered entity is forgotten.
  SelectOnly(nullptr);
  Frame();
  EXPECT_EQ(fs.lastHovered, kNoEntity);
}

// ---------------------------------------------------------------- selection refresh

class QueuedAttackTest : public MissionFrameTest {
 protected:
  QueuedAttackTest() {
    attacker_ = Spawn("tank", 0, 64, 64);
    target_ = Spawn("tank", 1, 160, 64);
    attacker_->state->actionPoints = 10;
    attacker_->state->actionPointsPerAttack = 4;
    attacker_->state->energy = 50;
    attacker_->state->energyPerAttack = 20;
    GameStateStruct& game = GetGameState();
    game.queuedAttack = true;
    game.queuedAttacker = attacker_->Id();
    game.queuedTarget = target_->Id();
  }
  void Refresh() {
    ControlCalls().clear();
    GetGameState().frameFlags |= kFrameFlagRefreshSelection;
    Frame();
  }
  std::string Attack() const {
    return "AttackUnit " + std::to_string(attacker_->Id()) + " " + std::to_string(target_->Id());
  }
  Entity* attacker_ = nullptr;
  Entity* target_ = nullptr;
  struct AttackServer : test::ServerDouble {
    Bullet* AttackUnit(Entity* a, Entity* t, std::unique_ptr<AttackRecord>) override {
      ControlCall("AttackUnit " + std::to_string(a->Id()) + " " + std::to_string(t->Id()));
      return nullptr;
    }
  } server_;
};

TEST_F(QueuedAttackTest, AQueuedAttackIsRepeatedWhileTheAttackerCanPayIt) {
  Refresh();
  EXPECT_TRUE(Called(Attack()));
  EXPECT_TRUE(GetGameState().queuedAttack);
  EXPECT_EQ(GetGameState().frameFlags & kFrameFlagRefreshSelection, 0u);
  // No refresh requested: nothing happens.
  ControlCalls().clear();
  Frame();
  EXPECT_FALSE(Called(Attack()));
}

TEST_F(QueuedAttackTest, AQueuedAttackOnADeadTargetOrWithoutEnergyIsDropped) {
  // Its destruction has begun and runs on past this frame's entity pass.
  target_->state->destructionTime = 60.0f;
  Refresh();
  EXPECT_FALSE(Called(Attack()));
  EXPECT_FALSE(GetGameState().queuedAttack);

  target_->state->destructionTime = -1.0f;
  attacker_->state->energy = 19;
  GetGameState().queuedAttack = true;
  Refresh();
  EXPECT_FALSE(Called(Attack()));
  EXPECT_FALSE(GetGameState().queuedAttack);
}

TEST_F(QueuedAttackTest, ABusyAttackerKeepsItsQueuedAttackAndACameraEffectDelaysTheRefresh) {
  attacker_->state->flags |= kStateBusy;
  Refresh();
  EXPECT_FALSE(Called(Attack()));
  EXPECT_TRUE(GetGameState().queuedAttack);

  attacker_->state->flags &= ~kStateBusy;
  frameMissions_.cameraFx = true;
  Refresh();
  EXPECT_FALSE(Called(Attack()));
  EXPECT_NE(GetGameState().frameFlags & kFrameFlagRefreshSelection, 0u);
}

TEST_F(QueuedAttackTest, OutsideThePlayersTurnTheQueuedAttackWaits) {
  GetGameState().allianceWithTurn = 1;
  Refresh();
  EXPECT_FALSE(Called(Attack()));
  EXPECT_TRUE(GetGameState().queuedAttack);
}

// ---------------------------------------------------------------- computer players

TEST_F(MissionFrameTest, EachComputerPlayerWithTheTurnDoesOneStepAFrame) {
  GameStateStruct& game = GetGameState();
  game.Player(2)->control = kPlayerComputer;  // alliance 0, which has the turn
  game.Player(3)->control = kPlayerComputer;
  game.Player(3)->alliance = 1;
  Frame();
  EXPECT_EQ(Only({"RunRealTime"}), std::vector<std::string>{"RunRealTime 2"});

  ControlCalls().clear();
  game.paused = true;
  Frame();
  EXPECT_TRUE(Only({"RunRealTime"}).empty());

  game.paused = false;
  frameMissions_.briefing = true;
  Frame();
  EXPECT_TRUE(Only({"RunRealTime"}).empty());

  frameMissions_.briefing = false;
  ai_.working = false;
  Frame();
  EXPECT_TRUE(Only({"RunRealTime"}).empty());
}

// ---------------------------------------------------------------- end of frame

TEST_F(MissionFrameTest, AMissionEndedInTheEntityPassDrawsNothingMoreThatFrame) {
  AddPassProbe()->endsMission = true;
  for (int i = 0; i < 10; ++i) {
    GetGameState().appMode = AppMode::Mission;
    Frame();
  }
  EXPECT_EQ(Only({"entityPass"}).size(), 10u);
  EXPECT_TRUE(Only({"HasBottomBar", "DrawGameFrame", "UpdateAtmosphere"}).empty());
}

TEST_F(MissionFrameTest, AScreenshotRequestIsAnsweredOnceAfterTwoSettlingFrames) {
  test::TempDir dir;
  test::ScopedChdir cd(dir.path());
  FrameState& frame = GetFrameState();
  frame.applicationActive = true;
  frame.screenshotRequest = true;
  Frame();
  EXPECT_FALSE(frame.screenshotRequest);
  EXPECT_EQ(Count("DrawGameFrame fog 2048.000"), 3u);  // the frame and the two settling ones
  EXPECT_TRUE(dir.Exists("sshot0000.tga"));
  Frame();
  EXPECT_EQ(Count("DrawGameFrame fog 2048.000"), 4u);
  EXPECT_FALSE(dir.Exists("sshot0001.tga"));
}

TEST_F(MissionFrameTest, TheAmbientSoundIsLookedAtEveryTenthFrame) {
  for (int i = 0; i < 25; ++i) Frame();
  EXPECT_EQ(Count("UpdateAtmosphere 0"), 2u);
  EXPECT_EQ(GetMissionFrameState().ambientCounter, 5);
}

TEST_F(MissionFrameTest, AutoMoveOrdersOutsideThePlayersTurnCloseTheirDialog) {
  GetGameState().allianceWithTurn = 1;
  AutoMoveFlag() = true;
  frameUi_.open.insert(static_cast<int>(HudWindow::kAutoMoveDialog));
  GetGameOptions().autoMoveDialogOpen = true;
  Frame();
  EXPECT_TRUE(Called("close " + std::to_string(static_cast<int>(HudWindow::kAutoMoveDialog))));
  EXPECT_FALSE(AutoMoveFlag());
  EXPECT_FALSE(GetGameOptions().autoMoveDialogOpen);
}

// ---------------------------------------------------------------- the end-of-mission flight

TEST_F(MissionFrameTest, AnEndOfMissionFlightFrameRunsItsStepsInOrderWithAQuarterTurnFieldOfView) {
  // The player's camera is zoomed in; the flight still looks with pi/2.
  GetCameraState().viewZoom.fieldOfView = kPi / 8.0f;
  GetGameState().appMode = AppMode::MissionLost;
  test::ScheduleTemperatureBlend(10.0f);
  GetBulletList().Add(std::make_unique<Bullet>());
  AddPassProbe();
  GameTick();
  // The flight lands the due bullet and blends no weather: the pass finds the temperature as it
  // was.
  const std::vector<std::string> expected = {
      "entityPass 5.000 near 2.000 fov 1.571 temperature 0.000 bullets 0",
      "HasBottomBar",
      "DrawGameFrame fog 2048.000",
  };
  EXPECT_EQ(Only({"entityPass", "HasBottomBar", "DrawGameFrame"}), expected);
}

}  // namespace
}  // namespace kvz

namespace kvz {
namespace {

// ---------------------------------------------------------------- with a world grid

// The unit framework's queries, recorded; the reach answers arrival 2 with 7 action points,
// 30 energy and 4 further steps, reachable with indices 1 and 2 only.
class RecordingUnits : public test::NullUnits {
 public:
  void ComputeExits(int32_t, int32_t, const UnitTemplate&, float, ExitGrid&) override {}
  void SetWaterMovementFlag(bool on) override { ControlCall(on ? "water 1" : "water 0"); }
  void UseSharedMoveBuffers(Entity&) override { ControlCall("shared buffers"); }
  void UsePlayerMoveBuffers(Entity&) override { ControlCall("player buffers"); }
  void ComputeMoveRange(Entity&) override { ControlCall("ComputeMoveRange"); }
  void DrawMoveRange(Entity&, int32_t) override { ControlCall("DrawMoveRange"); }
  void RTFindTransporters(Entity&) override { ControlCall("RTFindTransporters"); }
  std::unique_ptr<ReachInfo> GetReachInfo(Entity&, int32_t x, int32_t z) override {
    ControlCall("GetReachInfo " + std::to_string(x) + " " + std::to_string(z));
    auto r = std::make_unique<ReachInfo>();
    r->directions = 0x6;
    r->ap_left[2] = 7;
    r->energy_left[2] = 30;
    r->shots[2] = 4;
    return r;
  }
  int32_t GetArrivalDirection(Entity&, int32_t, int32_t) override { return 2; }
};

class GridFrameTest : public MissionFrameTest {
 protected:
  GridFrameTest() {
    // The grid's construction runs nested ticks, which a mission load runs in a loading mode.
    GetGameState().appMode = AppMode::LoadingLocal;
    grid_ = std::make_unique<Grid>("", "", "");
    GetGameState().appMode = AppMode::Mission;
    // Clusters 126..130 on both axes: the world around its origin, open sea at height 40.
    grid_->set_bounds(126, 130, 126, 130);
    InstallUnitFramework(&units_);
  }
  ~GridFrameTest() override {
    InstallUnitFramework(nullptr);
    grid_.reset();
  }
  RecordingUnits units_;
  std::unique_ptr<Grid> grid_;
};

TEST_F(GridFrameTest, ARefreshedSelectionShowsTheMoveRangeOfTheOnlySelectedUnit) {
  Entity* tank = Spawn("tank", 0, 64, 96);
  Entity* ship = Spawn("ship", 0, 320, 96);
  const struct {
    Entity* unit;
    std::vector<std::string> calls;
  } cases[] = {
      // The water rules are switched off after every range, whoever asked.
      {tank,
       {"shared buffers", "ComputeMoveRange", "water 0", "DrawMoveRange", "RTFindTransporters", "player buffers"}},
      {ship,
       {"water 1", "shared buffers", "ComputeMoveRange", "water 0", "DrawMoveRange", "RTFindTransporters",
        "player buffers"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.unit->TemplateName());
    SelectOnly(c.unit);
    grid_->selection_marker = 0;
    GetGameState().frameFlags |= kFrameFlagRefreshSelection;
    ControlCalls().clear();
    Frame();
    std::vector<std::string> range = Only({"water", "shared", "player", "ComputeMoveRange", "DrawMoveRange", "RTFind"});
    // The move preview of the same frame brackets its own query; only the refresh's part counts.
    range.resize(std::min(range.size(), c.calls.size()));
    EXPECT_EQ(range, c.calls);
    EXPECT_EQ(grid_->selection_marker & 1u, 1u);
    EXPECT_EQ(grid_->selection_position[0], c.unit->state->position[0]);
    EXPECT_EQ(grid_->selection_position[1], c.unit->state->position[2]);
  }

  // Outside the player's turn the range goes.
  GetGameState().allianceWithTurn = 1;
  Frame();
  EXPECT_EQ(grid_->selection_marker & 1u, 0u);
  EXPECT_EQ(grid_->target_marker & 1u, 0u);
}

TEST_F(GridFrameTest, ThePointerRayFindsTheGroundAndThePreviewTakesTheReachOfThatCell) {
  Entity* tank = Spawn("tank", 0, 600, 600);
  SelectOnly(tank);
  FrameState& frame = GetFrameState();
  frame.SetCameraTarget(600.0f, 500.0f, 100.0f);
  frame.yaw = 0.0f;
  frame.pitch = 0.9f;
  grid_->selection_marker = 1;
  grid_->target_marker = 1;
  grid_->display_word = 0u << 13;  // arrival index 0 required, which the reach lacks
  Frame();
  const GameStateStruct& game = GetGameState();
  ASSERT_TRUE(game.pointerOnTerrain);
  // The pointer in the middle of the screen: the ray runs straight ahead and down.
  EXPECT_NEAR(game.pickPosition[0], 600.0f, 0.5f);
  EXPECT_GT(game.pickPosition[2], 500.0f);
  EXPECT_NEAR(GetMissionFrameState().rayDirection.y, -std::sin(0.9f), 1e-3f);
  const int32_t x = static_cast<int32_t>(game.pickPosition[0]);
  const int32_t z = static_cast<int32_t>(game.pickPosition[2]);
  EXPECT_TRUE(Called("GetReachInfo " + std::to_string(x) + " " + std::to_string(z)));
  EXPECT_EQ(grid_->target_position[0], x);
  EXPECT_EQ(grid_->target_position[1], z);
  EXPECT_EQ(grid_->target_marker & 0x1Fu, 1u | 2u | (2u << 2));
  EXPECT_EQ(grid_->selection_marker & 2u, 2u);
  EXPECT_EQ(grid_->preview_values[0], 7);
  EXPECT_EQ(grid_->preview_values[1], 30);
  EXPECT_EQ(grid_->preview_values[2], 4);
  EXPECT_EQ((game.previewState >> 3) & 0xFFu, 0xF9u);
  const TerrainMarker& marker = GetMissionFrameState().terrainMarker;
  EXPECT_TRUE(marker.valid);
  EXPECT_EQ(marker.x, x);
  EXPECT_EQ(marker.z, static_cast<int32_t>(game.pickPosition[2] - 1.0f));

  // Looking up at the sky, nothing is under the pointer.
  frame.pitch = -0.5f;
  Frame();
  EXPECT_FALSE(game.pointerOnTerrain);
  EXPECT_FALSE(GetMissionFrameState().terrainMarker.valid);
}

}  // namespace
}  // namespace kvz
