// The economic AI's site search: the cell bytes of the site map, the footprint rules, the order
// in which the ring search tries corners and its bands.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "ai/eai_site.h"
#include "world/grid.h"

namespace kvz {
namespace {

// Paints the site map around origin (0, 0): row r of `rows` at dz = z0 + r, character c at
// dx = x0 + c. '.' flat, 'L' low flat, '~' low water, 'w' water, 'i' iron, 'a' aldinium,
// '#' unusable, 'x' blocking object; everything else of the map stays unusable. `bands` bands
// count as classified.
void Paint(int32_t x0, int32_t z0, const std::vector<std::string>& rows, int32_t bands = kSiteBandCount) {
  SiteMap& map = TheSiteMap();
  map.Reset(0, 0);
  for (size_t r = 0; r < rows.size(); ++r) {
    for (size_t c = 0; c < rows[r].size(); ++c) {
      uint8_t v = kSiteUnusable;
      switch (rows[r][c]) {
        case '.': v = 0; break;
        case 'L': v = kSiteLow; break;
        case '~': v = kSiteLow | kSiteWater; break;
        case 'w': v = kSiteWater; break;
        case 'i': v = kSiteIron; break;
        case 'a': v = kSiteAldinium; break;
        case 'x': v = kSiteUnusable | kSiteBlocker; break;
        default: break;
      }
      const int32_t dx = x0 + static_cast<int32_t>(c), dz = z0 + static_cast<int32_t>(r);
      map.cells[(dz + kSiteMapCentre) * kSiteMapSide + dx + kSiteMapCentre] = v;
    }
  }
  map.classifiedBands = bands;
}

struct FootprintCase {
  const char* what;
  std::vector<std::string> rows;  // painted from (0, 0)
  int32_t x, z, width, depth, dir, rule, margin;
  bool passes;
};

TEST(SiteFootprintTest, RulesOnPaintedMaps) {
  const std::vector<FootprintCase> cases = {
      {"flat land", {"...", "..."}, 0, 0, 48, 32, 0, kSiteRuleFlat, 0, true},
      {"a quarter turn swaps width and depth", {"...", "..."}, 0, 0, 48, 32, 2, kSiteRuleFlat, 0, false},
      {"turned onto a fitting patch", {"..", "..", ".."}, 0, 0, 48, 32, 6, kSiteRuleFlat, 0, true},
      {"sizes round up to whole cells", {"..", ".."}, 0, 0, 17, 16, 0, kSiteRuleFlat, 0, true},
      {"sizes round up past the patch", {"..", ".."}, 0, 0, 33, 16, 0, kSiteRuleFlat, 0, false},
      {"flat refuses iron", {"..i"}, 0, 0, 48, 16, 0, kSiteRuleFlat, 0, false},
      {"flat refuses aldinium", {".a."}, 0, 0, 48, 16, 0, kSiteRuleFlat, 0, false},
      {"flat refuses water", {"..w"}, 0, 0, 48, 16, 0, kSiteRuleFlat, 0, false},
      {"flat refuses unusable", {"#.."}, 0, 0, 48, 16, 0, kSiteRuleFlat, 0, false},
      {"flat takes low land", {"LL."}, 0, 0, 48, 16, 0, kSiteRuleFlat, 0, true},
      {"iron wants iron everywhere", {"iii"}, 0, 0, 48, 16, 0, kSiteRuleIron, 0, true},
      {"iron with one plain cell", {"ii."}, 0, 0, 48, 16, 0, kSiteRuleIron, 0, false},
      {"aldinium wants aldinium", {"aa"}, 0, 0, 32, 16, 0, kSiteRuleAldinium, 0, true},
      {"aldinium refuses iron", {"ai"}, 0, 0, 32, 16, 0, kSiteRuleAldinium, 0, false},
      {"a blocker two cells off with margin 2", {"x...", "....", "..."}, 2, 2, 16, 16, 0, kSiteRuleFlat, 2, false},
      {"a blocker three cells off with margin 2", {"x....", ".....", ".....", "....."}, 3, 3, 16, 16, 0,
       kSiteRuleFlat, 2, true},
      {"other flags in the margin do not matter", {"#w~", "#..", "ia#"}, 1, 1, 16, 16, 0, kSiteRuleFlat, 1, true},
      // Pumping station: water side 0 +x, 2 +z, 4 -x, 6 -z; two cells of that side must see a
      // low cell within two cells.
      {"pump, water side +x", {"..~", "..~"}, 0, 0, 32, 32, 0, kSiteRulePumpingStation, 0, true},
      {"pump, low cell two cells beyond", {"..#~", "..#~"}, 0, 0, 32, 32, 0, kSiteRulePumpingStation, 0, true},
      {"pump, low cell three cells beyond", {"..##~", "..##~"}, 0, 0, 32, 32, 0, kSiteRulePumpingStation, 0, false},
      {"pump, low land counts", {"..L", "..L"}, 0, 0, 32, 32, 0, kSiteRulePumpingStation, 0, true},
      {"pump, one low cell beyond", {"..~", "..#"}, 0, 0, 32, 32, 0, kSiteRulePumpingStation, 0, false},
      {"pump, the corner looks along the side too", {"..~", "..#", "~~#"}, 0, 0, 32, 32, 0,
       kSiteRulePumpingStation, 0, true},
      {"pump, one cell wide along its water side", {".~", ".~", ".~"}, 0, 0, 48, 16, 2, kSiteRulePumpingStation, 0,
       false},
      {"pump, water side +z", {"..", "..", "~~"}, 0, 0, 32, 32, 2, kSiteRulePumpingStation, 0, true},
      {"pump, water side -x", {"~..", "~.."}, 1, 0, 32, 32, 4, kSiteRulePumpingStation, 0, true},
      {"pump, water side -z", {"~~", "..", ".."}, 0, 1, 32, 32, 6, kSiteRulePumpingStation, 0, true},
      {"pump, water on the wrong side", {"~..", "~.."}, 1, 0, 32, 32, 0, kSiteRulePumpingStation, 0, false},
      {"pump refuses water under it", {".~~", ".~~"}, 0, 0, 32, 32, 0, kSiteRulePumpingStation, 0, false},
      // Shore: the footprint on water, land beyond on the land side (0 +z, 2 -x, 4 -z, 6 +x).
      {"shore, land side +z", {"www", "..."}, 0, 0, 48, 16, 0, kSiteRuleShore, 0, true},
      {"shore, land two cells beyond", {"www", "###", "..."}, 0, 0, 48, 16, 0, kSiteRuleShore, 0, true},
      {"shore, land three cells beyond", {"www", "###", "###", "..."}, 0, 0, 48, 16, 0, kSiteRuleShore, 0, false},
      {"shore, water beyond is no land", {"www", "~~~", "~~~"}, 0, 0, 48, 16, 0, kSiteRuleShore, 0, false},
      {"shore, low land is land", {"ww", "LL"}, 0, 0, 32, 16, 0, kSiteRuleShore, 0, true},
      {"shore, land under the footprint", {"w.w", "..."}, 0, 0, 48, 16, 0, kSiteRuleShore, 0, false},
      {"shore, land side -x", {".ww", ".ww"}, 1, 0, 32, 32, 2, kSiteRuleShore, 0, true},
      {"shore, land side -z", {"..", "ww"}, 0, 1, 32, 16, 4, kSiteRuleShore, 0, true},
      {"shore, land side +x", {"ww.", "ww."}, 0, 0, 32, 32, 6, kSiteRuleShore, 0, true},
      {"shore, one cell of land beyond", {"www", "..#"}, 0, 0, 48, 16, 0, kSiteRuleShore, 0, true},
      {"shore, only a corner's land", {"www", "#.#"}, 1, 0, 16, 16, 0, kSiteRuleShore, 0, false},
      {"an unknown rule", {"..."}, 0, 0, 16, 16, 0, 7, 0, false},
  };
  for (const FootprintCase& c : cases) {
    Paint(0, 0, c.rows);
    EXPECT_EQ(TestSiteFootprint(c.x, c.z, c.width, c.depth, c.dir, c.rule, c.margin), c.passes) << c.what;
  }
}

TEST(SiteFootprintTest, CellsOutsideTheWindowAreUnusable) {
  Paint(254, 0, {".."});
  EXPECT_TRUE(TestSiteFootprint(254, 0, 16, 16, 0, kSiteRuleFlat, 0));
  EXPECT_EQ(TheSiteMap().At(256, 0), kSiteUnusable);
  EXPECT_EQ(TheSiteMap().At(-257, 0), kSiteUnusable);
  EXPECT_FALSE(TestSiteFootprint(255, 0, 32, 16, 0, kSiteRuleFlat, 0));
}

using Tried = std::tuple<int32_t, int32_t, int32_t>;

TEST(SiteRingSearchTest, TheOriginIsTriedEightTimesInEachDirection) {
  Paint(0, 0, {"."});
  std::vector<Tried> tried;
  int32_t x = 9, z = 9, dir = 9;
  const bool found = SearchSiteRings(
      16, 16, kSiteRuleFlat,
      [&](int32_t dx, int32_t dz, int32_t d) {
        tried.emplace_back(dx, dz, d);
        return SiteVerdict::kNext;
      },
      x, z, dir);
  EXPECT_FALSE(found);
  std::vector<Tried> expected;
  for (int octant = 0; octant < 8; ++octant) {
    for (int32_t d : {0, 2, 4, 6}) expected.emplace_back(0, 0, d);
  }
  EXPECT_EQ(tried, expected);
}

TEST(SiteRingSearchTest, CornersAreTriedRadiusByRadiusOctantByOctant) {
  // Three free cells at radius 1: (0, -1) on the first octant, (1, 1) on the third and (-1, 0)
  // on the fifth; the order of the answers follows the octants, not the cells' rows.
  Paint(-1, -1, {"#.#", ".##", "##."});
  std::vector<Tried> tried;
  int32_t x = 9, z = 9, dir = 9;
  EXPECT_FALSE(SearchSiteRings(
      16, 16, kSiteRuleFlat,
      [&](int32_t dx, int32_t dz, int32_t d) {
        if (d == 0) tried.emplace_back(dx, dz, d);
        return SiteVerdict::kNext;
      },
      x, z, dir));
  // (0, -1) is j = 0 of octants 1 and 4; (1, 1) is j = 1 of octants 3 and 7; (-1, 0) is j = 0
  // of octants 5 and 8.
  EXPECT_EQ(tried, (std::vector<Tried>{{0, -1, 0}, {1, 1, 0}, {0, -1, 0}, {-1, 0, 0}, {1, 1, 0}, {-1, 0, 0}}));

  // The first taken footprint ends the search; giving up ends it without a site.
  EXPECT_TRUE(SearchSiteRings(
      16, 16, kSiteRuleFlat, [](int32_t dx, int32_t, int32_t) { return dx == 1 ? SiteVerdict::kTake : SiteVerdict::kNext; },
      x, z, dir));
  EXPECT_EQ(std::make_tuple(x, z, dir), std::make_tuple(1, 1, 0));
  int calls = 0;
  EXPECT_FALSE(SearchSiteRings(
      16, 16, kSiteRuleFlat,
      [&](int32_t, int32_t, int32_t) {
        ++calls;
        return SiteVerdict::kGiveUp;
      },
      x, z, dir));
  EXPECT_EQ(calls, 1);
}

TEST(SiteRingSearchTest, AFootprintIntoTheNextBandIsRejectedAndNotTriedAgain) {
  ASSERT_EQ(RunningWorldGrid(), nullptr);  // cells of the later bands classify as water without tiles
  // A shore site at corner (30, 0) facing 0: water at x 30..32 under it, land beyond on +z. Its
  // third cell lies in band 1, which is classified only after band 0 has been searched.
  const std::vector<std::string> rows = {"~~", ".."};
  Paint(30, 0, rows, 1);
  std::vector<Tried> tried;
  int32_t x = 9, z = 9, dir = 9;
  auto record = [&](int32_t dx, int32_t dz, int32_t d) {
    tried.emplace_back(dx, dz, d);
    return SiteVerdict::kTake;
  };
  const bool found = SearchSiteRings(48, 16, kSiteRuleShore, record, x, z, dir);
  EXPECT_EQ(std::count(tried.begin(), tried.end(), Tried{30, 0, 0}), 0);
  EXPECT_TRUE(!found || std::make_tuple(x, z) != std::make_tuple(30, 0));

  // The same footprint passes once its band is known.
  Paint(30, 0, rows, 1);
  TheSiteMap().ClassifyBand(1);
  EXPECT_EQ(TheSiteMap().At(32, 0), kSiteLow | kSiteWater);
  tried.clear();
  ASSERT_TRUE(SearchSiteRings(48, 16, kSiteRuleShore, record, x, z, dir));
  EXPECT_EQ(std::make_tuple(x, z, dir), std::make_tuple(30, 0, 0));
}

TEST(SiteMapTest, BandsClassifyEachCellOnceOutwards) {
  ASSERT_EQ(RunningWorldGrid(), nullptr);
  SiteMap& map = TheSiteMap();
  map.Reset(100, 100);
  map.ClassifyBand(0);
  EXPECT_EQ(map.At(31, -31), kSiteLow | kSiteWater);
  EXPECT_EQ(map.At(32, 0), kSiteUnusable);
  map.cells[(kSiteMapCentre) * kSiteMapSide + kSiteMapCentre] = 0;  // band 0 is not classified again
  map.ClassifyBand(2);
  EXPECT_EQ(map.At(0, 0), 0);
  EXPECT_EQ(map.At(-95, 95), kSiteLow | kSiteWater);
  EXPECT_EQ(map.At(96, 0), kSiteUnusable);
  map.ClassifyBand(kSiteBandCount - 1);
  EXPECT_EQ(map.At(255, -255), kSiteLow | kSiteWater);
  EXPECT_EQ(map.At(-256, 0), kSiteUnusable);  // the window's first row and column stay unusable
}

}  // namespace
}  // namespace kvz
