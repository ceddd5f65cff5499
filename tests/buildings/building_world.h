// The world of the building tests: the grid test world (a renderer on the recording back end in
// a temporary game folder, the entity world with its player table and the game server's hooks)
// with one cluster of datakit terrain at world 0 .. 512 on both axes, a clock the test sets, the
// local human player 0 and the computer player 1, and building, headquarters and drone templates
// made in code.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/def_reader.h"
#include "buildings/b_hq_economy_mode.h"
#include "buildings/b_hq_military.h"
#include "buildings/building_base.h"
#include "datakit/model_writer.h"
#include "entities/entity_world.h"
#include "entities/object_block.h"
#include "game/game_constants.h"
#include "render/const_anim.h"
#include "support/fake_game_clock.h"
#include "units/classes/unit_creator.h"
#include "world/grid_fixture.h"

namespace kvz::test {

class BuildingTest : public GridTest {
 protected:
  void SetUp() override {
    GridTest::SetUp();
    clock_ = std::make_unique<FakeGameClock>();
    GameStateStruct& game = GetGameState();
    game.localPlayer = 0;
    game.Player(0)->control = kPlayerHuman;
    game.Player(1)->control = kPlayerComputer;
    // A 3 x 2-cell power plant (48 x 32 world units) costing 100 water, 200 energy, 300 steel
    // and 400 high-grade steel over 100 seconds.
    site_ = EntityWorld::Template("plant", "BPowerPlant", kCategoryBuilding);
    Footprint(site_, 48, 32, 48, 32, 20);
    site_->buildCost = TimeCost{100, 200, 300, 400, 0, 100};
    Footprint(EntityWorld::Template("mine", "BIronOreMine", kCategoryBuilding), 48, 32, 48, 32, 20);
    hqTemplate_ = EntityWorld::Template("hq", "BHQEconomyMode", kCategoryBuilding);
    Footprint(hqTemplate_, 64, 48, 64, 64, 30);
    EntityWorld::Template("Creator", "UnitCreator", kCategoryUnit);
    saveRatio_ = BuildingDestruction_SpeedRatio;
  }
  void TearDown() override {
    BuildingDestruction_SpeedRatio = saveRatio_;
    clock_.reset();
    ConstAnim::release(ConstAnim::kMission);
    GridTest::TearDown();
  }

  // One cluster (world 0 .. 512) of terrain heights by the cluster's grid point (0..63 each).
  Grid& Terrain(const std::function<int(int x, int z)>& heights) {
    Isle(0, "isle0");
    datakit::ClusterBuilder b;
    b.Heights(heights).TileNames({"grass", "rock"}).AllCells(datakit::CellWord(0));
    Cluster("isle0", 128, 128, b);
    return Build();
  }
  Grid& FlatTerrain(int height = 60) {
    return Terrain([height](int, int) { return height; });
  }

  void At(float seconds) {
    clock_->SetGameTime(seconds);
    now_ = seconds;
  }
  // Sets the clock and runs the per-frame step of the entities.
  void Frame(float seconds, std::initializer_list<Entity*> entities) {
    At(seconds);
    for (Entity* e : entities) e->Update(seconds);
  }

  template <typename T = BuildingBase>
  T* Spawn(const char* name, int player, int x, int z) {
    return dynamic_cast<T*>(EntityWorld::Spawn(name, player, x, z));
  }
  // A construction site placed as the game server places one.
  BuildingBase* Site(int x = 200, int z = 200, int player = 0) {
    BuildingBase* b = Spawn("plant", player, x, z);
    b->OnPlaced(0);
    return b;
  }

  // A model of named empty nodes and a frame count, written into a folder of the game folder.
  ConstAnim* Model(const std::string& folder, const std::string& name, const std::vector<std::string>& nodes,
                   int frames = 1) {
    datakit::ModelBuilder builder(frames);
    const int root = builder.AddEmpty(nodes.front(), -1, datakit::TranslationMatrix(0, 0, 0));
    for (size_t i = 1; i < nodes.size(); ++i) {
      builder.AddEmpty(nodes[i], root, datakit::TranslationMatrix(0, static_cast<float>(i), 0));
    }
    EXPECT_TRUE(datakit::WriteGameFiles(dir_.path(), builder.Files(folder, name)));
    ConstAnim* model = ConstAnim::get_mission(folder.c_str(), name.c_str());
    EXPECT_NE(model, nullptr);
    return model;
  }

  // Saves an entity and loads its object2 block into another one.
  static void SaveAndLoad(Entity* from, Entity* to) {
    std::string file;
    from->WriteObjectBlock(&file);
    DefReader reader;
    reader.SetObjectGrammar();
    ASSERT_EQ(reader.LoadText(file.c_str()), 0) << reader.GetErrorText() << "\n" << file;
    ASSERT_EQ(reader.Validate(), 0);
    ObjectPlacement placement;
    ApplyObjectBlock(*to, *reader.GetBlock(0), placement);
  }
  // Loads an object2 block of keys into an entity.
  static void LoadKeys(Entity* to, const std::string& keys) {
    DefReader reader;
    reader.SetObjectGrammar();
    const std::string text = "object2 \"x\" 0x00000009 {\n" + keys + "}\n";
    ASSERT_EQ(reader.LoadText(text.c_str()), 0) << reader.GetErrorText();
    ASSERT_EQ(reader.Validate(), 0);
    ObjectPlacement placement;
    ApplyObjectBlock(*to, *reader.GetBlock(0), placement);
  }

  static float* Stocks(int player) { return GetGameState().Player(player)->stocks; }

  std::unique_ptr<FakeGameClock> clock_;
  UnitTemplate* site_ = nullptr;
  UnitTemplate* hqTemplate_ = nullptr;
  float now_ = 0.0f;
  float saveRatio_ = 5.0f;
};

}  // namespace kvz::test
