// Beams of the world grid: adding with the owner's colour and a lifetime, handles that go stale
// when a beam is removed or expires, reused records, and the end points: wandering points,
// entity ends that follow, refresh once or every 0.2 s, and ends on deleted entities.
#include "world/grid_rays.h"

#include <gtest/gtest.h>

#include <string>

#include "datakit/model_writer.h"
#include "entities/entity_pass.h"
#include "game/frame_state.h"
#include "grid_fixture.h"
#include "platform/sys.h"
#include "render/const_anim.h"

namespace kvz::test {
namespace {

constexpr int kOrigin = 20 * 512 - 65536;

class GridRaysTest : public GridTest {
 protected:
  void SetUp() override {
    GridTest::SetUp();
    EntityWorld::Template("tank", "UnitNashorn", kCategoryUnit);
    Isle(0, "maps\\isle0");
    Cluster("maps\\isle0", 20, 20, Land(40));
    Build();
    SetGameTime(10.0f);
  }
  void TearDown() override {
    platform::SetTickCountSource(nullptr);
    ConstAnim::release(ConstAnim::kMission);
    GridTest::TearDown();
  }
  static void SetGameTime(float t) {
    platform::SetTickCountSource([] { return 1000u; });
    StartGameClock(t);
    GetFrameState().ReadFrameClocks();
  }
  static RayEnd PointEnd(float x, float y, float z, float jitter = 0.0f) {
    RayEnd end;
    end.kind = kRayEndPoint;
    end.point[0] = x;
    end.point[1] = y;
    end.point[2] = z;
    end.jitter = jitter;
    return end;
  }
  static RayEnd EntityEnd(const Entity* e, uint32_t flags, float refresh = -1.0f, int32_t node = kRayTargetNode) {
    RayEnd end;
    end.kind = kRayEndEntity;
    end.entity = e->Id();
    end.flags = flags;
    end.nextRefresh = refresh;
    end.node = node;
    return end;
  }
  static void MoveTo(Entity* e, float x) {
    const float p[3] = {x, e->state->floatPosition[1], e->state->floatPosition[2]};
    e->SetFloatPosition(p);
  }
  Entity* Tank(int player, int x) { return EntityWorld::Spawn("tank", player, kOrigin + x, kOrigin + 100); }
};

TEST_F(GridRaysTest, ColourAndLifetime) {
  const RayEnd a = PointEnd(0, 50, 0);
  struct Case {
    int player;
    uint32_t colour;
  };
  const Case cases[] = {{0, 0xFF0000}, {1, 0x00FFFF}, {3, 0x00FFFF}, {7, 0x00FF80}, {10, 0}};
  for (const Case& c : cases) {
    const RayEnd start = EntityEnd(Tank(c.player, 10), kRayEndFollow);
    EXPECT_EQ(grid_->get_ray(grid_->add_ray(&start, &a, 9, 0, 0.0f, 0, 0, 1))->colour, c.colour) << c.player;
  }
  const RayEnd start = EntityEnd(Tank(2, 10), kRayEndFollow);
  EXPECT_EQ(grid_->get_ray(grid_->add_ray(&start, &a, 9, 0x123456, 0.0f, 0, 0, 1))->colour, 0x123456u);
  // A point start keeps colour 0 (invisible with additive drawing).
  EXPECT_EQ(grid_->get_ray(grid_->add_ray(&a, &start, 9, 0, 0.0f, 0, 0, 1))->colour, 0u);
  // A lifetime of 0 or less is permanent; a timed one starts now.
  const GridRay* forever = grid_->get_ray(grid_->add_ray(&a, &a, 0, 1, 0.0f, 0, 0, 0));
  EXPECT_FLOAT_EQ(forever->end_time, -1.0f);
  EXPECT_FLOAT_EQ(grid_->get_ray(grid_->add_ray(&a, &a, 0, 1, -3.0f, 0, 0, 0))->end_time, -1.0f);
  const GridRay* timed = grid_->get_ray(grid_->add_ray(&a, &a, 7, 1, 2.5f, 1, 2, 3));
  EXPECT_FLOAT_EQ(timed->start_time, 10.0f);
  EXPECT_FLOAT_EQ(timed->end_time, 12.5f);
  EXPECT_FLOAT_EQ(timed->param_c, 3.0f);
  EXPECT_EQ(timed->kind, 7);
  EXPECT_EQ(timed->reverse, 0);
  EXPECT_EQ(grid_->ray_list(), timed);  // newest first
}

TEST_F(GridRaysTest, StaleHandlesAreRefused) {
  const RayEnd a = PointEnd(0, 50, 0);
  const RayHandle first = grid_->add_ray(&a, &a, 0, 1, 0.0f, 0, 0, 0);
  EXPECT_EQ(grid_->remove_ray(first), 0);
  EXPECT_EQ(grid_->free_ray_list(), first.ray);
  EXPECT_EQ(grid_->remove_ray(first), -1);
  // The record is reused for the next beam; the old handle must not take it away.
  const RayHandle second = grid_->add_ray(&a, &a, 0, 2, 0.0f, 0, 0, 0);
  EXPECT_EQ(second.ray, first.ray);
  EXPECT_NE(second.serial, first.serial);
  EXPECT_EQ(grid_->remove_ray(first), -1);
  EXPECT_EQ(grid_->get_ray(first), nullptr);
  EXPECT_EQ(grid_->get_ray(second), second.ray);
  EXPECT_EQ(grid_->ray_list(), second.ray);
  // An expired beam's handle is stale as well.
  const RayHandle timed = grid_->add_ray(&a, &a, 7, 1, 1.0f, 0, 0, 0);
  EXPECT_EQ(grid_->expire_rays(11.0f), 0);  // not yet past its end
  EXPECT_EQ(grid_->expire_rays(11.5f), 1);
  EXPECT_EQ(grid_->remove_ray(timed), -1);
  EXPECT_EQ(grid_->remove_ray(second), 0);
  EXPECT_EQ(grid_->ray_list(), nullptr);
  const std::string log = Logged();
  const std::string line = "FATAL: Grid::remove_ray: removing of unknown ray: ";
  size_t count = 0;
  for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) ++count;
  EXPECT_EQ(count, 3u);
  char firstLine[80];
  std::snprintf(firstLine, sizeof firstLine, "%s%08x\n", line.c_str(), first.serial);
  EXPECT_NE(log.find(firstLine), std::string::npos);
}

TEST_F(GridRaysTest, APointEndWandersWhileTheGameRuns) {
  RayEnd p = PointEnd(100, 50, 200, 2.0f);
  p.seed = 0;
  // At game time 10: d = 100, a = (26633 x 100 - 29062) mod 65536 = 2634238 - 40 x 65536 = 12798,
  // b = (11237 x 100 + 23381) mod 65536 = 1147081 - 17 x 65536 = 32969.
  const Vector3 q = p.resolve();
  EXPECT_FLOAT_EQ(q.x, 100.0f + (12798.0f / 32768.0f - 1.0f) * 2.0f);
  EXPECT_FLOAT_EQ(q.z, 200.0f + (32969.0f / 32768.0f - 1.0f) * 2.0f);
  EXPECT_FLOAT_EQ(q.y, 50.0f);
  // The steps add up.
  const Vector3 r = p.resolve();
  EXPECT_FLOAT_EQ(r.x, 100.0f + 2.0f * (12798.0f / 32768.0f - 1.0f) * 2.0f);
  GetGameState().paused = true;
  const Vector3 still = p.resolve();
  EXPECT_FLOAT_EQ(still.x, r.x);
  GetGameState().paused = false;
  RayEnd odd;
  odd.kind = 7;
  const Vector3 zero = odd.resolve();
  EXPECT_FLOAT_EQ(zero.x + zero.y + zero.z, 0.0f);
}

TEST_F(GridRaysTest, EntityEndsFollowOrKeepTheirPoint) {
  Entity* tank = Tank(0, 50);
  const float x0 = tank->state->floatPosition[0];
  // Following every frame.
  RayEnd every = EntityEnd(tank, kRayEndFollow);
  EXPECT_FLOAT_EQ(every.resolve().x, x0);
  MoveTo(tank, x0 + 5);
  EXPECT_FLOAT_EQ(every.resolve().x, x0 + 5);
  // Every 0.2 s with a refresh time of 0: the cached point in between.
  RayEnd slow = EntityEnd(tank, kRayEndFollow, 0.0f);
  // Without a model the entity's float position, and the cache is not written.
  EXPECT_FLOAT_EQ(slow.resolve().x, x0 + 5);
  datakit::SampleModel box = datakit::BoxVehicleModel();
  ASSERT_TRUE(datakit::WriteGameFiles(dir_.path(), box.files));
  tank->state->model = ConstAnim::get_mission(box.folder.c_str(), box.aniName.c_str());
  ASSERT_NE(tank->state->model, nullptr);
  slow.nextRefresh = 0.0f;
  EXPECT_FLOAT_EQ(slow.resolve().y, 43.0f);  // the "Target" node 3 above the body
  EXPECT_FLOAT_EQ(slow.nextRefresh, 10.2f);
  MoveTo(tank, x0 + 9);
  SetGameTime(10.1f);
  EXPECT_FLOAT_EQ(slow.resolve().x, x0 + 5);
  SetGameTime(10.25f);
  EXPECT_FLOAT_EQ(slow.resolve().x, x0 + 9);
  // Refresh once: the point is taken one time and kept.
  RayEnd once = EntityEnd(tank, kRayEndRefreshOnce);
  EXPECT_FLOAT_EQ(once.resolve().x, x0 + 9);
  EXPECT_EQ(once.flags, 0u);
  MoveTo(tank, x0 + 20);
  EXPECT_FLOAT_EQ(once.resolve().x, x0 + 9);
  // Neither flag: the cached point.
  RayEnd fixed = EntityEnd(tank, 0);
  fixed.point[0] = 7.0f;
  EXPECT_FLOAT_EQ(fixed.resolve().x, 7.0f);
}

TEST_F(GridRaysTest, ABeamOnADeletedEntityKeepsItsLastPoint) {
  Entity* tank = Tank(0, 50);
  datakit::SampleModel box = datakit::BoxVehicleModel();
  ASSERT_TRUE(datakit::WriteGameFiles(dir_.path(), box.files));
  tank->state->model = ConstAnim::get_mission(box.folder.c_str(), box.aniName.c_str());
  const RayEnd start = EntityEnd(tank, kRayEndFollow);
  const RayEnd end = PointEnd(0, 50, 0);
  const RayHandle beam = grid_->add_ray(&start, &end, 9, 0, 0.0f, 0, 0, 1);
  GridRay* ray = grid_->get_ray(beam);
  const Vector3 before = ray->start.resolve();
  RemoveEntityFromPlayer(tank);
  DestroyEntityObject(tank);
  const Vector3 after = ray->start.resolve();
  EXPECT_FLOAT_EQ(after.x, before.x);
  EXPECT_FLOAT_EQ(after.y, before.y);
  EXPECT_FLOAT_EQ(after.z, before.z);
}

}  // namespace
}  // namespace kvz::test
