// The economic AI's building-site map: see eai_site.h.
#include "ai/eai_site.h"

#include <algorithm>
#include <cstring>

#include "world/building_placement.h"
#include "world/grid.h"

namespace kvz {

SiteMap& TheSiteMap() {
  static SiteMap map;
  return map;
}

SiteSearchState& TheSiteSearch() {
  static SiteSearchState state;
  return state;
}

void SiteMap::Reset(int32_t cellX, int32_t cellZ) {
  std::memset(cells, kSiteUnusable, sizeof(cells));
  originX = cellX;
  originZ = cellZ;
  classifiedBands = 0;
}

void SiteMap::ClassifyBand(int32_t band) {
  band = std::min(band, kSiteBandCount - 1);
  for (; classifiedBands <= band; ++classifiedBands) {
    const int32_t outer = kSiteBandWidth * classifiedBands + kSiteBandWidth - 1;
    const int32_t inner = kSiteBandWidth * classifiedBands;  // cells nearer than this are done
    for (int32_t dz = -outer; dz <= outer; ++dz) {
      const bool innerRow = dz > -inner && dz < inner;
      uint8_t* row = &cells[(dz + kSiteMapCentre) * kSiteMapSide + kSiteMapCentre];
      for (int32_t dx = -outer; dx <= outer; ++dx) {
        // Inside the inner square only the columns of the band's edge are new.
        if (innerRow && dx > -inner && dx < inner) dx = inner;
        row[dx] = ClassifySiteCell(originX + dx, originZ + dz);
      }
    }
  }
}

uint8_t ClassifySiteCell(int32_t cx, int32_t cz) {
  const Grid* grid = RunningWorldGrid();
  const bool inside = grid != nullptr && cx >= 0 && cz >= 0 && cx < kCellsPerSide && cz < kCellsPerSide;
  GridTile* tile = inside ? grid->get_tile(2u * static_cast<uint32_t>(cx), 2u * static_cast<uint32_t>(cz)) : nullptr;
  // Without a tile a cell counts as deep water.
  const int surface = tile != nullptr ? tile->get_surface_class(cx % 4, cz % 4) : 1;
  if (surface == 3) return kSiteUnusable;
  if (surface == 0 || surface == 2) {
    if (tile == nullptr || tile->cluster == nullptr || tile->cluster->owner != TheSiteSearch().player) {
      return kSiteUnusable;
    }
  }
  if (inside) {
    const uint32_t ux = static_cast<uint32_t>(cx), uz = static_cast<uint32_t>(cz);
    const bool blocker = grid->get_cell_blocker(ux, uz);
    if (grid->is_cell_occupied(ux, uz, TheSiteSearch().anyEntity != 0)) {
      return blocker ? kSiteUnusable | kSiteBlocker : kSiteUnusable;
    }
    if (blocker) return kSiteUnusable | kSiteBlocker;
  }
  uint8_t bits = IsNearWater(cx, cz) ? kSiteLow : 0;
  if (surface == 2) {
    float iron = 0.0f, aldinium = 0.0f;
    tile->cluster->get_deposit((cx / 4) % 8, (cz / 4) % 8, iron, aldinium);
    if (iron > 0.0f) bits |= kSiteIron;
    if (aldinium > 0.0f) bits |= kSiteAldinium;
    return bits;
  }
  return bits | kSiteWater;
}

namespace {

// Whether one of the one or two cells beyond (x, z) in direction (sx, sz) passes the test.
template <typename Test>
bool Beyond(const SiteMap& map, int32_t x, int32_t z, int32_t sx, int32_t sz, Test&& test) {
  return test(map.At(x + sx, z + sz)) || test(map.At(x + 2 * sx, z + 2 * sz));
}

// The footprint cells on one side of a cw x ch footprint that look beyond it, and whether one of
// them does so successfully: the side (sx, sz) and, for its two corner cells, the adjacent sides
// too. Counts the cells that find what the test wants.
template <typename Test>
int32_t CountSide(const SiteMap& map, int32_t x, int32_t z, int32_t cw, int32_t ch, int32_t sx, int32_t sz,
                  Test&& test) {
  int32_t count = 0;
  if (sx != 0) {
    const int32_t col = sx > 0 ? x + cw - 1 : x;
    for (int32_t j = 0; j < ch; ++j) {
      const int32_t row = z + j;
      bool ok = Beyond(map, col, row, sx, 0, test);
      if (!ok && j == 0) ok = Beyond(map, col, row, 0, -1, test);
      if (!ok && j == ch - 1) ok = Beyond(map, col, row, 0, 1, test);
      if (ok) ++count;
    }
  } else {
    const int32_t row = sz > 0 ? z + ch - 1 : z;
    for (int32_t i = 0; i < cw; ++i) {
      const int32_t col = x + i;
      bool ok = Beyond(map, col, row, 0, sz, test);
      if (!ok && i == 0) ok = Beyond(map, col, row, -1, 0, test);
      if (!ok && i == cw - 1) ok = Beyond(map, col, row, 1, 0, test);
      if (ok) ++count;
    }
  }
  return count;
}

// The unit step of a side by direction byte: 0 +x, 2 +z, 4 -x, 6 -z.
void SideStep(int32_t side, int32_t& sx, int32_t& sz) {
  static constexpr int8_t kSteps[4][2] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};
  const int32_t k = (side / 2) & 3;
  sx = kSteps[k][0];
  sz = kSteps[k][1];
}

}  // namespace

