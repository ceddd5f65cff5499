// The economic AI's build plan over a hand-made items net (buildings, units and upgrades with
// their done and available bytes, a prerequisite chain and an unreachable item), a computer
// player with an economy headquarters and free drones, and a site search that answers from a
// table: the weights, the order of the growth blocks, the count of a to-do entry, the drones of
// the first buildings, the unplaceable list, unreachable items and producers that are gone.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "ai/eai_plan.h"
#include "buildings/b_hq_economy_mode.h"
#include "buildings/building_world.h"
#include "economy/items_net.h"
#include "economy/player_economy.h"
#include "entities/entity_pass.h"
#include "entities/entity_state.h"
#include "support/null_services.h"
#include "support/server_double.h"

namespace kvz::test {
namespace {

struct PlacedBuilding {
  std::string templateName;
  int32_t x, z;
  uint8_t facing;
  uint8_t creators;
};

std::vector<PlacedBuilding>& Placed() {
  static std::vector<PlacedBuilding> placed;
  return placed;
}

// The game server as the plan reaches it: each building the plan puts up is recorded, and none is
// created.
class PlacementServer final : public test::ServerDouble {
 public:
  Entity* CreateEaiBuilding(const EAIBuildingOrder& order) override {
    Placed().push_back({order.templateName, order.x, order.z, order.facing, order.creators});
    return nullptr;
  }
};

// The plan with a site search that finds a site beside the point for every type except those
// listed, and counts its searches.
class SitePlan final : public EAIBuildPlan {
 public:
  bool SearchSite(const UnitTemplate* type, int32_t, int32_t, int32_t& x, int32_t& z, uint8_t& dir) override {
    ++searches;
    if (noSite.count(type) != 0) return false;
    x += 64;
    z += 32;
    dir = 0;
    return true;
  }
  std::set<const UnitTemplate*> noSite;
  int searches = 0;
};

// The player of the isle the terrain belongs to.
constexpr int kPlayer = 0;

class EAIPlanTest : public BuildingTest {
 protected:
  void SetUp() override {
    BuildingTest::SetUp();
    FlatTerrain();
    Placed().clear();
    InstallComputerPlayers(&noMakers_);
    economy_.owner = GetGameState().Player(kPlayer);
    economy_.itemsNet = std::make_unique<items_net>();
    // Every key building, ready to build, with its three upgrade levels where it has them.
    for (int32_t type = kTypeIronOreMine; type <= kTypeEnergyRelayPost; ++type) {
      UnitTemplate* t = BuildingTemplate(type);
      building_[type] = AddItem(t, kItemBuilding);
      for (int level = 1; level <= 3 && KeyItemSlot(type, 4 + level) >= 0; ++level) AddItem(t, 4 + level, 0);
    }
    plan_.SetOwner(&economy_);
    plan_.CacheKeyItems();
    plan_.BuildInitialToDoList();
  }
  void TearDown() override {
    plan_.Clear();
    InstallComputerPlayers(nullptr);
    DeleteAllEntities();
    economy_.itemsNet.reset();
    economy_.owner = nullptr;
    BuildingTest::TearDown();
  }

