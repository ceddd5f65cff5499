// Coordinates, lookups and height queries of the grid, the segment tests and the tile walk,
// picking, and the registration of entities and point lights on tiles.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <functional>
#include <optional>
#include <random>

#include "base/float_int.h"
#include "grid_fixture.h"
#include "platform/sys.h"
#include "world/grid_occlusion.h"
#include "render/const_anim.h"
#include "render/particle_light.h"

namespace kvz::test {
namespace {

class GridQueryTest : public GridTest {
 protected:
  // Isle 0 of one land cluster (20, 20), tanks of 16 units with box models written (their
  // model then from BoxTankModel) and the renderer's base matrix the identity.
  Grid& BoxTankWorld() {
    Isle(0, "maps\\isle0");
    Cluster("maps\\isle0", 20, 20, Land());
    Grid& grid = Build();
    box_ = datakit::BoxVehicleModel();
    datakit::WriteGameFiles(dir_.path(), box_.files);
    Kind("tank", "UnitNashorn", kCategoryUnit, 16, 8);
    Matrix4::SetIdentity(Cr().baseMatrix);
    return grid;
  }
  ConstAnim* BoxTankModel() { return ConstAnim::get_mission(box_.folder.c_str(), box_.aniName.c_str()); }
  datakit::SampleModel box_;
  // A template with a square footprint of n world units, covered whole.
  static UnitTemplate* Kind(const char* name, const char* className, int32_t category, int n = 16, int height = 10) {
    UnitTemplate* t = EntityWorld::Template(name, className, category);
    Footprint(t, n, n, n, n, height);
    return t;
  }
  // An entity at (x, z) with float position at the given height.
  static Entity* At(const char* templateName, int x, int z, int player = 0) {
    Entity* e = EntityWorld::Spawn(templateName, player, x, z);
    EXPECT_NE(e, nullptr);
    return e;
  }
  // Cluster (20, 20) of ground at 45 whose tile (0, 0) is water at 60 and tile (1, 0) shallow
  // water at 60.
  Grid& Lake() {
    Isle(0, "maps\\isle0");
    datakit::ClusterBuilder lake = Land(45);
    lake.Water(0, 0, 60, 2).Water(1, 0, 60, 3);
    Cluster("maps\\isle0", 20, 20, lake);
    return Build();
  }
};

// Cluster (20, 20) starts at world x = z = 20 * 512 - 65536.
constexpr float kQueryCluster20 = 20 * 512 - 65536.0f;

TEST_F(GridQueryTest, Conversions) {
  uint32_t gx, gy;
  Grid::world_to_grid_int(-65536, 65535, gx, gy);
  EXPECT_EQ(gx, 0u);
  EXPECT_EQ(gy, 16383u);
  Grid::world_to_grid_int(-65537, 0, gx, gy);
  EXPECT_GT(gx, 16383u);
  Grid::world_to_grid(-65532.0f, 0.0f, gx, gy);
  EXPECT_EQ(gx, 1u);
  EXPECT_EQ(gy, 8192u);
  // Off the map the rounded conversion stays on its edge.
  Grid::world_to_grid(-1e9f, 1e9f, gx, gy);
  EXPECT_EQ(gx, 0u);
  EXPECT_EQ(gy, 16383u);
  Grid::world_to_grid(std::nanf(""), -70000.0f, gx, gy);
  EXPECT_EQ(gx, 0u);
  EXPECT_EQ(gy, 0u);
  float x, z;
  Grid::grid_to_world(8192, 0, x, z);
  EXPECT_FLOAT_EQ(x, 0.0f);
  EXPECT_FLOAT_EQ(z, -65536.0f);
  int32_t wx, wz;
  Grid::grid_to_world_int(3, 16383, wx, wz);
  EXPECT_EQ(wx, -65512);
  EXPECT_EQ(wz, 65528);
}

TEST_F(GridQueryTest, LookupsByCoordinates) {
  Isle(0, "maps\\isle0");
  Cluster("maps\\isle0", 9, 10, Land());
  Grid& grid = Build();
  const GridCluster* c = grid.get_cluster_at(9, 10);
  EXPECT_EQ(grid.get_tile(582, 642), &c->tiles[0]);
  EXPECT_EQ(grid.get_tile(589, 656), &c->tiles[17]);
  EXPECT_EQ(grid.get_tile(16384, 642), nullptr);
  EXPECT_EQ(grid.get_tile(582 + 64, 642), nullptr);  // sea cluster, no tiles
  EXPECT_NE(grid.get_cluster(582 + 64, 642), nullptr);
  EXPECT_EQ(grid.get_cell(8192, 0), nullptr);
  EXPECT_EQ(*grid.get_cell(291, 321), datakit::CellWord(0));
  EXPECT_EQ(grid.get_height(582, 642), 50);
  EXPECT_EQ(grid.get_height(0, 0), 0);
  EXPECT_EQ(grid.get_height_ref(100000, 5), nullptr);
  EXPECT_EQ(grid.get_ground_type(0, 0), 8);
  EXPECT_EQ(grid.get_ground_type(291, 321), 2);  // grass: LevelGround
  EXPECT_EQ(grid.get_slope_class(291, 321), 0);
  EXPECT_EQ(grid.get_cluster_owner(9, 10), 0);
  EXPECT_EQ(grid.get_cluster_owner(200, 200), 99);
}

TEST_F(GridQueryTest, HeightsOfACellForBothDiagonals) {
  Isle(0, "maps\\isle0");
  // Corner heights of cell (4, 4): 40, 80 (+x), 60 (+z), 120 (+x +z).
  auto heights = [](int x, int y) {
    const int bx = (x + 1) / 2, by = (y + 1) / 2;
    if (bx == 4 && by == 4) return 40;
    if (bx == 5 && by == 4) return 80;
    if (bx == 4 && by == 5) return 60;
    if (bx == 5 && by == 5) return 120;
    return 50;
  };
  datakit::ClusterBuilder flat = Land();
  datakit::ClusterBuilder diagonal = Land();
  diagonal.Heights(heights).Cell(4, 4, datakit::CellWord(0, 0, false, true));
  datakit::ClusterBuilder other = Land();
  other.Heights(heights).Cell(4, 4, datakit::CellWord(0, 0, false, false));
  datakit::ClusterBuilder flatDiagonal = Land();
  flatDiagonal.AllCells(datakit::CellWord(0, 0, false, true));
  Cluster("maps\\isle0", 20, 20, diagonal);
  Cluster("maps\\isle0", 22, 20, other);
  Cluster("maps\\isle0", 24, 20, flat);
  Cluster("maps\\isle0", 26, 20, flatDiagonal);
  Grid& grid = Build();
  struct Case {
    float fx, fz, withDiagonal, without;
  } cases[] = {{0, 0, 40, 40}, {0.25f, 0.75f, 70, 65}, {0.75f, 0.25f, 80, 75}, {0.5f, 0.5f, 80, 70}, {0.9f, 0.6f, 100, 98}};
  const float cell = kQueryCluster20 + 64.0f;
  for (const Case& c : cases) {
    const float x = cell + 16.0f * c.fx, z = cell + 16.0f * c.fz;
    EXPECT_NEAR(grid.get_ground_height(x, z), c.withDiagonal, 0.01f) << c.fx << "," << c.fz;
    EXPECT_NEAR(grid.get_ground_height(x + 1024.0f, z), c.without, 0.01f) << c.fx << "," << c.fz;
    for (float shift : {2048.0f, 3072.0f}) EXPECT_FLOAT_EQ(grid.get_ground_height(x + shift, z), 50.0f);
  }
  EXPECT_FLOAT_EQ(grid.get_corner_height(static_cast<int32_t>(cell), static_cast<int32_t>(cell)), 40.0f);
  // Outside every cluster.
  EXPECT_FLOAT_EQ(grid.get_ground_height(0.0f, 0.0f), 0.0f);
  const Vector3 up = grid.get_terrain_normal(static_cast<int32_t>(kQueryCluster20 + 2048 + 200), static_cast<int32_t>(kQueryCluster20 + 200));
  EXPECT_FLOAT_EQ(up.y, 1.0f);
}

// Heights that rise by one per grid point in x and fall by one in y over two clusters side by side: the
// ground is that plane wherever all the points a cell reads are loaded, at the seam of the two
// clusters as inside them, for either diagonal.
TEST_F(GridQueryTest, GroundFollowsAPlaneAcrossTheSeamOfTwoClusters) {
  Isle(0, "maps\\isle0");
  for (int cx = 20; cx <= 21; ++cx) {
    datakit::ClusterBuilder b = Land();
    b.Heights([cx](int x, int y) { return 80 + (cx - 20) * 64 + x - y; });
    for (int x = 0; x < 32; ++x) {
      for (int y = 0; y < 32; ++y) b.Cell(x, y, datakit::CellWord(0, 0, false, (x * 7 + y * 3) % 2 == 0));
    }
    Cluster("maps\\isle0", cx, 20, b);
  }
  Grid& grid = Build();
  // Grid point i stands at world 8 i - 65532; the plane has 80 at grid point (1280, 1280).
  auto plane = [](float x, float z) { return 80.0f + (x + 65532.0f) / 8.0f - 1280.0f - ((z + 65532.0f) / 8.0f - 1280.0f); };
  int checked = 0;
  for (int cell : {641, 650, 670, 671, 672, 673, 700, 702}) {
    for (int row : {641, 655, 670}) {
      for (auto [fx, fz] : {std::pair{0.3f, 0.6f}, {0.8f, 0.1f}, {0.0f, 0.0f}, {0.5f, 0.9f}}) {
        const float x = cell * 16.0f - 65536.0f + 16.0f * fx, z = row * 16.0f - 65536.0f + 16.0f * fz;
        EXPECT_NEAR(grid.get_ground_height(x, z), plane(x, z), 1e-3f) << cell << "," << row << " " << fx << "," << fz;
        float gx, gy;
        Grid::world_to_grid_f(x, z, gx, gy);
        EXPECT_NEAR(grid.get_bilinear_height(gx, gy), plane(x, z), 1e-3f) << cell << "," << row;
        ++checked;
      }
    }
  }
  EXPECT_EQ(checked, 96);
}

TEST_F(GridQueryTest, SurfaceWaterSeaAndObjects) {
  Grid& grid = Lake();
  EXPECT_FLOAT_EQ(grid.get_surface_height(kQueryCluster20 + 10, kQueryCluster20 + 10), 60.0f);
  EXPECT_FLOAT_EQ(grid.get_surface_height(kQueryCluster20 + 300, kQueryCluster20 + 300), 45.0f);
  EXPECT_FLOAT_EQ(grid.get_surface_height(kQueryCluster20 - 300, kQueryCluster20), 40.0f);
  EXPECT_FLOAT_EQ(grid.get_height_with_objects(kQueryCluster20 - 300, kQueryCluster20), 80.0f);
  // Water level + 40 over the lake; a shallow tile leaves the ground.
  EXPECT_FLOAT_EQ(grid.get_height_with_objects(kQueryCluster20 + 30, kQueryCluster20 + 40), 100.0f);
  EXPECT_FLOAT_EQ(grid.get_height_with_objects(kQueryCluster20 + 94, kQueryCluster20 + 40), 45.0f);
  Kind("box", "BDummyBuilding", kCategoryBuilding, 16);
  const int x = static_cast<int>(kQueryCluster20) + 300, z = static_cast<int>(kQueryCluster20) + 300;
  At("box", x, z);
  EXPECT_FLOAT_EQ(grid.get_height_with_objects(static_cast<float>(x), static_cast<float>(z)), 49.0f);
  EXPECT_FLOAT_EQ(grid.get_height_with_objects(static_cast<float>(x + 40), static_cast<float>(z)), 45.0f);
}

// The water of a point is that of the tile whose cells hold it, right up to the tile's edge (not
// the tile of the nearest grid point, which lies across the edge within 4 units of it): tile
// (0, 0) of the cluster is water at 60, tile (1, 0) shallow water at 60, tile (2, 0) land at 45,
// and west of the cluster lies the open sea.
TEST_F(GridQueryTest, WaterAndTheCameraHeightHoldUpToTheTilesEdge) {
  Grid& grid = Lake();
  const float z = kQueryCluster20 + 20.0f;
  const struct {
    float dx;
    float surface;
    float camera;
  } cases[] = {
      {-0.5f, 40.0f, 80.0f},    // the open sea, half a unit off the cluster
      {0.5f, 60.0f, 100.0f},    // the deep water's first half unit
      {63.5f, 60.0f, 100.0f},   // its last half unit, next to the shallow tile
      {64.5f, 60.0f, 45.0f},    // shallow water: the camera stays on the ground
      {127.9f, 60.0f, 45.0f},   // the shallow tile's last tenth, next to the land
      {128.0f, 45.0f, 45.0f},   // the land
      {131.5f, 45.0f, 45.0f},
  };
  for (const auto& c : cases) {
    const float x = kQueryCluster20 + c.dx;
    EXPECT_FLOAT_EQ(grid.get_surface_height(x, z), c.surface) << c.dx;
    EXPECT_FLOAT_EQ(grid.get_height_with_objects(x, z), c.camera) << c.dx;
  }
}

// While the visible set is collected the sight-line test skips points above a cluster's highest
// height byte: the answers are those of the test without it, right at the ridge's top too.
TEST_F(GridQueryTest, SightLinesDuringAnOcclusionWalk) {
  Isle(0, "maps\\isle0");
  datakit::ClusterBuilder ridge = Land(20);
  ridge.Heights([](int x, int) { return x >= 26 && x <= 37 ? 200 : 20; });
  Cluster("maps\\isle0", 20, 20, ridge);
  Grid& grid = Build();
  const float z = kQueryCluster20 + 256.0f, west = kQueryCluster20 + 40.0f, east = kQueryCluster20 + 480.0f;
  const struct {
    const char* name;
    float fromY, toY;
    bool blocked;
  } cases[] = {
      {"level just under the ridge top", 199.5f, 199.5f, true},
      {"level just over the ridge top", 200.5f, 200.5f, false},
      {"falling, over the ridge", 300.0f, 150.0f, false},
      {"falling, into the ridge", 300.0f, 100.0f, true},
      {"rising, from below the ridge", 100.0f, 300.0f, true},
      {"high above every byte", 400.0f, 260.0f, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Vector3 from(west, c.fromY, z), to(east, c.toY, z);
    EXPECT_EQ(grid.is_segment_blocked(from, to), c.blocked);
    {
      const OcclusionWalk walk(grid);
      EXPECT_EQ(grid.is_segment_blocked(from, to), c.blocked);
      EXPECT_EQ(grid.is_segment_blocked(to, from), c.blocked);
    }
    {
      const OcclusionWalk walk(grid, 20, 20, 1);
      EXPECT_EQ(grid.is_segment_blocked(from, to), c.blocked);
      EXPECT_EQ(grid.is_segment_blocked(to, from), c.blocked);
    }
  }
}

// A walk's area is the square of clusters it names: a sight line that leaves it may meet ground
// higher than any byte inside it.
TEST_F(GridQueryTest, SightLinesLeavingAnOcclusionWalksArea) {
  Isle(0, "maps\\isle0");
  Cluster("maps\\isle0", 20, 20, Land(20));
  datakit::ClusterBuilder ridge = Land(20);
  ridge.Heights([](int x, int) { return x >= 10 && x <= 20 ? 240 : 20; });
  Cluster("maps\\isle0", 21, 20, ridge);
  Grid& grid = Build();
  const float z = kQueryCluster20 + 256.0f;
  // Rising from 100 over cluster (20, 20) to 300 beyond the ridge of cluster (21, 20): the ridge
  // stands above the line where it crosses it.
  const Vector3 from(kQueryCluster20 + 40.0f, 100.0f, z), over(kQueryCluster20 + 912.0f, 300.0f, z);
  // Inside cluster (20, 20) alone: clear.
  const Vector3 near(kQueryCluster20 + 480.0f, 300.0f, z);
  const struct {
    const char* name;
    int cx, cy, n;
  } areas[] = {
      {"no walk", -1, -1, -1},
      {"the first cluster alone", 20, 20, 0},
      {"both clusters", 20, 20, 1},
      {"the ridge's cluster alone", 21, 20, 0},
      {"a square past the world's edge", 0, 0, 3},
  };
  for (const auto& a : areas) {
    SCOPED_TRACE(a.name);
    std::optional<OcclusionWalk> walk;
    if (a.n >= 0) walk.emplace(grid, a.cx, a.cy, a.n);
    EXPECT_TRUE(grid.is_segment_blocked(from, over));
    EXPECT_TRUE(grid.is_segment_blocked(over, from));
    EXPECT_FALSE(grid.is_segment_blocked(from, near));
    EXPECT_FALSE(grid.is_segment_blocked(near, from));
  }
}

// During a walk a rising sight line passes over the rest of a cluster whose highest byte it is
// above: over hills of every height in a 3 x 3 square of clusters, lines in every direction
// (along the axes, nearly along them, along the cluster edges, rising, falling and level) get
// the answers of the test without a walk.
TEST_F(GridQueryTest, SightLinesOverManyClustersDuringAWalk) {
  Isle(0, "maps\\isle0");
  for (int cx = 19; cx <= 21; ++cx) {
    for (int cy = 19; cy <= 21; ++cy) {
      datakit::ClusterBuilder hills = Land(20);
      const int top = 30 + 25 * ((cx * 7 + cy * 3) % 9);
      hills.Heights([top, cx, cy](int x, int y) {
        const int wave = ((x * (cx - 17) + y * (cy - 16)) % 23) * 3;
        return x > 8 * (cy - 18) && x < 20 + 8 * (cx - 18) && y % 11 < 6 ? top - wave : 20 + wave;
      });
      Cluster("maps\\isle0", cx, cy, hills);
    }
  }
  Grid& grid = Build();
  const float west = kQueryCluster20 - 512.0f, span = 3 * 512.0f;
  uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return static_cast<float>((seed >> 8) & 0xFFFF) / 65536.0f;
  };
  int blocked = 0, clear = 0;
  for (int k = 0; k < 4000; ++k) {
    Vector3 from(west + 8.0f + (span - 16.0f) * next(), 20.0f + 300.0f * next(), west + 8.0f + (span - 16.0f) * next());
    Vector3 to(west + 8.0f + (span - 16.0f) * next(), 20.0f + 300.0f * next(), west + 8.0f + (span - 16.0f) * next());
    switch (k % 5) {
      case 1: to.z = from.z; break;                  // along x
      case 2: to.x = from.x + 0.01f * next(); break;  // nearly along z
      case 3: from.x = to.x = kQueryCluster20 + 512.0f * std::floor(3 * next()) - 4.0f; break;  // on a cluster edge
      case 4: to.y = from.y; break;                  // level
      default: break;
    }
    const bool alone = grid.is_segment_blocked(from, to);
    (alone ? blocked : clear) += 1;
    const OcclusionWalk walk(grid, 20, 20, 1);
    EXPECT_EQ(grid.is_segment_blocked(from, to), alone) << k;
  }
  // Both answers are common among the lines.
  EXPECT_GT(blocked, 400);
  EXPECT_GT(clear, 400);
}

// A sight line is the ground sampled at every eighth of its grid length from its start, each
// sample read as the height sampler reads it: whether its four points lie in one cluster, across
// a cluster's edge (one of them a cluster without heights), at the map's edge or off it.
TEST_F(GridQueryTest, SightLinesSampleTheGroundAsTheSamplerDoes) {
  Isle(0, "maps\\isle0");
  const int clusters[][2] = {{19, 19}, {20, 19}, {19, 20}, {20, 20}, {21, 20}, {20, 21}, {21, 21}, {0, 0}, {1, 0}, {0, 1}};
  for (const auto& at : clusters) {
    datakit::ClusterBuilder hills = Land(20);
    const int cx = at[0], cy = at[1];
    hills.Heights([cx, cy](int x, int y) { return 20 + ((x * (cx + 3) + y * (cy + 5) + x * y) % 37) * 6; });
    Cluster("maps\\isle0", cx, cy, hills);
  }
  Grid& grid = Build();
  // The test itself: every sample of the line against the sampler's height there.
  auto sampled = [&grid](const Vector3& s, const Vector3& e) {
    float ax = 0, ay = 0, bx = 0, by = 0;
    Grid::world_to_grid_f(s.x, s.z, ax, ay);
    Grid::world_to_grid_f(e.x, e.z, bx, by);
    const float dx = bx - ax, dy = by - ay, dh = e.y - s.y;
    if (dx * dx + dy * dy < 1.0f) return grid.get_bilinear_height(ax, ay) >= s.y;
    const int32_t count = std::clamp(TruncToInt(std::sqrt(dx * dx + dy * dy) / 8.0f + 0.9999f), 1, 1 << 20);
    for (int32_t i = 0; i < count; ++i) {
      const float f = static_cast<float>(i) / static_cast<float>(count);
      if (grid.get_bilinear_height(ax + dx * f, ay + dy * f) >= s.y + dh * f) return true;
    }
    return false;
  };
  uint32_t seed = 777;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return static_cast<float>((seed >> 8) & 0xFFFF) / 65536.0f;
  };
  // Squares of the world: around cluster (20, 20) and at the map's corner, reaching past it.
  const float squares[2][2] = {{kQueryCluster20 - 512.0f, 3 * 512.0f}, {-65536.0f - 40.0f, 2 * 512.0f + 40.0f}};
  int blocked = 0, clear = 0, edges = 0;
  for (int k = 0; k < 6000; ++k) {
    const float west = squares[k % 2][0], span = squares[k % 2][1];
    Vector3 from(west + span * next(), 20.0f + 260.0f * next(), west + span * next());
    Vector3 to(west + span * next(), 20.0f + 260.0f * next(), west + span * next());
    if (k % 3 == 1) {
      // Along a line of grid points of a cluster's last row, whose samples' points straddle it.
      from.x = to.x = west + 512.0f * std::floor(3 * next()) - 4.0f - 2.0f * next();
      ++edges;
    }
    const bool expected = sampled(from, to);
    (expected ? blocked : clear) += 1;
    EXPECT_EQ(grid.is_segment_blocked(from, to), expected) << k;
    EXPECT_EQ(grid.is_segment_blocked(to, from), sampled(to, from)) << k;
  }
  EXPECT_GT(blocked, 600);
  EXPECT_GT(clear, 600);
  EXPECT_GT(edges, 1000);
}

// The highest byte of a cluster is remembered between walks, and forgotten when a height is
// written: ground raised by a building's levelling hides what it hid not before.
TEST_F(GridQueryTest, SightLinesSeeHeightsRaisedBetweenWalks) {
  Isle(0, "maps\\isle0");
  Cluster("maps\\isle0", 20, 20, Land(20));
  Grid& grid = Build();
  const float z = kQueryCluster20 + 256.0f;
  const Vector3 from(kQueryCluster20 + 40.0f, 60.0f, z), to(kQueryCluster20 + 480.0f, 80.0f, z);
  {
    const OcclusionWalk walk(grid, 20, 20, 0);
    EXPECT_FALSE(grid.is_segment_blocked(from, to));
  }
  // Grid points x 24 .. 39 of the cluster, across the line (whose samples lie 8 points apart).
  const uint32_t x0 = 20 * 64 + 24, y0 = 20 * 64 + 32;
  for (uint32_t x = x0; x < x0 + 16; ++x) {
    for (uint32_t y = y0 - 4; y < y0 + 4; ++y) *grid.get_height_ref(x, y) = 200;
  }
  const OcclusionWalk walk(grid, 20, 20, 0);
  EXPECT_TRUE(grid.is_segment_blocked(from, to));
  EXPECT_TRUE(grid.is_segment_blocked(to, from));
}

TEST_F(GridQueryTest, SegmentsAgainstTheTerrain) {
  Isle(0, "maps\\isle0");
  datakit::ClusterBuilder ridge = Land(20);
  ridge.Heights([](int x, int) { return x >= 26 && x <= 37 ? 200 : 20; });
  Cluster("maps\\isle0", 20, 20, ridge);
  Grid& grid = Build();
  const float z = kQueryCluster20 + 256.0f;
  const Vector3 west(kQueryCluster20 + 40.0f, 60.0f, z), east(kQueryCluster20 + 480.0f, 60.0f, z);
  Vector3 hit;
  float distance = -1.0f;
  ASSERT_EQ(grid.intersect_segment(west, east, &hit, 1.0f, &distance), 1);
  EXPECT_GT(hit.x, kQueryCluster20 + 25 * 8);
  EXPECT_LT(hit.x, kQueryCluster20 + 27 * 8);
  EXPECT_GT(distance, 150.0f);
  EXPECT_LT(distance, 210.0f);
  EXPECT_TRUE(grid.is_segment_blocked(west, east));
  EXPECT_EQ(grid.intersect_segment_water(west, east, nullptr, 1.0f, nullptr), 1);
  // Over the ridge: nothing.
  const Vector3 high1(west.x, 250.0f, z), high2(east.x, 250.0f, z);
  EXPECT_EQ(grid.intersect_segment(high1, high2, &hit, 1.0f, nullptr), 0);
  EXPECT_FALSE(grid.is_segment_blocked(high1, high2));
  // The end point is never sampled: a segment that ends just inside the ridge's face (grid x
  // 26.2, ground 56 over 50) is clear; one that goes on into the ridge is not.
  const Vector3 toFace(kQueryCluster20 + 40.0f, 50.0f, z), face(kQueryCluster20 + 26.2f * 8.0f, 50.0f, z);
  EXPECT_GT(grid.get_ground_height(face.x, face.z), 50.0f);
  EXPECT_EQ(grid.intersect_segment(toFace, face, nullptr, 1.0f, nullptr), 0);
  EXPECT_EQ(grid.intersect_segment(toFace, Vector3(kQueryCluster20 + 28 * 8, 50.0f, z), nullptr, 1.0f, nullptr), 1);
  // Starting below the ground: a hit at distance 0.
  distance = -1.0f;
  EXPECT_EQ(grid.intersect_segment(Vector3(west.x, 10.0f, z), east, &hit, 1.0f, &distance), 1);
  EXPECT_FLOAT_EQ(distance, 0.0f);
  // Below one grid unit: a point test at the start, nothing written.
  hit = Vector3(1, 2, 3);
  EXPECT_EQ(grid.intersect_segment(Vector3(west.x, 10.0f, z), Vector3(west.x + 4.0f, 10.0f, z), &hit, 1.0f, nullptr), 1);
  EXPECT_FLOAT_EQ(hit.x, 1.0f);
  EXPECT_EQ(grid.intersect_segment(Vector3(west.x, 30.0f, z), Vector3(west.x + 4.0f, 10.0f, z), &hit, 1.0f, nullptr), 0);
  // Water stops the water test only: open sea at 40.
  const Vector3 sea1(kQueryCluster20 - 400, 30.0f, z), sea2(kQueryCluster20 - 100, 30.0f, z);
  EXPECT_EQ(grid.intersect_segment(sea1, sea2, nullptr, 1.0f, nullptr), 0);
  EXPECT_EQ(grid.intersect_segment_water(sea1, sea2, nullptr, 1.0f, nullptr), 1);
}

// The line test's inline height look-up gives the very bits of get_height_at_grid: over hills of
// a 3 x 3 square of clusters with one missing, at points inside clusters, on their last row and
// column, between them, off the loaded ground and off the map (and at NaN), with reference
// heights above, at and below the bytes around the point.
TEST_F(GridQueryTest, TheLineTestsHeightIsGetHeightAtGridBitForBit) {
  Isle(0, "maps\\isle0");
  for (int cx = 19; cx <= 21; ++cx) {
    for (int cy = 19; cy <= 21; ++cy) {
      if (cx == 21 && cy == 21) continue;
      datakit::ClusterBuilder hills = Land(20);
      hills.Heights([cx, cy](int x, int y) { return (x * (cx - 15) + y * (cy - 14) * 3) % 211 + 10; });
      Cluster("maps\\isle0", cx, cy, hills);
    }
  }
  Grid& grid = Build();
  uint32_t seed = 99;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return static_cast<float>((seed >> 8) & 0xFFFF) / 65536.0f;
  };
  std::vector<float> points;
  for (int k = 0; k < 20000; ++k) points.push_back(19 * 64 - 8 + (3 * 64 + 16) * next());
  for (const float edge : {19 * 64.0f, 20 * 64.0f, 21 * 64.0f, 22 * 64.0f}) {
    for (const float off : {-1.0f, -0.5f, -0.25f, 0.0f, 0.25f, 0.5f, 0.75f, 1.0f}) points.push_back(edge + off);
  }
  const float far[] = {-3.0f, -0.6f, 0.2f, 0.5f, 16383.4f, 16383.6f, 16384.2f, 1e9f, -1e9f, std::nanf("")};
  int bilinear = 0, called = 0;
  for (size_t k = 0; k < points.size(); ++k) {
    const float gx = points[k], gy = k % 7 == 0 ? far[k / 7 % std::size(far)] : points[(k * 7919) % points.size()];
    const float heights[] = {300.0f * next(), static_cast<float>(static_cast<int>(240.0f * next())), 230.0f, 5.0f};
    for (const float h : heights) {
      const float expected = grid.get_height_at_grid(gx, gy, h);
      const float inline_height = grid.height_at_grid(gx, gy, h);
      EXPECT_EQ(std::bit_cast<uint32_t>(inline_height), std::bit_cast<uint32_t>(expected)) << gx << " " << gy << " " << h;
      (h > 230.0f ? bilinear : called) += 1;
    }
  }
  EXPECT_GT(bilinear, 1000);
  EXPECT_GT(called, 1000);
}

