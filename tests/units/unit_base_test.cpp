// The unit base: a new unit's values, the order queue (move orders with their path requests and
// retries, attack orders), the unit's save lines and their loading, placement on the 3-unit
// lattice, the panel's attack and armour values, the action-point bar, the HUD actions and the
// smoke nodes of its model.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/def_reader.h"
#include "base/log_manager.h"
#include "datakit/model_writer.h"
#include "entities/entity_services.h"
#include "entities/object_block.h"
#include "entities/unit_template.h"
#include "game/game_constants.h"
#include "render/const_anim.h"
#include "ui/ui_services.h"
#include "units/unit_world.h"

namespace kvz::test {
namespace {

int32_t FloatBits(float value) {
  int32_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

// A unit whose range and path searches are counted; it never finds a path.
class SearchingUnit : public LandUnit {
 public:
  void ComputeMoveRange() override { ++ranges; }
  FRPath* FindPath(int32_t x, int32_t z, int32_t facing) override {
    requests.push_back({x, z, facing});
    return nullptr;
  }
  struct Request {
    int32_t x, z, facing;
  };
  int ranges = 0;
  std::vector<Request> requests;
};

// The unit panel's values as the interface is given them, and the entity the panel shows.
class PanelRecorder : public NullUi {
 public:
  void SetPanelInfoValue(int32_t index, int32_t value) override { values[index] = value; }
  bool ActionPanelShows(const Entity* entity) override { return entity != nullptr && entity == shown; }
  std::map<int32_t, int32_t> values;
  const Entity* shown = nullptr;
};

class UnitBaseTest : public UnitWorldTest {
 protected:
  void SetUp() override {
    UnitWorldTest::SetUp();
    tank_ = UnitKind("tank", "UnitXodom", kHeavyGroundUnit);
  }
  void TearDown() override {
    searcher_.reset();
    InstallUi(nullptr);
    UnitWorldTest::TearDown();
  }

  // A searching unit of player 0 at (x, z) with a move order to (gx, gz) facing 3.
  SearchingUnit& Searcher(int32_t x, int32_t z, float gx, float gz) {
    searcher_ = std::make_unique<SearchingUnit>();
    searcher_->unitTemplate = tank_;
    searcher_->state->owner = 0;
    searcher_->SetPosition(x, z, 40, true, false);
    searcher_->AddActionCommand(0, FloatBits(gx), FloatBits(gz), kNoEntity, 3);
    return *searcher_;
  }

  UnitTemplate* tank_ = nullptr;
  std::unique_ptr<SearchingUnit> searcher_;
};

TEST_F(UnitBaseTest, ANewUnitIsASelectableActiveTargetWithoutPathOrOrders) {
  UnitBase* unit = Spawn("tank", 0, 30, 60);
  ASSERT_NE(unit, nullptr);
  EXPECT_TRUE(unit->IsSelectable());
  EXPECT_NE(unit->state->flags & kStateActive, 0u);
  EXPECT_EQ(unit->commandMode, 0);
  ASSERT_NE(unit->target_list, nullptr);
  EXPECT_TRUE(unit->target_list->keepsValues());
  EXPECT_EQ(unit->path_point_index, -1);
  EXPECT_EQ(unit->path_points_pending, -1);
  EXPECT_EQ(unit->intercepting_enemy, kNoEntity);
  EXPECT_EQ(unit->order_retry_count, 0);
  EXPECT_EQ(unit->order_retry_time, 0.0f);
  EXPECT_FALSE(unit->IsMoving());
  EXPECT_FALSE(unit->IsAttacking());
  EXPECT_FALSE(unit->IsOrderBlocked());
  EXPECT_EQ(unit->state->move_enter_target, kNoEntity);
  EXPECT_EQ(unit->state->attack_shot_id, -1);
  EXPECT_EQ(unit->state->commandActions, (std::vector<int32_t>{0x2000040, 0x2000041}));
  EXPECT_EQ(unit->state->specialActions, (std::vector<int32_t>{0x2000043}));
}

// A move order is done once the unit stands within 9 units of its goal on both axes; 10 on
// either axis asks for a path, after a range computation, with the order's facing.
TEST_F(UnitBaseTest, AMoveOrderNineUnitsAwayIsDoneAndTenUnitsAwaySearches) {
  const struct {
    float gx, gz;
    bool searches;
  } cases[] = {{9, 9, false}, {-9, 9, false}, {9.9f, -9.9f, false}, {10, 0, true}, {0, -10, true}, {-10, 10, true}};
  for (const auto& c : cases) {
    SearchingUnit& unit = Searcher(0, 0, c.gx, c.gz);
    SetGameTime(1.0f);
    unit.ProcessOrders(1.0f);
    EXPECT_EQ(unit.requests.size(), c.searches ? 1u : 0u) << c.gx << "," << c.gz;
    EXPECT_EQ(unit.ranges, c.searches ? 1 : 0);
    EXPECT_EQ(unit.orders.count, c.searches ? 1 : 0);
    if (c.searches) {
      EXPECT_EQ(unit.requests[0].x, static_cast<int32_t>(c.gx));
      EXPECT_EQ(unit.requests[0].z, static_cast<int32_t>(c.gz));
      EXPECT_EQ(unit.requests[0].facing, 3);
      // The refused path reaches the computer players' table for the owner.
      EXPECT_EQ(unit.order_retry_count, 1);
    }
  }
}

// A goal that cannot be reached is asked for 28 times, each retry between 0.8 and 1.79 seconds
// after the last; then the order leaves the queue with a log line, and the order behind it runs.
TEST_F(UnitBaseTest, AnUnreachableGoalIsTriedTwentyEightTimesThenDropped) {
  SearchingUnit& unit = Searcher(0, 0, 300, 300);
  unit.AddActionCommand(2, 0, 0, kNoEntity, 0);
  float now = 5.0f;
  float lastRequest = -1.0f;
  for (int frame = 0; frame < 6000 && unit.orders.count > 0 && unit.GetActionCommand(0)->command == 0; ++frame) {
    now += 0.01f;
    const size_t before = unit.requests.size();
    unit.ProcessOrders(now);
    if (unit.requests.size() > before) {
      if (lastRequest >= 0.0f) {
        EXPECT_GE(now - lastRequest, 0.8f - 1e-3f);
        EXPECT_LE(now - lastRequest, 1.79f + 0.011f);
      }
      const float delay = unit.order_retry_time - now;
      EXPECT_GE(delay, 0.8f - 1e-5f);
      EXPECT_LE(delay, 1.79f + 1e-5f);
      lastRequest = now;
    }
  }
  EXPECT_EQ(unit.requests.size(), 28u);
  ASSERT_EQ(unit.orders.count, 1);
  EXPECT_EQ(unit.GetActionCommand(0)->command, 2);
  EXPECT_EQ(unit.order_retry_count, 0);
  unit.ProcessOrders(now + 5.0f);
  EXPECT_EQ(unit.orders.count, 0);
  EXPECT_NE(Logged().find("gives up its move to (300, 300) after 28 path requests"), std::string::npos);
}

// An order waits while the unit is busy or moving.
TEST_F(UnitBaseTest, OrdersWaitWhileTheUnitIsBusyOrMoving) {
  SearchingUnit& unit = Searcher(0, 0, 100, 0);
  unit.state->flags |= kStateBusy;
  unit.ProcessOrders(1.0f);
  unit.state->flags &= ~static_cast<uint32_t>(kStateBusy);
  unit.state->move_segments.resize(4);
  unit.ProcessOrders(1.0f);
  EXPECT_TRUE(unit.requests.empty());
  unit.state->move_segments.clear();
  unit.ProcessOrders(1.0f);
  EXPECT_EQ(unit.requests.size(), 1u);
}

// An attack order fires when the unit has exactly the points of an attack; one point short, or a
// target that is gone, drops it without a shot. Other commands are dropped.
TEST_F(UnitBaseTest, AnAttackOrderWithExactlyTheCostsFires) {
  const struct {
    int32_t actionPoints, energy;
    bool fires;
  } cases[] = {{10, 10, true}, {9, 10, false}, {10, 9, false}};
  for (const auto& c : cases) {
    UnitBase* attacker = Spawn("tank", 0, 0, 0);
    UnitBase* target = Spawn("tank", 2, 90, 0);
    attacker->state->actionPoints = c.actionPoints;
    attacker->state->energy = c.energy;
    attacker->AddActionCommand(1, 0, 0, target->Id(), 0);
    attacker->ProcessOrders(1.0f);
    EXPECT_EQ(attacker->orders.count, 0);
    EXPECT_EQ(attacker->IsAttacking(), c.fires) << c.actionPoints << " " << c.energy;
    EXPECT_EQ(attacker->state->actionPoints, c.fires ? 0 : c.actionPoints);
  }
  UnitBase* attacker = Spawn("tank", 0, 0, 0);
  attacker->AddActionCommand(1, 0, 0, MakeEntityID(2, 999), 0);
  attacker->AddActionCommand(5, 0, 0, kNoEntity, 0);
  attacker->ProcessOrders(1.0f);
  attacker->ProcessOrders(1.0f);
  EXPECT_EQ(attacker->orders.count, 0);
  EXPECT_FALSE(attacker->IsAttacking());
}

// The unit's own save lines follow the entity's, and read back to the same values.
TEST_F(UnitBaseTest, TheSaveLinesOfAUnitReadBackToItsValues) {
  UnitBase* unit = Spawn("tank", 0, 0, 0);
  EntityState& s = *unit->state;
  s.energy = 100;
  s.actionPoints = 50;
  s.level = 2;
  s.experience = 12.7f;
  s.aiOrder = 2;
  unit->target_pos.point[0] = 1.5f;
  unit->target_pos.point[1] = 2.0f;
  unit->target_pos.point[2] = -3.25f;
  unit->target_pos.count = 4;
  std::string file;
  unit->Save(&file);
  EXPECT_NE(file.find("\tcurrent_state 0x00000064 0x00000032;\n"), std::string::npos) << file;
  EXPECT_NE(file.find("\tlevel 2;\n"), std::string::npos);
  EXPECT_NE(file.find("\texperience 12.700000;\n"), std::string::npos);
  EXPECT_NE(file.find("\ttarget_pos 1.500000 2.000000 -3.250000 0x00000004;\n"), std::string::npos);
  EXPECT_NE(file.find("\tai_order \"Defense\";\n"), std::string::npos);
  // The unit's lines come after the entity's.
  EXPECT_GT(file.find("\tlevel"), file.find("scrap_resources"));
  s.aiOrder = 6;
  file.clear();
  unit->Save(&file);
  EXPECT_EQ(file.find("ai_order"), std::string::npos);

  DefReader reader;
  reader.SetObjectGrammar();
  ASSERT_EQ(reader.LoadText("object2 \"tank\" 0x00000009 {\n"
                            "\tcurrent_state 0xffffffff 0x0000002a;\n"
                            "\texperience 12;\n"
                            "\ttarget_pos 4.5 -1 8 0xffffffff;\n"
                            "\tlevel 3;\n"
                            "\tai_order \"kamikaze defense\";\n"
                            "\thealh 77;\n"
                            "}\n"),
            0)
      << reader.GetErrorText();
  ASSERT_EQ(reader.Validate(), 0);
  UnitBase* loaded = Spawn("tank", 0, 0, 0);
  ObjectPlacement placement;
  ApplyObjectBlock(*loaded, *reader.GetBlock(0), placement);
  EXPECT_EQ(loaded->state->energy, -1);
  EXPECT_EQ(loaded->state->actionPoints, 42);
  EXPECT_EQ(loaded->state->experience, 12.0f);
  EXPECT_EQ(loaded->target_pos.point[0], 4.5f);
  EXPECT_EQ(loaded->target_pos.point[1], -1.0f);
  EXPECT_EQ(loaded->target_pos.point[2], 8.0f);
  EXPECT_EQ(loaded->target_pos.count, -1);
  EXPECT_EQ(loaded->state->level, 3);
  EXPECT_EQ(loaded->state->aiOrder, 3);
  EXPECT_EQ(loaded->state->health, 77);
  file.clear();
  loaded->Save(&file);
  EXPECT_NE(file.find("\tcurrent_state 0xffffffff 0x0000002a;\n"), std::string::npos);
  EXPECT_NE(file.find("\ttarget_pos 4.500000 -1.000000 8.000000 0xffffffff;\n"), std::string::npos);
}

// A unit stands on the 3-unit lattice (toward zero), and what it carries travels with it.
TEST_F(UnitBaseTest, PlacementRoundsTowardZeroToMultiplesOfThreeAndCarriesTheCargo) {
  UnitBase* unit = Spawn("tank", 0, 0, 0);
  UnitBase* passenger = Spawn("tank", 0, 30, 30);
  unit->state->cargo.push_back(passenger);
  unit->SetPosition(-4, 8, 45, true, false);
  EXPECT_EQ(unit->state->position[0], -3);
  EXPECT_EQ(unit->state->position[2], 6);
  EXPECT_EQ(unit->state->position[1], 45);
  EXPECT_EQ(unit->state->floatPosition[0], -3.0f);
  EXPECT_EQ(unit->state->floatPosition[2], 6.0f);
  EXPECT_EQ(passenger->state->position[0], -3);
  EXPECT_EQ(passenger->state->position[2], 6);
  EXPECT_EQ(passenger->state->floatPosition[0], -4.0f);
  EXPECT_EQ(passenger->state->floatPosition[1], 45.0f);
  unit->state->cargo.clear();
}

// The open unit panel shows the unit's six attack values and its armour scaled by its base.
TEST_F(UnitBaseTest, ThePanelShowsAttackAndArmourScaledByTheBase) {
  PanelRecorder panel;
  InstallUi(&panel);
  UnitBase* unit = Spawn("tank", 0, 0, 0);
  EntityState& s = *unit->state;
  for (int k = 0; k < 6; ++k) s.attack[k] = 10 + k;
  s.armorBase = 150;
  s.armorFront = 7;
  s.armorSide = 100;
  s.armorBack = 60;
  s.armorTop = 1;
  const Entity*& shown = panel.shown;
  shown = unit;
  GetHudPanels().actionPanel = reinterpret_cast<ActionPanel*>(&panel);
  unit->UpdatePanel();
  for (int k = 0; k < 6; ++k) EXPECT_EQ(panel.values[13 + k], 10 + k);
  EXPECT_EQ(panel.values[19], 10);
  EXPECT_EQ(panel.values[20], 150);
  EXPECT_EQ(panel.values[21], 90);
  EXPECT_EQ(panel.values[22], 1);
  EXPECT_EQ(panel.values[0], 100);  // the entity's own values follow
  panel.values.clear();
  shown = nullptr;
  unit->UpdatePanel();
  EXPECT_TRUE(panel.values.empty());
  GetHudPanels().actionPanel = nullptr;
}

// The local player's units show their action points as a bar; nobody else's do.
TEST_F(UnitBaseTest, TheBarShowsTheLocalPlayersActionPoints) {
  UnitBase* own = Spawn("tank", 0, 0, 0);
  UnitBase* ally = Spawn("tank", 1, 0, 0);
  own->state->maxActionPoints = 200;
  own->state->actionPoints = 50;
  float fraction = 0.0f;
  uint32_t colour = 0;
  ASSERT_TRUE(own->GetProgressBar(fraction, colour));
  EXPECT_EQ(fraction, 0.25f);
  EXPECT_EQ(colour, EntityBar_ActionPoints);
  EXPECT_FALSE(ally->GetProgressBar(fraction, colour));
  own->state->maxActionPoints = 0;
  EXPECT_FALSE(own->GetProgressBar(fraction, colour));
}

// The smoke nodes of the model are found whatever their letter case, in model order.
TEST_F(UnitBaseTest, TheSmokeNodesAreFoundInModelOrder) {
  datakit::ModelBuilder builder(1);
  const int root = builder.AddEmpty("body", -1, datakit::TranslationMatrix(0, 0, 0));
  builder.AddEmpty("_MoveSmoke01", root, datakit::TranslationMatrix(1, 0, 0));
  builder.AddEmpty("_startsmoke01", root, datakit::TranslationMatrix(0, 1, 0));
  builder.AddEmpty("tower", root, datakit::TranslationMatrix(0, 2, 0));
  builder.AddEmpty("_MOVESMOKE02", root, datakit::TranslationMatrix(0, 0, 1));
  ASSERT_TRUE(datakit::WriteGameFiles(dir_.path(), builder.Files("data\\units\\tank", "tank.ani")));
  ConstAnim* model = ConstAnim::get_permanent("data\\units\\tank", "tank.ani");
  ASSERT_NE(model, nullptr);
  tank_->stateAnimations.assign(1, model);
  UnitBase* unit = Spawn("tank", 0, 0, 0);
  EXPECT_EQ(unit->move_smoke_nodes, (std::vector<int32_t>{1, 4}));
  EXPECT_EQ(unit->start_smoke_nodes, (std::vector<int32_t>{2}));
  tank_->stateAnimations.clear();
  unit->state->model = nullptr;
  unit->BindModelNodes();
  EXPECT_TRUE(unit->move_smoke_nodes.empty());
}

}  // namespace
}  // namespace kvz::test
