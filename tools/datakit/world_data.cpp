// The demo world's files: see world_data.h.
#include "datakit/world_data.h"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <utility>
#include <vector>

#include "datakit/cluster_writer.h"
#include "datakit/tga_writer.h"

namespace kvz::datakit {
namespace {

GameFile Picture(const std::string& path, int side, uint32_t argb) {
  TgaFileSpec spec;
  spec.width = spec.height = static_cast<uint16_t>(side);
  spec.bitsPerPixel = 32;
  spec.alphaBits = 8;
  spec.topDown = true;
  std::vector<uint8_t> pixels(static_cast<size_t>(side * side) * 4);
  for (size_t i = 0; i < pixels.size(); i += 4) {
    pixels[i] = static_cast<uint8_t>(argb);
    pixels[i + 1] = static_cast<uint8_t>(argb >> 8);
    pixels[i + 2] = static_cast<uint8_t>(argb >> 16);
    pixels[i + 3] = static_cast<uint8_t>(argb >> 24);
  }
  return {path, MakeTga(spec, pixels)};
}

// The arrow of a move target and of the facing ring, 64 pixels square, pointing at the top row
// (the texture's first row, which the decal's facing turns towards the way the unit will face).
// The decals tint it green or red and repeat its edge pixels beyond its square: everything but
// the arrow is fully transparent, so the ground and the move range around it stay in sight. A
// dark rim keeps the arrow readable on light ground; its body lets some of the ground through.
GameFile ArrowPicture(const std::string& path) {
  constexpr int kSide = 64;
  constexpr float kRim = 1.5f;
  const std::vector<std::pair<float, float>> outline = {{32, 4},  {58, 31}, {42, 31}, {42, 60},
                                                        {22, 60}, {22, 31}, {6, 31}};
  const size_t n = outline.size();
  auto inside = [&](float x, float y) {
    bool in = false;
    for (size_t i = 0, j = n - 1; i < n; j = i++) {
      const auto [xi, yi] = outline[i];
      const auto [xj, yj] = outline[j];
      if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) in = !in;
    }
    return in;
  };
  auto rimDistance = [&](float x, float y) {
    float best = 1e9f;
    for (size_t i = 0; i < n; ++i) {
      const auto [x0, y0] = outline[i];
      const auto [x1, y1] = outline[(i + 1) % n];
      const float dx = x1 - x0, dy = y1 - y0;
      const float t = std::clamp(((x - x0) * dx + (y - y0) * dy) / (dx * dx + dy * dy), 0.0f, 1.0f);
      best = std::min(best, std::hypot(x - x0 - t * dx, y - y0 - t * dy));
    }
    return best;
  };
  TgaFileSpec spec;
  spec.width = spec.height = kSide;
  spec.bitsPerPixel = 32;
  spec.alphaBits = 8;
  spec.topDown = true;
  std::vector<uint8_t> pixels(static_cast<size_t>(kSide * kSide) * 4, 0);
  for (int py = 0; py < kSide; ++py) {
    for (int px = 0; px < kSide; ++px) {
      // Four by four samples: the body white at alpha 176, the rim dark and opaque.
      float alpha = 0.0f, grey = 0.0f;
      for (int sy = 0; sy < 4; ++sy) {
        for (int sx = 0; sx < 4; ++sx) {
          const float x = static_cast<float>(px) + (static_cast<float>(sx) + 0.5f) / 4.0f;
          const float y = static_cast<float>(py) + (static_cast<float>(sy) + 0.5f) / 4.0f;
          if (!inside(x, y)) continue;
          const bool rim = rimDistance(x, y) < kRim;
          const float a = rim ? 1.0f : 176.0f / 255.0f;
          alpha += a;
          grey += a * (rim ? 48.0f : 255.0f);
        }
      }
      if (alpha == 0.0f) continue;
      const auto c = static_cast<uint8_t>(grey / alpha + 0.5f);
      uint8_t* p = &pixels[static_cast<size_t>(py * kSide + px) * 4];
      p[0] = p[1] = p[2] = c;
      p[3] = static_cast<uint8_t>(alpha / 16.0f * 255.0f + 0.5f);
    }
  }
  return {path, MakeTga(spec, pixels)};
}

void Append(GameFiles& to, GameFiles more) {
  for (GameFile& f : more) to.push_back(std::move(f));
}

// A model of `arrows` flat boxes in a ring around the origin (the rose's eight arrows) or one
// box (a moon).
GameFiles RingModel(const std::string& folder, const std::string& ani, int arrows) {
  ModelBuilder b(1);
  const int root = b.AddEmpty("root", -1, TranslationMatrix(0, 0, 0));
  for (int i = 0; i < arrows; ++i) {
    const float angle = static_cast<float>(i) * 0.7853982f;
    b.AddMesh("arrow" + std::to_string(i), root,
              BoxMesh({-0.1f, 0.0f, 0.3f}, {0.1f, 0.05f, 1.0f}, SimpleMaterial("rose")),
              RotationMatrix({0, 1, 0}, angle));
  }
  GameFiles files = b.Files(folder, ani);
  files.push_back(Picture(folder + "\\rose.tga", 8, 0xFFFFFFFFu));
  return files;
}

}  // namespace

