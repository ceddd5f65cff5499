// The small unit classes: the transports' cargo rules (by unit type and volume), the shot times
// per distance, the Alligator's one muzzle, the mine that its own attack destroys while the
// target still takes the shot, and the scrap heap's amounts, selection and tooltip.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "entities/bullet.h"
#include "entities/entity_state.h"
#include "entities/entity_table.h"
#include "entities/unit_actions.h"
#include "units/classes/unit_alligator.h"
#include "units/classes/unit_archimedes.h"
#include "units/classes/unit_mine.h"
#include "units/classes/unit_rune.h"
#include "units/classes/unit_scrap.h"
#include "units/classes/unit_snake.h"
#include "units/classes/unit_xodom.h"
#include "units/air_unit.h"
#include "units/fire_blocks.h"
#include "units/unit_world.h"

namespace kvz::test {
namespace {

class SmallClassesTest : public UnitWorldTest {
 protected:
  UnitTemplate* Kind(const char* name, const char* className, int32_t unitType, int32_t volume) {
    UnitTemplate* t = UnitKind(name, className, unitType);
    t->cargoVolume = volume;
    return t;
  }
};

// A volume equal to the free space fits, one more does not; the Alligator and the Xodom take
// light and heavy ground units only, the Xodom not its own kind; the Snake infantry only.
TEST_F(SmallClassesTest, TransportsTakeTheirKindByVolume) {
  UnitTemplate* light = Kind("light", "UnitBuggy", kLightGroundUnit, 10);
  UnitTemplate* heavy = Kind("heavy", "UnitNashorn", kHeavyGroundUnit, 10);
  UnitTemplate* big = Kind("big", "UnitNashorn", kHeavyGroundUnit, 11);
  UnitTemplate* jet = Kind("jet", "UnitCrux", kAirUnit, 1);
  UnitTemplate* boat = Kind("boat", "UnitSpider", kWaterUnit, 1);
  UnitTemplate* man = Kind("man", "UnitLightInfantry", kLightGroundUnit, 10);
  UnitTemplate* spy = Kind("spy", "UnitSpy", kLightGroundUnit, 10);
  UnitTemplate* xodomKind = Kind("xodom", "UnitXodom", kHeavyGroundUnit, 10);
  UnitTemplate* nobody = Kind("nobody", "UnitLightInfantry", kLightGroundUnit, 0);
  Kind("alligator", "UnitAlligator", kWaterUnit, 0);
  Kind("snake", "UnitSnake", kHeavyGroundUnit, 0);
  Kind("dogster", "UnitDogster", kHeavyGroundUnit, 0);
  Kind("spider", "UnitSpider", kWaterUnit, 0);
  Kind("titan", "UnitTitan", kWaterUnit, 0);
  UnitTemplate* bigJet = Kind("big jet", "UnitCrux", kAirUnit, 11);
  struct Case {
    const char* transport;
    UnitTemplate* cargo;
    bool takes;
  };
  const Case cases[] = {
      {"alligator", light, true}, {"alligator", heavy, true}, {"alligator", big, false}, {"alligator", jet, false},
      {"alligator", boat, false}, {"xodom", light, true},     {"xodom", big, false},     {"xodom", xodomKind, false},
      {"xodom", jet, false},      {"snake", man, true},       {"snake", spy, true},      {"snake", light, false},
      {"snake", heavy, false},    {"dogster", man, true},     {"dogster", spy, true},    {"dogster", light, false},
      {"dogster", jet, false},    {"spider", light, true},    {"spider", heavy, true},   {"spider", big, false},
      {"spider", boat, false},    {"spider", jet, false},     {"titan", jet, true},      {"titan", bigJet, false},
      {"titan", light, false},    {"titan", boat, false},     {"titan", man, false},
  };
  for (const Case& c : cases) {
    UnitBase* transport = Spawn(c.transport, 0, 0, 0);
    ASSERT_NE(transport, nullptr) << c.transport;
    transport->state->freeCargoSpace = 10;
    EXPECT_EQ(transport->CanLoad(c.cargo), c.takes) << c.transport << " " << c.cargo->name;
  }
  Kind("tiny", "UnitLightInfantry", kLightGroundUnit, 11);
  EXPECT_FALSE(Spawn("snake", 0, 0, 0)->CanLoad(FindUnitTemplate("tiny", false)));
  // With no space left the bunkers still take a soldier of volume 0, and nothing else.
  for (const char* bunker : {"snake", "dogster"}) {
    UnitBase* full = Spawn(bunker, 0, 0, 0);
    full->state->freeCargoSpace = 0;
    EXPECT_TRUE(full->CanLoad(nobody)) << bunker;
    EXPECT_FALSE(full->CanLoad(man)) << bunker;
  }
}

// The air transport takes light and heavy ground units that fit only while it stands on the
// ground or is itself carried; in the air it refuses everything.
TEST_F(SmallClassesTest, TheCruxLoadsOnTheGroundOnly) {
  UnitTemplate* light = Kind("light", "UnitBuggy", kLightGroundUnit, 10);
  UnitTemplate* heavy = Kind("heavy", "UnitNashorn", kHeavyGroundUnit, 10);
  UnitTemplate* big = Kind("big", "UnitNashorn", kHeavyGroundUnit, 11);
  UnitTemplate* jet = Kind("jet", "UnitEID", kAirUnit, 1);
  UnitTemplate* boat = Kind("boat", "UnitSpider", kWaterUnit, 1);
  UnitTemplate* fort = Kind("fort", "UnitSkull", kStaticUnit, 1);
  Kind("crux", "UnitCrux", kAirUnit, 0);
  Kind("titan", "UnitTitan", kWaterUnit, 0);
  auto* crux = dynamic_cast<AirUnit*>(Spawn("crux", 0, 0, 0));
  ASSERT_NE(crux, nullptr);
  crux->state->freeCargoSpace = 10;
  struct Case {
    uint8_t status;
    bool carried;
    UnitTemplate* cargo;
    bool takes;
  };
  const Case cases[] = {
      {kAirAirborne, false, light, false}, {kAirAirborne, false, heavy, false}, {kAirLanded, false, light, true},
      {kAirLanded, false, heavy, true},    {kAirLanded, false, big, false},     {kAirLanded, false, jet, false},
      {kAirLanded, false, boat, false},    {kAirLanded, false, fort, false},    {kAirAirborne, true, light, true},
      {kAirAirborne, true, jet, false},
  };
  const EntityID carrier = Spawn("titan", 0, 100, 0)->Id();
  for (const Case& c : cases) {
    crux->air_status = c.status;
    crux->state->transpId = c.carried ? carrier : kNoEntity;
    EXPECT_EQ(crux->CanLoad(c.cargo), c.takes) << int(c.status) << " " << c.carried << " " << c.cargo->name;
  }
}

// A soldier in the infantry transport pays its maximum action points less one per attack when it
// paid more than one; the Dogster's rule decides who gets in.
TEST_F(SmallClassesTest, ASoldierInTheDogsterPaysAlmostAllItsPointsPerAttack) {
  UnitTemplate* carrier = Kind("dogster", "UnitDogster", kHeavyGroundUnit, 0);
  carrier->cargoSpace = 100;
  UnitTemplate* man = Kind("man", "UnitLightInfantry", kLightGroundUnit, 10);
  man->apTurn = 10;
  man->apAttack = 4;
  UnitTemplate* tank = Kind("tank", "UnitNashorn", kHeavyGroundUnit, 10);
  UnitBase* dogster = Spawn("dogster", 0, 0, 0);
  dogster->RecalculateParameters();
  UnitBase* soldier = Spawn("man", 0, 0, 0);
  ASSERT_TRUE(soldier->GoInside(dogster->Id(), true));
  EXPECT_EQ(soldier->state->maxActionPoints, 10);
  EXPECT_EQ(soldier->state->actionPointsPerAttack, 9);
  EXPECT_FALSE(Spawn("tank", 0, 0, 0)->GoInside(dogster->Id(), true));
  (void)tank;
}

// Shots arrive after distance x shot time: 0.001 x 500 = 0.5 s for the Alligator, 0.01 x 300 =
// 3 s for the Archimedes.
TEST_F(SmallClassesTest, ShotTimesPerDistance) {
  UnitAlligator alligator;
  UnitArchimedes archimedes;
  EXPECT_NEAR(alligator.shotTimePerDistance * 500.0f, 0.5f, 1e-6f);
  EXPECT_NEAR(archimedes.shotTimePerDistance * 300.0f, 3.0f, 1e-6f);
}

// The Alligator's muzzle effect at "_shot01" along the firing yaw, level; nothing without the
// node or the target.
TEST_F(SmallClassesTest, TheAlligatorFiresOneMuzzle) {
  struct Record : FireObserver {
    void OnMuzzle(const char* node, int32_t, float y, float p) override {
      muzzles.push_back(node);
      yaw = y;
      pitch = p;
    }
    void OnEmitter(const char*) override { ++emitters; }
    void OnRay(int32_t, uint32_t, float) override {}
    void OnLaunch(const char*, const RocketLaunch&) override { ++launches; }
    std::vector<std::string> muzzles;
    float yaw = 0.0f;
    float pitch = 1.0f;
    int emitters = 0;
    int launches = 0;
  } record;
  SetFireObserver(&record);
  Model(Kind("alligator", "UnitAlligator", kWaterUnit, 0), {"root", "_shot01"});
  Kind("boat", "UnitSpider", kWaterUnit, 1);
  UnitBase* ship = Spawn("alligator", 0, 3000, 3000);
  Entity* target = Spawn("boat", 2, 3300, 3000);
  ship->state->attack_target_yaw = 1.0f;
  ship->state->attack_turret_yaw = 0.25f;
  ship->Fire(0.0f, target->Id());
  EXPECT_EQ(record.muzzles, std::vector<std::string>{"_shot01"});
  EXPECT_FLOAT_EQ(record.yaw, 1.25f);
  EXPECT_FLOAT_EQ(record.pitch, 0.0f);
  EXPECT_EQ(record.emitters, 0);
  EXPECT_EQ(record.launches, 0);
  ship->Fire(0.0f, 0x7FFFFFF0);
  EXPECT_EQ(record.muzzles.size(), 1u);
  SetFireObserver(nullptr);
}

// A mine cannot be selected; its fire routine destroys it.
TEST_F(SmallClassesTest, TheMineIsUsedUpByItsOwnShot) {
  Kind("mine", "UnitMine", kLightGroundUnit, 0);
  Kind("tank", "UnitNashorn", kHeavyGroundUnit, 0);
  UnitBase* mine = Spawn("mine", 0, 0, 0);
  mine->InitModels();
  EXPECT_FALSE(mine->IsSelectable());
  Entity* tank = Spawn("tank", 2, 20, 0);
  EXPECT_FALSE(mine->IsBeingDestroyed());
  mine->Fire(0.0f, tank->Id());
  EXPECT_TRUE(mine->IsBeingDestroyed());
}

// A heap made without amounts holds 0 water, 0 energy, 100 steel and 15 high-grade steel, cannot
// be selected, and lists them in its tooltip, energy first.
TEST_F(SmallClassesTest, TheScrapHeapsAmountsAndTooltip) {
  auto heap = std::make_unique<UnitScrap>();
  EXPECT_EQ(heap->scrap.water, 0);
  EXPECT_EQ(heap->scrap.energy, 0);
  EXPECT_EQ(heap->scrap.steel, 100);
  EXPECT_EQ(heap->scrap.highSteel, 15);
  heap->InitModels();
  EXPECT_FALSE(heap->IsSelectable());
  std::string text;
  EXPECT_TRUE(heap->GetTooltipText(text));
  const std::string missing = "MissingText";
  EXPECT_EQ(text, "\n" + missing + " = 0\n" + missing + " = 0\n" + missing + " = 100\n" + missing + " = 15");
}

// A rune's turret turns 0.4 rad per game second, not on its first update, and offers no
// commands.
TEST_F(SmallClassesTest, TheRuneTurnsWithoutPause) {
  UnitTemplate* t = Kind("rune", "UnitRune", kStaticUnit, 0);
  Model(t, {"base", "TURRET"});
  auto* rune = dynamic_cast<UnitRune*>(Spawn("rune", 0, 0, 0));
  ASSERT_NE(rune, nullptr);
  rune->InitModels();
  EXPECT_EQ(rune->turret_node, 1);
  const float start = rune->turret_angle;
  EXPECT_GE(start, 0.0f);
  EXPECT_LT(start, 2.0f);
  rune->Update(10.0f);
  EXPECT_FLOAT_EQ(rune->turret_angle, start);
  rune->Update(12.5f);
  EXPECT_NEAR(rune->turret_angle, start - 1.0f, 1e-5f);
  rune->BuildActionList();
  EXPECT_FALSE(rune->HasAction(kActionAttack));
}

}  // namespace
}  // namespace kvz::test