// The tiles along a segment are those of the halving walk that looks up the tile of every point
// it takes: over a 3 x 3 square of clusters with one missing, segments in every direction, short
// and long, along tile borders, running off the loaded ground and off the map.
TEST_F(GridQueryTest, TilesAlongASegmentAreThoseOfTheWalkLookingUpEveryPoint) {
  Isle(0, "maps\\isle0");
  for (int cx = 19; cx <= 21; ++cx) {
    for (int cy = 19; cy <= 21; ++cy) {
      if (cx != 20 || cy != 21) Cluster("maps\\isle0", cx, cy, Land());
    }
  }
  Grid& grid = Build();
  auto tileAt = [&grid](float gx, float gy) -> GridTile* {
    const int32_t x = TruncToInt(gx), y = TruncToInt(gy);
    if (x < 0 || y < 0) return nullptr;
    return grid.get_tile(static_cast<uint32_t>(x), static_cast<uint32_t>(y));
  };
  std::vector<GridTile*> walked;
  auto write = [&walked](GridTile* tile) {
    if (tile != nullptr && (walked.empty() || walked.back() != tile)) walked.push_back(tile);
  };
  // The walk (a, b) -> (c, d) as Grid::collect_tiles_on_segment documents it.
  std::function<void(float, float, float, float, int)> walk = [&](float a, float b, float c, float d, int budget) {
    const int32_t cx = TruncToInt(c), cy = TruncToInt(d);
    for (int i = 0; i < budget; ++i) {
      const int32_t ax = TruncToInt(a), ay = TruncToInt(b);
      GridTile* const t0 = tileAt(a, b);
      GridTile* const t1 = tileAt(c, d);
      if (t0 != nullptr && t0 == t1) {
        write(t0);
        return;
      }
      if ((ax == cx && std::abs(int64_t{ay} - cy) == 1) || (ay == cy && std::abs(int64_t{ax} - cx) == 1)) {
        write(t0);
        write(t1);
        return;
      }
      const float mx = (a + c) * 0.5f, my = (b + d) * 0.5f;
      if (TruncToInt(mx) != ax || TruncToInt(my) != ay) walk(a, b, mx, my, budget - i - 1);
      if (TruncToInt(mx) == cx && TruncToInt(my) == cy) return;
      a = mx;
      b = my;
    }
  };
  uint32_t seed = 4321;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return static_cast<float>((seed >> 8) & 0xFFFF) / 65536.0f;
  };
  const float west = kQueryCluster20 - 512.0f - 100.0f, span = 3 * 512.0f + 200.0f;
  int many = 0;
  for (int k = 0; k < 3000; ++k) {
    Vector3 s(west + span * next(), 50.0f, west + span * next());
    Vector3 e(west + span * next(), 50.0f, west + span * next());
    switch (k % 6) {
      case 1: e = Vector3(s.x + 80.0f * next() - 40.0f, 50.0f, s.z + 80.0f * next() - 40.0f); break;  // short
      case 2: s.z = e.z = kQueryCluster20 + 64.0f * std::floor(8 * next()); break;  // on a tile border
      case 3: e.x = s.x + 0.02f * next(); break;  // nearly along z
      case 4: s = Vector3(-65536.0f + 200.0f * next(), 50.0f, -65600.0f + 200.0f * next()); break;  // off the map
      default: break;
    }
    float ax = 0, ay = 0, bx = 0, by = 0;
    Grid::world_to_grid_f(s.x, s.z, ax, ay);
    Grid::world_to_grid_f(e.x, e.z, bx, by);
    walked.clear();
    walk(ax, ay, bx, by, 16);
    GridTile* tiles[128];
    const int n = grid.collect_tiles_on_segment(s, e, tiles, 128);
    ASSERT_EQ(std::vector<GridTile*>(tiles, tiles + n), walked) << k;
    many += n >= 4 ? 1 : 0;
  }
  EXPECT_GT(many, 500);
}

