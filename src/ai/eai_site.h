// The economic AI's building-site map: one byte per cell in a 512 x 512 window around the origin
// of the running site search, classified band by band as the search widens, with the footprint
// test of each placement rule and the ring order in which candidate corners are tried.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

namespace kvz {

// The window: cell (dx, dz) relative to the origin at row dz + 256, column dx + 256.
constexpr int32_t kSiteMapSide = 512;
constexpr int32_t kSiteMapCentre = 256;
// The search widens in eight bands of 32 cells: band k covers the square of half-size 31 + 32 k.
constexpr int32_t kSiteBandCount = 8;
constexpr int32_t kSiteBandWidth = 32;

// Cell bits.
enum SiteCellBit : uint8_t {
  kSiteUnusable = 0x80,  // steep, another player's ground, occupied, or not classified yet
  kSiteBlocker = 0x10,   // a blocking object stands on the cell (always with 0x80)
  kSiteLow = 0x08,       // at most 9 height units above the water level, or no tile
  kSiteIron = 0x04,      // dry flat land on the first deposit
  kSiteAldinium = 0x02,  // dry flat land on the second deposit
  kSiteWater = 0x01,     // shallow or deep water, or no tile
};

// Placement rules (GetBuildingPlacementKind).
enum SiteRule : int32_t {
  kSiteRuleFlat = 1,
  kSiteRuleIron = 2,
  kSiteRuleAldinium = 3,
  kSiteRulePumpingStation = 4,
  kSiteRuleShore = 5,
};

struct SiteMap {
  uint8_t cells[kSiteMapSide * kSiteMapSide];
  int32_t originX = 0;  // cells
  int32_t originZ = 0;
  int32_t classifiedBands = 0;

  // Every cell unusable (not classified) around a new origin.
  void Reset(int32_t cellX, int32_t cellZ);
  // The byte of the cell at (dx, dz) from the origin; 0x80 outside the window.
  uint8_t At(int32_t dx, int32_t dz) const {
    const int32_t col = dx + kSiteMapCentre, row = dz + kSiteMapCentre;
    if (col < 0 || row < 0 || col >= kSiteMapSide || row >= kSiteMapSide) return kSiteUnusable;
    return cells[row * kSiteMapSide + col];
  }
  // Classifies the cells of band k that are not classified yet (the bands below it first).
  void ClassifyBand(int32_t band);
};

// The program-wide state of the site search.
struct SiteSearchState {
  int32_t player = -1;      // the searching player
  uint8_t anyEntity = 0;    // handed to the occupancy query (always 0 here)
  int32_t relayAttempts = 0;  // the relay chain's ring counter
  // When set, the points of the relay posts the chain created, in creation order (kvz-mission).
  std::vector<std::pair<int32_t, int32_t>>* relayPosts = nullptr;
};

SiteMap& TheSiteMap();
SiteSearchState& TheSiteSearch();

// The byte of the absolute cell (cx, cz) for the searching player.
uint8_t ClassifySiteCell(int32_t cx, int32_t cz);

// Whether a footprint of width x depth world units (exchanged by bit 1 of dir) whose first cell
// is (x, z) relative to the origin passes the placement rule on the site map, with no blocking
// object in the ring of margin cells around it.
bool TestSiteFootprint(int32_t x, int32_t z, int32_t width, int32_t depth, int32_t dir, int32_t rule,
                       int32_t margin);

// What the site search's callback answers for a passing footprint.
enum class SiteVerdict { kTake, kNext, kGiveUp };

// The site search around the origin of the map (Reset first): band by band, the band's cells
// classified, then for every radius of the band, for the eight octants and the offsets along
// them, the corner tried in the directions 0, 2, 4 and 6. The first footprint that passes and
// that the callback takes wins. True with its corner (relative to the origin) and direction.
template <typename Accept>
bool SearchSiteRings(int32_t width, int32_t depth, int32_t rule, Accept&& accept, int32_t& outX, int32_t& outZ,
                     int32_t& outDir) {
  SiteMap& map = TheSiteMap();
  for (int32_t band = 0; band < kSiteBandCount; ++band) {
    map.ClassifyBand(band);
    for (int32_t r = band * kSiteBandWidth; r < (band + 1) * kSiteBandWidth; ++r) {
      for (int32_t octant = 0; octant < 8; ++octant) {
        for (int32_t j = 0; j <= r; ++j) {
          static constexpr int8_t kOctants[8][4] = {{-1, 0, 0, -1}, {-1, 0, 0, 1}, {1, 0, 0, 1}, {1, 0, 0, -1},
                                                    {0, -1, -1, 0}, {0, 1, -1, 0}, {0, 1, 1, 0}, {0, -1, 1, 0}};
          // (x, z) = (a j + b r, c j + d r) with the octant's signs.
          const int8_t* o = kOctants[octant];
          const int32_t x = o[0] * j + o[1] * r;
          const int32_t z = o[2] * j + o[3] * r;
          for (int32_t dir = 0; dir < 8; dir += 2) {
            if (!TestSiteFootprint(x, z, width, depth, dir, rule, 2)) continue;
            const SiteVerdict verdict = accept(x, z, dir);
            if (verdict == SiteVerdict::kNext) continue;
            if (verdict == SiteVerdict::kGiveUp) return false;
            outX = x;
            outZ = z;
            outDir = dir;
            return true;
          }
        }
      }
    }
  }
  return false;
}

}  // namespace kvz
