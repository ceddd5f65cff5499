// The shipyard: the creation animation over the production time, the launch at "Center" once
// per ship, the dock test against the ships' footprint edges, the queue edits the dock and the
// launch refuse, and the wait for a free dock.
#include <cmath>
#include <string>
#include <vector>

#include "buildings/b_shipyard.h"
#include "economy/economy_world.h"
#include "economy/items_net.h"
#include "entities/entity_table.h"
#include "render/const_anim.h"
#include "support/recording_panel.h"

namespace kvz::test {
namespace {

constexpr int kYardX = 200;
constexpr int kYardZ = 200;
constexpr int kFrames = 10;

class ShipyardTest : public EconomyTest {
 protected:
  void SetUp() override {
    EconomyTest::SetUp();
    FlatTerrain();
    // The ship type of the first creation animation; 100 steel each.
    ship_ = EntityWorld::Template("aligator", "UnitSpider", kCategoryUnit);
    Footprint(ship_, 20, 20, 20, 20, 8);
    ship_->buildActionId = 0x2345;
    // A yard 100 units long and 60 deep: its dock is x -50 .. 20 and z -30 .. 30 around it.
    yard_ = EntityWorld::Template("yard", "BShipyard", kCategoryBuilding);
    Footprint(yard_, 100, 100, 100, 60, 20);
    defaultModel_ = Model("data\\test\\yard", "yard.ani", {"root", "Center"});
    yard_->stateAnimations.assign(1, defaultModel_);
    // The creation animation puts its "Center" out in the dock water.
    datakit::ModelBuilder builder(kFrames);
    const int root = builder.AddEmpty("root", -1, datakit::TranslationMatrix(0, 0, 0));
    builder.AddEmpty("Center", root, datakit::TranslationMatrix(-30, 0, 12));
    ASSERT_TRUE(datakit::WriteGameFiles(dir_.path(), builder.Files("data\\test\\yard\\create", "A_Shipyard_aligator.ani")));
    creation_ = ConstAnim::get_mission("data\\test\\yard\\create", "A_Shipyard_aligator.ani");
    ASSERT_NE(creation_, nullptr);
    for (int k = 0; k < kResourceCount; ++k) {
      Record(0).stocks[k] = 1000.0f;
      Record(0).capacities[k] = 10000.0f;
    }
  }
  // A working shipyard of player 0 with its creation animations loaded.
  BShipyard* Yard() {
    auto* y = dynamic_cast<BShipyard*>(Finished("yard", 0, kYardX, kYardZ));
    EXPECT_NE(y, nullptr);
    y->InitModels();
    y->state->tubesLink = y->state->energyLink = y->state->workState = 1;
    y->work.lastWorkTime = 1.0f;
    return y;
  }
  Entity* Ship(int x, int z, int facing = 0) {
    Entity* s = Spawn<Entity>("aligator", 1, x, z);
    EXPECT_NE(s, nullptr);
    s->SetFacing(facing, true);
    return s;
  }
  static int Ships() {
    int n = 0;
    for (Entity* e = Record(0).entityList; e != nullptr; e = e->nextOfOwner) n += e->unitTemplate->name == "aligator";
    return n;
  }

  UnitTemplate* ship_ = nullptr;
  UnitTemplate* yard_ = nullptr;
  ConstAnim* defaultModel_ = nullptr;
  ConstAnim* creation_ = nullptr;
};

struct FrameCase {
  uint32_t seconds;  // production time of the ship
  float done;        // production time done
  int frame;
  bool launched;
};

// 40 s: the frames rise over the first 4 s, hold until 36 s, the ship is launched as they fall
// over the last 4 s; 6 s: they rise while f < 2/3, and at 2/3 the ship is launched at frame n/2.
TEST_F(ShipyardTest, TheCreationAnimationRisesHoldsAndFallsAsTheShipIsBuilt) {
  const FrameCase cases[] = {
      {40, 1.0f, 2, false},  {40, 2.0f, 5, false},  {40, 3.9f, 9, false}, {40, 20.0f, 9, false},
      {40, 35.9f, 9, false}, {40, 37.0f, 7, true},  {40, 39.9f, 0, true}, {6, 1.0f, 2, false},
      {6, 4.0f, 5, true},    {6, 5.7f, 0, true},
  };
  for (const FrameCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.seconds) + " s, done " + std::to_string(c.done));
    ship_->buildCost = TimeCost{0, 0, 100, 0, 0, c.seconds};
    BShipyard* y = Yard();
    y->state->AddProductionOrder(ship_, 1);
    y->state->creationResources[kCreationElapsed] = c.done;
    y->Update(5.0f);
    EXPECT_EQ(y->state->model, creation_);
    EXPECT_EQ(y->state->animationFrame, c.frame);
    EXPECT_EQ(Ships(), c.launched ? 1 : 0);
    DeleteAllEntities();
  }
}

