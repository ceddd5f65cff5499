// Group orders: the gather's formation and its passes, the path with its legs and the harbour's
// water position, the list's turn-taking with orders taken out from outside, the patrol of a user
// path, and the steps of every order type on scripted unit-framework answers.
#include "game/group_orders.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "datakit/model_writer.h"
#include "entities/tai_unit_list.h"
#include "game/mission_control_fixture.h"
#include "render/const_anim.h"
#include "support/log_capture.h"
#include "units/group_unit_services.h"
#include "units/route_services.h"
#include "world/grid.h"

namespace kvz::test {
namespace {

GroupRoutePoint GridPoint(int32_t x, int32_t z) {
  uint32_t gx = 0, gz = 0;
  kvz::Grid::world_to_grid_int(x, z, gx, gz);
  return {static_cast<int32_t>(gx), static_cast<int32_t>(gz)};
}

// Each leg is the straight step from its start to its goal; the leg numbered `failLeg` (0 the
// first) has no route.
class ScriptedLegs final : public RoutePlannerServices {
 public:
  int failLeg = -1;
  int legs = 0;
  bool PlanRoute(uint32_t, int32_t, GroupRoutePoint start, GroupRoutePoint goal,
                 std::vector<GroupRoutePoint>& route) override {
    if (legs++ == failLeg) return false;
    route.push_back(start);
    route.push_back(goal);
    return true;
  }
};

// The unit framework on scripted answers: a position search finds the cell asked for (unless
// refused), a move takes the unit there at once, spending 10 action points, and ends with the
// points it passed counted.
class ScriptedUnits final : public GroupUnitServices {
 public:
  bool refusePositions = false;
  std::set<const Entity*> reachingTransporter;
  std::set<const Entity*> seeingTarget;
  std::set<const Entity*> landed;
  std::set<const Entity*> waiting;
  std::vector<std::string> moves;
  // Whether an aircraft can land where it is, and whether it finds a landing spot elsewhere.
  bool landHere = true;
  bool landingSpot = false;
  // The landing gear shown or hidden: "<template> down" or "<template> up".
  std::vector<std::string> gear;
  int fireTests = 0;

  int32_t Pitch(Entity& unit) override { return IsAircraft(unit) ? 6 : 3; }
  float MinActionFraction(Entity&) override { return 0.25f; }
  int32_t PathIndex(Entity& unit) override { return progress_[&unit].first; }
  int32_t PathOffset(Entity& unit) override { return progress_[&unit].second; }
  void SetPathProgress(Entity& unit, int32_t index, int32_t offset) override { progress_[&unit] = {index, offset}; }
  void GetMoveTarget(Entity& unit, int32_t& x, int32_t& z) override {
    x = targets_[&unit].first;
    z = targets_[&unit].second;
  }
  void SetMoveTarget(Entity& unit, int32_t x, int32_t z) override { targets_[&unit] = {x, z}; }
  void SetWaitByte(Entity& unit, bool on) override {
    if (on) {
      waiting.insert(&unit);
    } else {
      waiting.erase(&unit);
    }
  }
  bool TakeWaitByte(Entity& unit) override { return waiting.erase(&unit) != 0; }
  void SetShortRange(bool) override {}
  void ComputeMoveRange(Entity&) override {}
  bool FindPosition(Entity& unit, int32_t column, int32_t row, int32_t& x, int32_t& z, int32_t& facing) override {
    if (refusePositions) return false;
    x = unit.state->position[0] + (column - 50) * Pitch(unit);
    z = unit.state->position[2] + (row - 50) * Pitch(unit);
    facing = 2;
    return true;
  }
  void MoveTo(Entity& unit, int32_t x, int32_t z, int32_t, EntityID enter) override {
    moves.push_back(std::string(unit.TemplateName()) + " " + std::to_string(x) + " " + std::to_string(z) +
                    (enter != kNoEntity ? " enter" : ""));
    unit.state->position[0] = x;
    unit.state->position[2] = z;
    unit.state->actionPoints -= 10;
    auto& p = progress_[&unit];
    p.first += p.second;
    p.second = 0;
  }
  bool ReachesTransporter(Entity& unit, Entity&) override { return reachingTransporter.count(&unit) != 0; }
  void FindTargetPosition(Entity& unit, Entity& target, int32_t& x, int32_t& z, int32_t& facing) override {
    x = target.state->position[0] - 10;
    z = target.state->position[2];
    facing = unit.state->facing;
  }
  bool CanFireAt(Entity& unit, Entity&) override {
    ++fireTests;
    return seeingTarget.count(&unit) != 0;
  }
  bool IsAircraft(Entity& unit) override { return unit.unitTemplate != nullptr && unit.unitTemplate->unitType == kAirUnit; }
  bool IsAirborne(const Entity& unit) override { return landed.count(&unit) == 0; }
  bool TakeOff(Entity& unit) override { return landed.erase(&unit) != 0; }
  bool CanLandHere(Entity&) override { return landHere; }
  void StartLanding(Entity& unit) override { landed.insert(&unit); }
  bool FindLandingSpot(Entity& unit, int32_t& x, int32_t& z, int32_t& facing) override {
    x = unit.state->position[0] + 30;
    z = unit.state->position[2];
    facing = 0;
    return landingSpot;
  }
  void SetLanded(Entity& unit) override { landed.insert(&unit); }
  void ShowLandingGear(Entity& unit, bool on) override {
    gear.push_back(std::string(unit.TemplateName()) + (on ? " down" : " up"));
  }

