// The submarine: the costs of diving and surfacing (charged when the dive ends), the dive's
// steady course whatever the frame rate, entity command 9 from the HUD action to the dive in a
// single-player game (0 dives, anything else surfaces), the save keys with their bad values, and
// which tube fires at which target.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/def_reader.h"
#include "entities/bullet.h"
#include "entities/entity_services.h"
#include "entities/entity_state.h"
#include "entities/object_block.h"
#include "entities/unit_actions.h"
#include "game/game_constants.h"
#include "units/classes/unit_orca.h"
#include "units/fire_blocks.h"
#include "units/unit_world.h"

namespace kvz::test {
namespace {

constexpr int32_t kSeaX = 3000;
constexpr int32_t kSeaZ = 3000;

class UnitOrcaTest : public UnitWorldTest {
 protected:
  void SetUp() override {
    UnitWorldTest::SetUp();
    UnitKind("orca", "UnitOrca", kWaterUnit, 9, 8);
    Orca_Submerge_ActionPoints = Orca_Emerge_ActionPoints = 100;
    Orca_Submerge_EnergyPoints = Orca_Emerge_EnergyPoints = 100;
  }

  UnitOrca* Orca() {
    auto* orca = dynamic_cast<UnitOrca*>(Spawn("orca", 0, kSeaX, kSeaZ));
    EXPECT_NE(orca, nullptr);
    if (orca != nullptr) {
      orca->state->maxActionPoints = orca->state->maxEnergy = 300;
      orca->state->speed = 45.0f;  // 45 units at 18 a second: 2.5 s a dive
    }
    return orca;
  }

