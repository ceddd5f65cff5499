// The demo folder's factory and shipyard deliver units: with the demo's templates and models, the
// heavy weapon factory "heavyfactory" puts its unit out at its exit node, and the shipyard shows the
// Wrecker rising out of its dock and launches it at the dock's "Center".
#include <algorithm>
#include <cstdlib>
#include <string>

#include "base/packed_file_system.h"
#include "buildings/b_shipyard.h"
#include "datakit/unit_models.h"
#include "economy/economy_world.h"
#include "entities/template_loading.h"
#include "entities/weapon_effects.h"
#include "render/const_anim.h"
#include "support/demo_folder.h"

namespace kvz::test {
namespace {

class DemoProductionTest : public EconomyTest {
 protected:
  void SetUp() override {
    EconomyTest::SetUp();
    ASSERT_EQ(test::MakeDemoFolder(dir_.path()), 0);
    ASSERT_EQ(FileSystem().Mount("data\\system.fs", 0), PackedFileSystem::kMountOk);
    // The demo's definitions, as start-up reads them.
    LoadWeaponDefinitions();
    LoadObjectDefinition("data\\buildings", kCategoryBuilding, true);
    LoadObjectDefinition("data\\units", kCategoryUnit, true);
    ParseAllTemplates(kCategoryUnit);
    ParseAllTemplates(kCategoryBuilding);
    LinkTemplateReferences();
    FlatTerrain();
    for (int k = 0; k < kResourceCount; ++k) {
      Record(0).stocks[k] = 10000.0f;
      Record(0).capacities[k] = 100000.0f;
    }
  }
  void TearDown() override {
    DeleteAllEntities();
    FileSystem().UnmountAll();
    EconomyTest::TearDown();
  }
  // A working producer of player 0 at (x, 200).
  BuildingBase* Producer(const char* name, int x) {
    BuildingBase* b = Spawn(name, 0, x, 200);
    EXPECT_NE(b, nullptr) << name;
    if (b == nullptr) return nullptr;
    b->SetPosition(x, 200, 60, true, false);  // on the ground
    b->state->tubesLink = b->state->energyLink = b->state->workState = 1;
    b->work.lastWorkTime = 1.0f;
    return b;
  }
  // One second of work with the energy and water the nets deliver in full, and the frame.
  static void Second(BuildingBase* b, float now) {
    SetBuildingValue(b, kWorkTimeWord, 1.0f);
    SetBuildingValue(b, kEnergyReceivedWord, 1000.0f);
    SetBuildingValue(b, kWaterReceivedWord, 1000.0f);
    b->Work(now);
    b->Update(now);
  }
  static Entity* Made(const UnitTemplate* t) {
    Entity* made = nullptr;
    int n = 0;
    for (Entity* e = Record(0).entityList; e != nullptr; e = e->nextOfOwner) {
      if (e->unitTemplate == t) {
        made = e;
        ++n;
      }
    }
    EXPECT_LE(n, 1) << t->name;
    return made;
  }
};

TEST_F(DemoProductionTest, TheDemosFactoryAndShipyardDeliverUnits) {
  // The heavy weapon factories' units (the first template of the class has them).
  UnitTemplate* heavy = FindUnitTemplate("heavyfactory", false);
  ASSERT_NE(heavy, nullptr);
  ASSERT_FALSE(heavy->producedUnits.empty());
  UnitTemplate* unit = heavy->producedUnits.front();
  UnitTemplate* wrecker = FindUnitTemplate("wrecker", false);
  ASSERT_NE(wrecker, nullptr);
  const auto unitTime = static_cast<float>(ScaleTimeForMultiplayer(unit->buildCost));
  const auto shipTime = static_cast<float>(ScaleTimeForMultiplayer(wrecker->buildCost));
  ASSERT_GT(unitTime, 8.0f);
  ASSERT_GT(shipTime, 8.0f);

  // The heavy weapon factory with the demo's building model and its exit node "_UnitPos".
  BuildingBase* factory = Producer("heavyfactory", 120);
  auto* yard = dynamic_cast<BShipyard*>(Producer(datakit::kDemoShipyardTemplate, 360));
  ASSERT_NE(factory, nullptr);
  ASSERT_NE(yard, nullptr);
  ConstAnim* quay = yard->state->model;
  ConstAnim* creation = yard->GetCreationAnimation(wrecker);
  ASSERT_NE(creation, nullptr) << "the Wrecker's creation animation";
  ASSERT_NE(yard->GetDockFootprint(), nullptr) << "the dock's own picture";
  EXPECT_EQ(yard->buoyCount, 2);
  // (by template: the demo's templates of one type code share their build action id)
  factory->state->AddProductionOrder(unit, 1);
  yard->state->AddProductionOrder(wrecker, 1);
  ASSERT_EQ(factory->state->productionQueue.size(), 1u);
  ASSERT_EQ(yard->state->productionQueue.size(), 1u);

  bool shownRising = false;
  for (float t = 2.0f; t < 4.0f + std::max(unitTime, shipTime); t += 1.0f) {
    Second(factory, t);
    Second(yard, t);
    if (yard->state->model == creation && yard->state->animationFrame == creation->frame_count() - 1) shownRising = true;
  }
  EXPECT_TRUE(shownRising);
  EXPECT_EQ(yard->state->model, quay) << "the yard's own model again";

  Entity* made = Made(unit);
  ASSERT_NE(made, nullptr) << "the factory's " << unit->name;
  EXPECT_TRUE(factory->state->productionQueue.empty());
  Entity* ship = Made(wrecker);
  ASSERT_NE(ship, nullptr) << "the launched Wrecker";
  EXPECT_TRUE(yard->state->productionQueue.empty());
  // Launched in the dock, 12 units before the quay (on the lattice of the units' places).
  Vector3 centre;
  quay->node_position(centre, Quaternion(yard->state->rotation[0], yard->state->rotation[1], yard->state->rotation[2],
                                         yard->state->rotation[3]),
                      quay->find_node("Center"), 0, nullptr);
  EXPECT_NEAR(ship->state->position[0], yard->state->floatPosition[0] + centre.x, 2.0f);
  EXPECT_NEAR(ship->state->position[2], yard->state->floatPosition[2] + centre.z, 2.0f);
}

}  // namespace
}  // namespace kvz::test