TEST_F(GridQueryTest, TilesAlongASegment) {
  Isle(0, "maps\\isle0");
  Cluster("maps\\isle0", 20, 20, Land());
  Grid& grid = Build();
  GridTile* tiles[8];
  const float y = 100.0f;
  // Both ends in tile 0.
  int n = grid.collect_tiles_on_segment(Vector3(kQueryCluster20 + 8, y, kQueryCluster20 + 8), Vector3(kQueryCluster20 + 40, y, kQueryCluster20 + 30),
                                        tiles, 8);
  ASSERT_EQ(n, 1);
  EXPECT_EQ(tiles[0], &grid.get_cluster_at(20, 20)->tiles[0]);
  // Two 4-neighbour grid points across a tile border: start tile first.
  n = grid.collect_tiles_on_segment(Vector3(kQueryCluster20 + 8 * 8 + 4, y, kQueryCluster20 + 4),
                                    Vector3(kQueryCluster20 + 7 * 8 + 4, y, kQueryCluster20 + 4), tiles, 8);
  ASSERT_EQ(n, 2);
  EXPECT_EQ(tiles[0], &grid.get_cluster_at(20, 20)->tiles[1]);
  EXPECT_EQ(tiles[1], &grid.get_cluster_at(20, 20)->tiles[0]);
  // A long segment in order; a short array logs each dropped tile.
  GridTile* all[128];
  n = grid.collect_tiles_on_segment(Vector3(kQueryCluster20 + 4, y, kQueryCluster20 + 4), Vector3(kQueryCluster20 + 500, y, kQueryCluster20 + 4),
                                    all, 128);
  ASSERT_EQ(n, 8);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(all[i], &grid.get_cluster_at(20, 20)->tiles[i]);
  LogGeneral("-- short array --\n");
  n = grid.collect_tiles_on_segment(Vector3(kQueryCluster20 + 4, y, kQueryCluster20 + 4), Vector3(kQueryCluster20 + 500, y, kQueryCluster20 + 4),
                                    tiles, 5);
  EXPECT_EQ(n, 5);
  const std::string log = Logged();
  size_t count = 0;
  for (size_t at = log.find("grs_write: out of items\n", log.find("-- short array --")); at != std::string::npos;
       at = log.find("grs_write", at + 1)) {
    ++count;
  }
  EXPECT_EQ(count, 3u);
}