bool TestSiteFootprint(int32_t x, int32_t z, int32_t width, int32_t depth, int32_t dir, int32_t rule,
                       int32_t margin) {
  const SiteMap& map = TheSiteMap();
  const bool turned = (dir & 2) != 0;
  const int32_t cw = ((turned ? depth : width) + 15) / 16;
  const int32_t ch = ((turned ? width : depth) + 15) / 16;
  if (cw <= 0 || ch <= 0) return false;

  uint8_t refuse = 0, need = 0;
  switch (rule) {
    case kSiteRuleFlat:
    case kSiteRulePumpingStation:
      refuse = kSiteUnusable | kSiteIron | kSiteAldinium | kSiteWater;
      break;
    case kSiteRuleIron:
      need = kSiteIron;
      break;
    case kSiteRuleAldinium:
      need = kSiteAldinium;
      break;
    case kSiteRuleShore:
      need = kSiteWater;
      break;
    default:
      return false;
  }
  for (int32_t j = 0; j < ch; ++j) {
    for (int32_t i = 0; i < cw; ++i) {
      const uint8_t c = map.At(x + i, z + j);
      if ((c & refuse) != 0 || (c & need) != need) return false;
    }
  }

  if (rule == kSiteRulePumpingStation || rule == kSiteRuleShore) {
    int32_t sx = 0, sz = 0;
    int32_t counted = 0;
    if (rule == kSiteRulePumpingStation) {
      // The water side: 0 +x, 2 +z, 4 -x, 6 -z.
      SideStep(dir, sx, sz);
      counted = CountSide(map, x, z, cw, ch, sx, sz, [](uint8_t c) { return (c & kSiteLow) != 0; });
    } else {
      // The land side: 0 +z, 2 -x, 4 -z, 6 +x.
      SideStep(dir + 2, sx, sz);
      counted = CountSide(map, x, z, cw, ch, sx, sz,
                          [](uint8_t c) { return (c & (kSiteUnusable | kSiteWater)) == 0; });
    }
    if (counted < 2) return false;
  }

  for (int32_t j = -margin; j < ch + margin; ++j) {
    for (int32_t i = -margin; i < cw + margin; ++i) {
      if (i >= 0 && i < cw && j >= 0 && j < ch) continue;
      if ((map.At(x + i, z + j) & kSiteBlocker) != 0) return false;
    }
  }
  return true;
}

}  // namespace kvz
