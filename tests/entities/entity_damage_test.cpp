// Tests of the life and death of an entity: damage and its reports to the local player, the
// length of a destruction by kind, cargo going down with its transport, the scrap heap and its
// name, the economy hearing of a destroyed building once, experience from shots and the
// headquarters' low-health warning.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/text_database.h"
#include "datakit/model_writer.h"
#include "entities/combat_world.h"
#include "entities/data_folder.h"
#include "entities/tai_unit_list.h"
#include "entities/unit_projection.h"
#include "game/move_buffers.h"
#include "game/movement_cost.h"
#include "support/server_double.h"
#include "units/unit_services.h"
#include "render/const_anim.h"
#include "support/null_services.h"

namespace kvz::test {
namespace {

// The interface's message lists and event messages as the entity code fills them: event
// messages without a place through the interface, those placed in the world through the hook.
class RecordingUi : public NullUi {
 public:
  void AddListMessage(MessageListId, const char* text, bool) override { lines.emplace_back(text); }
  void AddEventMessage(const char* text, int32_t type) override { events.push_back({text, type}); }
  void AddEventMessageAt(const char* text, int32_t type, const float place[3], const float* place2) override {
    Event e{text, type};
    e.place.assign(place, place + 3);
    if (place2 != nullptr) e.place2.assign(place2, place2 + 3);
    events.push_back(e);
  }
  struct Event {
    std::string text;
    int32_t type;
    std::vector<float> place = {};
    std::vector<float> place2 = {};
  };
  std::vector<std::string> lines;
  std::vector<Event> events;
};

// The buildings the economy was told to forget.
class RemovalEconomy : public NullEconomy {
 public:
  void OnBuildingRemoved(Entity*) override { ++removed; }
  int removed = 0;
};

class RecordingMissions : public NullMissions {
 public:
  void OnObjectDestroyed(Entity* e) override { destroyed.push_back(e); }
  void OnUnitWounded(Entity* e) override { wounded.push_back(e); }
  std::vector<Entity*> destroyed;
  std::vector<Entity*> wounded;
};

// A footprint grid of n x n covered cells.
void Footprint(UnitTemplate* t, int n) {
  auto p = std::make_unique<UnitProjection>();
  std::vector<uint8_t> pixels(static_cast<size_t>(n * n), 255);
  p->straight = UnitProjection::make_grid(pixels.data(), n, 0);
  p->diagonal = UnitProjection::make_grid(pixels.data(), n, 0);
  p->width = p->depth = n;
  p->height = 4;
  p->extent = n;
  t->footprint = std::move(p);
}

// Without a world grid every exit of every cell is free on road, so that scrap heaps find a
// place; shots go to the program's unit framework.
class FreeExits : public test::NullUnits {
 public:
  explicit FreeExits(UnitServices& program) : program_(program) {}
  void ComputeExits(int32_t, int32_t, const UnitTemplate&, float, ExitGrid& grid) override {
    for (uint32_t& cell : grid.cells) cell = ExitGrid::kExitBits | (static_cast<uint32_t>(TerrainClass::Road) << 4);
  }
  void StartAttack(Entity& attacker, Bullet* shot, Entity* target) override {
    program_.StartAttack(attacker, shot, target);
  }

 private:
  UnitServices& program_;
};

class DamageTest : public CombatTest {
 protected:
  void SetUp() override {
    CombatTest::SetUp();
    InstallUnitFramework(&exits_);
    InstallUi(&ui_);
    InstallMissions(&missions_);
    SetGameTime(1.0f);
    Texts().Set("war_unitkilled", "Unit destroyed");
    Texts().Set("war_unitdmg", "Unit hit");
    Texts().Set("par_health", "Health");
    Texts().Set("n_tank", "Tank");
    tank_->nameKey = "n_tank";
    InstallEconomy(&economy_);
  }
  void TearDown() override {
    InstallUnitFramework(nullptr);
    InstallUi(nullptr);
    InstallEconomy(nullptr);
    InstallMissions(nullptr);
    ConstAnim::release_permanent();
    Texts().Clear();
    CombatTest::TearDown();
  }
  // The scrap heaps of player 11, newest first.
  static std::vector<Entity*> Heaps() {
    std::vector<Entity*> heaps;
    for (Entity* e = GetGameState().Player(11)->entityList; e; e = e->nextOfOwner) heaps.push_back(e);
    return heaps;
  }
  // Scrap templates "scrap1_V" .. "scrap3_V" (and "bscrap..") with footprints of 8, 16 and 32.
  static void ScrapTemplates() {
    for (int n = 1; n <= 3; ++n) {
      for (int v = 1; v <= 3; ++v) {
        const std::string suffix = std::to_string(n) + "_" + std::to_string(v);
        Footprint(EntityWorld::Template("scrap" + suffix, "UnitScrap", kCategoryUnit), 8 << (n - 1));
        Footprint(EntityWorld::Template("bscrap" + suffix, "UnitScrap", kCategoryUnit), 8 << (n - 1));
      }
    }
  }

