// The demo's icon sheets; see icon_sheets.h.
#include "datakit/icon_sheets.h"

#include <algorithm>
#include <cmath>

#include "datakit/canvas.h"
#include "ui/widget.h"

namespace kvz::datakit {

namespace {

// The words of a text in lines no wider than `width`, the text's own line breaks taken as spaces:
// as few lines as filling each with the words that fit gives; a word wider than a line is broken
// with a hyphen where the line ends.
std::string FitLines(const FontFace& face, const std::string& text, int width) {
  std::vector<std::string> words;
  std::string word;
  const auto push = [&](std::string w) {
    while (w.size() > 1 && Canvas::TextWidth(face, w) > width) {
      size_t n = w.size() - 1;
      while (n > 1 && Canvas::TextWidth(face, w.substr(0, n) + "-") > width) --n;
      words.push_back(w.substr(0, n) + "-");
      w = w.substr(n);
    }
    words.push_back(w);
  };
  for (const char ch : text + " ") {
    if (ch == ' ' || ch == '\n') {
      if (!word.empty()) push(word);
      word.clear();
    } else {
      word += ch;
    }
  }
  std::string out, line;
  for (const std::string& w : words) {
    const std::string longer = line.empty() ? w : line + " " + w;
    if (!line.empty() && Canvas::TextWidth(face, longer) > width) {
      out += (out.empty() ? "" : "\n") + line;
      line = w;
    } else {
      line = longer;
    }
  }
  if (!line.empty()) out += (out.empty() ? "" : "\n") + line;
  return out;
}

}  // namespace

std::vector<std::string> IconSheetPictures(const std::vector<IconTile>& tiles, const FontFace& face, uint32_t tint) {
  std::vector<Canvas> sheets(5, Canvas(512, 512));
  const uint32_t top = 0xFF000000u | (Shade(tint, 0.9f) & 0xFFFFFFu);
  const uint32_t bottom = 0xFF000000u | (Shade(tint, 0.35f) & 0xFFFFFFu);
  // Every cell a plain tile first, so an icon without artwork is an empty tile, not a hole.
  for (int sheet = 0; sheet < 5; ++sheet) {
    const int cells = sheet < 2 ? 8 : 5, side = sheet < 2 ? 64 : 96;
    for (int row = 0; row < cells; ++row) {
      for (int column = 0; column < cells; ++column) {
        const int x = column * side, y = row * side;
        sheets[static_cast<size_t>(sheet)].Gradient(x + 1, y + 1, x + side - 1, y + side - 1, top, bottom);
        sheets[static_cast<size_t>(sheet)].Frame(x + 1, y + 1, x + side - 1, y + side - 1, 1, 0xFF8090A0u);
      }
    }
  }
  // A cell of a 5 x 5 sheet that the icon table puts on an 8 x 8 sheet (the empty icon's) is one
  // plain tile as well, rather than parts of the four small tiles under it.
  for (int i = 0; i < kIconCellCount; ++i) {
    const IconId id = 0x2000000u | static_cast<uint32_t>(i);
    const int sheet = ComputeIconSheet(id);
    float u0 = 0, v0 = 0, u1 = 0, v1 = 0;
    ComputeIconUV(id, u0, v0, u1, v1);
    if (sheet >= 2 || u1 - u0 < 0.15f) continue;
    const int x = static_cast<int>(std::lround(u0 * 512.0f)), y = static_cast<int>(std::lround(v0 * 512.0f));
    const int side = static_cast<int>(std::lround((u1 - u0) * 512.0f));
    sheets[static_cast<size_t>(sheet)].Gradient(x + 1, y + 1, x + side - 1, y + side - 1, top, bottom);
    sheets[static_cast<size_t>(sheet)].Frame(x + 1, y + 1, x + side - 1, y + side - 1, 1, 0xFF8090A0u);
  }
  for (const IconTile& tile : tiles) {
    const int sheet = ComputeIconSheet(static_cast<IconId>(tile.iconId));
    float u0 = 0, v0 = 0, u1 = 0, v1 = 0;
    ComputeIconUV(static_cast<IconId>(tile.iconId), u0, v0, u1, v1);
    if (sheet < 0 || sheet > 4 || u1 <= u0) continue;
    Canvas& c = sheets[static_cast<size_t>(sheet)];
    const int x0 = static_cast<int>(std::lround(u0 * 512.0f)), y0 = static_cast<int>(std::lround(v0 * 512.0f));
    const int side = static_cast<int>(std::lround((u1 - u0) * 512.0f));
    const uint32_t colour = tile.kind == TileKind::kBuilding   ? 0xFFD8C8A0u
                            : tile.kind == TileKind::kUnit     ? 0xFF9CC070u
                            : tile.kind == TileKind::kResearch ? 0xFFB0A0E0u
                                                               : 0xFFE8E8E8u;
    // The picture above, the name below it (the tile's tooltip names it too), in lines that each
    // fit the tile: a line wider than the tile lost its ends on both sides ("Archimedes rocket
    // launcher" read "rcket launche").
    const std::string label = FitLines(face, tile.label, side - 4);
    const int textHeight = label.empty() ? 0 : Canvas::TextHeight(face, label);
    const int pictureSide = std::max(8, side - 6 - textHeight);
    DrawPictogram(c, tile.picture, x0 + (side - pictureSide) / 2, y0 + 3, pictureSide, colour);
    if (!label.empty()) {
      c.TextCentred(face, x0 + 1, y0 + side - 3 - textHeight, x0 + side - 1, y0 + side - 3, label, 0xFFFFFFFFu,
                    0xFF000000u);
    }
  }
  std::vector<std::string> out;
  for (const Canvas& c : sheets) out.push_back(c.Tga());
  return out;
}

}  // namespace kvz::datakit
