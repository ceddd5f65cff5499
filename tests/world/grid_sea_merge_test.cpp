// The far open sea on the recording back end, coarser by what shows on the screen and merged into
// blocks of tiles far away: every vertex drawn is one of the full patches' (its place, level and
// fog, its texture coordinates those of the full patch up to the texture's repeat), the mesh is
// closed (every edge inside the sea is shared by the triangles on both sides, so neither a crack
// nor a T-junction opens where the waves raise its vertices), it covers every tile once, and
// coast tiles keep patches of their own.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "game/game_state.h"
#include "world_draw_fixture.h"

namespace kvz::test {
namespace {

constexpr uint32_t kWaterFvf = gfx::kFvfXyz | gfx::kFvfDiffuse | gfx::kFvfSpecular | gfx::kFvfTex1;
constexpr uint32_t kCol = 20 * 8;  // the first tile column (and row) of cluster 20

using Triangle = std::array<DrawnVertex, 3>;

class SeaMergeTest : public WorldDrawTest {
 protected:
  void SetUp() override {
    WorldDrawTest::SetUp();
    datakit::ClusterBuilder b = Land(50);
    // Tile (7, 7) of the isle is coast under the sea: ground at 30.
    b.Heights([](int x, int y) { return x >= 55 && y >= 55 ? 30 : 50; });
    BuildIsle(b);
    GetGameOptions().waterQuality = 0;
    grid_->water_tiles.clear();
    // 64 x 48 tiles of sea, with holes, around the isle (of which only the coast tile is sea),
    // seen low from its south.
    for (uint32_t row = kCol - 20; row < kCol + 28; ++row) {
      for (uint32_t column = kCol - 24; column < kCol + 40; ++column) {
        const bool isle = column >= kCol && column < kCol + 8 && row >= kCol && row < kCol + 8;
        if (isle && !(column == kCol + 7 && row == kCol + 7)) continue;
        if (holes_.count({column, row}) != 0) continue;
        grid_->sea_tiles.push_back(MakeWaterTileWord(column, row, 0, 40));
        sea_.insert({column, row});
      }
    }
    const float x = GridWorld((kCol + 8) * 8);
    Look({x, 130.0f, GridWorld((kCol - 22) * 8)}, {x, 40.0f, GridWorld((kCol + 28) * 8)}, 4000);
  }

  // The sea's triangles of one water pass.
  std::vector<Triangle> Triangles() {
    ClearLog();
    grid_->render_water();
    std::vector<Triangle> out;
    for (const Drawn& d : Draws()) {
      if (d.fvf != kWaterFvf) continue;
      for (size_t k = 0; k + 2 < d.indices.size(); k += 3) {
        out.push_back({d.vertices.at(d.indices[k]), d.vertices.at(d.indices[k + 1]), d.vertices.at(d.indices[k + 2])});
      }
    }
    return out;
  }

  // The tile (column, row) holding a world point.
  static std::pair<uint32_t, uint32_t> TileOf(float x, float z) {
    return {static_cast<uint32_t>(std::floor((x + 65536.0f) / 64.0f)), static_cast<uint32_t>(std::floor((z + 65536.0f) / 64.0f))};
  }
  static double Cross(const DrawnVertex& a, const DrawnVertex& b, double x, double z) {
    return (double{b.p.x} - a.p.x) * (z - a.p.z) - (double{b.p.z} - a.p.z) * (x - a.p.x);
  }