// The ship leaves at the model's "Center" node facing (facing - 2) & 7, once: the production
// step that finishes it later launches nothing more.
TEST_F(ShipyardTest, TheShipIsLaunchedOnceAtTheCentreNode) {
  ship_->buildCost = TimeCost{0, 0, 100, 0, 0, 40};
  BShipyard* y = Yard();
  y->state->AddProductionOrder(ship_, 2);
  y->state->creationResources[kCreationElapsed] = 37.0f;
  y->Update(5.0f);
  ASSERT_EQ(Ships(), 1);
  Entity* made = nullptr;
  for (Entity* e = Record(0).entityList; e != nullptr; e = e->nextOfOwner) {
    if (e->unitTemplate == ship_) made = e;
  }
  ASSERT_NE(made, nullptr);
  Vector3 centre;
  creation_->node_position(centre, Quaternion(y->state->rotation[0], y->state->rotation[1], y->state->rotation[2],
                                              y->state->rotation[3]),
                           creation_->find_node("Center"), y->state->animationFrame, nullptr);
  ASSERT_NE(centre.x, 0.0f);
  // (on the lattice of the units' places)
  EXPECT_NEAR(made->state->position[0], y->state->floatPosition[0] + centre.x, 2.0f);
  EXPECT_NEAR(made->state->position[2], y->state->floatPosition[2] + centre.z, 2.0f);
  EXPECT_EQ(made->state->facing, (y->state->facing - 2) & 7);
  // The production step reaches the end: the entry loses the launched ship, nothing more is made.
  for (float t = 2.0f; t < 8.0f; t += 1.0f) y->Work(t);
  EXPECT_EQ(Ships(), 1);
  ASSERT_EQ(y->state->productionQueue.size(), 1u);
  EXPECT_EQ(y->state->productionQueue.front().count, 1);
  EXPECT_EQ(y->launched, 0) << "the next ship may be launched";
}

// A launched ship's entry cannot be taken off for a refund.
TEST_F(ShipyardTest, TheLaunchedShipIsNotRefunded) {
  ship_->buildCost = TimeCost{0, 0, 100, 0, 0, 40};
  BShipyard* y = Yard();
  y->OnUnitTabCommand(0x2345, 0, 0);
  ASSERT_EQ(y->state->productionQueue.size(), 1u);
  y->state->creationResources[kCreationSteel] = 95.0f;
  y->state->creationResources[kCreationElapsed] = 38.0f;
  y->Update(5.0f);
  ASSERT_EQ(y->launched, 1);
  y->OnUnitTabCommand(0, 2, 0);
  EXPECT_EQ(y->state->productionQueue.size(), 1u);
  EXPECT_FLOAT_EQ(Record(0).stocks[kResourceSteel], 1000.0f);
}

// A ship without production time is never built and the yard keeps its own model at frame 0.
TEST_F(ShipyardTest, AZeroTimeShipShowsTheYard) {
  ship_->buildCost = TimeCost{0, 0, 100, 0, 0, 0};
  BShipyard* y = Yard();
  y->state->AddProductionOrder(ship_, 1);
  y->Update(5.0f);
  EXPECT_EQ(y->state->model, defaultModel_);
  EXPECT_EQ(y->state->animationFrame, 0);
  EXPECT_EQ(Ships(), 0);
}

struct DockCase {
  const char* what;
  int x;
  int z;
  int facing;
  bool free;
};

// The dock is free only when one edge of every nearby ship's footprint has all four dock corners
// outside it.
TEST_F(ShipyardTest, TheDockIsFreeOnlyWhenAShipEdgeSeparatesAllFourCorners) {
  const DockCase cases[] = {
      {"in the dock", 185, 200, 0, false},
      {"overlapping its open end", 225, 200, 0, false},
      {"clear of it, straight", 240, 200, 0, true},
      {"a diagonal ship whose point nears its side", 237, 200, 1, false},
      {"a diagonal ship well clear", 270, 200, 1, true},
      {"beyond its far side", 200, 245, 0, true},
  };
  BShipyard* y = Yard();
  EXPECT_TRUE(y->IsDockFree()) << "no ship";
  for (const DockCase& c : cases) {
    Entity* s = Ship(c.x, c.z, c.facing);
    EXPECT_EQ(y->IsDockFree(), c.free) << c.what;
    RemoveEntityFromPlayer(s);
    DestroyEntityObject(s);
  }
  // A land unit is no ship.
  UnitTemplate* tank = EntityWorld::Template("tank", "UnitNashorn", kCategoryUnit);
  Footprint(tank, 8, 8, 8, 8, 4);
  Spawn<Entity>("tank", 1, 185, 200);
  EXPECT_TRUE(y->IsDockFree());
}

