// Path movement: the segments on the movement clock (speed table, turns, the turret's turn split
// off the end of a run), the eased interpolation, the finish with the path's totals, an
// interception with its messages, markers and voices for the local player, and the reports to
// the game server and the mission events; and the paths from elsewhere that are cut where they
// stop making sense.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "base/text_database.h"
#include "entities/entity_table.h"
#include "entities/object_creation.h"
#include "game/alliance_players.h"
#include "net/game_server.h"
#include "support/entity_seam_recorders.h"
#include "support/server_double.h"
#include "ui/chat_window.h"
#include "ui/hud_setup.h"
#include "ui/hud_windows.h"
#include "units/fr_path.h"
#include "units/group_unit_services.h"
#include "units/unit_world.h"

namespace kvz::test {
namespace {

constexpr float kMovementPi = 3.14159265358979f;

// Path steps as the tests write them.
struct Step {
  uint32_t kind;
  uint32_t count;
  uint32_t direction;
};
constexpr uint32_t kMovementRun = 1;
constexpr uint32_t kMovementTurn = 2;
constexpr uint32_t kStop = 3;

std::unique_ptr<FRPath> MakePath(const std::vector<Step>& steps, int32_t ap, int32_t energy) {
  auto path = std::make_unique<FRPath>();
  path->Clear();
  for (size_t i = 0; i < steps.size(); ++i) {
    const int32_t at = static_cast<int32_t>(i);
    path->SetKindAt(at, steps[i].kind);
    path->SetCountAt(at, steps[i].count);
    path->SetDirectionAt(at, steps[i].direction);
  }
  path->SetActionPointsTotal(ap);
  path->SetEnergyTotal(energy);
  return path;
}

class PathMovementTest : public UnitWorldTest {
 protected:
  void SetUp() override {
    UnitWorldTest::SetUp();
    FlatLand(50);
    tank_ = UnitKind("tank", "UnitXodom", kHeavyGroundUnit);
    GiveVoices(tank_);
  }

  // The tank of a player at (x, z) facing 0 moving along the steps from game time 1.
  UnitBase* Move(const std::vector<Step>& steps, int player = 0, int32_t ap = 70, int32_t energy = 60,
                 EntityID enter = kNoEntity) {
    UnitBase* unit = Spawn("tank", player, 30, 30, 0);
    const std::unique_ptr<FRPath> path = MakePath(steps, ap, energy);
    unit->StartPathMovement(1.0f, path.get(), enter);
    return unit;
  }
  // One update at game time t: 0 while moving, -1 when done.
  int Update(UnitBase* unit, float t) {
    SetGameTime(t);
    return unit->UpdatePathMovement(t, sample_);
  }
  // Updates every 10 ms from t until the move is done; the time it finished.
  float Finish(UnitBase* unit, float t) {
    while (Update(unit, t) == 0) t += 0.01f;
    return t;
  }
  const MoveSegment& Record(UnitBase* unit, int i) { return unit->state->move_segments[static_cast<size_t>(i)]; }