// The colours given with the tiles are the tiles' pictures and what the isle pictures of the game
// map and the compass are painted in, under the markers of the units and buildings, pure green
// (the player's), blue (allies') and red (enemies'): the grass is an olive green that none of them
// melts into (a bright grass green hid the player's markers on the map), and the flowers mark it
// less than they did.
GameFiles DemoTileSet() {
  TileFolder tiles;
  tiles.packs.push_back({"Ground0", 4, 2,
                         {{"grass", 0, 0xFF4C6A34u},
                          {"rock", 1, 0xFF8A8478u},
                          {"sand", 2, 0xFFD8C890u},
                          {"road", 3, 0xFF505050u},
                          {"mud", 4, 0xFF6A4A2Au},
                          {"swamp", 5, 0xFF3A5A3Au},
                          {"snow", 6, 0xFFF4F4F4u},
                          {"seabed", 7, 0xFF406080u}},
                         true});
  tiles.classes = {{"grass", "LevelGround", ""}, {"rock", "Undefined", ""}, {"sand", "FieldPath", ""},
                   {"road", "Road", ""},         {"mud", "Mud", ""},         {"swamp", "Swamp", ""},
                   {"snow", "Snow", ""},         {"seabed", "ShallowWater", ""}};
  TileFolder overlays;
  overlays.packs.push_back({"Marks0", 2, 2,
                            {{"crack", 0, 0x80302010u}, {"flowers", 1, 0x80E0D060u}, {"stones", 2, 0xFF909090u},
                             {"tracks", 3, 0x60403020u}},
                            false});
  overlays.classes = {{"crack", "Road", "0001000200030004000500060007000800090010001100120013001400150016"},
                      {"flowers", "LevelGround", ""},
                      {"stones", "FieldPath", ""},
                      {"tracks", "Road", ""}};
  return TileSetFiles("default", tiles, overlays);
}

GameFiles DemoWorldTextures() {
  GameFiles files;
  const char* const textures[] = {"steepness", "ocean",    "river", "lake",      "shallow",  "frozen",    "water_env",
                                  "ray",       "lightning", "fractal", "dir_arrow", "sea_env", "sea_border"};
  uint32_t colour = 0xFF204060u;
  for (const char* name : textures) {
    const std::string path = std::string("data\\textures\\") + name + ".tga";
    files.push_back(std::string_view(name) == "dir_arrow" ? ArrowPicture(path) : Picture(path, 16, colour));
    colour += 0x00101010u;
  }
  for (const char* name : {"brush", "construction", "construction_ne"}) {
    files.push_back(Picture(std::string("data\\layout\\") + name + ".tga", 16, 0x8000FF00u));
  }
  Append(files, RingModel("data\\layout\\dirrose", "ruza.ani", 8));
  Append(files, RingModel("data\\objects\\sky\\Moon_01", "Moon_01.ani", 1));
  Append(files, RingModel("data\\objects\\sky\\Moon_02", "Moon_02.ani", 1));
  return files;
}

// The last part of an isle's folder is the isle's name on the screen ("Isle: North" when the
// camera comes over it).
std::vector<std::string> DemoIsleFolders() {
  return {"data\\scenarios\\demo\\North", "data\\scenarios\\demo\\East", "data\\scenarios\\demo\\South"};
}

namespace {

// The height of a cluster's height point (x, y) on an isle: land rises from a shore at 30 to a
// plateau at 60, on the west and east sides too unless `shoreWestEast` is off; `ridge` adds a
// north-south ridge at x 28..35, under the west cluster's rock tiles.
int IsleHeight(int x, int y, bool ridge, bool shoreWestEast = true) {
  const int edge = std::min(shoreWestEast ? std::min(x, 63 - x) : 63, std::min(y, 63 - y));
  int h = edge < 6 ? 30 + edge * 5 : 60;
  if (ridge && x >= 28 && x <= 35) h += 100 - 12 * std::abs(2 * x - 63);
  return std::clamp(h, 0, 255);
}

}  // namespace

int DemoClusterHeight(int cx, int cy, int x, int y) {
  x = std::clamp(x, 0, 63);
  y = std::clamp(y, 0, 63);
  if (cy == 100 && (cx == 100 || cx == 101)) {
    // Isle folder 0: a ridge and a lake at level 60.
    const bool west = cx == 100;
    if (west && x >= 40 && x < 48 && y >= 40 && y < 48) return 45;  // the lake bed of tile (5, 5)
    // One land mass across the seam at the west cluster's x 63 and the east one's x 0, level up
    // to its west and east ends as it always was: a shore on either side of the seam cut a trough
    // down to 30 through the isle, whose lit slopes showed as a bright band across the ground and
    // whose low ground painted the game map's isle cyan.
    return IsleHeight(x, y, west, false);
  }
  if (cx == 104 && cy == 100) return x < 16 ? 36 : IsleHeight(x, y, false);  // isle folder 1
  if (cx == 100 && (cy == 103 || cy == 104)) {
    const bool north = cy == 103;  // isle folder 2, one land mass across the seam
    return IsleHeight(x, north ? std::max(y - 8, 0) : std::min(y + 8, 63), false);
  }
  return -1;
}

