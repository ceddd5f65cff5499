// The unit footprint: loading from the template folder's picture, extents and the facing-turned
// cover test. See unit_projection.h.
#include "entities/unit_projection.h"

#include <algorithm>
#include <string>

#include "base/log_manager.h"
#include "platform/sys.h"
#include "render/tga_image.h"

namespace kvz {
namespace {

// Fixed extents that replace the measured ones for shipyards. The height is still in picture
// values and is scaled afterwards like any other: 223 becomes 56.
constexpr int32_t kShipyardWidth = 101;
constexpr int32_t kShipyardDepth = 175;
constexpr int32_t kShipyardHeight = 223;

// Matches anywhere in the path in any letter case, parent folders included.
bool ContainsShipyard(std::string_view folder) {
  std::string lower(folder);
  for (char& c : lower) c = platform::ToLowerAscii(c);
  return lower.find("shipyard") != std::string::npos;
}

}  // namespace

UnitProjection::~UnitProjection() = default;

// Copies n rows of n values. The picture must have at least firstRow + n rows; load checks this
// before each call.
std::unique_ptr<ProjectionGrid> UnitProjection::make_grid(const uint8_t* pixels, int32_t n, int32_t firstRow) {
  auto grid = std::make_unique<ProjectionGrid>();
  grid->size = n;
  size_t cells = static_cast<size_t>(n) * static_cast<size_t>(n);
  grid->cells = std::make_unique<uint8_t[]>(cells);
  std::copy(pixels + static_cast<size_t>(firstRow) * static_cast<size_t>(n),
            pixels + static_cast<size_t>(firstRow) * static_cast<size_t>(n) + cells, grid->cells.get());
  return grid;
}

// The top square of the picture becomes the straight grid and the square below it, if present, the
// diagonal one. Grids and extents are reset first, so a failed load leaves nothing of an earlier
// one.
int UnitProjection::load(std::string_view folder, bool second) {
  std::string path(folder);
  path += second ? "\\proj2.tga" : "\\proj.tga";
  straight.reset();
  diagonal.reset();
  width = depth = height = extent = 1;
  TgaImage image;
  TgaInfo info;
  // Only 8-bit pictures are footprints; anything else is refused like a missing one.
  if (image.Load(path) != TgaImage::kOk || image.GetInfo(info) != TgaImage::kOk || info.bitsPerPixel != 8 ||
      info.width == 0 || info.height < info.width) {
    LogGeneral("UnitProjection::load: cannot load projection: %.*s\n", static_cast<int>(folder.size()), folder.data());
    return -1;
  }
  int32_t n = info.width;
  straight = make_grid(info.pixels, n, 0);
  // Starting values that any covered cell replaces; maxColumn still at -1 afterwards means that
  // none was found.
  int32_t minColumn = n;
  int32_t maxColumn = -1;
  int32_t minRow = n;
  int32_t maxRow = -1;
  int32_t largest = 0;
  for (int32_t row = 0; row < n; ++row) {
    for (int32_t column = 0; column < n; ++column) {
      uint8_t value = straight->cells[static_cast<size_t>(row) * static_cast<size_t>(n) + static_cast<size_t>(column)];
      if (value == 0) continue;
      minColumn = std::min(minColumn, column);
      maxColumn = std::max(maxColumn, column);
      minRow = std::min(minRow, row);
      maxRow = std::max(maxRow, row);
      largest = std::max<int32_t>(largest, value);
    }
  }
  // A picture without a covered cell keeps the extents 1.
  if (maxColumn >= 0) {
    // The distance between the outermost covered columns: 3 and 10 give 7. A single column gives
    // 0, which is raised to 1.
    width = std::max(1, maxColumn - minColumn);
    depth = std::max(1, maxRow - minRow);
    height = std::max(1, largest);
  }
  if (ContainsShipyard(folder)) {
    width = kShipyardWidth;
    depth = kShipyardDepth;
    height = kShipyardHeight;
  }
  if (info.height > info.width && info.height >= 2 * info.width) diagonal = make_grid(info.pixels, n, n);
  // Divides by 4, rounding up, so 10 becomes 3. A value of 255 is kept unscaled.
  if (height != 255) height = (height + 3) / 4;
  // Taken last, so that it includes the shipyard values and the scaled height.
  extent = std::max({width, depth, height});
  LogGeneral("UnitProjection::load: %.*s (%dx%dx%d)\n", static_cast<int>(folder.size()), folder.data(), width, depth,
             height);
  return 0;
}

// Odd facings use the diagonal grid, and facing / 2 is the number of quarter turns applied to the
// position. With n = 10 and facing 2, position (3, 1) reads row 3, column 8. for_each_covered must
// keep the same mapping.
int32_t UnitProjection::test(int32_t facing, int32_t x, int32_t y) const {
  if (facing < 0 || facing >= 8) return 0;
  const ProjectionGrid* grid = (facing & 1) ? diagonal.get() : straight.get();
  if (grid == nullptr) return 0;
  int32_t n = grid->size;
  int32_t row = 0;
  int32_t column = 0;
  switch (facing / 2) {
    case 0:
      row = y;
      column = x;
      break;
    case 1:
      row = x;
      column = n - 1 - y;
      break;
    case 2:
      row = n - 1 - y;
      column = n - 1 - x;
      break;
    default:
      row = n - 1 - x;
      column = y;
      break;
  }
  if (row < 0 || row >= n || column < 0 || column >= n) return 0;
  return grid->cells[static_cast<size_t>(row) * static_cast<size_t>(n) + static_cast<size_t>(column)];
}

}  // namespace kvz