  UnitTemplate* BuildingTemplate(int32_t type) {
    if (type == kTypeHQEconomyMode) return hqTemplate_;
    const std::string name = "b" + std::to_string(type);
    const char* className = type == kTypeIronOreMine ? "BIronOreMine" : nullptr;
    for (const char* c : {"BIronOreMine", "BAldiniumMine", "BLightWeaponFactory", "BHeavyWeaponFactory",
                          "BAirplaneFactory", "BShipyard", "BMilitaryStructuresFactory", "BSteelWorks",
                          "BSpecialSteelWorks", "BPowerPlant", "BWindmill", "BSolarPowerPlant",
                          "BTidalPowerPlant", "BPumpingStation", "BHQEconomyMode", "BAcademy", "BBigAirport",
                          "BHarbor", "BEnergyRelayPost"}) {
      if (GetTypeCodeByClassName(c) == type) className = c;
    }
    UnitTemplate* t = EntityWorld::Template(name, className, kCategoryBuilding);
    Footprint(t, 32, 32, 32, 32, 10);
    return t;
  }
  int32_t AddItem(const UnitTemplate* t, int32_t kind, uint8_t available = 1, uint8_t done = 0) {
    ItemsNetItem item;
    item.kind = kind;
    item.unitTemplate = t;
    item.available = available;
    item.done = done;
    economy_.itemsNet->items.push_back(item);
    const auto index = static_cast<int32_t>(economy_.itemsNet->items.size() - 1);
    if (index > 0 && economy_.itemsNet->items[index - 1].unitTemplate == t) {
      economy_.itemsNet->items[index - 1].chainNext = index;
      economy_.itemsNet->items[static_cast<size_t>(index)].prerequisite = index - 1;
    }
    return index;
  }
  ItemsNetItem& Item(int32_t i) { return economy_.itemsNet->items[static_cast<size_t>(i)]; }
  const UnitTemplate* TemplateOf(int32_t item) { return Item(item).unitTemplate; }

  // The player's economy headquarters with free drones, known to the plan.
  BHQEconomyMode* Headquarters(int freeDrones) {
    auto* hq = dynamic_cast<BHQEconomyMode*>(EntityWorld::Spawn("hq", kPlayer, 256, 256));
    EXPECT_NE(hq, nullptr);
    hq->freeCreators.clear();
    hq->workingCreatorIds.clear();
    for (int i = 0; i < freeDrones; ++i) hq->freeCreators.push_back(0x7000 + static_cast<EntityID>(i));
    plan_.AddBuilding(hq);
    return hq;
  }
  Entity* Standing(int32_t type, int x = 100, int z = 100) {
    return EntityWorld::Spawn(TemplateOf(building_[type])->name, kPlayer, x, z);
  }
  std::vector<int32_t> ToDoItems() const {
    std::vector<int32_t> items;
    for (const PlanNode& n : plan_.toDo) items.push_back(n.item);
    return items;
  }

