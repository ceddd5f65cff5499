// What the combat tests share: two alliances (the local human player 0 with player 1, the
// computer player 2 against them), unit templates of the four kinds the rules tell apart (a
// heavy tank, an aircraft, a ship and infantry), units with round combat values, and the
// program-wide combat state put back before and after each test.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "entities/bullet.h"
#include "entities/combat_math.h"
#include "entities/entity_world.h"
#include "game/frame_state.h"
#include "platform/sys.h"
#include "support/null_sound.h"
#include "units/air_unit.h"
#include "units/unit_base.h"
#include "units/unit_services.h"

namespace kvz::test {

// Sound that keeps the names of the effects played.
class RecordingSound : public NullSound {
 public:
  int PlayEffect(const char* name, const SampleParams*, const char* folder, const SoundPosition*) override {
    played.push_back(std::string(folder ? folder : "") + "|" + (name ? name : ""));
    return 0;
  }
  int Count(const std::string& entry) const {
    int n = 0;
    for (const std::string& p : played) n += p == entry ? 1 : 0;
    return n;
  }
  std::vector<std::string> played;
};

// Two alliances (the local human player 0 with the computer player 1, the computer player 2
// against them) and units with round combat values.
struct Combatants {
  static void Alliances() {
    GetGameState().localPlayer = 0;
    Player(0, kPlayerHuman, 0, 0b011);
    Player(1, kPlayerComputer, 0, 0b011);
    Player(2, kPlayerComputer, 1, 0b100);
  }
  static void Player(int player, PlayerControl control, int alliance, int teamMask) {
    PlayerRecord* record = GetGameState().Player(player);
    record->control = control;
    record->alliance = alliance;
    record->teamMask = teamMask;
    GetGameState().AddAllianceMember(alliance, player);
  }
  static UnitTemplate* Kind(const char* name, const char* className, int32_t unitType) {
    UnitTemplate* t = EntityWorld::Template(name, className, kCategoryUnit);
    t->unitType = unitType;
    return t;
  }
  // A unit with 100 health and energy, 100 action points, attacks at 10 of each, a range of
  // 0..500, every attack value `attack` and the armour base 0, seen by everybody.
  static Entity* Unit(const char* name, int player, int x, int z, int facing = 0, int32_t attack = 20) {
    Entity* e = EntityWorld::Spawn(name, player, x, z);
    EntityState& s = *e->state;
    s.maxHealth = s.health = 100;
    s.maxEnergy = s.energy = 100;
    s.maxActionPoints = s.actionPoints = 100;
    s.energyPerAttack = s.actionPointsPerAttack = 10;
    s.rangeMin = 0;
    s.rangeMax = 500;
    for (int32_t& a : s.attack) a = attack;
    s.armorBase = 0;
    s.armorFront = 100;
    s.armorSide = 80;
    s.armorBack = 60;
    s.armorTop = 40;
    s.seenMask = 0xFFFFFFFFu;
    e->SetFacing(facing, true);
    return e;
  }
  // The combat state of the program back to its start.
  static void ResetCombat() {
    ResetCombatMath();
    ResetBulletList();
    ResetDamageVoice();
  }
};

class CombatTest : public ::testing::Test, public Combatants {
 protected:
  void SetUp() override {
    ResetCombat();
    InstallSound(&sound_);
    Alliances();
    tank_ = Kind("tank", "UnitNashorn", kHeavyGroundUnit);
    jet_ = Kind("jet", "UnitGhost", kAirUnit);
    ship_ = Kind("ship", "UnitOrca", kWaterUnit);
    trooper_ = Kind("trooper", "UnitLightInfantry", kLightGroundUnit);
  }
  void TearDown() override {
    ResetBulletList();
    InstallUnitFramework(nullptr);
    InstallSound(nullptr);
    platform::SetTickCountSource(nullptr);
  }

  // The frame's game time (the clock stands still from here on).
  static void SetGameTime(float t) {
    platform::SetTickCountSource([] { return 1000u; });
    StartGameClock(t);
    GetFrameState().ReadFrameClocks();
  }
  static void SetAirStatus(Entity* e, uint8_t status) { dynamic_cast<AirUnit*>(e)->air_status = status; }

  EntityWorld world_;
  RecordingSound sound_;
  CombatMath& combat_ = GetCombatMath();
  UnitTemplate* tank_ = nullptr;
  UnitTemplate* jet_ = nullptr;
  UnitTemplate* ship_ = nullptr;
  UnitTemplate* trooper_ = nullptr;
};

}  // namespace kvz::test