TEST_F(GridQueryTest, RegistrationModesAndEntityTop) {
  Isle(0, "maps\\isle0");
  Cluster("maps\\isle0", 20, 20, Land());
  Grid& grid = Build();
  UnitTemplate* big = Kind("depot", "BDummyBuilding", kCategoryBuilding, 150, 200);
  (void)big;
  const int x = static_cast<int>(kQueryCluster20) + 96, z = static_cast<int>(kQueryCluster20) + 96;
  Entity* depot = At("depot", x, z);
  // Range x-min..x-max = (x + 65536 - 75) >> 6 .. (x + 65536 + 75) >> 6: 3 x 3 tiles.
  const GridCluster* c = grid.get_cluster_at(20, 20);
  int holding = 0;
  for (int i = 0; i < 64; ++i) holding += c->tiles[i].find_entity(depot) >= 0 ? 1 : 0;
  EXPECT_EQ(holding, 9);
  EXPECT_EQ(c->tiles[9].entity_top, 240);  // projection 200 + height 40
  depot->state->position[1] = 100;
  c->tiles[9].update_entity_top();
  EXPECT_EQ(c->tiles[9].entity_top, 255);
  // Registering twice keeps one entry per tile and one in the free list.
  grid.register_entity(depot);
  EXPECT_EQ(c->tiles[9].entities.size(), 1u);
  EXPECT_EQ(grid.set_entity_mode(depot, 1), 0);
  EXPECT_EQ(c->tiles[9].entities.size(), 0u);
  grid.register_entity(depot);
  EXPECT_EQ(grid.free_entities().size(), 1u);
  Kind("plane", "UnitExterminator", kCategoryUnit);
  Entity* a = At("plane", x, z);
  Entity* b = At("plane", x, z);
  grid.set_entity_mode(a, 1);
  grid.set_entity_mode(b, 1);
  EXPECT_EQ(grid.free_entities(), (std::vector<Entity*>{depot, a, b}));
  EXPECT_EQ(grid.set_entity_mode(a, 0), 0);
  EXPECT_EQ(grid.free_entities(), (std::vector<Entity*>{depot, b}));
  EXPECT_EQ(grid.set_entity_mode(b, 2), 0);
  EXPECT_EQ(grid.free_entities(), (std::vector<Entity*>{depot}));
  EXPECT_EQ(grid.set_entity_mode(b, 3), -1);
  EXPECT_EQ(b->state->GridMode(), 2);
  // Deleting leaves every tile and the free list.
  grid.set_entity_mode(b, 1);
  for (Entity* gone : {depot, a, b}) {
    RemoveEntityFromPlayer(gone);
    DestroyEntityObject(gone);
  }
  EXPECT_TRUE(grid.free_entities().empty());
  for (int i = 0; i < 64; ++i) EXPECT_TRUE(c->tiles[i].entities.empty());
}