 private:
  std::map<const Entity*, std::pair<int32_t, int32_t>> progress_;
  std::map<const Entity*, std::pair<int32_t, int32_t>> targets_;
};

class GroupOrderTest : public MissionControlTest {
 protected:
  GroupOrderTest() {
    InstallRoutePlanner(&legs_);
    InstallGroupUnits(&units_);
  }
  ~GroupOrderTest() override {
    InstallGroupUnits(nullptr);
    InstallRoutePlanner(nullptr);
  }

  // A unit with 100 of 100 action points (or `ap`), one per step, and energy to spare.
  static Entity* Unit(const char* name, int x, int z, int32_t ap = 100) {
    Entity* e = Spawn(name, 0, x, z);
    e->state->maxActionPoints = 100;
    e->state->actionPoints = ap;
    e->state->actionPointsPerMove = 1;
    e->state->energy = 1000;
    e->state->maxEnergy = 1000;
    e->state->energyPerMove = 1;
    return e;
  }
  static std::unique_ptr<TAIUnitList> Units(std::initializer_list<Entity*> units) {
    auto list = std::make_unique<TAIUnitList>(true);
    for (Entity* e : units) list->add_with_value(e, 1);
    return list;
  }
  // Runs the order until it answers `result` (false after `limit` runs).
  static bool RunUntil(GroupOrder& order, int result, int limit = 200) {
    for (int i = 0; i < limit; ++i) {
      if (order.Run() == result) return true;
    }
    return false;
  }