  UnitTemplate* tank_ = nullptr;
  MotionSample sample_;
  EntityUiRecorder ui_;  // the event messages the moves show
};

// A run of 10 cells of 3 units at speed 1 and unit speed 0 takes 30 units of the movement
// clock, 0.375 seconds; diagonally 1.4 times as long.
TEST_F(PathMovementTest, TenCellsTakeThirtyUnitsAndFortyTwoDiagonally) {
  const struct {
    uint32_t direction;
    float duration;
    float dx, dz;
  } cases[] = {{0, 30.0f, 30.0f, 0.0f}, {1, 42.0f, 30.0f, 30.0f}, {6, 30.0f, 0.0f, -30.0f}};
  for (const auto& c : cases) {
    UnitBase* unit = Move({{kMovementRun, 10, c.direction}});
    // The record notes the start: the entity pass reads the move's line while it lasts.
    EXPECT_TRUE(unit->moveOrShotStarted);
    EXPECT_FLOAT_EQ(unit->state->move_duration, c.duration);
    ASSERT_EQ(unit->state->move_record_count, 2);
    EXPECT_FLOAT_EQ(Record(unit, 1).dx, c.dx);
    EXPECT_FLOAT_EQ(Record(unit, 1).dz, c.dz);
    // The end record: the final facing (unchanged) and place.
    EXPECT_EQ(Record(unit, 3).yaw, 0.0f);
    EXPECT_EQ(Record(unit, 3).dx, 30.0f + c.dx);
    EXPECT_EQ(Record(unit, 3).dz, 30.0f + c.dz);
    EXPECT_EQ(Update(unit, 2.0f), 0);
    EXPECT_EQ(Update(unit, 2.0f + c.duration / 80.0f - 0.005f), 0);
    EXPECT_EQ(Update(unit, 2.0f + c.duration / 80.0f + 0.005f), -1);
  }
}

// Turns count the short way round: 5 eighths are 3, at 2 units each for a ground vehicle, 20
// for an aircraft, 30 for a ship; infantry turns in no time. The unit speed scales them.
TEST_F(PathMovementTest, ATurnOfFiveEighthsCountsThree) {
  UnitKind("jet", "UnitGhost", kAirUnit);
  UnitKind("boat", "UnitOrca", kWaterUnit);
  UnitKind("trooper", "UnitLightInfantry", kLightGroundUnit);
  const struct {
    const char* kind;
    int speedSetting;
    float duration;
  } cases[] = {{"tank", 0, 6.0f}, {"tank", 1, 3.0f}, {"tank", 3, 0.24f}, {"jet", 0, 60.0f},
               {"boat", 0, 90.0f}, {"trooper", 0, 0.0f}, {"tank", 7, 0.24f}, {"tank", -2, 6.0f}};
  for (const auto& c : cases) {
    GetGameState().Player(0)->unitSpeed = c.speedSetting;
    UnitBase* unit = Spawn(c.kind, 0, 0, 0, 0);
    const std::unique_ptr<FRPath> path = MakePath({{kMovementTurn, 0, 5}}, 100, 100);
    unit->StartPathMovement(1.0f, path.get(), kNoEntity);
    EXPECT_NEAR(unit->state->move_duration, c.duration, 1e-5f) << c.kind << " " << c.speedSetting;
    EXPECT_NEAR(Record(unit, 1).yaw, 5.0f * kMovementPi / 4.0f, 1e-6f);
  }
}

// A turn of 8 units after a run of 30 splits the run at 22: the turret turns toward the new
// heading during its last 8 units while the hull keeps its heading.
TEST_F(PathMovementTest, ATurnAfterARunSplitsTheRunsEnd) {
  UnitBase* unit = Move({{kMovementRun, 10, 0}, {kMovementTurn, 0, 4}});
  ASSERT_EQ(unit->state->move_record_count, 4);
  EXPECT_FLOAT_EQ(Record(unit, 1).time, 22.0f);
  EXPECT_NEAR(Record(unit, 1).dx, 22.0f, 1e-4f);
  EXPECT_EQ(Record(unit, 1).yaw2, 0.0f);
  EXPECT_FLOAT_EQ(Record(unit, 2).time, 30.0f);
  EXPECT_NEAR(Record(unit, 2).dx, 8.0f, 1e-4f);
  EXPECT_EQ(Record(unit, 2).yaw, 0.0f);
  EXPECT_NEAR(Record(unit, 2).yaw2, kMovementPi, 1e-6f);
  EXPECT_EQ(Record(unit, 2).direction, 4);
  EXPECT_FLOAT_EQ(Record(unit, 3).time, 38.0f);
  EXPECT_FLOAT_EQ(unit->state->move_duration, 38.0f);
  // Halfway through the tail the turret has turned a quarter of the way, the hull not at all.
  Update(unit, 1.0f);
  Update(unit, 1.0f + 26.0f / 80.0f);
  EXPECT_NEAR(sample_.yaw, 0.0f, 1e-5f);
  EXPECT_NEAR(sample_.turret_yaw, kMovementPi / 2.0f, 1e-4f);
  // A turn no shorter than the run leaves the run whole.
  UnitBase* whole = Move({{kMovementRun, 1, 0}, {kMovementTurn, 0, 4}});
  EXPECT_EQ(whole->state->move_record_count, 3);
}

// The first update reports the start with fraction 0; positions follow f f (3 - 2 f).
TEST_F(PathMovementTest, PositionsFollowTheEasedProgress) {
  UnitBase* unit = Move({{kMovementRun, 10, 0}});
  ASSERT_EQ(Update(unit, 5.0f), 0);
  EXPECT_EQ(sample_.fraction, 0.0f);
  EXPECT_EQ(sample_.x, 30.0f);
  EXPECT_EQ(sample_.z, 30.0f);
  const struct {
    float f, smooth;
  } cases[] = {{0.25f, 0.15625f}, {0.5f, 0.5f}, {0.75f, 0.84375f}};
  for (const auto& c : cases) {
    ASSERT_EQ(Update(unit, 5.0f + c.f * 0.375f), 0);
    EXPECT_NEAR(sample_.fraction, c.f, 1e-4f);
    EXPECT_NEAR(sample_.smooth, c.smooth, 1e-4f);
    EXPECT_NEAR(sample_.x, 30.0f + 30.0f * c.smooth, 1e-3f);
    EXPECT_NEAR(sample_.speed, 6.0f * c.f * (1.0f - c.f), 1e-4f);
  }
}

// The unit's place is the destination from the start; its points change only at the finish; the
// finish reports to the game server and the mission events and enters the transport.
TEST_F(PathMovementTest, PointsChangeOnlyAtTheFinish) {
  UnitKind("carrier", "UnitXodom", kHeavyGroundUnit);
  UnitBase* carrier = Spawn("carrier", 0, 30, 30);
  carrier->state->cargoCapacity = carrier->state->freeCargoSpace = 100;
  UnitBase* unit = Move({{kMovementRun, 10, 2}}, 0, 70, 60, carrier->Id());
  // The move's cells are reserved until it ends.
  std::unique_ptr<FRPath> reserved = MakePath({{kMovementRun, 10, 2}}, 70, 60);
  bool shortened = false;
  ASSERT_TRUE(GetGameServer().CheckAndAdaptPath(*unit, reserved, shortened));
  ASSERT_EQ(GetGameServer().Reservations().size(), 1u);
  EXPECT_EQ(unit->state->position[0], 30);
  EXPECT_EQ(unit->state->position[2], 60);
  EXPECT_TRUE(unit->IsOrderBlocked());
  EXPECT_NE(unit->state->flags & kStateBusy, 0u);
  EXPECT_EQ(unit->state->GridMode(), 1);
  EXPECT_EQ(missions_.events, (std::vector<std::string>{"moved " + UnitEventRecorder::Hex(unit)}));
  Update(unit, 1.0f);
  Update(unit, 1.2f);
  EXPECT_EQ(unit->state->actionPoints, 100);
  EXPECT_EQ(unit->state->energy, 100);
  EXPECT_LT(unit->move_end_time, 0.0f);  // never moved before
  const float end = Finish(unit, 1.3f);
  EXPECT_FLOAT_EQ(unit->move_end_time, end);
  EXPECT_EQ(unit->state->actionPoints, 70);
  EXPECT_EQ(unit->state->energy, 60);
  EXPECT_FALSE(unit->IsMoving());
  EXPECT_EQ(unit->state->flags & kStateBusy, 0u);
  EXPECT_EQ(unit->state->facing, 0);
  // It went into the carrier at the end.
  EXPECT_EQ(unit->state->transpId, carrier->Id());
  EXPECT_EQ(unit->state->GridMode(), 2);
  EXPECT_TRUE(GetGameServer().Reservations().empty());
  const std::string id = UnitEventRecorder::Hex(unit);
  EXPECT_EQ(missions_.events, (std::vector<std::string>{"moved " + id, "moved " + id, "action 0 " + id}));
  EXPECT_NE(GetGameState().frameFlags & kFrameFlagRefreshSelection, 0u);
}

// A path from elsewhere can never raise the points, and ends at a step it cannot read.
TEST_F(PathMovementTest, APathNeverRaisesPointsAndEndsAtAnUnreadableStep) {
  UnitBase* richer = Move({{kMovementRun, 1, 0}}, 0, 500, -20);
  Finish(richer, 1.0f);
  EXPECT_EQ(richer->state->actionPoints, 100);
  EXPECT_EQ(richer->state->energy, 0);
  const struct {
    Step bad;
  } cases[] = {{{9, 1, 0}}, {{kMovementRun, 1, 12}}, {{kMovementTurn, 0, 8}}};
  for (const auto& c : cases) {
    UnitBase* unit = Move({{kMovementRun, 2, 0}, c.bad, {kMovementRun, 5, 0}});
    EXPECT_EQ(unit->state->move_record_count, 2);
    EXPECT_FLOAT_EQ(unit->state->move_duration, 6.0f);
  }
  // A path without an end step stops after its 200 steps.
  std::vector<Step> endless(200, Step{kMovementRun, 1, 0});
  UnitBase* unit = Move(endless);
  EXPECT_EQ(unit->state->move_record_count, 201);
  EXPECT_FLOAT_EQ(unit->state->move_duration, 600.0f);
}

// A move whose route ends at an interception raises the unit's wait byte; every move starts by
// clearing it, and the group order serving the unit takes it once.
TEST_F(PathMovementTest, ARouteCutAtAnInterceptionRaisesTheWaitByteForOneGroupStep) {
  const struct {
    std::vector<Step> steps;
    uint8_t wait;
  } cases[] = {{{{kMovementRun, 10, 0}, {kStop, 0, 0}, {kMovementRun, 10, 0}}, 1},
               {{{kStop, 0, 0}}, 1},
               {{{kMovementRun, 10, 0}, {kMovementTurn, 0, 2}}, 0},
               {{{kMovementRun, 10, 0}, {0, 0, 0}, {kStop, 0, 0}}, 0},  // past the end: not in the route
               {{{kMovementRun, 10, 0}, {9, 0, 0}, {kStop, 0, 0}}, 0}};  // past an unreadable step
  for (const auto& c : cases) {
    SCOPED_TRACE(c.steps.size());
    UnitBase* unit = Spawn("tank", 0, 30, 30, 0);
    unit->state->move_wait = 1;  // left from an earlier move
    const std::unique_ptr<FRPath> path = MakePath(c.steps, 70, 60);
    unit->StartPathMovement(1.0f, path.get(), kNoEntity);
    EXPECT_EQ(unit->state->move_wait, c.wait);
    EXPECT_EQ(GroupUnits().TakeWaitByte(*unit), c.wait != 0);
    EXPECT_FALSE(GroupUnits().TakeWaitByte(*unit));
    EXPECT_EQ(unit->state->move_wait, 0);
  }
  // A move without a path clears it as well.
  UnitBase* unit = Spawn("tank", 0, 30, 30, 0);
  GroupUnits().SetWaitByte(*unit, true);
  EXPECT_EQ(unit->state->move_wait, 1);
  unit->StartPathMovement(1.0f, nullptr, kNoEntity);
  EXPECT_EQ(unit->state->move_wait, 0);
}

// An intercepted move drops the queued orders and enters nothing; for the local player it shows
// the interception: the voice of what was seen before what was heard, a marker and a message at
// each enemy.
TEST_F(PathMovementTest, AnInterceptionDropsTheOrdersAndShowsTheEnemiesToTheLocalPlayer) {
  UnitKind("enemy", "UnitXodom", kHeavyGroundUnit);
  EntityWorld::Template("Cursor", "GeneralHelper", kCategoryObject);
  UnitKind("carrier", "UnitXodom", kHeavyGroundUnit);
  const struct {
    int player;
    bool seen, heard;
    const char* voice;
    size_t messages;
  } cases[] = {{0, true, true, "data\\sounds\\units|seen.wav", 2},
               {0, false, true, "data\\sounds\\units|heard.wav", 1},
               {2, true, true, nullptr, 0}};
  for (const auto& c : cases) {
    ui_.events.clear();
    sounds_.played.clear();
    UnitBase* seen = Spawn("enemy", c.player == 0 ? 2 : 0, 120, 30);
    UnitBase* heard = Spawn("enemy", c.player == 0 ? 2 : 0, 150, 90);
    UnitBase* carrier = Spawn("carrier", c.player, 90, 30);
    UnitBase* unit = Move({{kMovementRun, 10, 0}, {kStop, 0, 0}, {kMovementRun, 10, 0}}, c.player, 70, 60, carrier->Id());
    EXPECT_EQ(unit->state->move_intercepted, 1);
    unit->AddActionCommand(0, 0, 0, kNoEntity, 0);
    unit->AddActionCommand(1, 0, 0, seen->Id(), 0);
    if (c.seen) unit->state->seen->add_with_value(seen, 1);
    if (c.heard) unit->state->heard->add_with_value(heard, 1);
    const size_t before = GetEntityTable().RegisteredCount();
    Finish(unit, 1.0f);
    EXPECT_EQ(unit->orders.count, 0);
    EXPECT_EQ(unit->state->transpId, kNoEntity);
    EXPECT_EQ(unit->state->position[0], 60);
    ASSERT_EQ(ui_.events.size(), c.messages);
    if (c.messages > 0) {
      EXPECT_EQ(ui_.events[0].text, Texts().Get("war_enemyinterc"));
      EXPECT_EQ(ui_.events[0].place[0], c.seen ? 120.0f : 150.0f);
    }
    // A "Cursor" marker of the neutral player above each enemy shown.
    EXPECT_EQ(GetEntityTable().RegisteredCount() - before, c.messages);
    const bool voiced = std::find(sounds_.played.begin(), sounds_.played.end(), std::string(c.voice ? c.voice : "")) !=
                        sounds_.played.end();
    EXPECT_EQ(voiced, c.voice != nullptr);
    if (c.voice == nullptr) {
      EXPECT_TRUE(std::none_of(sounds_.played.begin(), sounds_.played.end(),
                               [](const std::string& s) { return s.find("seen") != std::string::npos; }));
    }
  }
}

// The whole way of an interception, through the real range, path search and move: an enemy the
// player's side does not know yet comes into the tank's sight as soon as it sets off east, and
// can fire at it there. The move stops at that cell; when it has been played out the enemy is
// shown to the player with its message, and it fires at the tank. The interface's windows play
// no part in the rule: the same happens with the mission's chat window and edge lists made and
// fed with the player's units at every step of the move, as the frame feeds them.
std::vector<std::pair<EntityID, EntityID>>& Shots() {
  static std::vector<std::pair<EntityID, EntityID>> shots;
  return shots;
}

// The frame's work on the edge lists: the unit offered to each list, then each list laid out
// (which fills its button from the unit and looks again at what the pointer is over).
void FeedEdgeLists(UnitBase* unit) {
  for (EdgeUnitList* list : GetHudPanels().edgeLists) {
    if (list == nullptr) continue;
    list->Clear();
    list->Offer(unit, 100.0f);
    list->Layout();
  }
}

TEST_F(PathMovementTest, AnEnemyMetOnASearchedPathIsShownAndFiresWhenTheMoveEnds) {
  EntityWorld::Template("Cursor", "GeneralHelper", kCategoryObject);
  UnitTemplate* gun = UnitKind("gun", "UnitXodom", kHeavyGroundUnit);
  gun->attack[kHeavyGroundUnit] = 40;
  struct ShotServer : test::ServerDouble {
    Bullet* AttackUnit(Entity* a, Entity* t, std::unique_ptr<AttackRecord>) override {
      Shots().emplace_back(a->Id(), t->Id());
      return nullptr;
    }
  } server;
  // Each case on its own part of the land, out of the other's sight and range.
  const struct {
    bool windows;
    int32_t x, z;
  } cases[] = {{false, 30, 30}, {true, -450, -400}};
  for (const auto& c : cases) {
    const bool windows = c.windows;
    SCOPED_TRACE(windows ? "with the chat window and edge lists" : "without interface windows");
    // The shots the combat asks the game server for (attacker, target).
    Shots().clear();
    ui_.events.clear();
    // The windows go again at the end of the case, whatever it found.
    struct HudWindowsBack {
      ~HudWindowsBack() {
        HudPanels& hud = GetHudPanels();
        for (EdgeUnitList*& list : hud.edgeLists) CloseHudSlot(list);
        CloseHudSlot(hud.chatWindow);
      }
    } windowsBack;
    if (windows) CreateMissionHudWindows();
    UnitBase* enemy = Spawn("gun", 2, c.x + 170, c.z, 4);
    enemy->SetPosition(c.x + 170, c.z, 50, true, true);  // on the ground, from where it sees the way
    enemy->state->seenMask = TeamMaskOf(2);
    UnitBase* unit = Spawn("tank", 0, c.x, c.z, 0);
    unit->state->sightRange = 500;
    // The enemy's side knows where the tank is, so it may fire wherever it can reach.
    unit->state->seenMask = TeamMaskOf(0) | TeamMaskOf(2);
    if (windows) FeedEdgeLists(unit);
    unit->ComputeMoveRange();
    FRPath* path = unit->FindPath(c.x + 90, c.z, 0);
    ASSERT_NE(path, nullptr);
    GetGameServer().MoveUnit(unit, path, kNoEntity);
    EXPECT_EQ(unit->state->move_intercepted, 1);
    // The move stops at the first cell, where the enemy came into sight and could fire.
    EXPECT_EQ(unit->state->position[0], c.x + 3);
    EXPECT_TRUE(Shots().empty());
    for (float t = 1.0f; Update(unit, t) == 0; t += 0.01f) {
      if (windows) FeedEdgeLists(unit);
    }
    ASSERT_EQ(ui_.events.size(), 1u);
    EXPECT_EQ(ui_.events[0].text, Texts().Get("war_enemyinterc"));
    EXPECT_EQ(ui_.events[0].place[0], static_cast<float>(enemy->state->position[0]));
    EXPECT_EQ(Shots(), (std::vector<std::pair<EntityID, EntityID>>{{enemy->Id(), unit->Id()}}));
    if (windows) {
      const EdgeUnitList* bottom = GetHudPanels().edgeLists[kEdgeBottom];
      ASSERT_NE(bottom, nullptr);
      EXPECT_EQ(bottom->Count(), 1);
    }
  }
}

}  // namespace
}  // namespace kvz::test