  // Frames of `step` seconds from `from` until the dive is over (at most 10 s).
  void RunDive(UnitOrca* orca, float from, float step) {
    for (float t = from; t < from + 10.0f && orca->dive_state != UnitOrca::kNoDive; t += step) {
      SetGameTime(t);
      orca->Update(t);
    }
  }
};

// 99 action points or 99 energy are too few for either; 100 are enough.
TEST_F(UnitOrcaTest, DivingAndSurfacingCostTheirConstants) {
  UnitOrca* orca = Orca();
  struct Case {
    int32_t ap;
    int32_t energy;
    bool can;
  };
  for (const Case& c : {Case{99, 100, false}, Case{100, 99, false}, Case{100, 100, true}}) {
    orca->state->actionPoints = c.ap;
    orca->state->energy = c.energy;
    EXPECT_EQ(orca->CanSubmerge(), c.can) << c.ap << " " << c.energy;
    EXPECT_EQ(orca->CanEmerge(), c.can) << c.ap << " " << c.energy;
  }
}

// The submarine's own service panel offers the dive or the surfacing only where it can be
// carried out: with the points for it (and room for the hull at the other depth).
TEST_F(UnitOrcaTest, ItsOwnServicePanelOffersOnlyTheDiveItCanCarryOut) {
  UnitOrca* orca = Orca();
  auto offered = [orca] { return OwnPanelIcons(orca, {kActionSubmerge, kActionEmerge}); };
  const struct {
    int32_t subStatus;
    int32_t points;
    std::vector<std::pair<int32_t, int32_t>> dives;
  } cases[] = {
      {0, 100, {{kActionSubmerge, 13}}},
      {0, 99, {}},
      {1, 100, {{kActionEmerge, 12}}},
      {1, 99, {}},
  };
  for (const auto& c : cases) {
    orca->sub_status = c.subStatus;
    orca->state->actionPoints = c.points;
    orca->state->energy = 200;
    EXPECT_EQ(offered(), c.dives) << c.subStatus << " " << c.points;
  }
}

// The HUD action goes through the game server's entity command 9 (0 dives, 1 surfaces), which a
// single-player game applies at once; the costs are charged when the hull arrives, and a second
// order without the points does nothing.
TEST_F(UnitOrcaTest, TheOrdersDiveAndSurfaceThroughEntityCommandNine) {
  UnitOrca* orca = Orca();
  orca->state->actionPoints = 200;
  orca->state->energy = 200;
  SetGameTime(10.0f);
  orca->ExecuteAction(kActionSubmerge);
  EXPECT_EQ(orca->dive_state, UnitOrca::kSubmerging);
  EXPECT_EQ(orca->sub_status, 0);
  EXPECT_NE(orca->state->flags & kStateBusy, 0u);
  EXPECT_EQ(orca->state->actionPoints, 200);  // not yet
  RunDive(orca, 10.0f, 0.1f);
  EXPECT_EQ(orca->sub_status, 1);
  EXPECT_TRUE(orca->IsSubmerged());
  EXPECT_FLOAT_EQ(orca->state->floatPosition[1], -5.0f);
  EXPECT_EQ(orca->state->position[1], -5);
  EXPECT_EQ(orca->state->actionPoints, 100);
  EXPECT_EQ(orca->state->energy, 100);
  EXPECT_EQ(orca->state->flags & kStateBusy, 0u);

  orca->ExecuteAction(kActionSubmerge);  // already under water
  EXPECT_EQ(orca->dive_state, UnitOrca::kNoDive);
  orca->ExecuteAction(kActionEmerge);
  EXPECT_EQ(orca->dive_state, UnitOrca::kEmerging);
  RunDive(orca, 20.0f, 0.1f);
  EXPECT_EQ(orca->sub_status, 0);
  EXPECT_FLOAT_EQ(orca->state->floatPosition[1], 40.0f);
  EXPECT_EQ(orca->state->actionPoints, 0);

  orca->ExecuteAction(kActionSubmerge);  // no points left
  EXPECT_EQ(orca->dive_state, UnitOrca::kNoDive);

  // The receiving end alone: argument 0 dives, any other surfaces.
  orca->ApplyNetCommand(kOrcaNetCommand, 0);
  EXPECT_EQ(orca->dive_state, UnitOrca::kSubmerging);
  orca->ApplyNetCommand(kOrcaNetCommand, 7);
  EXPECT_EQ(orca->dive_state, UnitOrca::kEmerging);
}

// The hull falls 18 units a second from 40 (rises from -5), whatever the frame rate, and stops
// exactly at the other height.
TEST_F(UnitOrcaTest, TheDiveRunsAtASteadyRateWhateverTheFrames) {
  for (float step : {0.02f, 0.1f, 0.7f}) {
    UnitOrca* orca = Orca();
    SetGameTime(0.0f);
    orca->StartSubmerge();
    SetGameTime(1.0f);
    orca->Update(1.0f);
    EXPECT_NEAR(orca->state->floatPosition[1], 22.0f, 1e-4f) << step;
    EXPECT_EQ(orca->state->position[1], 22) << step;
    RunDive(orca, 1.0f + step, step);
    EXPECT_FLOAT_EQ(orca->state->floatPosition[1], -5.0f) << step;
    orca->StartEmerge();
    const float start = GetEntityServices().GetGameTime();
    orca->Update(start + 0.5f);
    EXPECT_NEAR(orca->state->floatPosition[1], 4.0f, 1e-4f) << step;
  }
}

// A submerged Orca saved and loaded lies at -5 in the next frame; values outside the keys'
// ranges become 0; a dive saved half-way goes on from its rebased start time.
TEST_F(UnitOrcaTest, SaveKeysWithBadValuesAndARebasedDive) {
  UnitOrca* orca = Orca();
  orca->sub_status = 1;
  std::string block;
  orca->Save(&block);
  EXPECT_NE(block.find("\tsub_status 0x01;\n"), std::string::npos);
  EXPECT_NE(block.find("\tdive_state 0.000000 0.000000 0x00;\n"), std::string::npos);

  UnitOrca* copy = Orca();
  auto load = [&](const std::string& text) {
    DefReader reader;
    reader.SetObjectGrammar();
    ASSERT_EQ(reader.LoadText(("object2 \"orca\" 0x00000077 {\n" + text + "}\n").c_str()), 0) << reader.GetErrorText();
    ASSERT_EQ(reader.Validate(), 0);
    ObjectPlacement placement;
    ApplyObjectBlock(*copy, *reader.GetBlock(0), placement);
  };
  load(block);
  EXPECT_EQ(copy->sub_status, 1);
  copy->Update(1.0f);
  EXPECT_FLOAT_EQ(copy->state->floatPosition[1], -5.0f);

  load("\tsub_status 0x02;\n\tdive_state 40.0 3.0 0x07;\n");
  EXPECT_EQ(copy->sub_status, 0);
  EXPECT_EQ(copy->dive_state, 0);

  load("\tdive_state 40.0 3.0 0x01;\n");
  EXPECT_EQ(copy->dive_state, UnitOrca::kEmerging);
  copy->prevTime = 4.0f;
  copy->RebaseTimes(100.0f);
  EXPECT_FLOAT_EQ(copy->dive_start_time, 99.0f);
}

// The hull at its place: a surfaced Orca cannot dive where it would overlap a submerged Orca but
// can under a surface ship; a submerged one cannot surface under a ship.
TEST_F(UnitOrcaTest, TheHullMustBeClearOfTheVesselsItMeets) {
  FlatLand();
  UnitKind("ship", "UnitSpider", kWaterUnit, 9, 8);
  UnitOrca* orca = Orca();
  orca->state->actionPoints = orca->state->energy = 100;
  EXPECT_TRUE(orca->CanSubmerge());
  UnitOrca* other = Orca();
  other->SetPosition(kSeaX + 4, kSeaZ, 40, true, true);
  other->sub_status = 1;
  EXPECT_FALSE(orca->CanSubmerge());
  other->sub_status = 0;  // the other one surfaced: it is a ship above the diving hull
  EXPECT_TRUE(orca->CanSubmerge());
  orca->sub_status = 1;
  EXPECT_FALSE(orca->CanEmerge());
  other->SetPosition(kSeaX + 200, kSeaZ, 40, true, true);
  EXPECT_TRUE(orca->CanEmerge());
}

// Torpedoes at ships leave tube 06 when the turret angle is above 0, else tube 05, level along
// the hull with 10:0:10:80 and gravity 100; rockets at anything else leave straight up from the
// surfaced or submerged muzzle nodes with 20:20:60:0.
TEST_F(UnitOrcaTest, TorpedoTubesAndRocketNodesFollowTheTargetAndTheDive) {
  struct Record : FireObserver {
    void OnMuzzle(const char* node, int32_t, float, float) override { muzzles.push_back(node); }
    void OnEmitter(const char*) override {}
    void OnRay(int32_t, uint32_t, float) override {}
    void OnLaunch(const char* name, const RocketLaunch& l) override {
      templates.push_back(name);
      launches.push_back(l);
    }
    std::vector<std::string> muzzles;
    std::vector<std::string> templates;
    std::vector<RocketLaunch> launches;
  } record;
  SetFireObserver(&record);
  EntityWorld::Template("_torpedo", "UnitRocket", kCategoryUnit);
  EntityWorld::Template("_rocket_bighead", "UnitRocket", kCategoryUnit);
  Model(FindUnitTemplate("orca", false),
        {"root", "_shot05_torpedo", "_shot06_torpedo", "_respawn_05_torpedo", "_respawn_06_torpedo", "_shot01_rocket1",
         "_shot02_rocket2", "_shot03_rocket2", "_shot04_rocket1", "_respawn_01_rocket1", "_respawn_02_rocket2"});
  UnitKind("ship", "UnitSpider", kWaterUnit, 9, 8);
  UnitKind("tank", "UnitNashorn", kHeavyGroundUnit, 9, 8);
  UnitOrca* orca = Orca();
  Entity* ship = Spawn("ship", 2, kSeaX + 300, kSeaZ);
  Entity* tank = Spawn("tank", 2, kSeaX, kSeaZ + 300);
  std::unique_ptr<Bullet> shot(MakeShot(orca, 0, 6.0f, 1));
  orca->state->attack_shot = shot.get();
  for (float turret : {0.5f, 0.0f, -0.5f}) {
    record = {};
    orca->state->attack_turret_yaw = turret;
    orca->Fire(0.0f, ship->Id());
    EXPECT_EQ(record.muzzles, std::vector<std::string>{turret > 0.0f ? "_shot06_torpedo" : "_shot05_torpedo"});
    ASSERT_EQ(record.templates, std::vector<std::string>{"_torpedo"});
    EXPECT_FLOAT_EQ(record.launches[0].swimWeight, 80.0f);
    EXPECT_FLOAT_EQ(record.launches[0].direction.y, 0.0f);
  }
  for (int submerged : {0, 1}) {
    orca->sub_status = submerged;
    std::set<std::string> muzzles;
    for (int i = 0; i < 40; ++i) {
      record = {};
      orca->Fire(0.0f, tank->Id());
      ASSERT_EQ(record.templates, std::vector<std::string>{"_rocket_bighead"});
      EXPECT_NEAR(record.launches[0].direction.y, 1.0f, 1e-5f);
      EXPECT_FLOAT_EQ(record.launches[0].activeWeight, 20.0f);
      muzzles.insert(record.muzzles.at(0));
    }
    const std::set<std::string> expected =
        submerged ? std::set<std::string>{"_shot03_rocket2", "_shot04_rocket1"}
                  : std::set<std::string>{"_shot01_rocket1", "_shot02_rocket2"};
    EXPECT_EQ(muzzles, expected);
  }
  orca->state->attack_shot = nullptr;
  SetFireObserver(nullptr);
}

}  // namespace
}  // namespace kvz::test
