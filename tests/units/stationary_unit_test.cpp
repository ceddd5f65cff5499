// The stationary unit base: the build animation played once after deployment, the beam to the
// energy net while the local team sees it, and the refill from the owner's energy stock near
// the net.
#include <gtest/gtest.h>

#include "datakit/model_writer.h"
#include "economy/energy_net.h"
#include "game/game_constants.h"
#include "game/game_state.h"
#include "render/const_anim.h"
#include "units/stationary_unit.h"
#include "units/unit_economy.h"

namespace kvz::test {
namespace {

// The owner's real energy net; a refill reaches StaticUnit_RangeFromERP (140) from a node, the
// beam's building Ant_RangeFromERP (here 100).
class StationaryUnitTest : public UnitEconomyTest {
 protected:
  void SetUp() override {
    UnitEconomyTest::SetUp();
    Ant_RangeFromERP = 100;
  }

  StationaryUnit* Emplacement(int player = 0, int x = 30) {
    if (gunTemplate_ == nullptr) gunTemplate_ = UnitKind("gun", "UnitIonstar", kStaticUnit);
    auto* gun = dynamic_cast<StationaryUnit*>(Spawn("gun", player, x, 30));
    EXPECT_NE(gun, nullptr);
    if (gun != nullptr) {
      EXPECT_EQ(gun->state->position[0], x);
    }
    return gun;
  }

  // A "build" model of `frames` frames in the template's folder beside a default model.
  void BuildModel(UnitTemplate* t, int frames) {
    datakit::ModelBuilder builder(frames);
    const int root = builder.AddEmpty("base", -1, datakit::TranslationMatrix(0, 0, 0));
    builder.AddEmpty("_target", root, datakit::TranslationMatrix(0, 5, 0));
    ASSERT_TRUE(datakit::WriteGameFiles(dir_.path(), builder.Files(t->folder, "build")));
  }

  float& EnergyStock(int player) { return GetGameState().Player(player)->stocks[kResourceEnergy]; }

  UnitTemplate* GunKind() { return gunTemplate_ = UnitKind("gun", "UnitIonstar", kStaticUnit); }