  // Checks a pass's triangles against the full patches of the sea tiles: returns the area of the
  // largest triangle.
  double CheckAgainstFullPatches(const std::vector<Triangle>& triangles) {
    // The full patches' vertices: place -> fog (a place on a border has the same fog in the
    // patches on both sides, which spread the same corner fogs along it).
    std::map<std::pair<float, float>, uint32_t> full;
    for (const auto& [column, row] : sea_) {
      const float x0 = GridWorld(column * 8), z0 = GridWorld(row * 8);
      const uint32_t f00 = grid_->fog_factor({x0, 40.0f, z0}), f10 = grid_->fog_factor({x0 + 64.0f, 40.0f, z0});
      const uint32_t f01 = grid_->fog_factor({x0, 40.0f, z0 + 64.0f});
      const uint32_t f11 = grid_->fog_factor({x0 + 64.0f, 40.0f, z0 + 64.0f});
      for (uint32_t j = 0; j < 5; ++j) {
        for (uint32_t i = 0; i < 5; ++i) {
          const uint32_t fog = (f00 * (4 - i) * (4 - j) + f10 * i * (4 - j) + f01 * (4 - i) * j + f11 * i * j) / 16;
          const auto [it, fresh] = full.insert({{x0 + 16.0f * static_cast<float>(i), z0 + 16.0f * static_cast<float>(j)}, fog});
          EXPECT_EQ(it->second, fog);
        }
      }
    }
    // Every vertex is a full patch's, at the sea's level with its fog; its texture coordinates
    // are the full patch's up to whole repeats, the same repeat across each triangle.
    double largest = 0.0, area = 0.0;
    std::map<std::tuple<float, float, float, float>, int> edges;
    for (const Triangle& t : triangles) {
      const double cross = Cross(t[0], t[1], t[2].p.x, t[2].p.z);
      EXPECT_GT(cross, 0.0);  // wound as the full patches' (the sea is drawn with culling on)
      largest = std::max(largest, cross / 2.0);
      area += cross / 2.0;
      const double repeatU = t[0].u * 64.0 - (t[0].p.x + 65536.0), repeatV = t[0].v * 64.0 - (t[0].p.z + 65536.0);
      EXPECT_EQ(std::fmod(repeatU, 64.0), 0.0) << t[0].p.x << ", " << t[0].p.z << ": u " << t[0].u;
      EXPECT_EQ(std::fmod(repeatV, 64.0), 0.0) << t[0].p.x << ", " << t[0].p.z << ": v " << t[0].v;
      for (int k = 0; k < 3; ++k) {
        const DrawnVertex& v = t[k];
        const auto it = full.find({v.p.x, v.p.z});
        if (it == full.end()) {
          ADD_FAILURE() << "a vertex at " << v.p.x << ", " << v.p.z << " that no full patch has";
          continue;
        }
        EXPECT_EQ(v.p.y, 40.0f);
        EXPECT_EQ(v.specular >> 24, it->second) << v.p.x << ", " << v.p.z;
        EXPECT_EQ(v.u * 64.0 - (v.p.x + 65536.0), repeatU) << v.p.x << ", " << v.p.z;
        EXPECT_EQ(v.v * 64.0 - (v.p.z + 65536.0), repeatV) << v.p.x << ", " << v.p.z;
        const DrawnVertex& w = t[(k + 1) % 3];
        ++edges[{v.p.x, v.p.z, w.p.x, w.p.z}];
      }
    }
    // Closed: each edge is drawn once, and the triangle on its other side has it the other way,
    // unless no sea lies beyond it (a tile border with no sea tile on its right).
    for (const auto& [edge, count] : edges) {
      const auto [x1, z1, x2, z2] = edge;
      EXPECT_EQ(count, 1) << "edge " << x1 << ", " << z1 << " to " << x2 << ", " << z2;
      if (edges.count({x2, z2, x1, z1}) != 0) continue;
      const bool onBorder = (x1 == x2 && std::fmod(x1 + 65536.0f, 64.0f) == 0.0f) ||
                            (z1 == z2 && std::fmod(z1 + 65536.0f, 64.0f) == 0.0f);
      const float length = std::hypot(x2 - x1, z2 - z1);
      const auto beyond = TileOf((x1 + x2) / 2.0f + (z2 - z1) / length, (z1 + z2) / 2.0f - (x2 - x1) / length);
      EXPECT_TRUE(onBorder && sea_.count(beyond) == 0)
          << "a crack along " << x1 << ", " << z1 << " to " << x2 << ", " << z2;
    }
    // Every tile covered once: its area in all, and points spread over each tile each inside one
    // triangle.
    EXPECT_EQ(area, 4096.0 * static_cast<double>(sea_.size()));
    std::map<std::pair<uint32_t, uint32_t>, std::vector<const Triangle*>> byTile;
    for (const Triangle& t : triangles) {
      float x0 = t[0].p.x, x1 = t[0].p.x, z0 = t[0].p.z, z1 = t[0].p.z;
      for (const DrawnVertex& v : t) {
        x0 = std::min(x0, v.p.x), x1 = std::max(x1, v.p.x), z0 = std::min(z0, v.p.z), z1 = std::max(z1, v.p.z);
      }
      const auto first = TileOf(x0, z0), last = TileOf(x1 - 1.0f, z1 - 1.0f);
      for (uint32_t row = first.second; row <= last.second; ++row) {
        for (uint32_t column = first.first; column <= last.first; ++column) byTile[{column, row}].push_back(&t);
      }
    }
    for (const auto& tile : sea_) {
      for (int b = 0; b < 4; ++b) {
        for (int a = 0; a < 4; ++a) {
          // Off every line through two vertices of the 16-unit lattice.
          const double x = GridWorld(tile.first * 8) + 5.137 + 16.0 * a, z = GridWorld(tile.second * 8) + 10.419 + 16.0 * b;
          int inside = 0;
          for (const Triangle* t : byTile[tile]) {
            const Triangle& r = *t;
            inside += Cross(r[0], r[1], x, z) > 0.0 && Cross(r[1], r[2], x, z) > 0.0 && Cross(r[2], r[0], x, z) > 0.0;
          }
          EXPECT_EQ(inside, 1) << "tile " << tile.first << ", " << tile.second << " at " << x << ", " << z;
        }
      }
    }
    return largest;
  }

