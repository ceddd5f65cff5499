// Cluster file and tile set writers: see cluster_writer.h.
#include "datakit/cluster_writer.h"

#include <algorithm>
#include <cstdio>

#include "datakit/chunk_writer.h"
#include "datakit/tga_writer.h"

namespace kvz::datakit {
namespace {

// Holds the data of one map cluster in fixed-size arrays and packs it into a chunk container; it
// also produces the index texts and flat-coloured textures of tile sets. The chained setters only
// change members and may come in any order. Build then decides which keys go into the file and in
// what order, Body serialises each key, and Write stores the result under the name made from the
// cluster's position. Optional blocks enter the default file only once they have been set.
constexpr uint32_t kClusterType = 261;
constexpr uint32_t kClusterVersion = 0x10000;

// Each name ends with a zero byte, the last one too: "a" and "bc" give 5 bytes. No names give an
// empty body.
std::string Names(const std::vector<std::string>& names) {
  std::string body;
  for (const std::string& n : names) {
    body += n;
    body.push_back('\0');
  }
  return body;
}

}  // namespace

// Rotation takes bits 0-1, the texture index bits 2-11, mirror bit 12 and diagonal bit 14. Index
// 5, rotation 1 and mirror give 1 + 20 + 4096 = 4117. Larger values are cut by the masks, so index
// 1024 becomes 0.
uint16_t CellWord(int textureIndex, int rotation, bool mirror, bool diagonal) {
  return static_cast<uint16_t>((rotation & 3) | ((textureIndex & 0x3FF) << 2) | (mirror ? 1 << 12 : 0) |
                               (diagonal ? 1 << 14 : 0));
}

// From the lowest bit up: cell column (2 bits), cell row (2), extra (3), overlay index (12), tile
// column (3), tile row (3). Tile (1, 2), cell (3, 0), index 5 and extra 0 give 3 + 640 + 524288 +
// 8388608 = 8913539.
uint32_t OverlayEntry(int tileColumn, int tileRow, int cellColumn, int cellRow, int overlayIndex, int extra) {
  return static_cast<uint32_t>(cellColumn & 3) | (static_cast<uint32_t>(cellRow & 3) << 2) |
         (static_cast<uint32_t>(extra & 7) << 4) | (static_cast<uint32_t>(overlayIndex & 0xFFF) << 7) |
         (static_cast<uint32_t>(tileColumn & 7) << 19) | (static_cast<uint32_t>(tileRow & 7) << 22);
}

// Two hex digits for each index, so (128, 9) gives "xcl8009"; the masks keep the length fixed.
std::string ClusterFileName(int cx, int cy) {
  char name[16];
  std::snprintf(name, sizeof name, "xcl%02x%02x", static_cast<unsigned>(cx) & 0xFFu, static_cast<unsigned>(cy) & 0xFFu);
  return name;
}

// The sizes are 64 x 64 heights, 32 x 32 cells, 32 x 32 colours of 3 bytes, 8 x 8 water tiles of 3
// bytes and 32 x 32 detail entries. The setters index these without checks, so coordinates must
// stay within them.
ClusterBuilder::ClusterBuilder()
    : heights_(4096, 0), cells_(1024, 0xFFFF), colours_(3072, 255), water_(192, 0), detailMap_(1024, 255) {}

ClusterBuilder& ClusterBuilder::Heights(const std::function<int(int, int)>& height) {
  for (int x = 0; x < 64; ++x) {
    // Stored column by column, with y running fastest. The result is cut to a byte, so heights
    // must lie in 0-255.
    for (int y = 0; y < 64; ++y) heights_[static_cast<size_t>(x * 64 + y)] = static_cast<uint8_t>(height(x, y));
  }
  return *this;
}

ClusterBuilder& ClusterBuilder::Height(int x, int y, int height) {
  heights_[static_cast<size_t>(x * 64 + y)] = static_cast<uint8_t>(height);
  return *this;
}

ClusterBuilder& ClusterBuilder::AllCells(uint16_t word) {
  std::fill(cells_.begin(), cells_.end(), word);
  return *this;
}

ClusterBuilder& ClusterBuilder::Cell(int x, int y, uint16_t word) {
  // Same order as the heights: cell (1, 2) is entry 34.
  cells_[static_cast<size_t>(x * 32 + y)] = word;
  return *this;
}

ClusterBuilder& ClusterBuilder::TileNames(std::vector<std::string> names) {
  tileNames_ = std::move(names);
  return *this;
}

ClusterBuilder& ClusterBuilder::OverlayNames(std::vector<std::string> names) {
  overlayNames_ = std::move(names);
  return *this;
}

ClusterBuilder& ClusterBuilder::Overlay(uint32_t entry) {
  overlays_.push_back(entry);
  return *this;
}

ClusterBuilder& ClusterBuilder::Colour(int x, int y, uint8_t r, uint8_t g, uint8_t b) {
  // Here x runs fastest, unlike in the heights and cells: (1, 2) is entry 65 and starts at byte
  // 195.
  const size_t i = static_cast<size_t>(y * 32 + x) * 3;
  colours_[i] = r;
  colours_[i + 1] = g;
  colours_[i + 2] = b;
  return *this;
}

ClusterBuilder& ClusterBuilder::DepositBytes(int tileColumn, int tileRow, uint8_t first, uint8_t second) {
  // Two values for each of 64 tiles, created by the first call. Its mere existence makes Build add
  // chunk 1031, with zeros for the tiles not set.
  if (!depositBytes_) depositBytes_.emplace(128, 0);
  const size_t i = static_cast<size_t>(tileRow * 8 + tileColumn) * 2;
  (*depositBytes_)[i] = first;
  (*depositBytes_)[i + 1] = second;
  return *this;
}

ClusterBuilder& ClusterBuilder::DepositAmounts(int tileColumn, int tileRow, float first, float second) {
  // Independent of the byte block above: this one is written as floats in chunk 1036, and either
  // may be present without the other.
  if (!deposits_) deposits_.emplace(128, 0.0f);
  const size_t i = static_cast<size_t>(tileRow * 8 + tileColumn) * 2;
  (*deposits_)[i] = first;
  (*deposits_)[i + 1] = second;
  return *this;
}

ClusterBuilder& ClusterBuilder::Owner(int32_t owner) {
  owner_ = owner;
  return *this;
}

ClusterBuilder& ClusterBuilder::Water(int tileColumn, int tileRow, uint8_t level, int kind, int flags6to9,
                                      int flags10to17) {
  const size_t i = static_cast<size_t>(tileRow * 8 + tileColumn) * 3;
  water_[i] = level;
  // The kind fills the low four bits and the flags the high four: kind 3 with flags 1 gives 0x13.
  water_[i + 1] = static_cast<uint8_t>((kind & 0xF) | ((flags6to9 & 0xF) << 4));
  water_[i + 2] = static_cast<uint8_t>(flags10to17);
  return *this;
}

ClusterBuilder& ClusterBuilder::DetailNames(std::vector<std::string> names) {
  detailNames_ = std::move(names);
  return *this;
}

ClusterBuilder& ClusterBuilder::Detail(int x, int y, uint8_t index) {
  // The map is written only when detail names are set as well; without them these indices do not
  // reach the file.
  detailMap_[static_cast<size_t>(y * 32 + x)] = index;
  return *this;
}

ClusterBuilder& ClusterBuilder::Raw(uint32_t key, std::string body) {
  raw_.emplace_back(key, std::move(body));
  return *this;
}

std::string ClusterBuilder::Body(uint32_t key) const {
  // A raw body takes the place of the built one, and the first one added for a key wins.
  for (const auto& [k, body] : raw_) {
    if (k == key) return body;
  }
  ByteWriter w;
  switch (key) {
    case 1025:
      w.Bytes(heights_.data(), heights_.size());
      break;
    case 1026:
      for (uint16_t c : cells_) w.U16(c);
      break;
    case 1027:
      for (uint32_t e : overlays_) w.U32(e);
      break;
    case 1028:
      w.Bytes(colours_.data(), colours_.size());
      break;
    case 1029:
      return Names(tileNames_);
    case 1030:
      return Names(overlayNames_);
    case 1031:
      // When the caller's order asks for a block that was not set, the chunk is still there but
      // empty. The same goes for unknown keys.
      if (depositBytes_) w.Bytes(depositBytes_->data(), depositBytes_->size());
      break;
    case 1032:
      w.I32(owner_);
      break;
    case 1033:
      w.Bytes(water_.data(), water_.size());
      break;
    case 1034:
      if (!detailNames_.empty()) w.Bytes(detailMap_.data(), detailMap_.size());
      break;
    case 1035:
      return Names(detailNames_);
    case 1036:
      if (deposits_) {
        for (float f : *deposits_) w.F32(f);
      }
      break;
    default:
      break;
  }
  return w.str();
}

// An order that is given is followed literally: keys may repeat, and whatever it leaves out, raw
// chunks included, is not written.
std::string ClusterBuilder::Build(const std::vector<uint32_t>& order) const {
  std::vector<uint32_t> keys = order;
  if (keys.empty()) {
    keys = {1029, 1030, 1025, 1026, 1028};
    if (depositBytes_) keys.push_back(1031);
    if (deposits_) keys.push_back(1036);
    keys.insert(keys.end(), {1032, 1027, 1033});
    if (!detailNames_.empty()) keys.insert(keys.end(), {1034, 1035});
    for (const auto& [key, body] : raw_) {
      // Raw keys already in the list keep their place and only have their body replaced; new ones
      // go to the end, once each.
      if (std::find(keys.begin(), keys.end(), key) == keys.end()) keys.push_back(key);
    }
  }
  ChunkFileBuilder file(kClusterType, kClusterVersion);
  for (uint32_t key : keys) file.Add(key, Body(key));
  return file.Build();
}

bool ClusterBuilder::Write(const std::string& root, std::string_view folder, int cx, int cy) const {
  return WriteGameFile(root, std::string(folder) + "\\" + ClusterFileName(cx, cy), Build());
}

// ---------------------------------------------------------------- tile sets

std::string PackIndexText(const std::vector<TexturePack>& packs) {
  std::string text;
  // Only numbers are formatted into this buffer; names are appended to the string, so their length
  // does not matter.
  char line[64];
  for (const TexturePack& p : packs) {
    text += "[" + p.name + "]\n";
    std::snprintf(line, sizeof line, "%dx%d;1x1\n", p.columns, p.rows);
    text += line;
    for (const PackTile& t : p.tiles) {
      // A tile takes two lines, its number with an optional hex colour and then its name. The
      // colour has no leading zeros.
      if (t.colour) {
        std::snprintf(line, sizeof line, "%d %x\n", t.n, *t.colour);
      } else {
        std::snprintf(line, sizeof line, "%d\n", t.n);
      }
      text += line;
      text += t.name + "\n";
    }
  }
  return text;
}

std::string TextureListText(const std::vector<TextureClassLine>& lines) {
  std::string text;
  for (const TextureClassLine& l : lines) {
    text += l.name + "/" + l.className + "/x/x";
    // The fifth field is left out altogether, slash included, when there are no overlay values.
    // Lines end in "\r\n" here, in the pack index in "\n".
    if (!l.overlayValues.empty()) text += "/" + l.overlayValues;
    text += "\r\n";
  }
  return text;
}

GameFiles TileSetFiles(std::string_view set, const TileFolder& tiles, const TileFolder& overlays) {
  GameFiles files;
  auto folderFiles = [&files](const std::string& folder, const TileFolder& f) {
    files.push_back({folder + "\\__pellam_tiles__", PackIndexText(f.packs)});
    files.push_back({folder + "\\__textures__", TextureListText(f.classes)});
    for (const TexturePack& p : f.packs) {
      TgaFileSpec spec;
      // Each tile is 8 x 8 pixels, so a pack of 4 x 2 tiles makes a picture of 32 x 16.
      spec.width = static_cast<uint16_t>(8 * p.columns);
      spec.height = static_cast<uint16_t>(8 * p.rows);
      spec.bitsPerPixel = 32;
      spec.alphaBits = 8;
      spec.topDown = true;
      // The second pass makes the "_s" picture, which has one light grey throughout in place of
      // the tile colours.
      for (int snow = 0; snow < (p.snowVariant ? 2 : 1); ++snow) {
        std::vector<uint8_t> pixels(static_cast<size_t>(spec.width) * spec.height * 4);
        for (int y = 0; y < spec.height; ++y) {
          for (int x = 0; x < spec.width; ++x) {
            // Tiles fill the picture by their place in the list, row by row, not by their number
            // n. With 4 columns, pixel (10, 9) belongs to tile 1 * 4 + 1 = 5.
            const size_t t = static_cast<size_t>((y / 8) * p.columns + x / 8);
            // Places past the end of the list and tiles without a colour come out mid grey.
            uint32_t argb = t < p.tiles.size() && p.tiles[t].colour ? *p.tiles[t].colour : 0xFF808080u;
            if (snow) argb = 0xFFE0E0E0u;
            uint8_t* px = &pixels[(static_cast<size_t>(y) * spec.width + static_cast<size_t>(x)) * 4];
            // Lowest byte first, which gives blue, green, red, alpha.
            px[0] = static_cast<uint8_t>(argb);
            px[1] = static_cast<uint8_t>(argb >> 8);
            px[2] = static_cast<uint8_t>(argb >> 16);
            px[3] = static_cast<uint8_t>(argb >> 24);
          }
        }
        files.push_back({folder + "\\" + p.name + (snow ? "_s" : "") + ".tga", MakeTga(spec, pixels)});
      }
    }
  };
  // Both folders get the same layout and differ only in the parent directory.
  folderFiles("data\\tiles\\" + std::string(set), tiles);
  folderFiles("data\\atiles\\" + std::string(set), overlays);
  return files;
}

}  // namespace kvz::datakit