  PlacementServer server_;
  test::NullComputerPlayers noMakers_;  // the economy makes no plan of its own
  PlayerEconomy economy_;
  SitePlan plan_;
  int32_t building_[kTypeEnergyRelayPost + 1] = {};
};

TEST(EAIPlanWeightsTest, WeightsAreNormalisedAndASumBelowOneHundredthGivesZeros) {
  struct Case {
    float x, y, z;
    float w1, w2, w3;
  } cases[] = {
      {1, 0, 0, 1, 0, 0},
      {5, 3, 2, 0.5f, 0.3f, 0.2f},
      {0.003f, 0.003f, 0.003f, 0, 0, 0},
      {-1, 0.5f, 0.5f, 0, 0, 0},
      {1.0f / 3, 1.0f / 3, 1.0f / 3, 1.0f / 3, 1.0f / 3, 1.0f / 3},
  };
  for (const Case& c : cases) {
    EAIBuildPlan plan;
    plan.SetWeights(c.x, c.y, c.z);
    EXPECT_FLOAT_EQ(plan.w[0], c.w1) << c.x << " " << c.y << " " << c.z;
    EXPECT_FLOAT_EQ(plan.w[1], c.w2) << c.x << " " << c.y << " " << c.z;
    EXPECT_FLOAT_EQ(plan.w[2], c.w3) << c.x << " " << c.y << " " << c.z;
  }
}

TEST_F(EAIPlanTest, KeyItemsNameTheLastItemOfEachBuildingAndUpgradeLevel) {
  EXPECT_EQ(plan_.keyItems[kKeyPowerPlant], building_[kTypePowerPlant]);
  EXPECT_EQ(plan_.keyItems[kKeyPumpingStation], building_[kTypePumpingStation]);
  EXPECT_EQ(plan_.keyItems[KeyItemSlot(kTypeSteelWorks, kItemUpgrade2)], building_[kTypeSteelWorks] + 2);
  EXPECT_EQ(KeyItemSlot(kTypeWindmill, kItemUpgrade1), -1);
  // A second power-plant item later in the net takes the slot.
  const int32_t later = AddItem(TemplateOf(building_[kTypePowerPlant]), kItemBuilding);
  plan_.CacheKeyItems();
  EXPECT_EQ(plan_.keyItems[kKeyPowerPlant], later);
}

TEST_F(EAIPlanTest, WithEqualBaseWeightsTheGrowthBlocksComeInTheirEffectiveOrder) {
  plan_.phase = 3;
  std::vector<int> order;
  for (int round = 0; round < 20; ++round) {
    plan_.AdvancePhase();
    if (plan_.toDo.empty()) break;
    // The block just applied: the one not yet applied whose open entries were copied.
    int applied = -1;
    for (int k = 0; k < kToDoBlockCount; ++k) {
      if (plan_.blockApplied[k] != 0) continue;
      std::vector<int32_t> open;
      for (const PlanNode& n : plan_.blocks[k]) {
        if (n.applied == 0) open.push_back(n.item);
      }
      if (open == ToDoItems()) {
        EXPECT_EQ(applied, -1) << "two blocks match";
        applied = k + 1;
      }
    }
    ASSERT_NE(applied, -1);
    order.push_back(applied);
    // The block's buildings can stand nowhere: applied again, it is satisfied.
    for (const PlanNode& n : plan_.toDo) plan_.unplaceable.push_back(TemplateOf(n.item));
    plan_.toDo.clear();
  }
  EXPECT_EQ(order, (std::vector<int>{6, 3, 9, 7, 4, 8, 10, 11, 12, 5}));
  EXPECT_FLOAT_EQ(plan_.w[kSourceRequest], 1.0f / 3.0f);
}

TEST_F(EAIPlanTest, PhaseOneWithTenFreeDronesPlacesThePowerPlantAndThePumpingStationWithFiveEach) {
  Headquarters(10);
  plan_.Restart();
  EXPECT_EQ(plan_.phase, 1);
  EXPECT_FLOAT_EQ(plan_.w[kSourceToDo], 1.0f);
  EXPECT_FLOAT_EQ(plan_.w[kSourceUpgrades], 0.0f);
  ASSERT_EQ(Placed().size(), 2u);
  EXPECT_EQ(Placed()[0].templateName, TemplateOf(building_[kTypePowerPlant])->name);
  EXPECT_EQ(Placed()[1].templateName, TemplateOf(building_[kTypePumpingStation])->name);
  for (const PlacedBuilding& p : Placed()) {
    EXPECT_EQ(p.creators, 5);
    // The site corner beside the HQ on a whole cell, the centre half the footprint further.
    EXPECT_EQ(p.x, 256 + 64 + 16);
    EXPECT_EQ(p.z, 256 + 32 + 16);
  }
  // Two HQ slots work for the two assigned entries; the other three wait for drones.
  int busy = 0;
  for (const ProducerSlot& s : plan_.hqSlots) busy += s.jobItem >= 0 ? 1 : 0;
  EXPECT_EQ(busy, 2);
  std::vector<int> assigned;
  for (const PlanNode& n : plan_.toDo) assigned.push_back(n.assigned);
  EXPECT_EQ(assigned, (std::vector<int>{1, 1, 0, 0, 0}));
}

TEST_F(EAIPlanTest, AToDoEntryOfCountThreeIsSatisfiedOnlyWithThreeStanding) {
  Headquarters(4);
  const int32_t plant = building_[kTypePowerPlant];
  plan_.blocks[0].assign(1, PlanNode{plant, 3, 0, 0});
  plan_.Restart();
  ASSERT_EQ(Placed().size(), 1u);
  ASSERT_EQ(plan_.toDo.size(), 1u);
  // Each completion takes one from the copy and places the next site while fewer stand.
  plan_.Replan(TemplateOf(plant), Standing(kTypePowerPlant));
  EXPECT_EQ(plan_.toDo.front().count, 2);
  EXPECT_EQ(Placed().size(), 2u);
  plan_.Replan(TemplateOf(plant), Standing(kTypePowerPlant));
  // Two stand and one is wanted: the copy is satisfied.
  EXPECT_EQ(plan_.toDo.front().count, 0);
  EXPECT_EQ(Placed().size(), 2u);
  // Applied again, the block still wants three.
  plan_.Restart();
  EXPECT_EQ(plan_.phase, 1);
  ASSERT_EQ(plan_.toDo.size(), 1u);
  EXPECT_EQ(plan_.toDo.front().count, 3);
  EXPECT_EQ(Placed().size(), 3u);
  plan_.Replan(TemplateOf(plant), Standing(kTypePowerPlant));
  plan_.Restart();
  EXPECT_GE(plan_.phase, 2);
}

TEST_F(EAIPlanTest, ATypeWithoutASiteStaysUnplaceableUntilABuildingOfItIsRemoved) {
  Headquarters(2);
  const int32_t plant = building_[kTypePowerPlant];
  plan_.noSite.insert(TemplateOf(plant));
  bool created = true;
  plan_.CreateBuilding(plant, 1, 1, created);
  EXPECT_FALSE(created);
  EXPECT_TRUE(plan_.IsUnplaceable(TemplateOf(plant)));
  // Known to be unplaceable: handled without another search.
  EXPECT_TRUE(plan_.PlaceBuilding(plant, 1, 1, nullptr));
  EXPECT_EQ(plan_.searches, 1);
  // Its to-do entries count as applied.
  plan_.blocks[0].assign(1, PlanNode{plant, 1, 0, 0});
  EXPECT_TRUE(plan_.ApplyToDoBlc(0));
  plan_.noSite.clear();
  plan_.RemoveBuilding(Standing(kTypePowerPlant));
  EXPECT_FALSE(plan_.IsUnplaceable(TemplateOf(plant)));
  plan_.CreateBuilding(plant, 1, 1, created);
  EXPECT_TRUE(created);
  EXPECT_EQ(plan_.searches, 2);
  EXPECT_EQ(Placed().size(), 1u);
}

TEST_F(EAIPlanTest, WithoutAnEconomyHeadquartersNothingIsPlaced) {
  bool created = true;
  EXPECT_FALSE(plan_.PlaceBuilding(building_[kTypePowerPlant], 1, 1, &created));
  EXPECT_FALSE(created);
  EXPECT_TRUE(Placed().empty());
  plan_.Replan(nullptr, nullptr);  // no HQ slot: nothing
  EXPECT_EQ(plan_.phase, 0);
}

class EAIPlanUnitTest : public EAIPlanTest {
 protected:
  void SetUp() override {
    EAIPlanTest::SetUp();
    unit_ = EntityWorld::Template("scout", "UnitCreator", kCategoryUnit);
    unit_->unitType = kLightGroundUnit;
    unitItem_ = AddItem(unit_, kItemUnit);
    Item(unitItem_).done = 1;
    // An item no step leads to: not available, nothing required.
    lost_ = EntityWorld::Template("lost", "UnitCreator", kCategoryUnit);
    lostItem_ = AddItem(lost_, kItemUnit, 0);
    factoryTemplate_ = const_cast<UnitTemplate*>(TemplateOf(building_[kTypeLightWeaponFactory]));
    factoryTemplate_->producedUnits = {unit_};
    hq_ = Headquarters(0);
    factory_ = EntityWorld::Spawn(factoryTemplate_->name, kPlayer, 300, 300);
    plan_.AddBuilding(factory_);
    // Only the current request can act.
    plan_.phase = 3;
    plan_.toDo.push_back(PlanNode{-1, 0, 0, 0});
    plan_.upgrades.push_back(PlanNode{-1, 0, 0, 0});
    plan_.SetWeights(0, 0, 1);
  }
  size_t Queued(Entity* e) const { return e->state->productionQueue.size(); }