  const std::set<std::pair<uint32_t, uint32_t>> holes_{
      {kCol + 13, kCol + 9}, {kCol - 6, kCol + 17}, {kCol + 30, kCol + 5}, {kCol + 31, kCol + 5}, {kCol + 32, kCol + 5},
      {kCol + 2, kCol + 21}, {kCol - 13, kCol + 6}};
  std::set<std::pair<uint32_t, uint32_t>> sea_;
};

TEST_F(SeaMergeTest, TheFarSeaMergesIntoBlocksOnTheFullPatchesVerticesWithoutCracks) {
  const std::vector<Triangle> merged = Triangles();
  grid_->set_sea_merge(false);
  const std::vector<Triangle> own = Triangles();
  // Each tile's own patch as the reference: the same checks hold.
  const double ownLargest = CheckAgainstFullPatches(own);
  EXPECT_EQ(ownLargest, 2048.0);
  // Merged: blocks of 4 x 4 tiles (two triangles of 256 x 256 / 2) where nothing comes between,
  // and far fewer triangles.
  const double largest = CheckAgainstFullPatches(merged);
  EXPECT_EQ(largest, 256.0 * 256.0 / 2.0);
  EXPECT_LT(merged.size() * 3, own.size());
  std::map<double, size_t> byArea;
  for (const Triangle& t : merged) ++byArea[Cross(t[0], t[1], t[2].p.x, t[2].p.z) / 2.0];
  EXPECT_GT(byArea[128.0 * 128.0 / 2.0], 0u);  // blocks of 2 x 2 tiles
  EXPECT_GT(byArea[256.0 * 256.0 / 2.0], 10u);
  // The coast tile keeps a patch of its own: no triangle reaches across its borders.
  const float cx = GridWorld((kCol + 7) * 8), cz = GridWorld((kCol + 7) * 8);
  for (const Triangle& t : merged) {
    const float mx = (t[0].p.x + t[1].p.x + t[2].p.x) / 3.0f, mz = (t[0].p.z + t[1].p.z + t[2].p.z) / 3.0f;
    if (TileOf(mx, mz) != std::make_pair(kCol + 7, kCol + 7)) continue;
    for (const DrawnVertex& v : t) EXPECT_TRUE(v.p.x >= cx && v.p.x <= cx + 64.0f && v.p.z >= cz && v.p.z <= cz + 64.0f);
  }
}

// A moving eye changes the patches' steps, blocks and fog only here and there: the rebuild writes
// those patches alone and leaves the others standing in the buffer, and what is drawn is at every
// step of a pan what a rebuild writing every patch draws.
TEST_F(SeaMergeTest, APanRewritesOnlyThePatchesThatChangeAndDrawsWhatAWholeRebuildDraws) {
  auto same = [](const std::vector<Triangle>& a, const std::vector<Triangle>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
      for (size_t k = 0; k < 3; ++k) {
        const DrawnVertex &u = a[i][k], &v = b[i][k];
        if (u.p.x != v.p.x || u.p.y != v.p.y || u.p.z != v.p.z || u.diffuse != v.diffuse || u.specular != v.specular ||
            u.u != v.u || u.v != v.v) {
          return false;
        }
      }
    }
    return true;
  };
  float x = GridWorld((kCol + 8) * 8), z = GridWorld((kCol - 22) * 8), height = 130.0f;
  uint32_t written = 0, shown = 0;
  for (int step = 0; step < 60; ++step) {
    SCOPED_TRACE("step " + std::to_string(step));
    // Steps of 2 units, a jump, a climb and a turn.
    x += step == 20 ? 300.0f : 2.0f;
    height += step == 40 ? 200.0f : 0.0f;
    const float aside = step >= 50 ? 400.0f : 0.0f;
    Look({x, height, z}, {x + aside, 40.0f, GridWorld((kCol + 28) * 8)}, 4000);
    const std::vector<Triangle> kept = Triangles();
    written += grid_->sea_patches_written();
    shown += grid_->sea_patches_shown();
    grid_->forget_sea_patches();
    const std::vector<Triangle> whole = Triangles();
    ASSERT_FALSE(whole.empty());
    ASSERT_TRUE(same(kept, whole));
  }
  // Patches stood from frame to frame (the fog of a far corner changes with most moves).
  EXPECT_LT(written, shown * 3 / 4);
  // A move that changes no patch locks no buffer and draws the same.
  const std::vector<Triangle> before = Triangles();
  Look({x + 0.01f, height, z}, {x + 400.0f, 40.0f, GridWorld((kCol + 28) * 8)}, 4000);
  const std::vector<Triangle> after = Triangles();
  EXPECT_EQ(grid_->sea_patches_written(), 0u);
  EXPECT_TRUE(std::none_of(Log().calls().begin(), Log().calls().end(), [](const gfx::Call& c) { return c.method == "LockVB"; }));
  EXPECT_TRUE(same(before, after));
}

}  // namespace
}  // namespace kvz::test