// The tile's top follows adds and removes as a walk over all of its entities gives it: random
// sequences over entities of a few tops (several equal, some clamped to 255 or to 0), with
// entities added twice and removed when absent, and each tile emptied in a random order.
TEST_F(GridQueryTest, TheEntityTopAfterAddsAndRemovesInAnyOrderIsWhatAFullWalkGives) {
  Isle(0, "maps\\isle0");
  Cluster("maps\\isle0", 20, 20, Land());
  Build();
  const char* const kinds[] = {"flat", "low", "high"};
  Kind(kinds[0], "BDummyBuilding", kCategoryBuilding, 16, 0);
  Kind(kinds[1], "BDummyBuilding", kCategoryBuilding, 16, 10);
  Kind(kinds[2], "BDummyBuilding", kCategoryBuilding, 16, 200);
  const int32_t heights[] = {-300, 0, 20, 40, 60, 100};
  std::mt19937 rng(60);
  std::vector<Entity*> pool;
  for (int i = 0; i < 24; ++i) {
    Entity* e = At(kinds[i % 3], static_cast<int>(kQueryCluster20) + 100 + 24 * (i % 8), static_cast<int>(kQueryCluster20) + 100 + 24 * (i / 8));
    e->state->position[1] = heights[rng() % 6];
    pool.push_back(e);
  }
  auto full = [](const GridTile& tile) {
    GridTile walked;
    walked.entities = tile.entities;
    walked.update_entity_top();
    return walked.entity_top;
  };
  for (int round = 0; round < 200; ++round) {
    GridTile tile;
    for (int step = 0; step < 60; ++step) {
      Entity* e = pool[rng() % pool.size()];
      if (rng() % 3 != 0) {
        tile.add_entity(e);
      } else {
        tile.remove_entity(e);
      }
      ASSERT_EQ(tile.entity_top, full(tile)) << "round " << round << " step " << step;
    }
    std::vector<Entity*> left = tile.entities;
    std::shuffle(left.begin(), left.end(), rng);
    for (Entity* e : left) {
      tile.remove_entity(e);
      ASSERT_EQ(tile.entity_top, full(tile)) << "round " << round << " emptying";
    }
    EXPECT_EQ(tile.entity_top, 0);
  }
}