GameFiles DemoArchipelago() {
  const std::vector<std::string> folders = DemoIsleFolders();
  GameFiles files;
  auto add = [&files](const std::string& folder, int cx, int cy, const ClusterBuilder& b) {
    files.push_back({folder + "\\" + ClusterFileName(cx, cy), b.Build()});
  };
  // Isle folder 0: clusters (100, 100) and (101, 100), a ridge and a lake at level 60.
  for (int cx = 100; cx <= 101; ++cx) {
    ClusterBuilder b;
    const bool west = cx == 100;
    b.Heights([&](int x, int y) { return DemoClusterHeight(cx, 100, x, y); });
    b.TileNames({"grass", "rock", "Sand"}).OverlayNames({"crack"});
    for (int x = 0; x < 32; ++x) {
      for (int y = 0; y < 32; ++y) b.Cell(x, y, CellWord(west && x >= 14 && x <= 17 ? 1 : (x + y) % 7 == 0 ? 2 : 0, x % 4, false, (x + y) % 2 == 0));
    }
    if (west) b.Water(5, 5, 60, 2);
    // Iron under tile (2, 4) and aldinium under tile (2, 6) of the east cluster, where the demo
    // mission's mines stand.
    if (!west) b.DepositBytes(2, 4, 15, 0).DepositBytes(2, 6, 0, 15);
    b.Overlay(OverlayEntry(1, 1, 2, 2, 0)).Owner(0);
    add(folders[0], cx, 100, b);
  }
  // Isle folder 1: cluster (104, 100), shallow tiles along the west shore, deposits, overlays.
  {
    ClusterBuilder b;
    b.Heights([&](int x, int y) { return DemoClusterHeight(104, 100, x, y); });
    b.TileNames({"sand", "", "grass", "mud"}).OverlayNames({"flowers", "stones", "tracks"});
    b.AllCells(CellWord(2));
    for (int y = 0; y < 32; ++y) {
      for (int x = 0; x < 8; ++x) b.Cell(x, y, CellWord(0, 1, true));
    }
    for (int row = 0; row < 8; ++row) b.Water(0, row, 40, 3).Water(1, row, 40, 3);
    b.DepositBytes(4, 4, 12, 0).DepositBytes(5, 4, 0, 7).DepositAmounts(4, 4, 1200.0f, 0.0f);
    // Free iron and aldinium near the computer player's headquarters, for the mines its economy
    // places.
    b.DepositBytes(3, 1, 12, 0).DepositBytes(3, 2, 12, 0).DepositBytes(6, 1, 0, 9).DepositBytes(6, 2, 0, 9);
    // In tile order (row by row), as the game writes them.
    b.Overlay(OverlayEntry(4, 2, 2, 1, 2, 3)).Overlay(OverlayEntry(3, 3, 0, 0, 0)).Overlay(OverlayEntry(3, 3, 1, 0, 1));
    b.Owner(1);
    add(folders[1], 104, 100, b);
  }
  // Isle folder 2: clusters (100, 103) and (100, 104), detail textures.
  for (int cy = 103; cy <= 104; ++cy) {
    ClusterBuilder b;
    const bool north = cy == 103;
    b.Heights([&](int x, int y) { return DemoClusterHeight(100, cy, x, y); });
    b.TileNames({"grass", "mud", "swamp"}).AllCells(CellWord(0));
    for (int x = 10; x < 20; ++x) b.Cell(x, 12, CellWord(north ? 1 : 2));
    b.DetailNames({"1Pebbles", "2Grass"}).Owner(2);
    for (int x = 8; x < 24; ++x) b.Detail(x, 8, x < 16 ? 0 : 1);
    add(folders[2], 100, cy, b);
  }
  return files;
}

std::vector<std::string> NetDemoIsleFolders() {
  return {"data\\scenarios\\netdemo\\Amber", "data\\scenarios\\netdemo\\Birch", "data\\scenarios\\netdemo\\Cedar",
          "data\\scenarios\\netdemo\\Dune"};
}

GameFiles NetDemoArchipelago() {
  const std::vector<std::string> folders = NetDemoIsleFolders();
  GameFiles files;
  for (int i = 0; i < 4; ++i) {
    ClusterBuilder b;
    b.Heights([](int x, int y) { return IsleHeight(x, y, false); });
    b.TileNames({"grass", "Sand"}).AllCells(CellWord(0)).Owner(i);
    files.push_back({folders[static_cast<size_t>(i)] + "\\" + ClusterFileName(100 + 2 * i, 100), b.Build()});
  }
  return files;
}

}  // namespace kvz::datakit