  UnitTemplate* gunTemplate_ = nullptr;
};

// Below half its energy an emplacement near the net (140 from the headquarters) refills from
// its owner's stock; at half it does not; a stock short of the missing energy gives its whole
// units only.
TEST_F(StationaryUnitTest, RefillsFromTheOwnersStockNearTheNet) {
  FlatLand();
  const EnergyNet& net = NetAt(0, 170, 30);
  ASSERT_NE(net.Root(), nullptr);
  ASSERT_EQ(net.Root()->x, 170);
  ASSERT_EQ(net.Root()->z, 30);
  struct Case {
    int32_t energy;
    float stock;
    int32_t energyAfter;
    float stockAfter;
  };
  for (const Case& c : {Case{40, 1000.0f, 100, 940.0f}, Case{50, 1000.0f, 50, 1000.0f}, Case{40, 12.7f, 52, 0.7f}}) {
    StationaryUnit* gun = Emplacement();
    gun->state->maxEnergy = 100;
    gun->state->energy = c.energy;
    EnergyStock(0) = c.stock;
    gun->Update(1.0f);
    EXPECT_EQ(gun->state->energy, c.energyAfter) << c.energy << " " << c.stock;
    EXPECT_NEAR(EnergyStock(0), c.stockAfter, 1e-4f) << c.energy << " " << c.stock;
  }
  // Away from the net (143 from the headquarters) nothing is drawn.
  StationaryUnit* gun = Emplacement(0, 27);
  gun->state->maxEnergy = 100;
  gun->state->energy = 10;
  EnergyStock(0) = 1000.0f;
  gun->Update(1.0f);
  EXPECT_EQ(gun->state->energy, 10);
  EXPECT_EQ(EnergyStock(0), 1000.0f);
}

// A 50-frame build model shows for two seconds from the first update after the request, then
// the default model returns for good; a model without frames shows frame 0.
TEST_F(StationaryUnitTest, TheBuildAnimationPlaysOnceAtTwentyFiveFramesASecond) {
  FlatLand();
  UnitTemplate* t = GunKind();
  ConstAnim* standing = Model(t, {"base", "_target"});
  BuildModel(t, 50);
  StationaryUnit* gun = Emplacement();
  gun->InitModels();
  ASSERT_NE(gun->build_model, nullptr);
  EXPECT_EQ(gun->build_model->frame_count(), 50);
  gun->RequestBuildAnimation();
  gun->Update(10.0f);
  EXPECT_EQ(gun->state->model, gun->build_model);
  EXPECT_EQ(gun->state->animationFrame, 0);
  EXPECT_EQ(gun->build_request, 0);
  for (const auto& [time, frame] : {std::pair{10.5f, 12}, {11.0f, 25}, {11.96f, 49}}) {
    gun->Update(time);
    EXPECT_EQ(gun->state->model, gun->build_model) << time;
    EXPECT_EQ(gun->state->animationFrame, frame) << time;
  }
  gun->Update(12.0f);
  EXPECT_EQ(gun->state->model, standing);
  EXPECT_EQ(gun->state->animationFrame, 0);
  gun->Update(12.5f);
  EXPECT_EQ(gun->state->model, standing);
}

// Frames at 25 a second from the start, wrapping; an animation without frames shows frame 0.
TEST(AnimationFrameTest, FramesFollowTheGameClock) {
  struct Case {
    float now;
    float start;
    int frames;
    int frame;
  };
  for (const Case& c : {Case{1.96f, 0.0f, 50, 49}, Case{2.0f, 0.0f, 50, 0}, Case{12.5f, 10.0f, 20, 2},
                        Case{5.0f, 0.0f, 0, 0}}) {
    EXPECT_EQ(AnimationFrameAt(c.now, c.start, c.frames), c.frame) << c.now << " " << c.frames;
  }
}

// The request removes the owner's Klaywor standing on the spot, model or not.
TEST_F(StationaryUnitTest, TheRequestRemovesTheDeployingKlaywor) {
  FlatLand();
  UnitKind("klaywor", "UnitKlaywor", kHeavyGroundUnit);
  Entity* klaywor = Spawn("klaywor", 0, 31, 30);
  StationaryUnit* gun = Emplacement();
  gun->RequestBuildAnimation();
  gun->Update(1.0f);
  EXPECT_GE(klaywor->state->destructionTime, 0.0f);
}

// The beam to the net building appears in the first update in which the local team sees the
// emplacement while the build model shows, and goes with the emplacement.
TEST_F(StationaryUnitTest, TheBeamAppearsOnceTheLocalTeamSeesTheEmplacement) {
  Grid& grid = FlatLand();
  UnitTemplate* t = GunKind();
  Model(t, {"base", "_target"});
  BuildModel(t, 50);
  // Player 2's net: a relay post 30 from the emplacement, linked to a headquarters 180 from it.
  Model(relayTemplate_, {"base", "target"});
  Entity* relay = NetBuilding("netRelay", 2, 60, 30);
  NetBuilding("netHQ", 2, 210, 30);
  ASSERT_EQ(LoadEconomy(2).energyNet->Linked().size(), 2u);
  // Beyond 100 of the relay an emplacement has no net building.
  StationaryUnit* far = Emplacement(2, -42);
  far->InitModels();
  EXPECT_EQ(far->work_target, kNoEntity);
  StationaryUnit* gun = Emplacement(2);
  gun->InitModels();
  EXPECT_EQ(gun->work_target, relay->Id());
  gun->state->seenMask = gun->state->heardMask = gun->state->radarMask = 0;
  gun->RequestBuildAnimation();
  gun->Update(1.0f);
  gun->Update(1.1f);
  EXPECT_FALSE(gun->beam) << "unseen";
  gun->state->seenMask = 0x1;
  gun->Update(1.2f);
  ASSERT_TRUE(gun->beam);
  const GridRay* ray = grid.get_ray(gun->beam);
  ASSERT_NE(ray, nullptr);
  EXPECT_EQ(ray->start.entity, gun->Id());
  EXPECT_EQ(ray->start.node, gun->state->model->find_node("_target"));
  EXPECT_EQ(ray->end.entity, relay->Id());
  EXPECT_EQ(ray->end.node, kRayTargetNode);
  const RayHandle beam = gun->beam;
  gun->Destroy(-1.0f);
  EntityWorld::Reset();
  EXPECT_EQ(grid.get_ray(beam), nullptr);
}

}  // namespace
}  // namespace kvz::test