TEST_F(GridQueryTest, PointLightRangeAndTileLists) {
  Isle(0, "maps\\isle0");
  Cluster("maps\\isle0", 127, 127, Land());
  Cluster("maps\\isle0", 128, 128, Land());
  Grid& grid = Build();
  PointLight light;
  light.position = Vector3(0.0f, 60.0f, 0.0f);
  light.inner_radius = 50.0f;
  light.outer_radius = 100.0f;
  light.colour = 0x00FF8000;
  AddPointLight(light);
  EXPECT_EQ(light.first_column, 1022u);
  EXPECT_EQ(light.first_row, 1022u);
  EXPECT_EQ(light.tiles_per_side, 5u);
  EXPECT_FLOAT_EQ(light.falloff, 1.0f / (10000.0f - 2500.0f));
  EXPECT_FLOAT_EQ(light.g, 128.0f / 255.0f);
  int count = 0;
  // Tile (1022, 1022) lies in cluster (127, 127), (1024, 1024) in (128, 128); (1022, 1024) is sea.
  ASSERT_NE(grid.get_tile_point_lights(1022, 1022, count), nullptr);
  EXPECT_EQ(count, 1);
  ASSERT_NE(grid.get_tile_point_lights(1026, 1026, count), nullptr);
  EXPECT_EQ(grid.get_tile_point_lights(1027, 1026, count), nullptr);
  EXPECT_EQ(grid.get_tile_point_lights(1022, 1024, count), nullptr);
  EXPECT_NE(grid.get_tile(1022 * 8, 1022 * 8)->flags & kTileRelight, 0u);
  // Moving within its square keeps the light where it is registered (the tiles are not touched
  // again); moving on to other tiles registers it there and takes it off the old ones.
  grid.get_tile(1022 * 8, 1022 * 8)->flags &= ~kTileRelight;
  MovePointLight(light, Vector3(10.0f, 60.0f, 0.0f));
  EXPECT_EQ(light.first_column, 1022u);
  EXPECT_EQ(grid.get_tile(1022 * 8, 1022 * 8)->flags & kTileRelight, 0u);
  ASSERT_NE(grid.get_tile_point_lights(1022, 1022, count), nullptr);
  EXPECT_EQ(count, 1);
  MovePointLight(light, Vector3(200.0f, 60.0f, 0.0f));
  EXPECT_EQ(light.first_column, 1025u);
  EXPECT_EQ(grid.get_tile_point_lights(1022, 1022, count), nullptr);
  ASSERT_NE(grid.get_tile_point_lights(1025, 1026, count), nullptr);
  EXPECT_EQ(count, 1);
  MovePointLight(light, Vector3(0.0f, 60.0f, 0.0f));
  RemovePointLight(light);
  EXPECT_EQ(grid.get_tile_point_lights(1022, 1022, count), nullptr);
  // A light at the map's corner stays inside the table.
  PointLight corner;
  corner.position = Vector3(-65536.0f, 0.0f, -65536.0f);
  corner.outer_radius = 300.0f;
  AddPointLight(corner);
  EXPECT_EQ(corner.first_column, 0u);
  RemovePointLight(corner);
}

