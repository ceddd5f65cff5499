// The demo's icon sheets: the tiles of every action, building and unit at the cells the
// interface's icon table gives their icons, each a pictogram of demo_art.h and its name.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "datakit/demo_art.h"

namespace kvz::datakit {

// The five icon sheets "icons0".."icons4" (512 x 512 each) of a skin: each tile at the cell its
// icon id names (8 x 8 cells of 64 pixels on sheets 0 and 1, 5 x 5 of 96 on sheets 2 to 4) shows a
// pictogram of its kind and its name; cells without a tile stay a plain dark tile.
std::vector<std::string> IconSheetPictures(const std::vector<IconTile>& tiles, const FontFace& face, uint32_t tint);

}  // namespace kvz::datakit
