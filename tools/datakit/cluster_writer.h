// Writers of the world grid's data: cluster files "xcl%02x%02x" (heights, cell words, texture
// names, overlays, deposits, owner, water, detail textures, chunks in the game's order or any
// order) and tile sets (the pack index "__pellam_tiles__", the class list "__textures__", the
// pack pictures and their snow variants).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "datakit/model_writer.h"

namespace kvz::datakit {

// A cell word: texture index (bits 2-11), rotation (bits 0-1), mirror (bit 12) and the
// diagonal of its triangles (bit 14).
uint16_t CellWord(int textureIndex, int rotation = 0, bool mirror = false, bool diagonal = false);
// An overlay entry of chunk 1027.
uint32_t OverlayEntry(int tileColumn, int tileRow, int cellColumn, int cellRow, int overlayIndex, int extra = 0);
// "xcl%02x%02x".
std::string ClusterFileName(int cx, int cy);

class ClusterBuilder {
 public:
  ClusterBuilder();

  // Heights of the 64 x 64 grid points by a function of the local point (0..63 each).
  ClusterBuilder& Heights(const std::function<int(int x, int y)>& height);
  ClusterBuilder& Flat(int height) {
    return Heights([height](int, int) { return height; });
  }
  ClusterBuilder& Height(int x, int y, int height);
  // Every cell word, or one cell's (cell 0..31 each).
  ClusterBuilder& AllCells(uint16_t word);
  ClusterBuilder& Cell(int x, int y, uint16_t word);
  ClusterBuilder& TileNames(std::vector<std::string> names);
  ClusterBuilder& OverlayNames(std::vector<std::string> names);
  ClusterBuilder& Overlay(uint32_t entry);
  ClusterBuilder& Colour(int x, int y, uint8_t r, uint8_t g, uint8_t b);
  ClusterBuilder& DepositBytes(int tileColumn, int tileRow, uint8_t first, uint8_t second);
  ClusterBuilder& DepositAmounts(int tileColumn, int tileRow, float first, float second);
  ClusterBuilder& Owner(int32_t owner);
  ClusterBuilder& Water(int tileColumn, int tileRow, uint8_t level, int kind, int flags6to9 = 0, int flags10to17 = 0);
  ClusterBuilder& DetailNames(std::vector<std::string> names);
  ClusterBuilder& Detail(int x, int y, uint8_t index);
  // Replaces the body of a chunk as given (wrong sizes for the reader's checks).
  ClusterBuilder& Raw(uint32_t key, std::string body);

  // The chunk body of a key as the game writes it (empty when the chunk is left out).
  std::string Body(uint32_t key) const;
  // The file with the chunks in the game's order (1029, 1030, 1025, 1026, 1028, 1031, 1036, 1032,
  // 1027, 1033, 1034, 1035; the optional ones only when set, then raw chunks of other keys), or
  // in the order given.
  std::string Build(const std::vector<uint32_t>& order = {}) const;
  bool Write(const std::string& root, std::string_view folder, int cx, int cy) const;

 private:
  std::vector<uint8_t> heights_;
  std::vector<uint16_t> cells_;
  std::vector<std::string> tileNames_;
  std::vector<std::string> overlayNames_;
  std::vector<uint32_t> overlays_;
  std::vector<uint8_t> colours_;
  std::optional<std::vector<uint8_t>> depositBytes_;
  std::optional<std::vector<float>> deposits_;
  int32_t owner_ = 99;
  std::vector<uint8_t> water_;
  std::vector<std::string> detailNames_;
  std::vector<uint8_t> detailMap_;
  std::vector<std::pair<uint32_t, std::string>> raw_;
};

// ---------------------------------------------------------------- tile sets

struct PackTile {
  std::string name;
  int n = 0;
  std::optional<uint32_t> colour;  // ARGB; missing writes the number alone
};

struct TexturePack {
  std::string name;  // the pack picture's name (no extension)
  int columns = 1;
  int rows = 1;
  std::vector<PackTile> tiles;  // rows first, columns x rows of them
  bool snowVariant = false;     // also write "<name>_s.tga"
};

struct TextureClassLine {
  std::string name;
  std::string className;
  std::string overlayValues;  // 64 hexadecimal digits for an overlay, or empty
};

struct TileFolder {
  std::vector<TexturePack> packs;
  std::vector<TextureClassLine> classes;
};

// The text of "__pellam_tiles__" and of "__textures__".
std::string PackIndexText(const std::vector<TexturePack>& packs);
std::string TextureListText(const std::vector<TextureClassLine>& lines);
// The files of a tile set: data\tiles\<set> and data\atiles\<set>, pack pictures of 8 x 8 texels
// per tile in each tile's colour.
GameFiles TileSetFiles(std::string_view set, const TileFolder& tiles, const TileFolder& overlays);

}  // namespace kvz::datakit