TEST_F(GridQueryTest, PickingFiltersAndTestsEachEntityOnce) {
  Isle(0, "maps\\isle0");
  Cluster("maps\\isle0", 20, 20, Land());
  Grid& grid = Build();
  datakit::SampleModel box = datakit::BoxVehicleModel();
  ASSERT_TRUE(datakit::WriteGameFiles(dir_.path(), box.files));
  ConstAnim* model = ConstAnim::get_mission(box.folder.c_str(), box.aniName.c_str());
  ASSERT_NE(model, nullptr);
  Kind("wall", "BDummyBuilding", kCategoryBuilding, 150, 40);
  const int z = static_cast<int>(kQueryCluster20) + 256;
  Entity* enemy = At("wall", static_cast<int>(kQueryCluster20) + 256, z, 1);
  enemy->state->model = model;
  GetGameState().localPlayer = 0;
  GetGameState().Player(0)->teamMask = 1;
  // Nobody of the local team sees, hears or has the enemy on radar.
  EntityState& st = *enemy->state;
  st.seenMask = st.heardMask = st.radarMask = st.jammedMask = 0;
  const Vector3 s(kQueryCluster20 + 20, 42.0f, static_cast<float>(z)), e(kQueryCluster20 + 500, 42.0f, static_cast<float>(z));
  float t = 0.0f;
  EXPECT_EQ(grid.pick_entity(s, e, &t, nullptr, 0), nullptr);
  EXPECT_FLOAT_EQ(t, 1e20f);
  // The line-of-fire mode does not ask what the local player sees.
  EXPECT_EQ(grid.pick_entity(s, e, &t, nullptr, 0, PickFilter::kEveryEntity), enemy);
  EXPECT_GT(t, 0.0f);
  EXPECT_LT(t, 1.0f);
  st.radarMask = st.jammedMask = 1;  // jammed radar shows nothing
  EXPECT_EQ(grid.pick_entity(s, e, &t, nullptr, 0), nullptr);
  st.seenMask = 1;
  EXPECT_EQ(grid.pick_entity(s, e, &t, nullptr, 0), enemy);
  const Entity* excluded[] = {enemy};
  EXPECT_EQ(grid.pick_entity(s, e, &t, excluded, 1), nullptr);
  enemy->state->move_segments.resize(4);  // a unit moving along a path
  EXPECT_EQ(grid.pick_entity(s, e, &t, nullptr, 0), nullptr);
  ConstAnim::release(ConstAnim::kMission);
}

TEST_F(GridQueryTest, PickingFindsTheNearestModelAlongTheRay) {
  Isle(0, "maps\\isle0");
  Cluster("maps\\isle0", 20, 20, Land());
  Grid& grid = Build();
  datakit::SampleModel box = datakit::BoxVehicleModel();
  ASSERT_TRUE(datakit::WriteGameFiles(dir_.path(), box.files));
  ConstAnim* model = ConstAnim::get_mission(box.folder.c_str(), box.aniName.c_str());
  ASSERT_NE(model, nullptr);
  Kind("tank", "UnitNashorn", kCategoryUnit, 16, 8);
  const int z = static_cast<int>(kQueryCluster20) + 256;
  // The body spans x -5 .. 5, height 0 .. 4 and z -7 .. 7 about the position: the ray at height
  // 51, 6 units off the middle (far from the centre of the body's vertices), enters the near
  // tank at x - 5 and the far one at x + 295 - 5.
  Entity* near = At("tank", static_cast<int>(kQueryCluster20) + 200, z);
  Entity* far = At("tank", static_cast<int>(kQueryCluster20) + 300, z);
  for (Entity* x : {near, far}) {
    x->state->model = model;
    x->state->floatPosition[1] = 50.0f;
    x->state->seenMask = 1;
    const float identity[4] = {0, 0, 0, 1};
    x->SetRotation(identity);
  }
  Matrix4::SetIdentity(Cr().baseMatrix);
  GetGameState().localPlayer = 0;
  GetGameState().Player(0)->teamMask = 1;
  const Vector3 s(kQueryCluster20 + 100, 51.0f, static_cast<float>(z + 6)), e(kQueryCluster20 + 500, 51.0f, static_cast<float>(z + 6));
  float t = 0.0f;
  EXPECT_EQ(grid.pick_entity(s, e, &t, nullptr, 0), near);
  EXPECT_NEAR(t, (200.0f - 5.0f - 100.0f) / 400.0f, 1e-4f);
  // The far one tested first (the free list comes before the tiles) does not hide the near one.
  grid.set_entity_mode(far, 1);
  EXPECT_EQ(grid.pick_entity(s, e, &t, nullptr, 0), near);
  EXPECT_NEAR(t, 95.0f / 400.0f, 1e-4f);
  const Entity* excluded[] = {near};
  EXPECT_EQ(grid.pick_entity(s, e, &t, excluded, 1), far);
  EXPECT_NEAR(t, 195.0f / 400.0f, 1e-4f);
  // A ray above both bodies, turrets and barrels meets none of them.
  const Vector3 high1(s.x, 70.0f, s.z), high2(e.x, 70.0f, e.z);
  EXPECT_EQ(grid.pick_entity(high1, high2, &t, nullptr, 0), nullptr);
  ConstAnim::release(ConstAnim::kMission);
}