  UnitTemplate* unit_ = nullptr;
  UnitTemplate* lost_ = nullptr;
  UnitTemplate* factoryTemplate_ = nullptr;
  int32_t unitItem_ = -1;
  int32_t lostItem_ = -1;
  BHQEconomyMode* hq_ = nullptr;
  Entity* factory_ = nullptr;
};

TEST_F(EAIPlanUnitTest, ARequestedUnitIsQueuedInAnIdleFactoryThatMakesIt) {
  plan_.requests.push_back(EAIRequest{unitItem_, 2, {}});
  ASSERT_EQ(plan_.FindProducer(unitItem_), &plan_.producers.front());
  plan_.Replan(nullptr, nullptr);
  EXPECT_EQ(Queued(factory_), 1u);
  EXPECT_EQ(plan_.producers.front().jobItem, unitItem_);
  ASSERT_EQ(plan_.request.size(), 1u);
  EXPECT_EQ(plan_.request.front().assigned, 1);
  EXPECT_TRUE(plan_.requests.empty());
  // A busy factory is no producer.
  EXPECT_EQ(plan_.FindProducer(unitItem_), nullptr);
}

TEST_F(EAIPlanUnitTest, AnUnreachableItemIsDroppedAndTheWalkEnds) {
  plan_.requests.push_back(EAIRequest{lostItem_, 2, {}});
  plan_.requests.push_back(EAIRequest{unitItem_, 1, {}});
  plan_.Replan(nullptr, nullptr);
  // The lost unit was reported as finished: its request freed, the next one current.
  ASSERT_EQ(plan_.request.size(), 1u);
  EXPECT_EQ(plan_.request.front().item, unitItem_);
  for (const ProducerSlot& s : plan_.producers) EXPECT_NE(s.jobItem, lostItem_);
  EXPECT_TRUE(std::none_of(factory_->state->productionQueue.begin(), factory_->state->productionQueue.end(),
                           [this](const ProductionOrder& o) { return o.unitTemplate == lost_; }));
}

TEST_F(EAIPlanUnitTest, AProducerDeletedBehindThePlansBackIsNotRead) {
  plan_.requests.push_back(EAIRequest{unitItem_, 1, {}});
  RemoveEntityFromPlayer(factory_);
  DestroyEntityObject(factory_);
  factory_ = nullptr;
  EXPECT_EQ(plan_.producers.front().Building(), nullptr);
  EXPECT_EQ(plan_.FindProducer(unitItem_), nullptr);
  plan_.Replan(nullptr, nullptr);
  EXPECT_EQ(plan_.producers.front().jobItem, -1);
  ASSERT_EQ(plan_.request.size(), 1u);
  EXPECT_EQ(plan_.request.front().assigned, 0);
}

TEST_F(EAIPlanUnitTest, EntriesOfARemovedProducerStayAssignedUntilTheRestart) {
  plan_.requests.push_back(EAIRequest{unitItem_, 2, {}});
  plan_.Replan(nullptr, nullptr);
  ASSERT_EQ(plan_.request.front().assigned, 1);
  plan_.RemoveBuilding(factory_);
  EXPECT_TRUE(plan_.producers.empty());
  EXPECT_EQ(plan_.request.front().assigned, 1);
}

TEST_F(EAIPlanUnitTest, ASecondHeadquartersTakesOverEveryHQSlot) {
  ASSERT_EQ(plan_.hqSlots.size(), 1u);
  plan_.FindProducer(building_[kTypePowerPlant]);
  plan_.hqSlots.front().jobItem = building_[kTypePowerPlant];
  plan_.FindProducer(building_[kTypePowerPlant]);  // appends an idle slot
  ASSERT_EQ(plan_.hqSlots.size(), 2u);
  Entity* second = EntityWorld::Spawn("hq", kPlayer, 400, 400);
  plan_.AddBuilding(second);
  for (const ProducerSlot& s : plan_.hqSlots) EXPECT_EQ(s.producer, second->Id());
}

}  // namespace
}  // namespace kvz::test