// While a ship lies in the dock no ship is added and nothing starts (the energy and water
// received go back); once started, a ship entering the dock does not stop the production.
TEST_F(ShipyardTest, ABlockedDockRefusesNewShipsAndWaitsToStartOnly) {
  ship_->buildCost = TimeCost{0, 0, 100, 0, 0, 40};
  BShipyard* y = Yard();
  Entity* inDock = Ship(185, 200);
  y->OnUnitTabCommand(0x2345, 0, 0);
  EXPECT_TRUE(y->state->productionQueue.empty()) << "refused";
  inDock->SetPosition(300, 300, 40, true, true);
  y->OnUnitTabCommand(0x2345, 0, 0);
  ASSERT_EQ(y->state->productionQueue.size(), 1u);
  inDock->SetPosition(185, 200, 40, true, true);
  ASSERT_FALSE(y->IsDockFree());
  Record(0).stocks[kResourceEnergy] = 100.0f;
  SetBuildingValue(y, kEnergyReceivedWord, 7.0f);
  y->Work(2.0f);
  y->Update(2.0f);
  EXPECT_FLOAT_EQ(y->state->creationResources[kCreationElapsed], 0.0f);
  EXPECT_FLOAT_EQ(Record(0).stocks[kResourceEnergy], 107.0f);
  EXPECT_EQ(y->state->model, defaultModel_);
  // Started while free, it goes on with the dock blocked.
  inDock->SetPosition(300, 300, 40, true, true);
  y->Work(3.0f);
  EXPECT_FLOAT_EQ(y->state->creationResources[kCreationElapsed], 1.0f);
  inDock->SetPosition(185, 200, 40, true, true);
  y->Work(4.0f);
  EXPECT_FLOAT_EQ(y->state->creationResources[kCreationElapsed], 2.0f);
  y->Update(4.0f);
  EXPECT_EQ(y->state->model, creation_);
}

// The yard's panel is the production panel, without a delivery list; a click on the ship's cell
// adds it only while the dock is free. The light weapon factory opens the same panel, with its
// delivery list.
TEST_F(ShipyardTest, TheProductionPanelAddsAShipOnlyWhileTheDockIsFree) {
  ScopedRecordingPanel scoped;
  RecordingPanel& panel = scoped.panel;
  yard_->producedUnits = {ship_};
  ship_->buildCost = TimeCost{0, 0, 100, 0, 0, 40};
  items_net& net = *(EconomyOf(0).itemsNet = std::make_unique<items_net>());
  net.build(nullptr);
  net.set_available(net.index_of(ship_, 3), 1);
  BShipyard* y = Yard();
  Entity* inDock = Ship(185, 200);
  y->OpenActionPanel();
  ASSERT_TRUE(panel.IsShowing(y));
  ASSERT_EQ(panel.TabCount(), 1);
  EXPECT_EQ(panel.Cell(0, 0, 0).icon, ship_->buildActionId);
  EXPECT_EQ(panel.List(0, 0).Size(), 0u) << "ships go to no delivery point";
  ASSERT_TRUE(panel.ClickList(0, kPanelAreaGrid, 0));
  EXPECT_TRUE(y->state->productionQueue.empty());
  inDock->SetPosition(300, 300, 40, true, true);
  ASSERT_TRUE(panel.ClickList(0, kPanelAreaGrid, 0));
  ASSERT_EQ(y->state->productionQueue.size(), 1u);
  EXPECT_EQ(panel.List(0, 1).Size(), 1u) << "the rebuilt panel lists the queue";

  UnitTemplate* factory = EntityWorld::Template("factory", "BLightWeaponFactory", kCategoryBuilding);
  Footprint(factory, 16, 16, 16, 16, 10);
  factory->producedUnits = {ship_};
  BuildingBase* f = Finished("factory", 0, 100, 400);
  f->state->tubesLink = 1;
  f->OpenActionPanel();
  ASSERT_TRUE(panel.IsShowing(f));
  EXPECT_EQ(panel.List(0, 0).Size(), 1u) << "the delivery list with its row \"go out\"";
  ASSERT_TRUE(panel.ClickList(0, kPanelAreaGrid, 0));
  EXPECT_EQ(f->state->productionQueue.size(), 1u);
}

}  // namespace
}  // namespace kvz::test