// The line-of-fire question stops at the first entity in the way, and answers as pick_entity's
// nearest hit does (every entity whose model the segment meets, tested without shortcuts), for
// crowds of tanks at random places and headings (one free), sparse and dense, for segments ending
// before, on and beyond bodies, with and without the one in the way excluded: tested as the game
// asks it (each tile's index made for the test), and while the entities are frozen for a sight
// pass (the indexes kept), also after a tank left the tiles while frozen.
TEST_F(GridQueryTest, ASegmentMeetsAnEntityExactlyWhenTheNearestPickIsWithinIt) {
  Grid& grid = BoxTankWorld();
  ConstAnim* model = BoxTankModel();
  ASSERT_NE(model, nullptr);
  struct Case {
    uint32_t seed;
    int tanks;
    float side;  // the crowd stands on a square of this many units
  };
  const Case cases[] = {{7, 36, 230.0f}, {11, 60, 160.0f}, {23, 120, 140.0f}, {1234, 200, 120.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seed);
    uint32_t seed = c.seed;
    auto next = [&seed](float range) { return static_cast<float>(platform::RandFrom(seed)) / 32767.0f * range; };
    const int x0 = static_cast<int>(kQueryCluster20) + 100, z0 = static_cast<int>(kQueryCluster20) + 100;
    std::vector<Entity*> tanks;
    for (int i = 0; i < c.tanks; ++i) {
      Entity* tank = At("tank", x0 + static_cast<int>(next(c.side)), z0 + static_cast<int>(next(c.side)));
      tank->state->model = model;
      tank->state->floatPosition[1] = 50.0f;
      const float half = next(6.2831855f) / 2.0f;
      const float rotation[4] = {0.0f, std::sin(half), 0.0f, std::cos(half)};
      tank->SetRotation(rotation);
      tanks.push_back(tank);
    }
    grid.set_entity_mode(tanks[14], 1);
    int met = 0, clear = 0;
    auto check = [&](const Vector3& s, const Vector3& e, int k) {
      const Entity* excluded[] = {tanks[static_cast<size_t>(k) % tanks.size()]};
      const int count = k % 2;
      float t = 0.0f;
      Entity* hit = grid.pick_entity(s, e, &t, excluded, count, PickFilter::kEveryEntity);
      const bool expected = hit != nullptr && t <= 1.0f;
      EXPECT_EQ(grid.segment_meets_entity(s, e, excluded, count), expected) << k;
      (expected ? met : clear) += 1;
    };
    auto compare = [&](int k) {
      const float reach = c.side + 80.0f;
      const Vector3 s(static_cast<float>(x0) - 40.0f + next(reach), 48.0f + next(6.0f), static_cast<float>(z0) - 40.0f + next(reach));
      const Vector3 e(static_cast<float>(x0) - 40.0f + next(reach), 48.0f + next(6.0f), static_cast<float>(z0) - 40.0f + next(reach));
      check(s, e, k);
    };
    // Segments across tank 3, 30 units each way from its middle, none excluding it.
    auto across = [&](int k) {
      const float* p = tanks[3]->state->floatPosition;
      const float a = static_cast<float>(k) * 0.7f, dx = 30.0f * std::cos(a), dz = 30.0f * std::sin(a);
      check(Vector3(p[0] - dx, 51.0f, p[2] - dz), Vector3(p[0] + dx, 51.0f, p[2] + dz), 2 * k);
    };
    for (int k = 0; k < 300; ++k) compare(k);
    {
      const Grid::FrozenEntityLines still(&grid);
      for (int k = 300; k < 600; ++k) compare(k);
      for (int k = 0; k < 12; ++k) across(k);
      // A tank that leaves the tiles while frozen blocks no more.
      grid.set_entity_mode(tanks[3], 2);
      for (int k = 0; k < 12; ++k) across(k);
      for (int k = 600; k < 700; ++k) compare(k);
    }
    // Both answers came up often.
    EXPECT_GT(met, 70);
    EXPECT_GT(clear, 70);
    // The next crowd stands alone on the tiles.
    for (Entity* tank : tanks) grid.set_entity_mode(tank, 2);
  }
  ConstAnim::release(ConstAnim::kMission);
}

// Tanks stacked on one spot: every line from the spot and to it crosses the whole stack, and a
// frozen grid learns such a line's blockers once it is asked again. Asked three times over, each
// time with no tank excluded, one, the first five of the stack and all of it, every answer is
// the one an unfrozen grid gives (each tile's index made for the test).
TEST_F(GridQueryTest, AStackOnOneSpotAnswersEveryLineAsAnUnfrozenGridDoes) {
  Grid& grid = BoxTankWorld();
  ConstAnim* model = BoxTankModel();
  ASSERT_NE(model, nullptr);
  const int x = static_cast<int>(kQueryCluster20) + 200, z = static_cast<int>(kQueryCluster20) + 200;
  std::vector<Entity*> stack;
  for (int i = 0; i < 40; ++i) {
    Entity* tank = At("tank", x, z);
    tank->state->model = model;
    tank->state->floatPosition[1] = 50.0f;
    const float identity[4] = {0, 0, 0, 1};
    tank->SetRotation(identity);
    stack.push_back(tank);
  }
  // Two more tanks a little off the spot, on the same tile.
  for (int dx : {9, -11}) {
    Entity* tank = At("tank", x + dx, z + 3);
    tank->state->model = model;
    tank->state->floatPosition[1] = 50.0f;
    stack.push_back(tank);
  }
  const std::vector<const Entity*> none;
  const std::vector<const Entity*> firstFive(stack.begin(), stack.begin() + 5);
  const std::vector<const Entity*> all(stack.begin(), stack.end());
  struct Line {
    Vector3 s, e;
  };
  std::vector<Line> lines;
  uint32_t seed = 99;
  auto next = [&seed](float range) { return static_cast<float>(platform::RandFrom(seed)) / 32767.0f * range; };
  const Vector3 spot(static_cast<float>(x), 0.0f, static_cast<float>(z));
  for (float eye : {51.0f, 53.5f, 60.0f}) {
    for (int k = 0; k < 24; ++k) {
      const float a = next(6.2831855f), r = 40.0f + next(150.0f);
      const Vector3 from(spot.x, eye, spot.z), to(spot.x + r * std::cos(a), 48.0f + next(8.0f), spot.z + r * std::sin(a));
      lines.push_back({from, to});  // from the stack
      lines.push_back({to, from});  // to it
    }
  }
  auto ask = [&](const Line& line, int k) {
    const std::vector<const Entity*> one{stack[static_cast<size_t>(k) % stack.size()]};
    std::vector<bool> answers;
    for (const auto* excluded : {&none, &one, &firstFive, &all}) {
      answers.push_back(grid.segment_meets_entity(line.s, line.e, excluded->data(), static_cast<int>(excluded->size())));
    }
    return answers;
  };
  std::vector<std::vector<bool>> expected;
  for (size_t k = 0; k < lines.size(); ++k) expected.push_back(ask(lines[k], static_cast<int>(k)));
  int met = 0, clear = 0;
  for (const auto& answers : expected) {
    for (bool a : answers) (a ? met : clear) += 1;
    EXPECT_FALSE(answers.back());  // nothing else stands on the lines
  }
  EXPECT_GT(met, 40);
  EXPECT_GT(clear, 40);
  {
    const Grid::FrozenEntityLines still(&grid);
    for (int round = 0; round < 3; ++round) {
      for (size_t k = 0; k < lines.size(); ++k) EXPECT_EQ(ask(lines[k], static_cast<int>(k)), expected[k]) << round << " " << k;
    }
  }
  ConstAnim::release(ConstAnim::kMission);
}

}  // namespace
}  // namespace kvz::test