  FreeExits exits_{UnitFramework()};
  RecordingUi ui_;
  RecordingMissions missions_;
  RemovalEconomy economy_;
};

TEST_F(DamageTest, DamageEqualToTheHealthDestroys) {
  struct Case {
    int32_t damage;
    int32_t health;
    bool destroyed;
  };
  const Case cases[] = {{100, 0, true}, {99, 1, false}, {150, 0, true}, {0, 100, false}};
  for (const Case& c : cases) {
    Entity* u = Unit("tank", 2, 0, 0);
    u->TakeDamage(c.damage, nullptr);
    EXPECT_EQ(u->state->health, c.health) << c.damage;
    EXPECT_EQ(u->IsBeingDestroyed(), c.destroyed) << c.damage;
  }
  // A destroying entity takes no more damage.
  Entity* dying = Unit("tank", 2, 0, 0);
  dying->TakeDamage(100, nullptr);
  dying->state->health = 5;
  dying->TakeDamage(3, nullptr);
  EXPECT_EQ(dying->state->health, 5);
}

TEST_F(DamageTest, DestructionLastsByKind) {
  DataFolder data;
  datakit::ModelBuilder builder(26);
  builder.AddEmpty("root", -1, datakit::TranslationMatrix(0, 0, 0));
  ASSERT_TRUE(datakit::WriteGameFiles(data.root(), builder.Files("data\\models\\run", "run.ani")));
  ConstAnim* run = ConstAnim::get_permanent("data\\models\\run", "run.ani");
  ASSERT_NE(run, nullptr);
  ASSERT_EQ(run->frame_count(), 26);
  Footprint(EntityWorld::Template("depot", "BDummyBuilding", kCategoryBuilding), 20);
  Footprint(EntityWorld::Template("tube", "BRailwayTube", kCategoryBuilding), 20);
  struct Case {
    const char* name;
    float seconds;
  };
  const Case cases[] = {{"depot", 5.0f}, {"trooper", 37.0f}, {"ship", 10.0f},
                        {"jet", 5.0f},   {"tank", 0.1f},     {"tube", 0.1f}};
  for (const Case& c : cases) {
    Entity* e = Unit(c.name, 2, 0, 0);
    if (std::string(c.name) == "trooper") e->state->model = run;
    e->TakeDamage(1000, nullptr);
    EXPECT_FLOAT_EQ(e->state->destructionTime, c.seconds) << c.name;
    EXPECT_FLOAT_EQ(e->state->destructionTimeBegin, 1.0f) << c.name;
  }
}

TEST_F(DamageTest, AFinishedDestructionMarksTheEntityDead) {
  Entity* e = Unit("tank", 2, 0, 0);
  e->Destroy(2.0f);
  DestructionProgress progress;
  EXPECT_EQ(e->UpdateDestruction(2.0f, &progress), 0);
  EXPECT_FLOAT_EQ(progress.progress, 0.5f);
  EXPECT_FLOAT_EQ(progress.squared, 0.25f);
  EXPECT_FLOAT_EQ(e->state->isDead, 0.0f);
  EXPECT_EQ(e->UpdateDestruction(3.5f, &progress), 0);
  EXPECT_FLOAT_EQ(progress.progress, 1.0f);
  EXPECT_FLOAT_EQ(e->state->isDead, 1.0f);
  EXPECT_EQ(e->UpdateDestruction(4.0f, &progress), -1);
  // A destruction with an effect leaves it behind for the neutral player.
  test::EntityWorld::Template("wreck", "Explosion", kCategoryObject);
  tank_->destructionEffect = "wreck";
  Entity* f = Unit("tank", 2, 64, 32);
  f->Destroy(0.0f);
  f->UpdateDestruction(1.0f, &progress);
  Entity* wreck = GetGameState().Player(10)->entityList;
  ASSERT_NE(wreck, nullptr);
  EXPECT_STREQ(wreck->TemplateName(), "wreck");
  EXPECT_EQ(wreck->state->position[0], 64);
}

TEST_F(DamageTest, ReportsToTheLocalPlayerWithOneVoiceInFourSeconds) {
  Entity* first = Unit("tank", 0, 16, 8);
  Entity* second = Unit("tank", 0, 10, 0);
  Entity* shooter = Unit("tank", 2, 40, 24);
  first->state->SetName("Bravo");
  first->TakeDamage(20, shooter);
  ASSERT_EQ(ui_.lines.size(), 3u);
  EXPECT_EQ(ui_.lines[0], "Unit hit");
  EXPECT_EQ(ui_.lines[1], "    Bravo (20)");
  EXPECT_EQ(ui_.lines[2], "    Health: 80");
  ASSERT_EQ(ui_.events.size(), 1u);
  EXPECT_EQ(ui_.events[0].text, "Unit hit\n    Bravo (Tank)");
  EXPECT_EQ(ui_.events[0].type, 5);
  // Placed where the unit stands and where the shot came from.
  const float* at = first->state->floatPosition;
  const float* from = shooter->state->floatPosition;
  EXPECT_EQ(ui_.events[0].place, (std::vector<float>{at[0], at[1], at[2]}));
  EXPECT_EQ(ui_.events[0].place2, (std::vector<float>{from[0], from[1], from[2]}));
  EXPECT_FLOAT_EQ(at[0], 16.0f);
  EXPECT_FLOAT_EQ(from[2], 24.0f);
  EXPECT_NE(first->state->flags & kStateHitThisTurn, 0u);
  EXPECT_EQ(missions_.wounded, (std::vector<Entity*>{first}));
  const std::string voice = "data\\sounds\\voice|c015.wav";
  EXPECT_EQ(sound_.Count(voice), 1);
  SetGameTime(4.9f);
  second->TakeDamage(5, nullptr);  // another unit within 4 s: silent
  EXPECT_EQ(sound_.Count(voice), 1);
  SetGameTime(5.1f);
  second->TakeDamage(5, nullptr);  // 4.1 s after the first: speaks
  EXPECT_EQ(sound_.Count(voice), 2);
  SetGameTime(20.0f);
  second->TakeDamage(5, nullptr);  // the unit warned last stays silent
  EXPECT_EQ(sound_.Count(voice), 2);
  // An enemy's unit reports nothing, but is still wounded for the missions.
  Entity* enemy = Unit("tank", 2, 0, 0);
  enemy->TakeDamage(5, nullptr);
  EXPECT_EQ(ui_.events.size(), 4u);
  EXPECT_EQ(missions_.wounded.back(), enemy);
  EXPECT_EQ(enemy->state->flags & kStateHitThisTurn, 0u);
}

TEST_F(DamageTest, ALocalUnitDestroyedIsReported) {
  Entity* u = Unit("tank", 0, 48, 8);
  u->TakeDamage(500, nullptr);
  ASSERT_EQ(ui_.lines.size(), 2u);
  EXPECT_EQ(ui_.lines[0], "Unit destroyed");
  EXPECT_EQ(ui_.lines[1], "\n    Tank");
  ASSERT_EQ(ui_.events.size(), 1u);
  EXPECT_EQ(ui_.events[0].text, "Unit destroyed\n    Tank");
  EXPECT_EQ(ui_.events[0].type, 3);
  // Placed where it stood; without an attacker there is no second place.
  EXPECT_EQ(ui_.events[0].place,
            (std::vector<float>{u->state->floatPosition[0], u->state->floatPosition[1], u->state->floatPosition[2]}));
  EXPECT_FLOAT_EQ(ui_.events[0].place[0], 48.0f);
  EXPECT_TRUE(ui_.events[0].place2.empty());
  EXPECT_EQ(sound_.Count("data\\sounds\\voice|c017.wav"), 1);
  EXPECT_EQ(missions_.destroyed, (std::vector<Entity*>{u}));
  EXPECT_NE(GetGameState().frameFlags & kFrameFlagRefreshSelection, 0u);
  // It explodes where it stood: an explosion bullet in flight.
  ASSERT_EQ(GetBulletList().Count(), 1u);
}

TEST_F(DamageTest, ATransportTakesItsCargoAlongAndNeitherLeavesScrapInside) {
  ScrapTemplates();
  Footprint(tank_, 20);
  Entity* carrier = Unit("tank", 2, 0, 0);
  Entity* cargo = Unit("tank", 2, 0, 0);
  Entity* trooper = Unit("trooper", 2, 300, 0);
  ASSERT_EQ(carrier->state->AddCargo(cargo->Id()), 1);
  carrier->Destroy(3.0f);
  EXPECT_FLOAT_EQ(cargo->state->destructionTime, 3.0f);
  trooper->Destroy(3.0f);
  // One heap, the carrier's.
  ASSERT_EQ(Heaps().size(), 1u);
  EXPECT_EQ(Heaps()[0]->state->position[0], 0);
}

TEST_F(DamageTest, ScrapHeapAmountsAndNames) {
  ScrapTemplates();
  tank_->buildCost.steel = 1000;
  tank_->buildCost.highSteel = 100;
  tank_->buildCost.water = 50;
  tank_->buildCost.energy = 400;
  Footprint(tank_, 20);
  Entity* u = Unit("tank", 2, 120, 60);
  u->state->energy = 90;
  u->Destroy(1.0f);
  ASSERT_EQ(Heaps().size(), 1u);
  const Entity* heap = Heaps()[0];
  EXPECT_EQ(heap->scrap.steel, 700);
  EXPECT_EQ(heap->scrap.highSteel, 80);
  EXPECT_EQ(heap->scrap.water, 0);
  EXPECT_EQ(heap->scrap.energy, 9);  // a tenth of the energy it had
  // The first size smaller than the unit's 20: "scrap1_V".
  EXPECT_EQ(std::string(heap->TemplateName()).substr(0, 7), "scrap1_");
  // Scrapped by its owner: nine tenths of every cost.
  Entity* scrapped = Unit("tank", 2, 300, 60);
  scrapped->state->flags |= kStateScrappedByOwner;
  scrapped->Destroy(1.0f);
  ASSERT_EQ(Heaps().size(), 2u);
  EXPECT_EQ(Heaps()[0]->scrap.steel, 900);
  EXPECT_EQ(Heaps()[0]->scrap.energy, 360);
  EXPECT_EQ(Heaps()[0]->scrap.water, 45);
  // A unit smaller than every heap gets the largest.
  Footprint(tank_, 6);
  Unit("tank", 2, 500, 60)->Destroy(1.0f);
  EXPECT_EQ(std::string(Heaps()[0]->TemplateName()).substr(0, 7), "scrap3_");
  // Dead at once leaves nothing.
  Unit("tank", 2, 700, 60)->Destroy(-1.0f);
  EXPECT_EQ(Heaps().size(), 3u);
}

TEST_F(DamageTest, ABuildingDestroyedByDamageLeavesTheEconomyOnce) {
  ScrapTemplates();
  UnitTemplate* depot = EntityWorld::Template("depot", "BDummyBuilding", kCategoryBuilding);
  Footprint(depot, 20);
  Entity* b = Unit("depot", 2, 0, 0);
  b->TakeDamage(1000, nullptr);
  EXPECT_EQ(economy_.removed, 1);
  b->Destroy(1.0f);
  EXPECT_EQ(economy_.removed, 1);
  // Its heap is a building's.
  ASSERT_EQ(Heaps().size(), 1u);
  EXPECT_EQ(std::string(Heaps()[0]->TemplateName()).substr(0, 8), "bscrap1_");
}

TEST_F(DamageTest, ExperienceLevels) {
  Entity* u = Unit("tank", 0, 0, 0);
  u->SetExperience(9999.0f);
  EXPECT_EQ(u->state->level, 0);
  u->SetExperience(10000.0f);
  EXPECT_EQ(u->state->level, 1);
  EXPECT_EQ(sound_.Count("|mission_experienceup.wav"), 1);
}

// One full kill (damage = maximum health) earns 2400 at level 0 and 256 times less at level 3.
TEST_F(DamageTest, ExperienceFromShots) {
  static std::vector<int32_t> sent;
  sent.clear();
  struct ValueServer : ServerDouble {
    void SetEntityValue(EntityID, int32_t key, int32_t value) override {
      if (key == 27) sent.push_back(value);
    }
  } server;
  Entity* shooter = Unit("tank", 0, 0, 0);
  Entity* victim = Unit("tank", 2, 100, 0);
  auto gain = [&](int level, std::vector<std::pair<Entity*, uint16_t>> hits) {
    shooter->state->level = level;
    shooter->state->experience = static_cast<float>(level) * 10000.0f;
    Bullet shot;
    for (auto& [e, d] : hits) shot.AddTarget(e, d);
    shooter->GainExperienceFromShot(shot);
    return shooter->state->experience - static_cast<float>(level) * 10000.0f;
  };
  EXPECT_FLOAT_EQ(gain(0, {{victim, 100}}), 2400.0f);
  EXPECT_FLOAT_EQ(gain(3, {{victim, 100}}), 2400.0f / 256.0f);
  EXPECT_FLOAT_EQ(gain(2, {{victim, 100}}), 600.0f);
  EXPECT_EQ(sent.back(), 20600);
  // Besides the largest hit, each gain is shared by the number of hits.
  Entity* other = Unit("tank", 2, 110, 0);
  EXPECT_FLOAT_EQ(gain(0, {{other, 50}, {victim, 100}}), 1200.0f / 2.0f + 2400.0f);
  // A hit entity that is gone earns nothing and the others still count.
  other->state->destructionTime = 1.0f;
  EXPECT_FLOAT_EQ(gain(0, {{other, 100}, {victim, 50}}), 1200.0f / 2.0f);
  // A mine earns a forty-fourth.
  UnitTemplate* mine = EntityWorld::Template("mine", "UnitMine", kCategoryUnit);
  mine->unitType = kLightGroundUnit;
  Entity* m = Unit("mine", 2, 0, 50);
  EXPECT_FLOAT_EQ(gain(0, {{m, 100}}), 2400.0f / 44.0f);
}

TEST_F(DamageTest, HeadquartersWarnOnceBelowATenthOfTheirHealth) {
  Texts().Set("war_ehqlowhealth", "HQ in danger");
  EntityWorld::Template("ehq", "BHQEconomyMode", kCategoryBuilding);
  Entity* hq = Unit("ehq", 0, 0, 0);
  hq->state->maxHealth = 1000;
  hq->state->health = 1000;
  hq->TakeDamage(905, nullptr);
  hq->TakeDamage(1, nullptr);
  int warnings = 0;
  for (const auto& e : ui_.events) warnings += e.text == "HQ in danger" && e.type == 1 ? 1 : 0;
  EXPECT_EQ(warnings, 1);
  EXPECT_EQ(sound_.Count("data\\sounds\\voice|war_ehqlowhealth"), 1);
  EXPECT_NE(hq->state->flags & kStateLowHealthWarned, 0u);
  // Repaired above a tenth, the warning is armed again.
  hq->state->health = 100;
  hq->UpdateHealthWarnings();
  EXPECT_EQ(hq->state->flags & kStateLowHealthWarned, 0u);
  // Another player's entity keeps no warnings.
  Entity* enemy = Unit("tank", 2, 0, 0);
  enemy->state->flags |= kStateLowHealthWarned | kStateLowEnergy;
  enemy->UpdateHealthWarnings();
  EXPECT_EQ(enemy->state->flags & (kStateLowHealthWarned | kStateLowEnergy), 0u);
}

TEST_F(DamageTest, ALowEnergyUnitIsMarked) {
  Entity* u = Unit("tank", 0, 0, 0);
  u->state->energy = 9;
  u->UpdateHealthWarnings();
  EXPECT_NE(u->state->flags & kStateLowEnergy, 0u);
  u->state->energy = 10;
  u->UpdateHealthWarnings();
  EXPECT_EQ(u->state->flags & kStateLowEnergy, 0u);
}

TEST_F(DamageTest, AKlayworIsDestroyedAtOnceNearAPoint) {
  EntityWorld::Template("klaywor", "UnitKlaywor", kCategoryUnit);
  Entity* owner = Unit("tank", 0, 0, 0);
  Entity* near = Unit("klaywor", 0, 101, 101);
  Entity* far = Unit("klaywor", 0, 102, 100);  // looked at first: the owner's newest
  owner->DestroyKlayworAt(100, 100);
  EXPECT_FLOAT_EQ(near->state->isDead, 1.0f);
  EXPECT_FALSE(far->IsBeingDestroyed());
}

}  // namespace
}  // namespace kvz::test
