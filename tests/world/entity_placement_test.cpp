// Entities in the world: facing, the distance to a footprint, terrain alignment, the aim point,
// cargo moving with its transport; and building placement.
#include <gtest/gtest.h>

#include <cmath>

#include "grid_fixture.h"
#include "render/const_anim.h"
#include "world/building_placement.h"

namespace kvz::test {
namespace {

constexpr float kCluster20 = 20 * 512 - 65536.0f;
constexpr int kCell20 = 20 * 32;

class EntityPlacementTest : public GridTest {
 protected:
  void TearDown() override {
    ConstAnim::release(ConstAnim::kMission);
    GridTest::TearDown();
  }
  static Entity* Make(const char* name, const char* className, int32_t category, int width, int depth, int x = 0,
                      int z = 0, int player = 0) {
    UnitTemplate* t = FindUnitTemplate(name, false);
    if (t == nullptr) {
      t = EntityWorld::Template(name, className, category);
      Footprint(t, std::max(width, depth), std::max(width, depth), width, depth, 10);
    }
    return EntityWorld::Spawn(name, player, x, z);
  }
};

TEST_F(EntityPlacementTest, FacingAndFootprintCorners) {
  Entity* e = Make("depot", "BDummyBuilding", kCategoryBuilding, 20, 40, 100, 200);
  e->SetFacing(9, true);
  EXPECT_EQ(e->state->facing, 1);
  EXPECT_NEAR(e->state->rotation[1], std::sin(0.3926991f), 1e-6f);
  EXPECT_NEAR(e->state->rotation[3], std::cos(0.3926991f), 1e-6f);
  e->SetFacing(0, false);
  EXPECT_NEAR(e->state->rotation[1], std::sin(0.3926991f), 1e-6f);  // the rotation stays
  const auto corners = e->GetFootprintCorners();
  const float expected[4][2] = {{90, 220}, {110, 220}, {110, 180}, {90, 180}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_FLOAT_EQ(corners[static_cast<size_t>(i)][0], expected[i][0]);
    EXPECT_FLOAT_EQ(corners[static_cast<size_t>(i)][2], expected[i][1]);
  }
  e->SetFacing(2, false);  // a quarter turn: width along -z
  const auto turned = e->GetFootprintCorners();
  EXPECT_FLOAT_EQ(turned[0][0], 120.0f);
  EXPECT_FLOAT_EQ(turned[0][2], 210.0f);
}

TEST_F(EntityPlacementTest, FootprintDistances) {
  Isle(0, "maps\\isle0");
  Cluster("maps\\isle0", 20, 20, Land(40));
  Build();
  // On the units' 3-unit lattice.
  const int x = static_cast<int>(kCluster20) + 255, z = static_cast<int>(kCluster20) + 255;
  Entity* building = Make("depot", "BDummyBuilding", kCategoryBuilding, 21, 20, x, z);
  Entity* tank = Make("tank", "UnitNashorn", kCategoryUnit, 21, 20, x, z);
  const float fx = static_cast<float>(x), fz = static_cast<float>(z);
  // 10 units beside the middle of the +x edge (hw = 10 for an odd width of 21).
  const float beside[3] = {fx + 20.0f, 40.0f, fz};
  EXPECT_FLOAT_EQ(building->FootprintDistance(beside, false), 10.0f);
  EXPECT_FLOAT_EQ(building->FootprintDistance(beside, true), 10.0f);
  EXPECT_FLOAT_EQ(tank->FootprintDistance(beside, false), 20.0f);
  EXPECT_FLOAT_EQ(tank->FootprintDistance(beside, true), std::sqrt(400.0f + 2.25f));
  // Beyond a corner the building measures to the corner.
  const float corner[3] = {fx + 13.0f, 40.0f, fz + 14.0f};
  EXPECT_FLOAT_EQ(building->FootprintDistance(corner, false), 5.0f);
  // Inside: 0, with heights only between the lowest corner and the top (ground 40 + 10).
  const float inside[3] = {fx + 3.0f, 45.0f, fz - 2.0f};
  const float above[3] = {fx + 3.0f, 60.0f, fz - 2.0f};
  for (Entity* e : {building, tank}) {
    EXPECT_FLOAT_EQ(e->FootprintDistance(inside, false), 0.0f);
    EXPECT_FLOAT_EQ(e->FootprintDistance(inside, true), 0.0f);
    EXPECT_FLOAT_EQ(e->FootprintDistance(above, true), std::sqrt(9.0f + 4.0f + 18.5f * 18.5f));
  }
  // Odd facings: the bands follow the turned footprint (width 20 along (cos, -sin), depth 60
  // along (sin, cos)).
  Entity* long1 = Make("long", "BDummyBuilding", kCategoryBuilding, 20, 60, x, z);
  const float p[3] = {fx, 40.0f, fz};
  struct Case {
    int facing;
    float dx, dz;
    bool inside;
  } cases[] = {{1, 17.7f, 17.7f, true},  {1, 17.7f, -17.7f, false}, {5, -17.7f, -17.7f, true}, {3, 17.7f, -17.7f, true},
               {3, 17.7f, 17.7f, false}, {7, -17.7f, 17.7f, true},  {1, 3.0f, -3.0f, true}};
  for (const Case& c : cases) {
    const float q[3] = {fx + c.dx, 40.0f, fz + c.dz};
    const float d = long1->FootprintDistanceAt(p, c.facing, q, false);
    if (c.inside) {
      EXPECT_FLOAT_EQ(d, 0.0f) << c.facing << " " << c.dx << "," << c.dz;
    } else {
      EXPECT_NEAR(d, std::hypot(c.dx, c.dz), 0.01f) << c.facing << " " << c.dx << "," << c.dz;
    }
  }
}

TEST_F(EntityPlacementTest, AlignmentTargetPointAndCargo) {
  Isle(0, "maps\\isle0");
  Cluster("maps\\isle0", 20, 20, Land(45));
  Grid& grid = Build();
  // On the units' 3-unit lattice.
  const int x = static_cast<int>(kCluster20) + 201, z = static_cast<int>(kCluster20) + 201;
  Entity* tank = Make("tank", "UnitNashorn", kCategoryUnit, 10, 14, x, z);
  tank->AlignToTerrain(static_cast<float>(x), static_cast<float>(z), 0.0f, false);
  EXPECT_FLOAT_EQ(tank->state->floatPosition[1], 45.0f);
  EXPECT_FLOAT_EQ(tank->state->rotation[0], 0.0f);
  EXPECT_FLOAT_EQ(tank->state->rotation[2], 0.0f);
  EXPECT_FLOAT_EQ(tank->state->rotation[3], 1.0f);
  EXPECT_EQ(tank->state->position[1], 40);  // the integer position stays
  tank->AlignToTerrain(static_cast<float>(x), static_cast<float>(z), 1.5707964f, true);
  EXPECT_NEAR(tank->state->rotation[1], std::sin(0.7853982f), 1e-6f);
  // The aim point: the float position without a model, the "Target" node with one.
  float aim[3];
  tank->GetTargetPoint(aim);
  EXPECT_FLOAT_EQ(aim[1], 45.0f);
  // A model without a "Target" node aims at the float position too.
  datakit::SampleModel depot = datakit::BuildingModel();
  ASSERT_TRUE(datakit::WriteGameFiles(dir_.path(), depot.files));
  tank->state->model = ConstAnim::get_mission(depot.folder.c_str(), depot.aniName.c_str());
  ASSERT_NE(tank->state->model, nullptr);
  ASSERT_LT(tank->state->model->find_node("target"), 0);
  aim[0] = aim[1] = aim[2] = -1.0f;
  tank->GetTargetPoint(aim);
  EXPECT_FLOAT_EQ(aim[0], static_cast<float>(x));
  EXPECT_FLOAT_EQ(aim[1], 45.0f);
  EXPECT_FLOAT_EQ(aim[2], static_cast<float>(z));
  datakit::SampleModel box = datakit::BoxVehicleModel();
  ASSERT_TRUE(datakit::WriteGameFiles(dir_.path(), box.files));
  tank->state->model = ConstAnim::get_mission(box.folder.c_str(), box.aniName.c_str());
  ASSERT_NE(tank->state->model, nullptr);
  const float q[4] = {0, 0, 0, 1};
  tank->SetRotation(q);
  Matrix4::SetIdentity(Cr().baseMatrix);
  tank->GetTargetPoint(aim);
  EXPECT_FLOAT_EQ(aim[0], static_cast<float>(x));
  EXPECT_FLOAT_EQ(aim[1], 48.0f);
  float node[3];
  EXPECT_TRUE(tank->GetNodePosition("target", node));
  EXPECT_FLOAT_EQ(node[1], 48.0f);
  EXPECT_FALSE(tank->GetNodePosition("nothing", node));
  // A transport moves its cargo along without registering it.
  Entity* man = Make("man", "UnitLightInfantry", kCategoryUnit, 4, 4, x, z);
  grid.set_entity_mode(man, 2);
  tank->state->cargo.push_back(man);
  tank->SetPosition(x + 300, z, 40, true, true);
  EXPECT_EQ(man->state->position[0], x + 300);
  EXPECT_FLOAT_EQ(man->state->floatPosition[0], static_cast<float>(x + 300));
  EXPECT_EQ(grid.get_tile(static_cast<uint32_t>((x + 300 + 65536) / 8), static_cast<uint32_t>((z + 65536) / 8))->find_entity(man), -1);
  EXPECT_GE(grid.get_tile(static_cast<uint32_t>((x + 300 + 65536) / 8), static_cast<uint32_t>((z + 65536) / 8))->find_entity(tank), 0);
  tank->state->cargo.clear();
  tank->UnlinkFromWorld();
  EXPECT_EQ(grid.get_tile(static_cast<uint32_t>((x + 300 + 65536) / 8), static_cast<uint32_t>((z + 65536) / 8))->find_entity(tank), -1);
}

// ---------------------------------------------------------------- building placement

class PlacementTest : public EntityPlacementTest {
 protected:
  // Isle 0: cluster (20, 20), flat land at 52; tiles (5..6, 2..3) water at level 55 over a bed
  // of 50 (cells 20..27 by 8..15);
  // one steep cell; deposits in tile (2, 6). Cluster (21, 20) belongs to isle 1.
  void SetUp() override {
    EntityPlacementTest::SetUp();
    Isle(0, "maps\\isle0");
    Isle(1, "maps\\isle1");
    datakit::ClusterBuilder home = Land(52);
    home.Heights([](int x, int y) {
      if (x >= 40 && x < 56 && y >= 16 && y < 32) return 50;
      if (x == 12 && y == 52) return 120;
      return 52;
    });
    home.Water(5, 2, 55, 2).Water(6, 2, 55, 2).Water(5, 3, 55, 2).Water(6, 3, 55, 2).DepositBytes(2, 6, 3, 0);
    Cluster("maps\\isle0", 20, 20, home);
    Cluster("maps\\isle1", 21, 20, Land(52));
    Build();
  }
  uint8_t Check(int cellX, int cellZ, int w, int h, int type, int kind, int margin, uint32_t& reasons,
                std::vector<uint8_t>& mask) {
    mask.assign(static_cast<size_t>(w * h), 9);
    return CheckBuildingPlacement(mask.data(), 0, 2 * (kCell20 + cellX), 2 * (kCell20 + cellZ), w, h, type, kind, false,
                                  margin, &reasons);
  }
};

TEST_F(PlacementTest, FlatSitesIslesDepositsAndSteepGround) {
  uint32_t reasons = 99;
  std::vector<uint8_t> mask;
  EXPECT_EQ(Check(4, 4, 3, 2, kPlaceFlat, 0, 0, reasons, mask), 1);
  EXPECT_EQ(reasons, 0u);
  EXPECT_EQ(mask, std::vector<uint8_t>(6, 1));
  // Straddling the border of isle 1: those cells 0, no reason for them.
  EXPECT_EQ(Check(30, 4, 3, 1, kPlaceFlat, 0, 0, reasons, mask), 1);
  EXPECT_EQ(reasons, 0u);
  EXPECT_EQ(mask, (std::vector<uint8_t>{1, 1, 0}));
  // Deposits: flat land refuses them, the deposit sites want them.
  EXPECT_EQ(Check(8, 24, 2, 1, kPlaceFlat, 0, 0, reasons, mask), 1);
  EXPECT_EQ(reasons, static_cast<uint32_t>(kPlaceNotFlat));
  EXPECT_EQ(Check(8, 24, 2, 1, kPlaceFirstDeposit, 0, 0, reasons, mask), 1);
  EXPECT_EQ(reasons, 0u);
  EXPECT_EQ(Check(8, 24, 2, 1, kPlaceSecondDeposit, 0, 0, reasons, mask), 1);
  EXPECT_EQ(reasons, static_cast<uint32_t>(kPlaceNoSecondDeposit));
  // One steep cell makes the result 0.
  EXPECT_EQ(Check(5, 25, 2, 2, kPlaceFlat, 0, 0, reasons, mask), 0);
  EXPECT_NE(reasons & kPlaceNotFlat, 0u);
  EXPECT_EQ(IsWaterCell(kCell20 + 21, kCell20 + 9), true);
  EXPECT_EQ(IsWaterCell(kCell20 + 10, kCell20 + 9), false);
  EXPECT_TRUE(IsNearWater(kCell20 + 20, kCell20 + 9));
  EXPECT_FALSE(IsNearWater(kCell20 + 18, kCell20 + 9));
  EXPECT_TRUE(IsNearWater(kCell20 - 5, kCell20));  // no tile
  EXPECT_TRUE(HasWaterOnSide(kCell20 + 19, kCell20 + 9, kTowardsPlusX));
  EXPECT_FALSE(HasWaterOnSide(kCell20 + 17, kCell20 + 9, kTowardsPlusX));
  EXPECT_TRUE(HasLandOnSide(kCell20 + 20, kCell20 + 9, kTowardsMinusX));
}

TEST_F(PlacementTest, CoastSitesNeedTwoCoastCells) {
  uint32_t reasons = 0;
  std::vector<uint8_t> mask;
  // Orientation 0: the last column (cell 19) looks to +x; water beside rows 14 and 15, not 16.
  EXPECT_EQ(Check(17, 14, 3, 3, kPlaceCoastLand, 0, 0, reasons, mask), 1);
  EXPECT_EQ(reasons, 0u);
  EXPECT_EQ(mask, std::vector<uint8_t>(9, 1));
  // Water beside row 15 only.
  EXPECT_EQ(Check(17, 15, 3, 3, kPlaceCoastLand, 0, 0, reasons, mask), 1);
  EXPECT_EQ(reasons, static_cast<uint32_t>(kPlaceNoWaterBeside));
  EXPECT_EQ(mask, (std::vector<uint8_t>{1, 1, 1, 1, 1, 0, 1, 1, 0}));
  // A water site: orientation 2 puts its coast on the first column, which looks to -x onto the
  // land; orientation 6 on the last column, which looks to +x onto water.
  EXPECT_EQ(Check(20, 10, 2, 4, kPlaceCoastWater, 2, 0, reasons, mask), 1);
  EXPECT_EQ(reasons, 0u);
  EXPECT_EQ(mask, std::vector<uint8_t>(8, 1));
  EXPECT_EQ(Check(20, 10, 2, 4, kPlaceCoastWater, 6, 0, reasons, mask), 1);
  EXPECT_EQ(reasons, static_cast<uint32_t>(kPlaceNoLandBeside));
  EXPECT_EQ(Check(18, 8, 3, 1, kPlaceCoastWater, 2, 0, reasons, mask), 1);
  EXPECT_NE(reasons & kPlaceNotWater, 0u);
}

TEST_F(PlacementTest, BlockersInTheMarginAndOccupiedCells) {
  UnitTemplate* hq = EntityWorld::Template("hq", "BHQMilitary", kCategoryBuilding);
  Footprint(hq, 16, 16, 16, 16, 10);
  // Covers cell (2, 5) only: two cells left of a footprint starting at cell 4.
  EntityWorld::Spawn("hq", 0, static_cast<int>(kCluster20) + 2 * 16 + 8, static_cast<int>(kCluster20) + 5 * 16 + 8);
  uint32_t reasons = 0;
  std::vector<uint8_t> mask;
  EXPECT_EQ(Check(4, 4, 3, 3, kPlaceFlat, 0, 2, reasons, mask), 1);
  EXPECT_EQ(reasons, static_cast<uint32_t>(kPlaceBlockerNear));
  EXPECT_EQ(mask, std::vector<uint8_t>(9, 0));
  EXPECT_EQ(Check(4, 4, 3, 3, kPlaceFlat, 0, 1, reasons, mask), 1);
  EXPECT_EQ(reasons, 0u);
  EXPECT_EQ(Check(2, 4, 2, 2, kPlaceFlat, 0, 0, reasons, mask), 1);
  EXPECT_EQ(reasons, static_cast<uint32_t>(kPlaceOccupied));
  EXPECT_EQ(mask, (std::vector<uint8_t>{1, 1, 0, 1}));
}

}  // namespace
}  // namespace kvz::test
