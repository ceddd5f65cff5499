// What the world grid tests share: a renderer on the recording back end in a temporary game
// folder, the entity world with a player table, the log, the "default" tile set, cluster files
// written with the datakit into isle folders named in the player records, and footprints made
// in code.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/registry_key.h"
#include "datakit/cluster_writer.h"
#include "datakit/world_data.h"
#include "entities/entity_world.h"
#include "game/game_state.h"
#include "render/renderer_fixture.h"
#include "sound/sound_services.h"
#include "support/null_sound.h"
#include "units/unit_base.h"
#include "entities/unit_projection.h"
#include "world/grid.h"

namespace kvz::test {

// Tile set "default": pack "Pack0" of 4 x 2 tiles and an overlay pack of 2 x 1.
inline datakit::GameFiles DefaultTileSet() {
  datakit::TileFolder tiles;
  tiles.packs.push_back({"Pack0", 4, 2,
                         {{"grass", 1, 0xFF208020u},
                          {"rock", 2, 0xFF808080u},
                          {"sand", 3, 0xFFC0C080u},
                          {"road", 4, 0xFF404040u},
                          {"mud", 5, 0xFF604020u},
                          {"swamp", 6, 0xFF204020u},
                          {"snow", 7, 0xFFF0F0F0u},
                          {"water", 0, 0xFF2020C0u}},
                         true});
  tiles.classes = {{"GRASS2", "Mud", ""},  {"grass", "LevelGround", ""}, {"rock", "Undefined", ""},
                   {"sand", "Road", ""},   {"road", "Road", ""},          {"mud", "Mud", ""},
                   {"swamp", "Swamp", ""}, {"snow", "Snow", ""},          {"water", "water", ""}};
  datakit::TileFolder overlays;
  overlays.packs.push_back({"Over0", 2, 1, {{"crack", 0, 0x80FF0000u}, {"flower", 1, 0xFFFFFF00u}}, false});
  overlays.classes = {{"crack", "Road", "0001000200030004000500060007000800090010001100120013001400150016"},
                      {"flower", "FieldPath", ""}};
  return datakit::TileSetFiles("default", tiles, overlays);
}

// A footprint of n x n world units with the centred square of `covered` units set, extents
// width x depth x height.
inline void SetFootprint(UnitTemplate* t, int n, int covered, int width, int depth, int height) {
  auto p = std::make_unique<UnitProjection>();
  std::vector<uint8_t> pixels(static_cast<size_t>(n * n), 0);
  const int first = (n - covered) / 2;
  for (int y = first; y < first + covered; ++y) {
    for (int x = first; x < first + covered; ++x) pixels[static_cast<size_t>(y * n + x)] = 255;
  }
  p->straight = UnitProjection::make_grid(pixels.data(), n, 0);
  p->diagonal = UnitProjection::make_grid(pixels.data(), n, 0);
  p->width = width;
  p->depth = depth;
  p->height = height;
  p->extent = std::max({width, depth, height});
  t->footprint = std::move(p);
}

// Sound services holding an environment-source table that the tests fill, as the mission's
// sounds file fills the sound manager's.
class TableSound : public NullSound {
 public:
  const EnvSoundSource* GetEnvSource(int index) override {
    return index >= 0 && index < GetEnvSourceCount() ? &sources[static_cast<size_t>(index)] : nullptr;
  }
  int GetEnvSourceCount() override { return static_cast<int>(sources.size()); }
  // A source at cell (x, y) with its inner and outer radius.
  void Add(uint16_t x, uint16_t y, uint16_t inner, uint16_t outer) {
    EnvSoundSource s;
    s.x = x;
    s.y = y;
    s.radius1 = inner;
    s.radius2 = outer;
    sources.push_back(s);
  }
  std::vector<EnvSoundSource> sources;
};

class GridTest : public RendererTest {
 protected:
  void SetUp() override {
    RendererTest::SetUp();
    StartRenderer(320, 240);
    EntityWorld::Reset();
    GetGameState().AllocatePlayerTable();
    ResetDisplayOptions();
    RefillMinesFlag() = false;
    ViewDistanceSetting() = 2048;
    Grid::relight_counter() = 0;
    InstallSound(&sound_);
    ASSERT_TRUE(datakit::WriteGameFiles(dir_.path(), DefaultTileSet()));
    CaptureLog();
  }
  void TearDown() override {
    grid_.reset();
    EntityWorld::Reset();
    InstallSound(nullptr);
    RendererTest::TearDown();
  }

  // Names an isle folder in a player record.
  static void Isle(int player, const std::string& folder) { GetGameState().Player(player)->isleFolder = folder; }
  // Writes a cluster file into an isle folder.
  void Cluster(const std::string& folder, int cx, int cy, const datakit::ClusterBuilder& b) {
    ASSERT_TRUE(b.Write(dir_.path(), folder, cx, cy));
  }
  // A land cluster of flat ground at a height, every cell painted "grass".
  static datakit::ClusterBuilder Land(int height = 50) {
    datakit::ClusterBuilder b;
    b.Flat(height).TileNames({"grass", "rock"}).AllCells(datakit::CellWord(0));
    return b;
  }
  // The demo mission's archipelago with its tile set and world textures, each isle folder named
  // in its player's record, loaded as the mission loads it.
  Grid& BuildDemoArchipelago() {
    for (const datakit::GameFiles& files :
         {datakit::DemoTileSet(), datakit::DemoWorldTextures(), datakit::DemoArchipelago()}) {
      EXPECT_TRUE(datakit::WriteGameFiles(dir_.path(), files));
    }
    const std::vector<std::string> folders = datakit::DemoIsleFolders();
    for (size_t i = 0; i < folders.size(); ++i) Isle(static_cast<int>(i), folders[i]);
    grid_.reset();
    grid_ = std::make_unique<Grid>("data\\scenarios\\demo", "data\\scenarios\\demo", "");
    return *grid_;
  }
  Grid& Build(const char* tileSet = "default") {
    grid_.reset();
    grid_ = std::make_unique<Grid>("data\\scenarios\\test", "data\\scenarios\\test", tileSet);
    return *grid_;
  }

  static void Footprint(UnitTemplate* t, int n, int covered, int width, int depth, int height) {
    SetFootprint(t, n, covered, width, depth, height);
  }

  std::unique_ptr<Grid> grid_;
  TableSound sound_;
};

}  // namespace kvz::test