  ScriptedLegs legs_;
  ScriptedUnits units_;
  LogCapture log_;
};

TEST_F(GroupOrderTest, AGatherOfThreeGetsItsSlotsInMemberOrder) {
  Entity* a = Unit("tank", 100, 104);
  Entity* b = Unit("tank", 400, 164);
  Entity* c = Unit("tank", 700, 200);
  GroupOrder order(Units({a, b, c}), 0);
  EXPECT_EQ(order.SetMovePath({GridPoint(400, 200)}, false, kNoEntity), kNoPath);
  EXPECT_EQ(order.Run(), kOrderRunning);
  const std::vector<GroupRoutePoint> slots = {{400, 200}, {388, 188}, {388, 200}};
  EXPECT_EQ(order.slots(), slots);
  // The members go to their own slots, not to those of their place in the serving order: each
  // ends within a move-grid cell of it.
  ASSERT_TRUE(RunUntil(order, kOrderFinished));
  for (size_t i = 0; i < 3; ++i) {
    const Entity* unit = order.GetUnit(static_cast<uint16_t>(i));
    EXPECT_LT(std::abs(unit->state->position[0] - slots[i].x), 3) << i;
    EXPECT_LT(std::abs(unit->state->position[2] - slots[i].z), 3) << i;
  }
}

TEST_F(GroupOrderTest, AGatherWhoseNearestMemberStandsOnTheDestinationStepsAtScaleOne) {
  Entity* onIt = Unit("tank", 400, 200);
  Entity* slow = Unit("tank", 100, 200, 40);
  for (Entity* e : {onIt, slow}) e->state->position[2] = 200;
  onIt->state->position[0] = 400;
  slow->state->position[0] = 100;
  GroupOrder order(Units({onIt, slow}), 0);
  order.SetMovePath({GridPoint(400, 200)}, false, kNoEntity);
  EXPECT_EQ(order.Run(), kOrderRunning);
  EXPECT_EQ(order.stepX(), 300);  // the whole way: scale 1, not a division by zero
  EXPECT_EQ(order.stepZ(), 0);
}

// A gather ends after a pass in which nobody moved: at the slots, or with every member spent.
TEST_F(GroupOrderTest, AGatherEndsAfterAPassWithoutMoves) {
  struct Case {
    int32_t ap;
    size_t moves;
  };
  for (const Case& c : {Case{100, 2}, Case{20, 0}}) {
    SCOPED_TRACE(c.ap);
    units_.moves.clear();
    Entity* a = Unit("tank", 300, 200, c.ap);
    Entity* b = Unit("tank", 320, 200, c.ap);
    GroupOrder order(Units({a, b}), 0);
    order.SetMovePath({GridPoint(360, 200)}, false, kNoEntity);
    EXPECT_EQ(order.Run(), kOrderRunning);
    int runs = 1;
    while (order.Run() != kOrderFinished) ASSERT_LT(++runs, 50);
    EXPECT_EQ(units_.moves.size(), c.moves);
    // Once more it has nothing to do, and says so at once.
    EXPECT_EQ(order.Run(), kOrderFinished);
  }
}

TEST_F(GroupOrderTest, APathWhoseSecondLegFailsIsPartialAndEndsAtTheFirstPoint) {
  Entity* a = Unit("tank", 0, 0);
  GroupOrder order(Units({a}), 0);
  legs_.failLeg = 1;
  EXPECT_EQ(order.SetMovePath({GridPoint(160, 0), GridPoint(320, 0)}, true, kNoEntity), kPartialPath);
  ASSERT_FALSE(order.route().empty());
  EXPECT_EQ(order.route().back(), GridPoint(160, 0));
  EXPECT_EQ(order.type(), kGroupOrderMove);
  legs_.failLeg = 0;
  legs_.legs = 0;
  EXPECT_EQ(order.SetMovePath({GridPoint(160, 0)}, true, kNoEntity), kNoPath);
  EXPECT_TRUE(order.route().empty());
  // Without a path a move finishes at its first run.
  EXPECT_EQ(order.Run(), kOrderFinished);
}

TEST_F(GroupOrderTest, APathToAHarbourEndsAtItsWaterPosition) {
  datakit::ModelBuilder model;
  const int root = model.AddEmpty("root", -1, datakit::TranslationMatrix(0, 0, 0));
  model.AddEmpty("_waterpos", root, datakit::TranslationMatrix(40, 0, -24));
  ASSERT_TRUE(datakit::WriteGameFiles(log_.dir().path(), model.Files("data\\buildings\\harbour", "m.ani")));
  Entity* harbour = Spawn("harbour", 0, 800, 400);
  harbour->state->model = ConstAnim::get_mission("data\\buildings\\harbour", "m.ani");
  ASSERT_NE(harbour->state->model, nullptr);
  harbour->state->rotation[3] = 1.0f;
  Entity* ship = Unit("ship", 0, 400);
  GroupOrder order(Units({ship}), 0);
  EXPECT_EQ(order.SetMovePath({GridPoint(400, 400), GridPoint(800, 400)}, true, harbour->Id()), kFullPath);
  EXPECT_EQ(order.givenPoints().back(), GridPoint(840, 376));
  EXPECT_EQ(order.route().back(), GridPoint(840, 376));
  // Not a harbour: the point stays.
  EXPECT_EQ(order.SetMovePath({GridPoint(800, 400)}, true, ship->Id()), kFullPath);
  EXPECT_EQ(order.givenPoints().back(), GridPoint(800, 400));
  harbour->state->model = nullptr;
  ConstAnim::release(ConstAnim::kMission);
}

TEST_F(GroupOrderTest, AnIndexPastTheEndRunsNothingAndWrapsWithoutLosingAnOrder) {
  GroupOrderList list;
  std::vector<GroupOrder*> orders;
  for (int i = 0; i < 3; ++i) {
    auto order = std::make_shared<GroupOrder>(Units({Unit("tank", 100 * i, 0)}), static_cast<uint32_t>(i + 1));
    order->SetMovePath({GridPoint(100 * i + 200, 0)}, false, kNoEntity);
    orders.push_back(order.get());
    list.Add(order);
  }
  EXPECT_EQ(list.Update(), kOrderRunning);
  EXPECT_EQ(list.Update(), kOrderRunning);
  ASSERT_EQ(list.currentIndex(), 2);
  list.Remove(orders[1]);
  GroupOrder* ran = orders[0];
  EXPECT_EQ(list.Update(&ran), kOrderRunning);
  EXPECT_EQ(ran, nullptr);
  EXPECT_EQ(list.currentIndex(), 0);
  EXPECT_EQ(list.GetCount(), 2);
  EXPECT_EQ(list.Update(&ran), kOrderRunning);
  EXPECT_EQ(ran, orders[0]);
}

TEST_F(GroupOrderTest, AFinishedPatrolRunOfAUserPathIsReplacedByTheRunBack) {
  auto owned = std::make_unique<UserPath>();
  for (float x : {0.0f, 160.0f, 320.0f}) {
    UserPathPoint p;
    p.x = x;
    owned->points.push_back(p);
  }
  owned->points.back().flags |= kPathReturnFlag;
  UserPath* path = owned.get();
  GetUserPaths().paths.push_back(std::move(owned));
  Entity* a = Unit("tank", 0, 0);
  AssignUserPath(Units({a}), path, false, nullptr, nullptr, false);
  ASSERT_EQ(path->forwardGroups.size(), 1u);
  GroupOrder* forward = path->forwardGroups[0].get();
  GroupOrderList& list = GetUserPaths().groups;
  int runs = 0;
  while (path->forwardGroups.size() == 1) {
    list.Update();
    ASSERT_LT(++runs, 200);
  }
  ASSERT_EQ(path->reverseGroups.size(), 1u);
  EXPECT_NE(path->reverseGroups[0].get(), forward);
  EXPECT_TRUE(path->reverseGroups[0]->IsUnitDone(a));
  ASSERT_EQ(list.GetCount(), 1);
  EXPECT_EQ(list.Get(0), path->reverseGroups[0].get());
  EXPECT_NEAR(a->state->position[0], 320, 3);  // within a move-grid cell
}

TEST_F(GroupOrderTest, ASpentMemberHoldsThePathOrderAtTheEndOfEachPass) {
  Entity* a = Unit("tank", 0, 0);
  Entity* b = Unit("tank", 0, 12, 0);
  GroupOrder order(Units({a, b}), 0);
  ASSERT_EQ(order.SetMovePath({GridPoint(160, 0)}, true, kNoEntity), kFullPath);
  ASSERT_TRUE(RunUntil(order, kOrderIdle));
  EXPECT_NEAR(a->state->position[0], 160, 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(order.Run(), kOrderIdle);
  b->state->actionPoints = 100;
  EXPECT_EQ(order.Run(), kOrderRunning);
  ASSERT_TRUE(RunUntil(order, kOrderFinished));
  EXPECT_NEAR(b->state->position[0], 160, 3);
}

TEST_F(GroupOrderTest, AnOrderOfStaticUnitsOnlyFinishesAtItsFirstRun) {
  for (bool followPath : {false, true}) {
    SCOPED_TRACE(followPath);
    GroupOrder order(Units({Unit("gun", 0, 0), Unit("gun", 20, 0)}), 0);
    EXPECT_EQ(order.GetUnitCount(), 0);
    order.SetMovePath({GridPoint(160, 0)}, followPath, kNoEntity);
    EXPECT_EQ(order.Run(), kOrderFinished);
  }
}

TEST_F(GroupOrderTest, AnAttackWhoseMembersCannotSeeTheTargetEndsAfterOnePassWithoutShots) {
  Entity* a = Unit("tank", 0, 0);
  Entity* b = Unit("tank", 20, 0);
  Entity* target = Unit("tank", 100, 0);
  target->state->owner = 1;
  for (Entity* e : {a, b}) {
    e->state->attack[kLightGroundUnit] = 50;
    e->state->attack[kHeavyGroundUnit] = 50;
  }
  GroupOrder order(Units({a, b}), 0);
  order.SetTargetList(kGroupOrderAttack, target->Id());
  EXPECT_EQ(order.Run(), kOrderRunning);
  ASSERT_NE(order.orderedUnits(), nullptr);
  EXPECT_EQ(order.orderedUnits()->count(), 2);
  EXPECT_EQ(order.Run(), kOrderRunning);
  EXPECT_EQ(order.Run(), kOrderRunning);
  EXPECT_EQ(order.Run(), kOrderFinished);
  EXPECT_EQ(units_.fireTests, 2);
}

TEST_F(GroupOrderTest, EnterAndUnloadOrdersSkipWhatIsDoneAlready) {
  // An unload order of a landed aircraft goes straight to its load phase.
  Entity* plane = Unit("plane", 0, 0);
  units_.landed.insert(plane);
  GroupOrder unload(Units({plane}), 0);
  unload.SetMovePath({GridPoint(300, 0)}, true, kNoEntity);
  unload.SetTargetOrder(kGroupOrderUnload, 300, 0, kNoEntity);
  EXPECT_EQ(unload.Run(), kOrderRunning);
  EXPECT_TRUE(unload.inLoadPhase());
  EXPECT_TRUE(units_.moves.empty());

  // An enter order for a unit already inside the target goes straight to the inside phase.
  Entity* depot = Spawn("harbour", 0, 400, 0);
  Entity* ship = Unit("ship", 0, 0);
  ship->state->transpId = depot->Id();
  GroupOrder enter(Units({ship}), 0);
  enter.SetMovePath({GridPoint(400, 0)}, true, kNoEntity);
  enter.SetTargetOrder(kGroupOrderEnter, 0, 0, depot->Id());
  EXPECT_EQ(enter.Run(), kOrderRunning);  // path: a member is inside a building
  EXPECT_TRUE(enter.inLoadPhase());
  EXPECT_EQ(enter.Run(), kOrderRunning);  // the load phase's set-up
  EXPECT_EQ(enter.Run(), kOrderRunning);
  EXPECT_TRUE(enter.inInsidePhase());
  EXPECT_TRUE(units_.moves.empty());
}

// An unloading aircraft that cannot land where it is flies to a landing spot; there, once it can
// land, it is landed with its gear down and the order goes inside; otherwise it is passed over.
TEST_F(GroupOrderTest, AnAircraftLandingAtItsSpotLowersItsGearAndGoesInside) {
  for (const bool canLand : {true, false}) {
    SCOPED_TRACE(canLand);
    units_.landed.clear();
    units_.gear.clear();
    units_.moves.clear();
    units_.landHere = false;
    units_.landingSpot = true;
    Entity* plane = Unit("plane", 0, 0);
    GroupOrder order(Units({plane}), 0);
    order.SetTargetOrder(kGroupOrderUnload, 300, 0, kNoEntity);
    EXPECT_EQ(order.Run(), kOrderRunning);  // no path: the load phase
    EXPECT_EQ(order.Run(), kOrderRunning);  // its set-up
    EXPECT_EQ(order.Run(), kOrderRunning);  // the move toward the unloading point
    ASSERT_TRUE(order.inApproachPhase());
    EXPECT_EQ(order.Run(), kOrderRunning);  // no landing here: off to the landing spot
    ASSERT_TRUE(order.inLandingPhase());
    ASSERT_EQ(units_.moves.size(), 2u);
    units_.landHere = canLand;
    EXPECT_EQ(order.Run(), kOrderRunning);
    EXPECT_EQ(units_.landed.count(plane), canLand ? 1u : 0u);
    EXPECT_EQ(units_.gear, canLand ? std::vector<std::string>{"plane down"} : std::vector<std::string>{});
    EXPECT_EQ(order.inInsidePhase(), canLand);
    EXPECT_EQ(order.inLoadPhase(), !canLand);
    EXPECT_EQ(order.cursor(), canLand ? 0 : 1);
  }
}

TEST_F(GroupOrderTest, ASetWaitByteHoldsTheOrderOnce) {
  Entity* a = Unit("tank", 0, 0);
  GroupOrder order(Units({a}), 0);
  order.SetMovePath({GridPoint(160, 0)}, true, kNoEntity);
  EXPECT_EQ(order.Run(), kOrderRunning);
  units_.SetWaitByte(*a, true);
  EXPECT_EQ(order.Run(), kOrderWaiting);
  EXPECT_EQ(order.Run(), kOrderRunning);
  EXPECT_EQ(units_.moves.size(), 1u);
}

TEST_F(GroupOrderTest, AUnitGoingInsideLeavesTheCommandOrdersAndTheServingOrderStepsBack) {
  Entity* a = Unit("tank", 0, 0);
  Entity* b = Unit("tank", 20, 0);
  Entity* c = Unit("tank", 40, 0);
  auto order = std::make_shared<GroupOrder>(Units({a, b, c}), 0);
  auto ordered = std::make_unique<TAIUnitList>(true);
  for (Entity* e : {a, b, c}) ordered->add_with_value(e, 0);
  order->SetOrderedUnits(std::move(ordered), 2);
  CommandOrderList().Add(order);
  RemoveFromAllGroupOrders(a);
  EXPECT_FALSE(order->IsUnitDone(a));
  EXPECT_EQ(order->GetUnitCount(), 2);
  EXPECT_EQ(order->orderedUnits()->count(), 2);
  EXPECT_EQ(order->cursor(), 1);
}

TEST_F(GroupOrderTest, ClearingAListDeletesItsOrdersAndThePathsLetGoOfThem) {
  auto owned = std::make_unique<UserPath>();
  for (float x : {0.0f, 160.0f}) {
    UserPathPoint p;
    p.x = x;
    owned->points.push_back(p);
  }
  UserPath* path = owned.get();
  GetUserPaths().paths.push_back(std::move(owned));
  AssignUserPath(Units({Unit("tank", 0, 0)}), path, false, nullptr, nullptr, false);
  AssignUserPath(Units({Unit("tank", 160, 0)}), path, true, nullptr, nullptr, false);
  std::weak_ptr<GroupOrder> forward = path->forwardGroups.at(0);
  std::weak_ptr<GroupOrder> reverse = path->reverseGroups.at(0);
  GetUserPaths().groups.Clear();
  EXPECT_EQ(GetUserPaths().groups.GetCount(), 0);
  EXPECT_TRUE(path->forwardGroups.empty());
  EXPECT_TRUE(path->reverseGroups.empty());
  EXPECT_TRUE(forward.expired());
  EXPECT_TRUE(reverse.expired());
}

}  // namespace
}  // namespace kvz::test
